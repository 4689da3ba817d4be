#include "CheckPaths.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "HeadlessWindow.h"
#include "TestRun.h"

namespace velorin {

namespace {

std::string WithoutTrailingSlashes(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

// Files named on the command line, gathered between the directories and tested together by a
// run of their own.
class TNamedFiles {
 public:
  TNamedFiles(const TCheckOptions& Options, TProgressBar* Progress)
      : FOptions(Options), FWindow({}, Options.Sort, Progress) {}

  void Add(const std::string& Path, const struct stat& St) {
    const TPathParts Parts = SplitPath(Path);
    FFiles.push_back({Path, {Parts.Name, Parts.Directory, St.st_size, St.st_mtime}, {}});
  }

  // The rows of the files added since the last call, in their order.
  void AppendRows(std::vector<TResultRow>& Rows) {
    if (FFiles.empty()) return;
    if (!FRun) {
      FRun = std::make_unique<TTestRun>(FWindow, FOptions.Threads);
      FRun->SetFindingOptions(FindingOptions(FOptions));
    }
    FRun->TestFiles(FFiles);
    FFiles.clear();
    for (TResultRow& Row : FWindow.TakeRows()) Rows.push_back(std::move(Row));
  }

 private:
  const TCheckOptions& FOptions;
  THeadlessWindow FWindow;
  std::unique_ptr<TTestRun> FRun;
  std::vector<TTestRun::TNamedFile> FFiles;
};

// The row of a path that cannot be tested, under its own name in the directory it was given in.
TResultRow UnreachableRow(const std::string& Path, const std::time_t* Modified, const std::string& Text) {
  const TPathParts Parts = SplitPath(Path);
  return MakeUnreachableRow({Parts.Name, Parts.Directory, 0, Modified ? *Modified : 0}, Modified != nullptr,
                            Text);
}

}  // namespace

TFindingOptions FindingOptions(const TCheckOptions& Options) {
  // The music CRC shows only among the findings; the report alone needs neither.
  return {.Enabled = Options.Findings,
          .MusicCrc = Options.Findings && Options.MusicCrc,
          .Deep = Options.Findings && Options.Deep};
}

std::string JoinedDirectory(const std::string& Root, const std::string& RelativeDir) {
  const std::string Base = WithoutTrailingSlashes(Root);
  if (RelativeDir.empty()) return Base;
  return Base.back() == '/' ? Base + RelativeDir : Base + "/" + RelativeDir;
}

TPathParts SplitPath(const std::string& Path) {
  const std::string Trimmed = WithoutTrailingSlashes(Path);
  const auto Slash = Trimmed.rfind('/');
  if (Slash == std::string::npos || Trimmed == "/") return {"", Trimmed};
  return {Slash == 0 ? "/" : Trimmed.substr(0, Slash), Trimmed.substr(Slash + 1)};
}

TPathsOutcome CheckPaths(const TCheckOptions& Options, TProgressBar* Progress, TCatalogue* Catalogue,
                         const std::function<bool()>& StopWanted) {
  TPathsOutcome Outcome;
  const bool Alone = Options.Paths.size() == 1;
  if (Progress) {
    Progress->ShowCounting();
    TRunTotals Totals;
    for (const std::string& Path : Options.Paths) {
      struct stat St {};
      if (::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode)) {
        const TRunTotals Tree = CountRunFiles(Path, Options.Formats);
        Totals.Files += Tree.Files;
        Totals.Bytes += Tree.Bytes;
      } else {
        ++Totals.Files;
        Totals.Bytes += St.st_size;
      }
    }
    Progress->SetTotals(Totals.Files, Totals.Bytes);
  }
  TNamedFiles Files(Options, Progress);
  for (const std::string& Path : Options.Paths) {
    if (StopWanted && StopWanted()) break;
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
      Run.SetFormats(Options.Formats);
      Run.SetCatalogue(Catalogue, Options.Changed);
      if (StopWanted) Window.SetStopCheck(StopWanted, &Run);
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
