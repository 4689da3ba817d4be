#include "TestRun.h"

#include <filesystem>

#include "Exceptions.h"
#include "FilUtils.h"
#include "Globals.h"
#include "MessageTable.h"

namespace velorin {

namespace {

constexpr int64_t kMinimumFileSize = 8;
constexpr char kStopCaption[] = "Stop";

}  // namespace

TResultRow TestToRow(TAudioTester& Tester, const std::string& Path, const TFileEntry& Entry,
                     const MessagePump& Pump) {
  const int64_t TestedSize = FileSizeByName(Path);
  TTestResult Result;
  try {
    Tester.TestFile(Path, Result, Pump);
  } catch (const EStreamError& Error) {
    return MakeFailedRow(Entry, Error.SystemText());
  }
  return MakeResultRow(Entry, TestedSize, Result, Tester.ID3v1().Exists);
}

TTestRun::TTestRun(IRunWindow& Window, int Threads) : FWindow(Window) {
  if (Threads > 1) FPool = std::make_unique<TTesterPool>(Threads);
}

void TTestRun::btn_ExecuteClick() {
  if (FRunning) {
    FStopRequested = true;
    return;
  }
  const std::string Root = FWindow.DirectoryText();
  std::error_code Ignored;
  if (!std::filesystem::is_directory(Root, Ignored)) {
    FWindow.ShowMessage(Msg(msgDirectoryNotFound));
    return;
  }
  // A close query cancelled while idle must not abort this run.
  FStopRequested = false;
  FWindow.SetBusyCursor(true);
  FWindow.ResetDetailCaptions();
  FRunning = true;
  FRoot = Root;
  FWindow.SetControlEnabled(TRunControl::Browse, false);
  FWindow.SetExecuteCaption(kStopCaption);
  FWindow.SetControlEnabled(TRunControl::Save, false);
  FWindow.SetControlEnabled(TRunControl::Directory, false);
  FWindow.SetControlEnabled(TRunControl::DirectoryLabel, false);
  FWindow.ClearFiles();
  FWindow.ClearSynchroErrors();
  try {
    FWindow.SetFilesSorted(false);
    try {
      ScanDirectory(Root);
      FinishPending();
    } catch (...) {
      FinishPending();
      throw;
    }
  } catch (const EAbort&) {
    // Stop, Quit or a close: the restoring steps say "Aborted".
  } catch (...) {
    Restore();
    throw;
  }
  Restore();
}

void TTestRun::btn_QuitClick() {
  if (FRunning) QuitRequested = true;
  FWindow.Close();
}

void TTestRun::FormCloseQuery(bool& CanClose) {
  FStopRequested = true;
  CanClose = true;
}

void TTestRun::Restore() {
  if (FStopRequested) {
    FWindow.SetStatusText(Msg(msgAborted));
    FStopRequested = false;
  } else {
    FWindow.SetStatusText(Msg(msgFinished));
  }
  FWindow.SetFilesSorted(true);
  FWindow.SetControlEnabled(TRunControl::Browse, true);
  FWindow.SetExecuteCaption(Msg(msgExecute));
  const bool HasRows = FWindow.FileRowCount() > 0;
  FWindow.SetControlEnabled(TRunControl::Save, HasRows);
  FWindow.SetControlEnabled(TRunControl::Unit, HasRows);
  FWindow.SetControlEnabled(TRunControl::Sort, HasRows);
  FWindow.SetControlEnabled(TRunControl::Directory, true);
  FWindow.SetControlEnabled(TRunControl::DirectoryLabel, true);
  FRunning = false;
  FWindow.FocusFiles();
  FWindow.SetBusyCursor(false);
}

// Files first, then each subdirectory completely; both in byte order of their names. The stop
// request is honoured after each listed MP3 entry, once its row is in.
void TTestRun::ScanDirectory(const std::string& Dir) {
  FWindow.SetStatusText(Dir);
  const TDirectoryListing Listing = ListDirectory(Dir);
  for (const auto& File : Listing.Mp3Files) {
    TestEntry(Dir, File);
    if (FStopRequested) throw EAbort();
    FWindow.ProcessMessages();
  }
  for (const std::string& Sub : Listing.Directories) ScanDirectory(Dir + "/" + Sub);
}

void TTestRun::TestEntry(const std::string& Dir, const TDirectoryListing::TFile& File) {
  const std::string Path = Dir + "/" + File.Name;
  if (File.Size < kMinimumFileSize) return;
  TFileEntry Entry{File.Name, RelativePath(Dir, FRoot), File.Size, File.Modified};
  FWindow.SetStatusText(RelativePath(Path, FRoot));
  FWindow.Repaint();
  if (!FPool) {
    FWindow.AddFileRow(TestToRow(FTester, Path, Entry, [this] { FWindow.ProcessMessages(); }));
    return;
  }
  FPending.push_back(FPool->Submit(
      [Path, Entry = std::move(Entry)](TAudioTester& Tester) { return TestToRow(Tester, Path, Entry); }));
  // A few jobs per thread keep every thread busy without holding the whole tree's rows.
  if (FPending.size() >= 2 * static_cast<std::size_t>(FPool->Threads())) AppendOldestPending();
}

void TTestRun::AppendOldestPending() {
  std::future<TResultRow> Oldest = std::move(FPending.front());
  FPending.pop_front();
  FWindow.AddFileRow(Oldest.get());
}

// Appends the rows of the files still under test; a job that ended by Quit gets no row.
void TTestRun::FinishPending() {
  std::exception_ptr First;
  while (!FPending.empty()) {
    try {
      AppendOldestPending();
    } catch (const EAbort&) {
      if (!First) First = std::current_exception();
    }
  }
  if (First) std::rethrow_exception(First);
}

}  // namespace velorin
