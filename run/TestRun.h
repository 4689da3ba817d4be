#pragma once

#include <deque>
#include <future>
#include <memory>
#include <string>

#include "AudioTest.h"
#include "DirectoryListing.h"
#include "ResultRow.h"
#include "RunWindow.h"
#include "TesterPool.h"

namespace velorin {

// The test run behind Execute: scans the directory in the window's directory text and all its
// subdirectories, tests every MP3 file of at least 8 bytes and appends one result row per file.
// Stop (Execute again) and a close query end the scan after the entry in hand; Quit
// (QuitRequested) cuts the file under test short. With Threads above 1 files are tested on that
// many threads while rows are still appended in scan order, so the results are the same.
class TTestRun {
 public:
  explicit TTestRun(IRunWindow& Window, int Threads = 1);

  // Starts a run, or asks the running one to stop. A missing directory only shows a message.
  // Errors other than a file's own (which become its row) pass on once the window is restored.
  void btn_ExecuteClick();
  void btn_QuitClick();
  void FormCloseQuery(bool& CanClose);

  bool Running() const { return FRunning; }
  bool StopRequested() const { return FStopRequested; }

 private:
  void ScanDirectory(const std::string& Dir);
  void TestEntry(const std::string& Dir, const TDirectoryListing::TFile& File);
  void AppendOldestPending();
  void FinishPending();
  void Restore();

  IRunWindow& FWindow;
  bool FStopRequested = false;
  TAudioTester FTester;
  bool FRunning = false;
  std::string FRoot;
  std::unique_ptr<TTesterPool> FPool;
  std::deque<std::future<TResultRow>> FPending;
};

// Tests one file into its row, with the size the file has now; a file that cannot be opened or
// read gets a row with its listed size saying why.
TResultRow TestToRow(TAudioTester& Tester, const std::string& Path, const TFileEntry& Entry,
                     const MessagePump& Pump = nullptr);

}  // namespace velorin
