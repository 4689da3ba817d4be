#pragma once

#include <array>
#include <string>

namespace velorin {

// The user-interface texts by index, English defaults; the window may replace them from a
// message file at start, before anything reads them.
inline constexpr int kMessageCount = 52;
extern std::array<std::string, kMessageCount> MessageTable;

// Indexes the run, the rows and the details use.
enum TMessage : int {
  msgExecute = 5,
  msgFileDate = 11,
  msgCalculatedSize = 12,
  msgRealSize = 14,
  msgDifference = 16,
  msgSynchroErrors = 22,
  msgSynchroLast = 25,
  msgSynchroExpected = 27,
  msgSynchroFound = 29,
  msgSynchroDifference = 31,
  msgEndsWithId3v1 = 36,
  msgLastFrameTruncated = 37,
  msgLastFrameInvalid = 38,
  msgAborted = 39,
  msgFinished = 40,
  msgBravaTagFound = 47,
  msgDirectoryNotFound = 48,
};

inline const std::string& Msg(int Index) { return MessageTable[static_cast<std::size_t>(Index)]; }

}  // namespace velorin
