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
};

// Parses the arguments after the program name. On bad usage returns nothing and sets Error.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& Args, int DefaultThreads,
                                               std::string& Error);

extern const char* const kCheckUsage;

}  // namespace velorin
