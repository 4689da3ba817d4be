// velorin-check: tests the MP3 files of a directory tree and prints the report.

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include "CheckOptions.h"
#include "HeadlessWindow.h"
#include "Report.h"
#include "TestRun.h"

using namespace velorin;

namespace {

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  const std::vector<std::string> Args(argv + 1, argv + argc);
  std::string Error;
  const auto Options =
      ParseCheckOptions(Args, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())), Error);
  if (!Options) {
    std::cerr << "velorin-check: " << Error << "\n" << kCheckUsage;
    return kExitUsage;
  }
  if (Options->Help) {
    std::cout << kCheckUsage;
    return kExitClean;
  }

  try {
    THeadlessWindow Window(Options->Directory, Options->Sort, !Options->Quiet && ::isatty(STDERR_FILENO));
    TTestRun Run(Window, Options->Threads);
    Run.btn_ExecuteClick();
    Window.EndProgress();
    if (!Window.Messages().empty()) {
      std::cerr << "velorin-check: " << Options->Directory << ": " << Window.Messages().front() << "\n";
      return kExitUsage;
    }
    WriteReport(std::cout, Window.Rows(), Options->AllFields);
    for (const TResultRow& Row : Window.Rows())
      if (Row.StateIndex != 0) return kExitProblems;
    return kExitClean;
  } catch (const std::exception& E) {
    std::cerr << "velorin-check: " << E.what() << "\n";
    return kExitUsage;
  }
}
