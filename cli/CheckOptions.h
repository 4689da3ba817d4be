#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Formats.h"
#include "SortOrder.h"

namespace velorin {

struct TCheckOptions {
  TSortOrder Sort = TSortOrder::ByName;
  bool AllFields = false;
  // The formats tested in directories, by the files' names (--formats); files named alone are
  // tested by their content.
  TFormatSet Formats = TFormatSet::Default();
  int Threads = 1;
  bool Quiet = false;
  // Finding lines instead of the report; info lines too with FindingsAll.
  bool Findings = false;
  bool FindingsAll = false;
  // With Findings: the LAME tag's music CRC (on unless --no-music-crc) and the audio data
  // itself (--deep).
  bool MusicCrc = true;
  bool Deep = false;
  // One JSON object per file instead of the TAB-separated lines; with Findings it holds them.
  bool Json = false;
  // Only the problems, one line each (severity, text, code), for a program that shows them beside
  // the file's name; findings are looked for as with Findings.
  bool Problems = false;
  // --watch: after the directory PATHs' files (none with WatchNewOnly), each file that arrives or
  // changes in their trees, once it has not changed for SettleMs; until SIGINT or SIGTERM.
  bool Watch = false;
  bool WatchNewOnly = false;
  int SettleMs = 1000;
  // A desktop notification when a file shows a problem.
  bool Notify = false;
  bool Help = false;
  bool Version = false;
  // Directories and files, in the order given.
  std::vector<std::string> Paths;
  // The catalogue of audio checksums (--catalogue[=FILE], empty: its default place) and what is
  // asked of it: only the changed files tested, its own report instead of a run (files older
  // than OlderThanDays days too), or its entries moved from one path to another (OLD NEW).
  std::optional<std::string> Catalogue;
  bool Changed = false;
  bool CatalogueReport = false;
  bool CatalogueRebase = false;
  int OlderThanDays = -1;
  std::vector<std::string> Rebase;
  // Repaired copies of the MP3 files with a repairable problem, written below this folder
  // (--repair-into=DIR); with DryRun only said, not written.
  std::optional<std::string> RepairInto;
  bool DryRun = false;
};

// Parses the arguments after the program name: options (each in the table in CheckOptions.cpp)
// and paths in any order, "--" ending the options. On bad usage returns nothing and sets Error.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& Args, int DefaultThreads,
                                               std::string& Error);

// The synopsis, shown after a usage error, and the whole of --help.
extern const char* const kCheckSynopsis;
extern const char* const kCheckUsage;

}  // namespace velorin
