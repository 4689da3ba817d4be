#pragma once

#include <deque>
#include <future>
#include <memory>
#include <string>

#include "Catalogue.h"
#include "DirectoryListing.h"
#include "FileTester.h"
#include "Formats.h"
#include "ResultRow.h"
#include "RunWindow.h"
#include "TesterPool.h"

namespace velorin {

// The test run behind Execute: scans the directory in the window's directory text and all its
// subdirectories, tests every MP3 file of at least 8 bytes and appends one result row per file.
// Stop (Execute again) and a close query end the scan after the entry in hand; Quit
// (QuitRequested) cuts the file under test short. With Threads above 1 files are tested on that
// many threads while rows are still appended in scan order, so the results are the same. An
// entry that cannot be listed, examined or reached gets a row that says why; the scan goes on.
class TTestRun {
 public:
  explicit TTestRun(IRunWindow& Window, int Threads = 1);

  // Starts a run, or asks the running one to stop. A missing directory only shows a message, and
  // so does one that cannot be opened (the system's reason).
  // Errors other than a file's own (which become its row) pass on once the window is restored.
  void btn_ExecuteClick();
  void btn_QuitClick();
  void FormCloseQuery(bool& CanClose);

  // A file named on its own: its path, and the entry its row shows.
  struct TNamedFile {
    std::string Path;
    TFileEntry Entry;
    // The absolute path the catalogue knows the file by; empty: it is neither compared with the
    // catalogue nor recorded there.
    std::string CataloguePath;
  };
  // Tests Files (anything but a directory, whatever its name) as a run tests its tree's files, on
  // the same threads, and appends their rows to the window in their order. Neither prepares nor
  // restores the window. Files with a CataloguePath are compared with the catalogue, if one is
  // set, and recorded there; a fault of the catalogue is shown after the rows.
  void TestFiles(const std::vector<TNamedFile>& Files);

  // The entries of the root directory the next runs test, by name: files (of any of the formats)
  // and directories with their trees; empty, the default: all of them.
  void SetSelection(std::vector<std::string> Names) { FSelection = std::move(Names); }

  // Directories deeper than Levels below the root are not entered; each gets a row that says so.
  static constexpr std::size_t kMaxDepth = 100'000;
  void SetMaxDepth(std::size_t Levels) { FMaxDepth = Levels; }

  // The formats the next runs test in the tree, by the files' names; MP3 by default. Files named
  // on their own are tested by their content, whatever their names.
  void SetFormats(TFormatSet Formats) { FFormats = Formats; }
  // What the next runs find beyond the rows (their Findings); off by default.
  void SetFindingOptions(const TFindingOptions& Options) { FFindingOptions = Options; }
  // A catalogue the next runs compare each tested file with and record it in (null: none, the
  // default); with ChangedOnly, a file the catalogue holds with the listing's size, modification
  // time, device and inode, made with at least the run's checks, is not read: its stored row
  // stands for it, with the findings the run's checks make. Catalogue must outlive
  // the runs. A fault of the catalogue ends its use, not the run: the run's rows are all
  // appended, and the catalogue's error is shown after them.
  void SetCatalogue(TCatalogue* Catalogue, bool ChangedOnly = false) {
    FCatalogue = Catalogue;
    FChangedOnly = ChangedOnly;
  }
  // Files the last run tested, and those whose stored row it showed without reading them.
  int64_t FilesTested() const { return FFilesTested; }
  int64_t FilesUnchanged() const { return FFilesUnchanged; }

  bool Running() const { return FRunning; }
  bool StopRequested() const { return FStopRequested; }

 private:
  // A batch handed to the workers, and how many directories its jobs keep open.
  struct TPendingBatch {
    std::future<std::vector<TTesterPool::TOutcome>> Outcomes;
    int Directories = 0;
  };

  void ScanTree(const std::shared_ptr<TDirectory>& RootDir);
  std::vector<TDirectoryListing::TSubdirectory> ScanFiles(const std::shared_ptr<TDirectory>& Dir,
                                                          const std::string& Path);
  void TestEntry(const std::shared_ptr<TDirectory>& Dir, const std::string& DirPath,
                 const std::string& RelativeDir, const TDirectoryListing::TFile& File);
  // Rows of entries that could not be listed, examined or reached, in scan order.
  void AddUnreachable(const std::string& Name, const std::string& RelativeDir, const std::time_t* Modified,
                      const std::string& Text);
  void AddUnreadableDirectory(const TDirectory& Dir, const std::string& RelativeDir, int Error);
  void Queue(TTesterPool::TJob Job, const TDirectory* Dir, int64_t Bytes);
  void SubmitBatch();
  void AppendOldestPending();
  void FinishPending();
  void Restore();
  // Appends Row to the window once the catalogue, if any, has compared and recorded it.
  void Deliver(TResultRow Row);
  bool CatalogueOn() const { return FCatalogue != nullptr && !FCatalogueFailed; }
  void CatalogueFault(const ECatalogueError& E);
  // The catalogue's key of a file in the run's tree.
  std::string CataloguePath(const std::string& RelativeDir, const std::string& Name) const;
  // The catalogue's row of an unchanged listed file; false when it must be tested.
  bool Unchanged(const std::string& RelativeDir, const TDirectoryListing::TFile& File,
                 const TFileEntry& Entry);

  IRunWindow& FWindow;
  TFindingOptions FFindingOptions;
  bool FStopRequested = false;
  TFileTester FTester;
  TFormatSet FFormats = TFormatSet::Default();
  std::vector<std::string> FSelection;
  bool FRunning = false;
  std::size_t FMaxDepth = kMaxDepth;
  std::string FRoot;
  std::unique_ptr<TTesterPool> FPool;
  std::vector<TTesterPool::TJob> FBatch;
  int64_t FBatchBytes = 0;
  int FBatchDirs = 0;
  const TDirectory* FBatchLastDir = nullptr;
  std::deque<TPendingBatch> FPending;
  int FPendingDirs = 0;
  TCatalogue* FCatalogue = nullptr;
  bool FChangedOnly = false;
  TRecordedWith FRecordedWith;
  // While TestFiles records: the catalogue's paths of its files whose rows are still to come.
  std::deque<std::string> FNamedPaths;
  // A fault of the catalogue stops its use for the rest of the run, not the run: its text is shown
  // once the rows are in.
  bool FCatalogueFailed = false;
  std::string FCatalogueError;
  unsigned FPumps = 0;
  std::string FAbsoluteRoot;
  int64_t FFilesTested = 0;
  int64_t FFilesUnchanged = 0;
};

// What a run of Root will test, by the scan's own rules: the files and their bytes, and the rows
// of entries that cannot be reached, as far as a listing of the tree tells them. Counting lists
// every directory once more; a directory that cannot be opened counts as one row.
struct TRunTotals {
  int64_t Files = 0;
  int64_t Bytes = 0;
};
TRunTotals CountRunFiles(const std::string& Root, TFormatSet Formats = TFormatSet::Default());

}  // namespace velorin
