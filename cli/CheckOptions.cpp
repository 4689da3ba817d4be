/*
 * Turns velorin-check's command-line arguments into a TCheckOptions and holds the usage text
 * printed for --help. ParseCheckOptions walks the arguments once. FindOption maps each option to
 * its row in kOptions, and that row's Apply function either stores the value or rejects it with a
 * message in Error; every other argument becomes a path. After the walk, the combinations of
 * options are checked in a fixed order, and a few settings are derived: --problems turns findings
 * on, the catalogue modes get a catalogue name, and a rebase takes its two paths. On any failure
 * the result is empty and Error says why, while --help and --version return as soon as they are
 * seen.
 */
#include "CheckOptions.h"

#include <charconv>
#include <cstring>

namespace velorin {

// The synopsis opens the help too; a macro, so that both stay single string literals.
#define VELORIN_CHECK_SYNOPSIS                                                        \
  "Usage: velorin-check [--formats LIST] [--sort name|dir|problems] [--all-fields]\n" \
  "                     [--findings[=all]] [--no-music-crc] [--deep] [--json]\n"      \
  "                     [-j N] [--quiet] [--catalogue[=FILE] [--changed]]\n"          \
  "                     [--repair-into=DIR [--dry-run]] PATH...\n"                    \
  "   or: velorin-check --watch [--watch-new-only] [--settle MS] [--notify]\n"        \
  "                     [other options of a run] DIRECTORY...\n"                      \
  "   or: velorin-check [--catalogue=FILE] --catalogue-report [--older-than DAYS]\n"  \
  "                     [--sort name|dir|problems] [--all-fields]\n"                  \
  "                     [--findings[=all]] [--json]\n"                                \
  "   or: velorin-check [--catalogue=FILE] --catalogue-rebase OLD NEW\n"

// Just the usage lines; kCheckUsage below starts with the same text, expanded from the same macro.
const char* const kCheckSynopsis = VELORIN_CHECK_SYNOPSIS;

// Adjacent literals are joined at compile time, and each synopsis line already ends in a newline,
// so the help text continues straight after the last synopsis line.
const char* const kCheckUsage = VELORIN_CHECK_SYNOPSIS
    "   or: velorin-check --help | --version\n"
    "\n"
    "Tests every MP3 file (or every file of the formats --formats names) in each\n"
    "directory PATH and its subdirectories (hidden entries and links to directories\n"
    "are skipped), and each file PATH whatever its name (a FLAC or Ogg stream by\n"
    "its content, anything else as MP3), and prints one tab-separated line per\n"
    "file, each ending in CR LF:\n"
    "  name, calculated size, real size (less 128 with an ID3v1 tag), ID3v1 text,\n"
    "  last-frame text, synchronisation errors (count / largest gap),\n"
    "  synchronisation error list, directory, file date.\n"
    "With one directory the directory field is relative to it. Otherwise the paths\n"
    "are listed in the order given, and the directory field holds the path as given:\n"
    "a directory's own path before the subdirectory, a file's directory part. A path\n"
    "that cannot be tested (no such file, no permission) gets a line with the\n"
    "system's error as its last-frame text.\n"
    "Tags after the audio (ID3v1, APEv2 and APEv1, Lyrics3 v2.00 and v1, an ID3v2\n"
    "tag appended at the end) are peeled off the end backwards, each only where its\n"
    "own magic and size agree and never into the first frame's header: the audio\n"
    "ends where the lowest of them begins, and the real size is that position. The\n"
    "ID3v1 field says only whether an ID3v1 tag ends the file.\n"
    "Control characters in names and directories (TAB, CR, LF, ESC...) are shown as\n"
    "\"?\", in the lines and in the progress line; all other bytes are kept (in the\n"
    "progress line, what the terminal cannot show is \"?\" as well).\n"
    "\n"
    "Options:\n"
    "  --formats LIST   test the files of these formats in directories, by their\n"
    "                   extensions, in any letter case: mp3 (.mp3, the default),\n"
    "                   flac (.flac, .fla), ogg (.ogg, .oga, .opus: Vorbis, Opus and\n"
    "                   FLAC in Ogg); a comma-separated list, or all. A FLAC or Ogg\n"
    "                   file's line means what an MP3 file's does: where the stream\n"
    "                   says it ends, its size less the tags after it, a last frame\n"
    "                   or page cut or failing its CRC, breaks in the sequence\n"
    "  --sort name|dir|problems\n"
    "                   order of the lines: by file name (default), by relative\n"
    "                   directory and file name, or problems first (files with\n"
    "                   errors, then with warnings, then the rest, each by name)\n"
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
    "                   Layer I and II allocations, scale factors and sample codes;\n"
    "                   FLAC and Ogg files are decoded with libFLAC, libvorbisfile\n"
    "                   or libopusfile, FLAC's audio against its MD5 (slower)\n"
    "  --json           one JSON object per file and line (JSON Lines, LF) with every\n"
    "                   field as a typed value, in the report's order; with\n"
    "                   --findings each object holds its findings\n"
    "  -j, --threads N  test files on N threads (default: the number of cores); the\n"
    "                   output is the same for every N\n"
    "  -q, --quiet      no progress bar on standard error\n"
    "  --catalogue[=FILE]  compare every file of the directory PATHs with the\n"
    "                   catalogue of audio checksums and record it there (default\n"
    "                   FILE: $XDG_DATA_HOME/velorin/catalogue.sqlite): audio that\n"
    "                   changed since the last check is an error when the file was\n"
    "                   not modified (audio-changed), a warning when it was\n"
    "                   (audio-rewritten), info after a gain tool or when only the\n"
    "                   tags changed; shown with --findings, counted in the exit\n"
    "                   status. Files named alone are tested, not recorded\n"
    "  --changed        with --catalogue, test only files whose size, modification\n"
    "                   time, device or inode differ from the catalogue's (new ones\n"
    "                   too, and those recorded with fewer checks, by another\n"
    "                   version or at their last change); the others get their\n"
    "                   stored lines\n"
    "  --catalogue-report  instead of a run, the catalogue's files with problems and\n"
    "                   those that are gone, in the report's form\n"
    "  --older-than DAYS  with --catalogue-report, also the files not checked for\n"
    "                   DAYS days\n"
    "  --catalogue-rebase OLD NEW  move the catalogue's files under OLD to NEW (a\n"
    "                   collection moved or mounted elsewhere); their checksums stay\n"
    "  --repair-into=DIR  also write a repaired copy of every MP3 file with a\n"
    "                   repairable problem below DIR, at its path below the\n"
    "                   directory PATH (below each directory's own name with\n"
    "                   several paths; a file PATH by its name): the first whole\n"
    "                   ID3v2 tag, the frames and the tags after the audio, without\n"
    "                   junk before, between or after the frames, a cut last frame\n"
    "                   or a second ID3v2 tag; the VBR header's counts set and the\n"
    "                   LAME tag's CRC taken again. Damaged audio is kept as it is.\n"
    "                   Each copy is checked again and its frames compared with the\n"
    "                   original's before it is kept; the original is never written,\n"
    "                   a file in the copy's place never replaced. One line per file\n"
    "                   after the report (TAB-separated or JSON): state, original,\n"
    "                   copy, changes, bytes before and after, frames kept, verified,\n"
    "                   music CRC, reason. DIR must not lie in a directory PATH\n"
    "  --dry-run        with --repair-into, say what would be written, write nothing\n"
    "  --problems       only the problems, one line each, LF-ended: the error and\n"
    "                   warning findings and the breaks in the frame sequence, as\n"
    "                   severity, text and code (\"error: ... (end-cut)\"), after\n"
    "                   \"PATH: \" unless one file is named alone; for a program that\n"
    "                   runs velorin-check file by file\n"
    "  --watch          check the files of the DIRECTORY trees, then wait and check\n"
    "                   each file that arrives or changes there, once it is complete\n"
    "                   (closed after writing or moved in, then unchanged for the\n"
    "                   settle time); names still being downloaded (.part,\n"
    "                   .crdownload, hidden names) wait until renamed; each result\n"
    "                   is printed as it comes; SIGINT or SIGTERM ends the watch\n"
    "  --watch-new-only  with --watch, do not check the files already there\n"
    "  --settle MS      with --watch, how long a file must stay unchanged before it\n"
    "                   is checked, in milliseconds (default 1000)\n"
    "  --notify         a desktop notification when a file shows a problem\n"
    "  -h, --help       show this text and exit\n"
    "  --version        show the version and exit\n"
    "\n"
    "On a terminal, standard error shows a progress bar: files done of the total\n"
    "(counted first), the percentage of their bytes, MB/s, the time left and the\n"
    "current file. Never when standard error is a pipe or a file.\n"
    "\n"
    "Exit status: 0 when no file shows a problem, 1 when any file does (a last-frame\n"
    "problem, synchronisation errors, or a file or path that could not be read), 2\n"
    "for bad usage or a run or report that could not be completed (the error is\n"
    "shown on standard error). With --findings, 1 also when an error or warning\n"
    "finding is printed. With --repair-into, 2 also when a file that needed a copy\n"
    "got none (a name taken, a full disk, a copy that failed its check). With\n"
    "--watch, the status covers all files checked until it ends.\n";

#undef VELORIN_CHECK_SYNOPSIS

namespace {

// What an option does with the arguments; Value is its argument, null for an option without one.
using TApply = bool (*)(TCheckOptions& Options, const std::string* Value, std::string& Error);

// Whether an option takes a value: always ("--sort dir", "--sort=dir", "-j 2", "-j2"), never, or
// only written into it ("--catalogue" alone, "--catalogue=FILE").
enum class TValue { None, Required, InlineOnly };

// One row of the option table: the spellings an argument is compared with, dashes included, and
// how its value is found before Apply runs.
struct TOptionSpec {
  const char* Long;   // "--sort"
  const char* Short;  // "-j", or null
  // Decides which forms FindOption accepts; with None, "--name=x" matches no row at all and ends
  // as an unknown option.
  TValue Takes;
  // Runs once per occurrence, so a repeated option overwrites the earlier one; returning false
  // with Error set stops the whole parse.
  TApply Apply;
};

// V is never null here, because the row is Required and the parser has either an inline value or
// the next argument by then. Matching is exact and case-sensitive, so "--sort=" gives an empty V
// and the error below.
bool SetSort(TCheckOptions& O, const std::string* V, std::string& Error) {
  if (*V == "name") {
    O.Sort = TSortOrder::ByName;
  } else if (*V == "dir") {
    O.Sort = TSortOrder::ByDirectory;
  } else if (*V == "problems") {
    O.Sort = TSortOrder::ByProblems;
  } else {
    Error = "--sort takes name, dir or problems, not \"" + *V + "\"";
    return false;
  }
  return true;
}

// from_chars takes no '+' and no spaces, so "30" gives 30. "30d" stops at 'd', leaving Ptr short
// of the end, so it is refused; "-3" parses but fails the sign test. The value is stored before it
// is judged, which is harmless because a refusal ends the parse.
bool SetOlderThan(TCheckOptions& O, const std::string* V, std::string& Error) {
  const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), O.OlderThanDays);
  if (Ec != std::errc() || Ptr != V->data() + V->size() || O.OlderThanDays < 0) {
    Error = "--older-than takes a number of days, not \"" + *V + "\"";
    return false;
  }
  return true;
}

