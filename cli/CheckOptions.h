#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SortOrder.h"

namespace velorin {

struct TCheckOptions {
  TSortOrder Sort = TSortOrder::ByName;
  bool AllFields = false;
  int Threads = 1;
  bool Quiet = false;
  // Finding lines instead of the report; info lines too with FindingsAll.
  bool Findings = false;
  bool FindingsAll = false;
  // With Findings: the LAME tag's music CRC (on unless --no-music-crc) and the audio data
  // itself (--deep).
  bool MusicCrc = true;
  bool Deep = false;
  bool Help = false;
  std::string Directory;
  // The catalogue of audio checksums (--catalogue[=FILE], empty: its default place) and what is
  // asked of it: only the changed files tested, its own report instead of a run (files older
  // than OlderThanDays days too), or its entries moved from one path to another (OLD NEW).
  std::optional<std::string> Catalogue;
  bool Changed = false;
  bool CatalogueReport = false;
  int OlderThanDays = -1;
  std::vector<std::string> Rebase;
};

// Parses the arguments after the program name. On bad usage returns nothing and sets Error.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& Args, int DefaultThreads,
                                               std::string& Error);

extern const char* const kCheckUsage;

}  // namespace velorin
