// velorin-check: tests the MP3 files of a directory tree and prints the report.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "CheckOptions.h"
#include "FindingText.h"
#include "HeadlessWindow.h"
#include "Report.h"
#include "TestRun.h"

using namespace velorin;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
// Bad usage, no such directory, or a run or report that could not be completed.
constexpr int kExitFailure = 2;

// Texts from the run may quote names from the tree; they reach the terminal as printable names.
int Fail(const std::string& Text) {
  std::cerr << "velorin-check: " << PrintableName(Text) << "\n";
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

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Error;
  const auto Options =
      ParseCheckOptions(Args, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), Error);
  if (!Options) {
    std::cerr << "velorin-check: " << Error << "\n" << kCheckUsage;
    return kExitFailure;
  }
  if (Options->Help) {
    errno = 0;
    std::cout << kCheckUsage << std::flush;
    return std::cout ? kExitClean : Fail("cannot write to standard output: " + OutputError());
  }
  if (!OutputWritable()) return Fail("cannot write to standard output: " + OutputError());

  THeadlessWindow Window(Options->Directory, Options->Sort, !Options->Quiet && ::isatty(STDERR_FILENO));
  try {
    TTestRun Run(Window, Options->Threads);
    // The music CRC shows only among the findings; the report alone needs neither.
    Run.SetFindingOptions({.Enabled = Options->Findings,
                           .MusicCrc = Options->Findings && Options->MusicCrc,
                           .Deep = Options->Findings && Options->Deep});
    Run.btn_ExecuteClick();
  } catch (const std::exception& E) {
    Window.EndProgress();
    return Fail(Options->Directory + ": " + E.what());
  }
  Window.EndProgress();
  if (Window.StartFailure()) return Fail(Options->Directory + ": " + *Window.StartFailure());

  errno = 0;
  try {
    if (Options->Findings)
      WriteFindings(std::cout, Window.Rows(), Options->FindingsAll);
    else
      WriteReport(std::cout, Window.Rows(), Options->AllFields);
  } catch (const std::ios_base::failure&) {
    return Fail(std::string("cannot write the ") + (Options->Findings ? "findings" : "report") + ": " +
                OutputError());
  }
  // Whatever else the run had to say came with rows that are worth keeping: they are written first.
  for (const std::string& Message : Window.Messages()) Fail(Options->Directory + ": " + Message);
  if (!Window.Messages().empty()) return kExitFailure;
  for (const TResultRow& Row : Window.Rows())
    if (Row.StateIndex != 0 || (Options->Findings && Row.HasProblemFinding())) return kExitProblems;
  return kExitClean;
}
