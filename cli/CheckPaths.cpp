#include "CheckPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "HeadlessWindow.h"
#include "TestRun.h"
#include "TesterPool.h"

namespace velorin {

namespace {

std::string WithoutTrailingSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// The directory field of a row of the run of Root when several paths are listed together.
std::string JoinedDirectory(const std::string& Root, const std::string& RelativeDir) {
  const std::string Base = WithoutTrailingSlashes(Root);
  if (RelativeDir.empty()) return Base;
  return Base.back() == '/' ? Base + RelativeDir : Base + "/" + RelativeDir;
}

// Files named on the command line go to the workers in batches of this many: enough to keep
// the hand-offs few, few enough that the progress bar moves.
constexpr std::size_t kBatchFiles = 16;

TFindingOptions FindingOptions(const TCheckOptions& Options) {
  // The music CRC shows only among the findings; the report alone needs neither.
  return {.Enabled = Options.Findings,
          .MusicCrc = Options.Findings && Options.MusicCrc,
          .Deep = Options.Findings && Options.Deep};
}

// Files named on the command line, tested on the pool's threads, or on this one.
class TFileTests {
 public:
  TFileTests(const TCheckOptions& Options, TProgressBar* Progress)
      : FOptions(FindingOptions(Options)), FThreads(Options.Threads), FProgress(Progress) {}

  void Add(const std::string& Path, const struct stat& St) {
    const TPathParts Parts = SplitPath(Path);
    FFiles.push_back({Path, {Parts.Name, Parts.Directory, St.st_size, St.st_mtime}});
  }

  // The rows of the files added since the last call, in their order.
  void AppendRows(std::vector<TResultRow>& Rows) {
    if (FFiles.empty()) return;
    if (FThreads > 1 && FFiles.size() > 1 && !FPool) {
      try {
        FPool = std::make_unique<TTesterPool>(FThreads);
      } catch (const std::exception&) {
        // Not even one worker: the files are tested on this thread.
      }
    }
    if (!FPool) {
      FTester.SetFindingOptions(FOptions);
      for (const auto& [Path, Entry] : FFiles) {
        if (FProgress) FProgress->SetCurrent(Path);
        AddRow(Rows, TestToRow(FTester, Path, Entry));
      }
    } else {
      std::vector<std::future<std::vector<TTesterPool::TOutcome>>> Pending;
      for (std::size_t First = 0; First < FFiles.size(); First += kBatchFiles) {
        std::vector<TTesterPool::TJob> Jobs;
        for (std::size_t I = First; I < std::min(FFiles.size(), First + kBatchFiles); ++I)
          Jobs.push_back(
              [Path = FFiles[I].first, Entry = FFiles[I].second, Options = FOptions](TAudioTester& Tester) {
                Tester.SetFindingOptions(Options);
                return TestToRow(Tester, Path, Entry);
              });
        Pending.push_back(FPool->Submit(std::move(Jobs)));
      }
      std::size_t Next = 0;
      for (auto& Batch : Pending)
        for (TTesterPool::TOutcome& Outcome : Batch.get()) {
          if (Outcome.Error) std::rethrow_exception(Outcome.Error);
          if (FProgress) FProgress->SetCurrent(FFiles[Next].first);
          ++Next;
          AddRow(Rows, std::move(Outcome.Row));
        }
    }
    FFiles.clear();
  }

 private:
  void AddRow(std::vector<TResultRow>& Rows, TResultRow Row) {
    if (FProgress) FProgress->FileDone(Row.ProgressBytes);
    Rows.push_back(std::move(Row));
  }

  TFindingOptions FOptions;
  int FThreads;
  TProgressBar* FProgress;
  TAudioTester FTester;
  std::unique_ptr<TTesterPool> FPool;
  std::vector<std::pair<std::string, TFileEntry>> FFiles;
};

// The row of a path that cannot be tested, under its own name in the directory it was given in.
TResultRow UnreachableRow(const std::string& Path, const std::time_t* Modified, const std::string& Text) {
  const TPathParts Parts = SplitPath(Path);
  return MakeUnreachableRow({Parts.Name, Parts.Directory, 0, Modified ? *Modified : 0}, Modified != nullptr,
                            Text);
}

}  // namespace

TPathParts SplitPath(const std::string& Path) {
  const std::string Trimmed = WithoutTrailingSlashes(Path);
  const auto Slash = Trimmed.rfind('/');
  if (Slash == std::string::npos || Trimmed == "/") return {"", Trimmed};
  return {Slash == 0 ? "/" : Trimmed.substr(0, Slash), Trimmed.substr(Slash + 1)};
}

TPathsOutcome CheckPaths(const TCheckOptions& Options, TProgressBar* Progress, TCatalogue* Catalogue) {
  TPathsOutcome Outcome;
  const bool Alone = Options.Paths.size() == 1;
  if (Progress) {
    Progress->ShowCounting();
    TRunTotals Totals;
    for (const std::string& Path : Options.Paths) {
      struct stat St {};
      if (::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) {
        const TRunTotals Tree = CountRunFiles(Path);
        Totals.Files += Tree.Files;
        Totals.Bytes += Tree.Bytes;
      } else {
        ++Totals.Files;
        Totals.Bytes += St.st_size;
      }
    }
    Progress->SetTotals(Totals.Files, Totals.Bytes);
  }
  TFileTests Files(Options, Progress);
  for (const std::string& Path : Options.Paths) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) {
      const std::string Error = std::strerror(errno);
      Files.AppendRows(Outcome.Rows);
      Outcome.Rows.push_back(UnreachableRow(Path, nullptr, Error));
      if (Progress) Progress->FileDone(0);
      Outcome.Unreachable.push_back(Path + ": " + Error);
      continue;
    }
    if (!S_ISDIR(St.st_mode)) {
      // The catalogue's own file is no MP3 to test.
      if (Catalogue == nullptr || !Catalogue->IsOwnFile(St.st_dev, St.st_ino)) Files.Add(Path, St);
      continue;
    }
    Files.AppendRows(Outcome.Rows);
    THeadlessWindow Window(Path, Options.Sort, Progress);
    try {
      TTestRun Run(Window, Options.Threads);
      Run.SetFindingOptions(FindingOptions(Options));
      Run.SetCatalogue(Catalogue, Options.Changed);
      Run.btn_ExecuteClick();
    } catch (const std::exception& E) {
      throw std::runtime_error(Path + ": " + E.what());
    }
    if (Window.StartFailure()) {
      Outcome.Rows.push_back(UnreachableRow(Path, &St.st_mtime, *Window.StartFailure()));
      if (Progress) Progress->FileDone(0);
      Outcome.Unreachable.push_back(Path + ": " + *Window.StartFailure());
      continue;
    }
    for (const std::string& Message : Window.Messages()) Outcome.Messages.push_back(Path + ": " + Message);
    if (Alone) Outcome.Root = Path;
    std::vector<TResultRow> Rows = Window.TakeRows();
    if (!Alone)
      for (TResultRow& Row : Rows)
        Row.SubItems[siDirectory] = JoinedDirectory(Path, Row.SubItem(siDirectory));
    // The tree's rows are taken whole when they come first: a large tree's are not moved again.
    if (Outcome.Rows.empty())
      Outcome.Rows = std::move(Rows);
    else
      Outcome.Rows.insert(Outcome.Rows.end(), std::make_move_iterator(Rows.begin()),
                          std::make_move_iterator(Rows.end()));
  }
  Files.AppendRows(Outcome.Rows);
  return Outcome;
}

}  // namespace velorin
