#include "TestRun.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Exceptions.h"
#include "Globals.h"
#include "MessageTable.h"
#include "TextFormats.h"

namespace velorin {

namespace {

constexpr int64_t kMinimumFileSize = 8;
constexpr char kStopCaption[] = "Stop";
// The row of a directory below the depth limit, which is not entered.
constexpr char kTooDeepText[] = "Nested too deeply";

// Batches for the workers: many small files per hand-off, a large file alone.
constexpr std::size_t kBatchFiles = 64;
constexpr int64_t kBatchBytes = 4 * 1024 * 1024;
constexpr int kBatchDirectories = 16;
// Batches handed out ahead per worker: enough that the workers keep busy while the scanning
// thread waits for a CPU of its own, few enough that a stop comes soon and the open directories
// stay far below what a process may have.
constexpr std::size_t kPendingBatchesPerThread = 8;
constexpr int kMaxPendingDirectories = 256;
// The coarsest time stamps of a file system a collection may lie on: FAT's two seconds.
constexpr int64_t kTimeGranularityNs = 2'000'000'000;
// A test reads the clock for the catalogue's commit every this many frames plus one.
constexpr unsigned kPumpsPerClockRead = 31;

// A file modified within the file system's time granularity of a run's start may be rewritten
// after its test without a new time (whole seconds on some, two on FAT).
int64_t RecordedSince() {
  const auto Start = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return Start.count() - kTimeGranularityNs;
}

// A file named on its own: opened by its path, following a link in its place.
TFileAt NamedAt(const std::string& Path) { return TFileAt{AT_FDCWD, Path, true, true}; }

}  // namespace

TRunTotals CountRunFiles(const std::string& Root, TFormatSet Formats) {
  TRunTotals Totals;
  int Error = 0;
  std::shared_ptr<TDirectory> RootDir = TDirectory::Open(AT_FDCWD, Root, true, true, Error);
  if (!RootDir) return Totals;
  // Depth first with a stack of open directories and the subdirectories still to enter, as the
  // scan goes; a directory is closed once its last subdirectory is open.
  struct TLevel {
    std::shared_ptr<TDirectory> Dir;
    std::vector<TDirectoryListing::TSubdirectory> Subdirectories;
    std::size_t Next = 0;
  };
  std::vector<TLevel> Levels;
  const auto Count = [&](std::shared_ptr<TDirectory> Dir) {
    TDirectoryListing Listing = Dir->List(Formats);
    for (const auto& File : Listing.Files)
      if (File.Error != 0 || File.Size >= kMinimumFileSize) {
        ++Totals.Files;
        Totals.Bytes += File.Error != 0 ? 0 : File.Size;
      }
    Levels.push_back({std::move(Dir), std::move(Listing.Directories), 0});
  };
  Count(std::move(RootDir));
  while (!Levels.empty()) {
    TLevel& Top = Levels.back();
    if (Top.Next == Top.Subdirectories.size() || Levels.size() > TTestRun::kMaxDepth) {
      Levels.pop_back();
      continue;
    }
    const TDirectoryListing::TSubdirectory& Sub = Top.Subdirectories[Top.Next++];
    std::shared_ptr<TDirectory> SubDir =
        Sub.Error != 0 ? nullptr
                       : TDirectory::Open(Top.Dir->Handle(), Sub.Name, false, Sub.NoAtimeAllowed, Error);
    if (!SubDir) {
      ++Totals.Files;
      continue;
    }
    if (Top.Next == Top.Subdirectories.size()) Top.Dir.reset();
    Count(std::move(SubDir));
  }
  return Totals;
}

TTestRun::TTestRun(IRunWindow& Window, int Threads) : FWindow(Window) {
  if (Threads <= 1) return;
  try {
    FPool = std::make_unique<TTesterPool>(Threads);
  } catch (const std::exception&) {
    // Not even one worker: the files are tested on the scanning thread, as with one thread.
  }
}

void TTestRun::btn_ExecuteClick() {
  if (FRunning) {
    FStopRequested = true;
    return;
  }
  const std::string Root = FWindow.DirectoryText();
  // A directory that cannot be read does not scan as an empty one: the run does not begin.
  int Error = 0;
  const std::shared_ptr<TDirectory> RootDir = TDirectory::Open(AT_FDCWD, Root, true, true, Error);
  if (!RootDir) {
    FWindow.ShowMessage(Error == ENOENT || Error == ENOTDIR ? Msg(msgDirectoryNotFound)
                                                            : std::strerror(Error));
    return;
  }
  FTester.SetFindingOptions(FFindingOptions);
  FTester.SetChecksums(FCatalogue != nullptr);
  FFilesTested = 0;
  FFilesUnchanged = 0;
  FCatalogueFailed = false;
  FCatalogueError.clear();
  if (FCatalogue != nullptr) {
    // The catalogue knows files by their absolute paths, however the root was typed.
    char Resolved[PATH_MAX];
    FAbsoluteRoot = ::realpath(Root.c_str(), Resolved) != nullptr ? std::string(Resolved) : Root;
    if (FAbsoluteRoot == "/") FAbsoluteRoot.clear();
    FRecordedWith = {CataloguedChecks(FFindingOptions), RecordedSince()};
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
      // Unchanged files take their rows from the catalogue: about as many as it holds below the root.
      if (FChangedOnly && CatalogueOn()) {
        try {
          FWindow.ExpectFileRows(static_cast<std::size_t>(FCatalogue->CountBelow(FAbsoluteRoot)));
        } catch (const ECatalogueError& E) {
          CatalogueFault(E);
        }
      }
      ScanTree(RootDir);
      FinishPending();
      if (CatalogueOn()) {
        try {
          FCatalogue->Commit();
        } catch (const ECatalogueError& E) {
          CatalogueFault(E);
        }
      }
    } catch (...) {
      FinishPending();
      // What was recorded stays; a failure of the catalogue's own passes as it came.
      if (FCatalogue != nullptr) {
        try {
          FCatalogue->Commit();
        } catch (const ECatalogueError&) {
        }
      }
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

void TTestRun::TestFiles(const std::vector<TNamedFile>& Files) {
  const bool Record =
      FCatalogue != nullptr &&
      std::any_of(Files.begin(), Files.end(), [](const TNamedFile& F) { return !F.CataloguePath.empty(); });
  if (Record) FRecordedWith = {CataloguedChecks(FFindingOptions), RecordedSince()};
  FTester.SetFindingOptions(FFindingOptions);
  try {
    for (const TNamedFile& File : Files) {
      // Without checksums the rows carry no digest, which is what the catalogue would record.
      const bool Checksums = Record && !File.CataloguePath.empty();
      if (Record) FNamedPaths.push_back(File.CataloguePath);
      FWindow.SetStatusText(File.Path);
      if (!FPool) {
        FTester.SetChecksums(Checksums);
        Deliver(FTester.Test(NamedAt(File.Path), File.Path, File.Entry, std::nullopt));
        continue;
      }
      Queue(
          [Path = File.Path, Entry = File.Entry, Options = FFindingOptions, Checksums](TFileTester& Tester) {
            Tester.SetFindingOptions(Options);
            Tester.SetChecksums(Checksums);
            return Tester.Test(NamedAt(Path), Path, Entry, std::nullopt);
          },
          nullptr, File.Entry.ListedSize);
    }
    FinishPending();
  } catch (...) {
    FNamedPaths.clear();
    FinishPending();
    throw;
  }
  FNamedPaths.clear();
  if (Record && CatalogueOn()) {
    try {
      FCatalogue->Commit();
    } catch (const ECatalogueError& E) {
      CatalogueFault(E);
    }
  }
  if (!FCatalogueError.empty()) FWindow.ShowMessage(FCatalogueError);
  FCatalogueError.clear();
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
  // The rows are all in; what kept the catalogue from recording them comes after them.
  if (!FCatalogueError.empty()) FWindow.ShowMessage(FCatalogueError);
  FCatalogueError.clear();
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
// request is honoured after each listed MP3 entry, once its row is in. The walk keeps a stack of
// directories rather than recursing, so depth costs neither the call stack nor a path per level:
// one path grows and shrinks with the walk, and a directory stays open only while a subdirectory
// of it is still to be opened. The system only ever sees names relative to an open directory. What
// cannot be listed, examined or opened, or lies deeper than the limit, gets a row that says why.
void TTestRun::ScanTree(const std::shared_ptr<TDirectory>& RootDir) {
  struct TLevel {
    std::shared_ptr<TDirectory> Dir;  // released once its last subdirectory is open
    std::vector<TDirectoryListing::TSubdirectory> Subdirectories;
    std::size_t Next = 0;
    std::size_t PathLength = 0;  // of the directory's path, the start of Path
  };
  std::string Path = FRoot;
  std::vector<TLevel> Levels;
  Levels.push_back({RootDir, ScanFiles(RootDir, Path), 0, Path.size()});
  while (!Levels.empty()) {
    TLevel& Top = Levels.back();
    if (Top.Next == Top.Subdirectories.size()) {
      Levels.pop_back();
      continue;
    }
    const TDirectoryListing::TSubdirectory& Sub = Top.Subdirectories[Top.Next++];
    Path.resize(Top.PathLength);
    if (Sub.Error != 0) {
      AddUnreachable(Sub.Name, RelativePath(Path, FRoot), nullptr, std::strerror(Sub.Error));
      continue;
    }
    if (Levels.size() > FMaxDepth) {
      AddUnreachable(Sub.Name, RelativePath(Path, FRoot), &Sub.Modified, kTooDeepText);
      continue;
    }
    int Error = 0;
    std::shared_ptr<TDirectory> SubDir =
        TDirectory::Open(Top.Dir->Handle(), Sub.Name, false, Sub.NoAtimeAllowed, Error);
    if (!SubDir) {
      AddUnreachable(Sub.Name, RelativePath(Path, FRoot), &Sub.Modified, std::strerror(Error));
      continue;
    }
    if (Top.Next == Top.Subdirectories.size()) Top.Dir.reset();
    Path += '/';
    Path += Sub.Name;
    // Top is not used past here: the push may move it.
    std::vector<TDirectoryListing::TSubdirectory> Subdirectories = ScanFiles(SubDir, Path);
    Levels.push_back({std::move(SubDir), std::move(Subdirectories), 0, Path.size()});
  }
}

// Lists Dir (whose path is Path), tests its files and returns its subdirectories.
std::vector<TDirectoryListing::TSubdirectory> TTestRun::ScanFiles(const std::shared_ptr<TDirectory>& Dir,
                                                                  const std::string& Path) {
  FWindow.SetStatusText(Path);
  const bool Selecting = !FSelection.empty() && Path.size() == FRoot.size();
  TDirectoryListing Listing = Dir->List(Selecting ? TFormatSet::All() : FFormats);
  if (Selecting) {
    const auto Unselected = [this](const auto& Entry) {
      return std::find(FSelection.begin(), FSelection.end(), Entry.Name) == FSelection.end();
    };
    std::erase_if(Listing.Files, Unselected);
    std::erase_if(Listing.Directories, Unselected);
  }
  const std::string RelativeDir = RelativePath(Path, FRoot);
  if (Listing.Error != 0) AddUnreadableDirectory(*Dir, RelativeDir, Listing.Error);
  for (const auto& File : Listing.Files) {
    if (File.Error != 0)
      AddUnreachable(File.Name, RelativeDir, nullptr, std::strerror(File.Error));
    else
      TestEntry(Dir, Path, RelativeDir, File);
    if (FStopRequested) throw EAbort();
    FWindow.ProcessMessages();
  }
  return std::move(Listing.Directories);
}

void TTestRun::TestEntry(const std::shared_ptr<TDirectory>& Dir, const std::string& DirPath,
                         const std::string& RelativeDir, const TDirectoryListing::TFile& File) {
  if (File.Size < kMinimumFileSize) return;
  std::string Path = DirPath + "/" + File.Name;
  TFileEntry Entry{File.Name, RelativeDir, File.Size, File.Modified};
  FWindow.SetStatusText(RelativePath(Path, FRoot));
  FWindow.Repaint();
  if (FCatalogue != nullptr && FCatalogue->IsOwnFile(File.Device, File.Inode)) return;
  if (FChangedOnly && CatalogueOn() && Unchanged(RelativeDir, File, Entry)) return;
  ++FFilesTested;
  TFileAt At{Dir->Handle(), File.Name, File.Link, File.NoAtimeAllowed};
  if (!FPool) {
    Deliver(FTester.Test(At, Path, Entry, File.Format, [this] {
      FWindow.ProcessMessages();
      // Another check waiting for the catalogue does not wait for this file's test: what was
      // recorded before it is committed once due (the clock is read every few frames).
      if ((++FPumps & kPumpsPerClockRead) == 0 && CatalogueOn()) {
        try {
          FCatalogue->CommitWhenDue();
        } catch (const ECatalogueError& E) {
          CatalogueFault(E);
        }
      }
    }));
    return;
  }
  // The job keeps the directory open until the file is tested.
  Queue(
      [Dir, At = std::move(At), Path = std::move(Path), Entry = std::move(Entry), Options = FFindingOptions,
       Checksums = FCatalogue != nullptr, Format = File.Format](TFileTester& Tester) {
        Tester.SetFindingOptions(Options);
        Tester.SetChecksums(Checksums);
        return Tester.Test(At, Path, Entry, Format);
      },
      Dir.get(), File.Size);
}

void TTestRun::AddUnreachable(const std::string& Name, const std::string& RelativeDir,
                              const std::time_t* Modified, const std::string& Text) {
  const TFileEntry Entry{Name, RelativeDir, 0, Modified ? *Modified : 0};
  TResultRow Row = MakeUnreachableRow(Entry, Modified != nullptr, Text);
  if (!FPool) {
    Deliver(std::move(Row));
    return;
  }
  Queue([Row = std::move(Row)](TFileTester&) { return Row; }, nullptr, 0);
}

std::string TTestRun::CataloguePath(const std::string& RelativeDir, const std::string& Name) const {
  // Once per file: one allocation, no temporaries.
  std::string Path;
  Path.reserve(FAbsoluteRoot.size() + RelativeDir.size() + Name.size() + 2);
  Path += FAbsoluteRoot;
  Path += '/';
  if (!RelativeDir.empty()) {
    Path += RelativeDir;
    Path += '/';
  }
  Path += Name;
  return Path;
}

void TTestRun::Deliver(TResultRow Row) {
  std::string NamedPath;
  if (!FNamedPaths.empty()) {
    NamedPath = std::move(FNamedPaths.front());
    FNamedPaths.pop_front();
  }
  if (CatalogueOn() && Row.Digest) {
    const auto Now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    try {
      FCatalogue->Record(NamedPath.empty() ? CataloguePath(Row.SubItem(siDirectory), Row.Caption) : NamedPath,
                         Row, static_cast<int64_t>(Now), FRecordedWith);
    } catch (const ECatalogueError& E) {
      CatalogueFault(E);
    }
  }
  // Recorded, the digest is of no more use to the window.
  Row.Digest.reset();
  FWindow.AddFileRow(std::move(Row));
}

void TTestRun::CatalogueFault(const ECatalogueError& E) {
  FCatalogueFailed = true;
  if (FCatalogueError.empty()) FCatalogueError = E.what();
  // What was recorded before stays, as far as the catalogue takes it.
  try {
    FCatalogue->Commit();
  } catch (const ECatalogueError&) {
    FCatalogue->Abandon();
  }
}

// The listing's size, modification time, device and inode against the catalogue's: all the same,
// the stored row goes in the file's place, named and dated as the listing has it.
bool TTestRun::Unchanged(const std::string& RelativeDir, const TDirectoryListing::TFile& File,
                         const TFileEntry& Entry) {
  std::optional<TCatalogueEntry> Stored;
  try {
    Stored = FCatalogue->Find(CataloguePath(RelativeDir, File.Name));
  } catch (const ECatalogueError& E) {
    // The file is tested instead.
    CatalogueFault(E);
    return false;
  }
  if (!Stored) return false;
  const TFileDigest& D = Stored->Digest;
  if (D.Size != File.Size || D.ModifiedNs != File.ModifiedNs || D.Device != File.Device ||
      D.Inode != File.Inode || !Stored->Serves(FRecordedWith.Checks))
    return false;
  TResultRow Row = std::move(Stored->Row);
  KeepFindingsOf(Row, FRecordedWith.Checks);
  Row.Caption = Entry.Name;
  Row.SubItems[siDirectory] = Entry.RelativeDir;
  Row.SubItems[siFileDate] = DateText(Entry.Modified);
  Row.Values.Modified = Entry.Modified;
  ++FFilesUnchanged;
  if (!FPool) {
    FWindow.AddFileRow(std::move(Row));
    return true;
  }
  Queue([Row = std::move(Row)](TFileTester&) { return Row; }, nullptr, 0);
  return true;
}

// A directory whose reading failed part way: its row goes under its own name in its parent, the
// root's under the name it was typed with.
void TTestRun::AddUnreadableDirectory(const TDirectory& Dir, const std::string& RelativeDir, int Error) {
  std::string Name = RelativeDir.empty() ? FRoot : RelativeDir;
  while (Name.size() > 1 && Name.back() == '/') Name.pop_back();
  const auto Slash = Name.rfind('/');
  std::string Parent;
  if (Slash != std::string::npos && Slash + 1 < Name.size()) {
    if (!RelativeDir.empty()) Parent = Name.substr(0, Slash);
    Name.erase(0, Slash + 1);
  }
  struct stat St {};
  const bool DateKnown = ::fstat(Dir.Handle(), &St) == 0;
  AddUnreachable(Name, Parent, DateKnown ? &St.st_mtime : nullptr, std::strerror(Error));
}

// Gathers jobs into batches for the workers. A batch goes when it holds enough files, bytes or
// directories kept open; a few batches per thread keep every thread busy without holding the
// whole tree's rows.
void TTestRun::Queue(TTesterPool::TJob Job, const TDirectory* Dir, int64_t Bytes) {
  if (Dir != nullptr && Dir != FBatchLastDir) {
    ++FBatchDirs;
    FBatchLastDir = Dir;
  }
  FBatch.push_back(std::move(Job));
  FBatchBytes += Bytes;
  if (FBatch.size() < kBatchFiles && FBatchBytes < kBatchBytes && FBatchDirs < kBatchDirectories) return;
  SubmitBatch();
  while (FPending.size() >= kPendingBatchesPerThread * static_cast<std::size_t>(FPool->Threads()) ||
         FPendingDirs > kMaxPendingDirectories)
    AppendOldestPending();
}

void TTestRun::SubmitBatch() {
  if (FBatch.empty()) return;
  FPending.push_back({FPool->Submit(std::move(FBatch)), FBatchDirs});
  FPendingDirs += FBatchDirs;
  FBatch.clear();
  FBatchBytes = 0;
  FBatchDirs = 0;
  FBatchLastDir = nullptr;
}

// Appends the batch's rows in order; a job that ended by an exception (Quit) has none, and the
// first such exception passes once the others' rows are in.
void TTestRun::AppendOldestPending() {
  TPendingBatch Oldest = std::move(FPending.front());
  FPending.pop_front();
  FPendingDirs -= Oldest.Directories;
  // Another check waiting for the catalogue does not wait for the workers: what was recorded is
  // committed once due.
  if (CatalogueOn()) {
    if (const auto Due = FCatalogue->CommitDue();
        Due && Oldest.Outcomes.wait_until(*Due) == std::future_status::timeout) {
      try {
        FCatalogue->CommitWhenDue();
      } catch (const ECatalogueError& E) {
        CatalogueFault(E);
      }
    }
  }
  std::vector<TTesterPool::TOutcome> Outcomes = Oldest.Outcomes.get();
  std::exception_ptr First;
  for (TTesterPool::TOutcome& Outcome : Outcomes) {
    if (!Outcome.Error)
      Deliver(std::move(Outcome.Row));
    else if (!First)
      First = Outcome.Error;
  }
  if (First) std::rethrow_exception(First);
}

// Appends the rows of the files still under test; a job that ended by Quit gets no row.
void TTestRun::FinishPending() {
  SubmitBatch();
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
