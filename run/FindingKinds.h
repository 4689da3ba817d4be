#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Findings.h"

namespace velorin {

// The values of a TFinding a finding's text shows, each under its own placeholder.
enum TFindingValue : unsigned {
  fvKind = 1u << 0,        // {kind}: Kind, a tag or header kind
  fvPos = 1u << 1,         // {pos}: Pos, six-digit hexadecimal
  fvCount = 1u << 2,       // {count}: Count
  fvPart = 1u << 3,        // {part}: Part, of Count
  fvStated = 1u << 4,      // {stated}: Stated, what a header says
  fvStatedTime = 1u << 5,  // {stated-time}: StatedTime as m:ss.sss
  fvCountTime = 1u << 6,   // {count-time}: CountTime as m:ss.sss
  fvPositions = 1u << 7,   // {positions}: Positions, hexadecimal, "..." after kListedPositions
  fvReason = 1u << 8,      // {reason}: Reason in words
  fvError = 1u << 9,       // {error}: SystemText, the system's words
  fvPlaces = 1u << 10,     // {places}: Positions with their Times, "..." after kListedPositions
  fvDate = 1u << 11,       // {date}: Stated, seconds since the epoch, as the report writes a date
};

// The table's rows: one for each TFindingId.
inline constexpr std::size_t kFindingKindCount = static_cast<std::size_t>(TFindingId::kCount);

// How a kind of finding is reported.
struct TFindingKind {
  TFindingId Id;
  const char* Code;    // the report's code, shared by related kinds: "end-tag", "frame-crc", ...
  int Message;         // its text in the message table
  TSeverity Severity;  // the severity its producer gives it and the report prints
  unsigned Values;     // the TFindingValue bits its text shows
};

// The row of Id, which must be a finding (not kCount).
const TFindingKind& FindingKind(TFindingId Id);

// The finding's code in reports: "end-tag", "frame-crc", ...
inline const char* FindingCode(TFindingId Id) { return FindingKind(Id).Code; }

// A finding's Kind that its text shows in words of the message table: the first fault of a Layer I
// or II frame, a value STREAMINFO cannot hold, what a decoder complains of first. The code the
// producer gives ("Allocation", "ScaleFactor", "sample rate", "lost-sync"...), the word the JSON
// lines give it (which catalogues of earlier versions hold as the Kind) and its text.
struct TKindWord {
  const char* Code;
  const char* Word;
  int Message;
};
// The row of Kind, by its code or its word; null for any other.
const TKindWord* Layer12FaultKind(std::string_view Kind);

// A finding's {kind} in its text: the Kind as it stands, a Layer I or II fault's by its message.
std::string KindText(const TFinding& F);
// The same in the JSON lines: a Layer I or II fault's by its word.
std::string KindWord(const TFinding& F);

// The severity's word in reports: "error", "warning" or "info".
const char* SeverityName(TSeverity Severity);

}  // namespace velorin
