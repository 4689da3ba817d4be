// velorin-check: tests the MP3 files of directory trees and single files and prints the report.

#include <fcntl.h>
#include <langinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "CatalogueReport.h"
#include "CheckOptions.h"
#include "CheckPaths.h"
#include "FindingText.h"
#include "JsonReport.h"
#include "ProgressBar.h"
#include "RepairCopies.h"
#include "Report.h"
#include "RowOutput.h"
#include "RunOutcome.h"
#include "SortOrder.h"
#include "Watch.h"

#ifndef VELORIN_VERSION
#error "VELORIN_VERSION must be the project's version"
#endif

using namespace velorin;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
// Bad usage, or a run or report that could not be completed.
constexpr int kExitFailure = 2;

// Texts from the run may quote names from the tree; they reach the terminal as printable names.
void Diagnose(const std::string& Text) { std::cerr << "velorin-check: " << PrintableName(Text) << "\n"; }

int Fail(const std::string& Text) {
  Diagnose(Text);
  return kExitFailure;
}

// The reason a write to standard output failed; errno was cleared before writing.
std::string OutputError() { return errno != 0 ? std::strerror(errno) : "write error"; }

// A closed or read-only standard output is found before the run rather than after it.
bool OutputWritable() {
  const int Flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (Flags < 0) return false;
  if ((Flags & O_ACCMODE) == O_RDONLY) {
    errno = EBADF;
    return false;
  }
  return true;
}

// --help and --version: Text on standard output.
int Show(const std::string& Text) {
  errno = 0;
  std::cout << Text << std::flush;
  return std::cout ? kExitClean : Fail("cannot write to standard output: " + OutputError());
}

