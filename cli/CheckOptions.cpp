#include "CheckOptions.h"

#include <charconv>

namespace velorin {

const char* const kCheckUsage =
    "Usage: velorin-check [--sort name|dir] [--all-fields] [-j N] [--quiet] DIR\n"
    "\n"
    "Tests every MP3 file in DIR and its subdirectories (hidden entries and links to\n"
    "directories are skipped) and prints one tab-separated line per file, each ending\n"
    "in CR LF:\n"
    "  name, calculated size, real size (less 128 with an ID3v1 tag), ID3v1 text,\n"
    "  last-frame text, synchronisation errors (count / largest gap),\n"
    "  synchronisation error list, directory relative to DIR, file date.\n"
    "Control characters in names and directories (TAB, CR, LF, ESC...) are shown as\n"
    "\"?\", in the lines and in the progress line; all other bytes are kept.\n"
    "\n"
    "Options:\n"
    "  --sort name|dir  order of the lines: by file name (default), or by relative\n"
    "                   directory and file name\n"
    "  --all-fields     add the Brava tag text and the playing time in milliseconds\n"
    "                   (eleven fields instead of nine)\n"
    "  -j N             test files on N threads (default: the number of cores); the\n"
    "                   output is the same for every N\n"
    "  --quiet          no progress line on standard error\n"
    "  --help           show this text\n"
    "\n"
    "A progress line (files done, MB/s, current file) is shown on standard error when\n"
    "it is a terminal.\n"
    "\n"
    "Exit status: 0 when no file shows a problem, 1 when any file does (a last-frame\n"
    "problem, synchronisation errors, or a file that could not be read), 2 for bad\n"
    "usage, a directory that does not exist, or a run or report that could not be\n"
    "completed (the error is shown on standard error).\n";

std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& Args, int DefaultThreads,
                                               std::string& Error) {
  TCheckOptions Options;
  Options.Threads = DefaultThreads < 1 ? 1 : DefaultThreads;
  bool HaveDirectory = false;
  bool OptionsEnded = false;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    auto Value = [&](const std::string& Name) -> std::optional<std::string> {
      if (I + 1 >= Args.size()) {
        Error = Name + " needs a value";
        return std::nullopt;
      }
      return Args[++I];
    };
    if (OptionsEnded || A.empty() || A[0] != '-' || A == "-") {
      if (HaveDirectory) {
        Error = "only one directory may be given";
        return std::nullopt;
      }
      Options.Directory = A;
      HaveDirectory = true;
    } else if (A == "--") {
      OptionsEnded = true;
    } else if (A == "--help" || A == "-h") {
      Options.Help = true;
      return Options;
    } else if (A == "--all-fields") {
      Options.AllFields = true;
    } else if (A == "--quiet" || A == "-q") {
      Options.Quiet = true;
    } else if (A == "--sort" || A.rfind("--sort=", 0) == 0) {
      std::optional<std::string> V = A == "--sort" ? Value(A) : A.substr(7);
      if (!V) return std::nullopt;
      if (*V == "name") {
        Options.Sort = TSortOrder::ByName;
      } else if (*V == "dir") {
        Options.Sort = TSortOrder::ByDirectory;
      } else {
        Error = "--sort takes name or dir, not \"" + *V + "\"";
        return std::nullopt;
      }
    } else if (A == "-j" || (A.rfind("-j", 0) == 0 && A.size() > 2)) {
      std::optional<std::string> V = A == "-j" ? Value(A) : A.substr(2);
      if (!V) return std::nullopt;
      int N = 0;
      const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), N);
      if (Ec != std::errc() || Ptr != V->data() + V->size() || N < 1 || N > 256) {
        Error = "-j takes a number of threads from 1 to 256, not \"" + *V + "\"";
        return std::nullopt;
      }
      Options.Threads = N;
    } else {
      Error = "unknown option " + A;
      return std::nullopt;
    }
  }
  if (!HaveDirectory) {
    Error = "no directory given";
    return std::nullopt;
  }
  return Options;
}

}  // namespace velorin