bool SetThreads(TCheckOptions& O, const std::string* V, std::string& Error) {
  int N = 0;
  // Parsed into a local so that Threads keeps its earlier value when the text is refused; "-j0"
  // and "-j 300" are both out of range.
  const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), N);
  if (Ec != std::errc() || Ptr != V->data() + V->size() || N < 1 || N > 256) {
    Error = "-j takes a number of threads from 1 to 256, not \"" + *V + "\"";
    return false;
  }
  O.Threads = N;
  return true;
}

bool SetSettle(TCheckOptions& O, const std::string* V, std::string& Error) {
  // The upper bound of 3600000 ms is one hour. As with --older-than, the field is written before
  // the range test, and a refusal ends the parse.
  const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), O.SettleMs);
  if (Ec != std::errc() || Ptr != V->data() + V->size() || O.SettleMs < 0 || O.SettleMs > 3'600'000) {
    Error = "--settle takes milliseconds from 0 to 3600000, not \"" + *V + "\"";
    return false;
  }
  return true;
}

bool SetFormats(TCheckOptions& O, const std::string* V, std::string& Error) {
  // Which lists pass is up to TFormatSet::Parse; only an empty result is turned into the message
  // here.
  const std::optional<TFormatSet> Formats = TFormatSet::Parse(*V);
  if (!Formats) {
    Error = "--formats takes a list of mp3, flac, ogg (or all), not \"" + *V + "\"";
    return false;
  }
  O.Formats = *Formats;
  return true;
}