int64_t NowSeconds() {
  return static_cast<int64_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// The catalogue's path of a directory: absolute, without "." or ".." or a trailing separator,
// and with its links resolved when it exists, as a run records its files; the root is the empty
// prefix of every path, as a run below it records them.
std::string CataloguedDirectory(const std::string& Path) {
  std::error_code Error;
  std::filesystem::path P = std::filesystem::weakly_canonical(std::filesystem::absolute(Path, Error), Error);
  if (Error) P = std::filesystem::absolute(Path, Error).lexically_normal();
  std::string Text = P.string();
  while (!Text.empty() && Text.back() == '/') Text.pop_back();
  return Text;
}

// --catalogue=FILE, or the default place; empty when there is none.
std::string CatalogueFile(const TCheckOptions& Options) {
  if (!Options.Catalogue->empty()) return *Options.Catalogue;
  const std::string Default = TCatalogue::DefaultPath();
  if (Default.empty())
    Diagnose(
        "the catalogue has no place: neither HOME nor XDG_DATA_HOME names a directory; name one "
        "with --catalogue=FILE");
  return Default;
}

// --catalogue-report and --catalogue-rebase: the catalogue alone, no run.
int CatalogueCommand(const TCheckOptions& Options) {
  const std::string File = CatalogueFile(Options);
  if (File.empty()) return kExitFailure;
  std::vector<TResultRow> Rows;
  errno = 0;
  try {
    TCatalogue Catalogue(File, Options.CatalogueReport);
    if (!Options.Rebase.empty()) {
      const std::string Old = CataloguedDirectory(Options.Rebase[0]);
      const std::string New = CataloguedDirectory(Options.Rebase[1]);
      const int64_t Moved = Catalogue.Rebase(Old, New);
      std::cout << Moved << (Moved == 1 ? " file" : " files") << " moved from "
                << PrintableName(Old.empty() ? "/" : Old) << " to " << PrintableName(New.empty() ? "/" : New)
                << "\n"
                << std::flush;
      return std::cout ? kExitClean : Fail("cannot write to standard output: " + OutputError());
    }
    Rows = CatalogueReportRows(Catalogue, Options.OlderThanDays, NowSeconds());
  } catch (const ECatalogueError& E) {
    return Fail(E.what());
  }
  SortRows(Rows, Options.Sort);
  errno = 0;
  try {
    WriteRows(Options, Rows, {}, true);
  } catch (const std::ios_base::failure&) {
    return Fail("cannot write the catalogue's report: " + OutputError());
  }
  return Rows.empty() ? kExitClean : kExitProblems;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  // Without a locale of their own (plain ASCII) names are taken as UTF-8, as file systems and
  // terminals nearly always hold them, so that the progress bar measures them right.
  if (std::string_view(::nl_langinfo(CODESET)) == "ANSI_X3.4-1968") std::setlocale(LC_CTYPE, "C.UTF-8");
  const std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Error;
  const auto Options =
      ParseCheckOptions(Args, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), Error);
  if (!Options) {
    std::cerr << "velorin-check: " << Error << "\n"
              << kCheckSynopsis << "Try 'velorin-check --help' for more information.\n";
    return kExitFailure;
  }
  if (Options->Help) return Show(kCheckUsage);
  if (Options->Version) return Show("velorin-check " VELORIN_VERSION "\n");
  if (!OutputWritable()) return Fail("cannot write to standard output: " + OutputError());
  if (Options->CatalogueReport || Options->CatalogueRebase) return CatalogueCommand(*Options);

  // A folder that cannot take the copies is refused before the run.
  if (Options->RepairInto)
    if (const auto Refusal =
            RepairFolderRefusal(*Options->RepairInto, CheckedTrees(*Options), Options->DryRun))
      return Fail(*Refusal);

  std::unique_ptr<TCatalogue> Catalogue;
  if (Options->Catalogue) {
    const std::string File = CatalogueFile(*Options);
    if (File.empty()) return kExitFailure;
    try {
      Catalogue = std::make_unique<TCatalogue>(File);
    } catch (const ECatalogueError& E) {
      return Fail(E.what());
    }
    if (!Catalogue->Writable())
      std::cerr << "velorin-check: " << PrintableName(Catalogue->FileName())
                << ": cannot be written; files are compared with it, nothing is recorded\n";
  }

  if (Options->Watch) return WatchPaths(*Options, Catalogue.get());

  std::optional<TProgressBar> Bar;
  if (!Options->Quiet && ::isatty(STDERR_FILENO)) Bar.emplace(stderr);
  TPathsOutcome Outcome;
  try {
    Outcome = CheckPaths(*Options, Bar ? &*Bar : nullptr, Catalogue.get());
  } catch (const std::exception& E) {
    if (Bar) Bar->End();
    return Fail(E.what());
  }
  if (Bar) Bar->End();
  for (const std::string& Text : Outcome.Unreachable) Diagnose(Text);

  errno = 0;
  const char* What = Options->Problems   ? "problems"
                     : Options->Json     ? "JSON lines"
                     : Options->Findings ? "findings"
                                         : "report";
  // One file named alone is the subject of every problem line; others are named in theirs.
  std::error_code NoDirectory;
  const bool WithPath =
      Options->Paths.size() != 1 || std::filesystem::is_directory(Options->Paths[0], NoDirectory);
  try {
    WriteRows(*Options, Outcome.Rows, Outcome.Root, WithPath);
  } catch (const std::ios_base::failure&) {
    return Fail(std::string("cannot write the ") + What + ": " + OutputError());
  }
  std::vector<std::string> Unrepaired;
  if (Options->RepairInto) {
    errno = 0;
    try {
      Unrepaired = WriteRepairs(std::cout, *Options, RepairTargets(*Options, Outcome));
    } catch (const std::ios_base::failure&) {
      return Fail("cannot write the repair lines: " + OutputError());
    }
  }
  // Whatever else the run had to say came with rows that are worth keeping: they are written first.
  for (const std::string& Message : Outcome.Messages) Diagnose(Message);
  for (const std::string& Message : Unrepaired) Diagnose(Message);
  if (Options->Notify) NotifyProblems(Outcome.Rows);
  if (!Outcome.Messages.empty() || !Unrepaired.empty()) return kExitFailure;
  return std::any_of(Outcome.Rows.begin(), Outcome.Rows.end(), HasProblem) ? kExitProblems : kExitClean;
}
