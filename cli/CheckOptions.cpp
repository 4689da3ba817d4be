#include "CheckOptions.h"

#include <charconv>

namespace velorin {

const char* const kCheckUsage =
    "Usage: velorin-check [--sort name|dir] [--all-fields] [--findings[=all]]\n"
    "                     [--no-music-crc] [--deep] [-j N] [--quiet]\n"
    "                     [--catalogue[=FILE] [--changed]] DIR\n"
    "       velorin-check [--catalogue=FILE] --catalogue-report [--older-than DAYS]\n"
    "                     [--sort name|dir] [--all-fields] [--findings[=all]]\n"
    "       velorin-check [--catalogue=FILE] --catalogue-rebase OLD NEW\n"
    "\n"
    "Tests every MP3 file in DIR and its subdirectories (hidden entries and links to\n"
    "directories are skipped) and prints one tab-separated line per file, each ending\n"
    "in CR LF:\n"
    "  name, calculated size, real size (less 128 with an ID3v1 tag), ID3v1 text,\n"
    "  last-frame text, synchronisation errors (count / largest gap),\n"
    "  synchronisation error list, directory relative to DIR, file date.\n"
    "Tags after the audio (ID3v1, APEv2 and APEv1, Lyrics3 v2.00 and v1, an ID3v2\n"
    "tag appended at the end) are peeled off the end backwards, each only where its\n"
    "own magic and size agree and never into the first frame's header: the audio\n"
    "ends where the lowest of them begins, and the real size is that position. The\n"
    "ID3v1 field says only whether an ID3v1 tag ends the file.\n"
    "Control characters in names and directories (TAB, CR, LF, ESC...) are shown as\n"
    "\"?\", in the lines and in the progress line; all other bytes are kept.\n"
    "\n"
    "Options:\n"
    "  --sort name|dir  order of the lines: by file name (default), or by relative\n"
    "                   directory and file name\n"
    "  --all-fields     add the Brava tag text and the playing time in milliseconds\n"
    "                   (eleven fields instead of nine)\n"
    "  --findings       instead of the report, one line per finding (directory, file\n"
    "                   name, severity, code, text; TAB-separated, CR LF) for each\n"
    "                   error (damaged audio) and warning (a header or tag that\n"
    "                   contradicts the stream, a tagging fault): frame CRCs on all\n"
    "                   layers, VBR header counts, the LAME tag CRC and its music\n"
    "                   CRC over the audio, every Layer III frame's side information\n"
    "                   and bit reservoir, a switch between mono and stereo, the end\n"
    "                   of the stream and the tags after it, data before the first\n"
    "                   frame; places in the audio are given with their playing time\n"
    "  --findings=all   the same with the info lines (tags found, checks passed)\n"
    "  --no-music-crc   with --findings, skip the music CRC, which reads every audio\n"
    "                   byte (--music-crc, the default, is accepted)\n"
    "  --deep           with --findings, also check the audio data itself as a\n"
    "                   decoder reads it: Layer III scale factors and Huffman data,\n"
    "                   Layer I and II allocations, scale factors and sample codes\n"
    "                   (slower)\n"
    "  -j N             test files on N threads (default: the number of cores); the\n"
    "                   output is the same for every N\n"
    "  --quiet          no progress line on standard error\n"
    "  --catalogue[=FILE]  compare every file with the catalogue of audio checksums\n"
    "                   and record it there (default FILE:\n"
    "                   $XDG_DATA_HOME/velorin/catalogue.sqlite): audio that changed\n"
    "                   since the last check is an error when the file was not\n"
    "                   modified (audio-changed), a warning when it was\n"
    "                   (audio-rewritten), info after a gain tool or when only the\n"
    "                   tags changed; shown with --findings, counted in the exit\n"
    "                   status\n"
    "  --changed        with --catalogue, test only files whose size, modification\n"
    "                   time, device or inode differ from the catalogue's (new ones\n"
    "                   too); the others get their stored lines\n"
    "  --catalogue-report  instead of a run, the catalogue's files with problems and\n"
    "                   those that are gone, in the report's form\n"
    "  --older-than DAYS  with --catalogue-report, also the files not checked for\n"
    "                   DAYS days\n"
    "  --catalogue-rebase OLD NEW  move the catalogue's files under OLD to NEW (a\n"
    "                   collection moved or mounted elsewhere); their checksums stay\n"
    "  --help           show this text\n"
    "\n"
    "A progress line (files done, MB/s, current file) is shown on standard error when\n"
    "it is a terminal.\n"
    "\n"
    "Exit status: 0 when no file shows a problem, 1 when any file does (a last-frame\n"
    "problem, synchronisation errors, or a file that could not be read), 2 for bad\n"
    "usage, a directory that does not exist, or a run or report that could not be\n"
    "completed (the error is shown on standard error). With --findings, 1 also when\n"
    "an error or warning finding is printed.\n";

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
    } else if (A == "--findings") {
      Options.Findings = true;
    } else if (A == "--findings=all") {
      Options.Findings = Options.FindingsAll = true;
    } else if (A.rfind("--findings=", 0) == 0) {
      Error = "--findings takes only =all, not \"" + A.substr(11) + "\"";
      return std::nullopt;
    } else if (A == "--music-crc") {
      Options.MusicCrc = true;
    } else if (A == "--no-music-crc") {
      Options.MusicCrc = false;
    } else if (A == "--deep") {
      Options.Deep = true;
    } else if (A == "--catalogue" || A.rfind("--catalogue=", 0) == 0) {
      Options.Catalogue = A.size() > 11 ? A.substr(12) : std::string();
    } else if (A == "--changed") {
      Options.Changed = true;
    } else if (A == "--catalogue-report") {
      Options.CatalogueReport = true;
    } else if (A == "--older-than" || A.rfind("--older-than=", 0) == 0) {
      std::optional<std::string> V = A == "--older-than" ? Value(A) : A.substr(13);
      if (!V) return std::nullopt;
      const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), Options.OlderThanDays);
      if (Ec != std::errc() || Ptr != V->data() + V->size() || Options.OlderThanDays < 0) {
        Error = "--older-than takes a number of days, not \"" + *V + "\"";
        return std::nullopt;
      }
    } else if (A == "--catalogue-rebase") {
      if (I + 2 >= Args.size()) {
        Error = A + " needs OLD and NEW";
        return std::nullopt;
      }
      Options.Rebase = {Args[I + 1], Args[I + 2]};
      I += 2;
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
  const bool CatalogueOnly = Options.CatalogueReport || !Options.Rebase.empty();
  if (CatalogueOnly && HaveDirectory) {
    Error = "--catalogue-report and --catalogue-rebase take no directory";
    return std::nullopt;
  }
  if (Options.CatalogueReport && !Options.Rebase.empty()) {
    Error = "--catalogue-report and --catalogue-rebase go separately";
    return std::nullopt;
  }
  if (Options.Changed && !Options.Catalogue) {
    Error = "--changed goes with --catalogue";
    return std::nullopt;
  }
  if (Options.OlderThanDays >= 0 && !Options.CatalogueReport) {
    Error = "--older-than goes with --catalogue-report";
    return std::nullopt;
  }
  if (CatalogueOnly && !Options.Catalogue) Options.Catalogue = std::string();
  if (!HaveDirectory && !CatalogueOnly) {
    Error = "no directory given";
    return std::nullopt;
  }
  if (Options.Deep && !Options.Findings) {
    Error = "--deep goes with --findings";
    return std::nullopt;
  }
  return Options;
}

}  // namespace velorin