// One row per option; new options go here and into kCheckUsage.
constexpr TOptionSpec kOptions[] = {
    {"--formats", nullptr, TValue::Required, SetFormats},
    {"--sort", nullptr, TValue::Required, SetSort},
    {"--all-fields", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.AllFields = true; }},
    {"--findings", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Findings = true; }},
    {"--findings=all", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Findings = O.FindingsAll = true; }},
    {"--music-crc", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) {
       // Both spellings set a fixed value rather than toggling, so "--no-music-crc --music-crc"
       // ends with the CRC on: the last one given wins.
       O.MusicCrc = true;
       return true;
     }},
    {"--no-music-crc", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) {
       O.MusicCrc = false;
       return true;
     }},
    {"--deep", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Deep = true; }},
    {"--json", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Json = true; }},
    {"--threads", "-j", TValue::Required, SetThreads},
    {"--quiet", "-q", TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Quiet = true; }},
    {"--help", "-h", TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Help = true; }},
    {"--version", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Version = true; }},
    {"--catalogue", nullptr, TValue::InlineOnly,
     [](TCheckOptions& O, const std::string* V, std::string& Error) {
       // V is null for a bare "--catalogue" and points at the text after '=' otherwise;
       // "--catalogue=" with nothing after it is refused rather than read as having no file.
       if (V && V->empty()) {
         Error = "--catalogue= needs a file name";
         return false;
       }
       // An engaged but empty Catalogue records a bare --catalogue; the checks in
       // ParseCheckOptions only test whether Catalogue is engaged.
       O.Catalogue = V ? *V : std::string();
       return true;
     }},
    {"--changed", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Changed = true; }},
    {"--catalogue-report", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.CatalogueReport = true; }},
    {"--older-than", nullptr, TValue::Required, SetOlderThan},
    // OLD and NEW are the two paths.
    {"--catalogue-rebase", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.CatalogueRebase = true; }},
    {"--repair-into", nullptr, TValue::Required,
     [](TCheckOptions& O, const std::string* V, std::string& Error) {
       // V is never null here (Required). It is empty for "--repair-into=" or for an empty next
       // argument, which is taken as it stands.
       if (V->empty()) {
         Error = "--repair-into needs a directory";
         return false;
       }
       O.RepairInto = *V;
       return true;
     }},
    {"--dry-run", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.DryRun = true; }},
    {"--problems", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Problems = true; }},
    {"--watch", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Watch = true; }},
    {"--watch-new-only", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Watch = O.WatchNewOnly = true; }},
    {"--settle", nullptr, TValue::Required, SetSettle},
    {"--notify", nullptr, TValue::None,
     [](TCheckOptions& O, const std::string*, std::string&) { return O.Notify = true; }},
};

// The option A names, and the value written into it ("--sort=dir", "-j2"), if any.
const TOptionSpec* FindOption(const std::string& A, std::optional<std::string>& Inline) {
  // Rows are tried in table order and the first that fits wins. Within each row an exact name is
  // tested before any prefix, which is how "--findings=all" reaches its own row: the --findings
  // row takes no value, so it never matches by prefix.
  for (const TOptionSpec& Spec : kOptions) {
    if (A == Spec.Long || (Spec.Short && A == Spec.Short)) return &Spec;
    // An option without a value matches only exactly, so "-qx" and "--json=1" fall through to
    // nullptr.
    if (Spec.Takes == TValue::None) continue;
    const std::string Long = std::string(Spec.Long) + "=";
    // Including '=' in the prefix keeps "--catalogue-report" from being read as --catalogue with a
    // value; "--sort=" yields an empty Inline.
    if (A.starts_with(Long)) {
      Inline = A.substr(Long.size());
      return &Spec;
    }
    // A short option's value may be glued on only for Required rows and only with at least one
    // character after it: "-j2" gives "2", while "-j" alone returns with Inline unset, so the
    // caller takes the next argument.
    if (Spec.Takes == TValue::Required && Spec.Short && A.size() > std::strlen(Spec.Short) &&
        A.starts_with(Spec.Short)) {
      Inline = A.substr(std::strlen(Spec.Short));
      return &Spec;
    }
  }
  // Not an option of the table; the caller words the error.
  return nullptr;
}

}  // namespace

// Reads Args left to right with options and paths in any order, stopping at the first error. Most
// mutual checks run only after every argument has been seen, so "--changed --catalogue" and
// "--catalogue --changed" are judged alike.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& Args, int DefaultThreads,
                                               std::string& Error) {
  TCheckOptions Options;
  // Threads starts from DefaultThreads, raised to 1 when it is 0 or less; unlike -j, this value is
  // not capped at 256.
  Options.Threads = DefaultThreads < 1 ? 1 : DefaultThreads;
  bool OptionsEnded = false;
  for (std::size_t I = 0; I < Args.size(); ++I) {
    const std::string& A = Args[I];
    // A lone "-", an empty argument and anything not starting with '-' are paths, as is every
    // argument after "--", so a file named "-x" can be given as "-- -x".
    if (OptionsEnded || A.empty() || A[0] != '-' || A == "-") {
      Options.Paths.push_back(A);
      continue;
    }
    // The "--" marker itself is not kept as a path, and a second "--" after it is a path.
    if (A == "--") {
      OptionsEnded = true;
      continue;
    }
    std::optional<std::string> Value;
    const TOptionSpec* Spec = FindOption(A, Value);
    if (Spec == nullptr) {
      // The --findings row takes no value, so "--findings=some" arrives here unmatched. 11 is the
      // length of "--findings=", so the message quotes "some".
      Error = A.starts_with("--findings=") ? "--findings takes only =all, not \"" + A.substr(11) + "\""
                                           : "unknown option " + A;
      return std::nullopt;
    }
    // The next argument is taken whatever it looks like: "--sort --json" hands "--json" to
    // SetSort, which refuses it, and a trailing "-j" is refused here.
    if (Spec->Takes == TValue::Required && !Value) {
      if (I + 1 >= Args.size()) {
        Error = A + " needs a value";
        return std::nullopt;
      }
      Value = Args[++I];
    }
    // Value is null only for options taking none and for a bare --catalogue; every Required option
    // has its value by this point.
    if (!Spec->Apply(Options, Value ? &*Value : nullptr, Error)) return std::nullopt;
    // Nothing else is looked at: "--help" shows the help whatever else is wrong.
    if (Options.Help || Options.Version) return Options;
  }
  // All arguments are known from here on. The order of these checks matters where an earlier step
  // changes what a later one sees.
  if (Options.CatalogueReport && Options.CatalogueRebase) {
    Error = "--catalogue-report and --catalogue-rebase go separately";
    return std::nullopt;
  }
  // Tested before the rebase branch, which would otherwise have emptied Paths.
  if (Options.CatalogueReport && !Options.Paths.empty()) {
    Error = "--catalogue-report takes no path";
    return std::nullopt;
  }
  if (Options.CatalogueRebase) {
    if (Options.Paths.size() != 2 || Options.Paths[0].empty() || Options.Paths[1].empty()) {
      Error = "--catalogue-rebase needs OLD and NEW";
      return std::nullopt;
    }
    // Rebase receives the two paths; clear() guarantees Paths is empty, since a moved-from vector
    // is only guaranteed to be valid.
    Options.Rebase = std::move(Options.Paths);
    Options.Paths.clear();
  }
  // Tested before the catalogue modes fill in Catalogue below, so --changed needs --catalogue on
  // the command line even alongside --catalogue-report.
  if (Options.Changed && !Options.Catalogue) {
    Error = "--changed goes with --catalogue";
    return std::nullopt;
  }
  // SetOlderThan stores only values of zero or more, and this test treats such a value as
  // --older-than having been given.
  if (Options.OlderThanDays >= 0 && !Options.CatalogueReport) {
    Error = "--older-than goes with --catalogue-report";
    return std::nullopt;
  }
  const bool CatalogueOnly = Options.CatalogueReport || Options.CatalogueRebase;
  // The report and the rebase always work on a catalogue; without --catalogue they get the same
  // empty name that a bare --catalogue sets.
  if (CatalogueOnly && !Options.Catalogue) Options.Catalogue = std::string();
  // Only the catalogue modes run without paths; --watch needs its directories just like a normal
  // run.
  if (Options.Paths.empty() && !CatalogueOnly) {
    Error = "no path given";
    return std::nullopt;
  }
  // --dry-run only changes what --repair-into does, so on its own it is refused rather than
  // ignored.
  if (Options.DryRun && !Options.RepairInto) {
    Error = "--dry-run goes with --repair-into";
    return std::nullopt;
  }
  if (Options.RepairInto && CatalogueOnly) {
    Error = "--repair-into goes with a check of paths";
    return std::nullopt;
  }
  if (Options.RepairInto && Options.Watch) {
    Error = "--repair-into goes without --watch";
    return std::nullopt;
  }
  // Runs before the --deep test so that "--problems --deep" is accepted: --problems turns Findings
  // on itself, though it refuses an explicit --findings.
  if (Options.Problems) {
    if (Options.Json || Options.Findings || Options.AllFields) {
      Error = "--problems goes without --json, --findings and --all-fields";
      return std::nullopt;
    }
    // The problems are the findings' errors and warnings.
    Options.Findings = true;
  }
  if (Options.Deep && !Options.Findings) {
    Error = "--deep goes with --findings";
    return std::nullopt;
  }
  // Reached only with paths, since CatalogueOnly is false otherwise; this rejects watching
  // combined with a catalogue-only mode.
  if (Options.Watch && CatalogueOnly) {
    Error = "--watch goes without --catalogue-report and --catalogue-rebase";
    return std::nullopt;
  }
  // Whether --settle was given is read off its value by comparing it with a default-constructed
  // TCheckOptions, so a --settle equal to that default passes without --watch.
  if (!Options.Watch && Options.SettleMs != TCheckOptions().SettleMs) {
    Error = "--settle goes with --watch";
    return std::nullopt;
  }
  return Options;
}

}  // namespace velorin
