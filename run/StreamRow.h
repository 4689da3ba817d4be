#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Findings.h"
#include "Formats.h"
#include "MessageTable.h"
#include "ResultRow.h"

namespace velorin {

// What the FLAC and Ogg walks share: a fact with a finding's value fields, and a result with the
// row's values under the same names as the MP3 walk's, its last frame (or page) Complete,
// Truncated or Invalid.

// The finding Id of a walk's Fact, its values as they are.
template <class TFact>
TFinding FindingOfFact(const TFact& Fact, TFindingId Id) {
  TFinding F;
  F.Id = Id;
  F.Severity = Fact.Severity;
  F.Kind = Fact.Kind;
  F.Pos = Fact.Pos;
  F.Count = Fact.Count;
  F.Part = Fact.Part;
  F.Stated = Fact.Stated;
  F.StatedTime = Fact.StatedTime;
  F.CountTime = Fact.CountTime;
  F.Positions = Fact.Positions;
  F.Times = Fact.Times;
  return F;
}

// The row of a file a walk of Format gave Result for, with Findings (those it holds when asked
// for); TestedSize is the file's size when tested. A cut last frame and one failing its CRC say so
// whatever the sizes.
template <class TResult>
TResultRow MakeStreamRow(const TFileEntry& Entry, int64_t TestedSize, const TResult& Result, TFormat Format,
                         std::vector<TFinding> Findings) {
  using TLast = decltype(Result.LastFrame);
  TTestResult Row;
  Row.CalculatedSize = Result.CalculatedSize;
  Row.PlayingTime = Result.PlayingTime;
  Row.LastFrameComplete = Result.LastFrame == TLast::Complete;
  Row.SyncErrorCount = Result.SyncErrorCount;
  Row.LargestGap = Result.LargestGap;
  Row.SyncErrorList = Result.SyncErrorList;
  Row.SyncErrors.reserve(Result.SyncErrors.size());
  for (const auto& E : Result.SyncErrors) Row.SyncErrors.push_back({E.Time, E.Last, E.Expected, E.Found});
  Row.EndTagsSize = Result.EndTagsSize;
  Row.Findings = std::move(Findings);
  Row.Digest = Result.Digest;
  TResultRow Made = MakeResultRow(Entry, TestedSize, Row, Result.Id3v1);
  Made.Format = Format;
  if (Result.LastFrame == TLast::Truncated || Result.LastFrame == TLast::Invalid) {
    std::string& Text = Made.SubItems[siLastFrame];
    Text = Msg(Result.LastFrame == TLast::Truncated ? msgLastFrameTruncated : msgLastFrameInvalid);
    Made.StateIndex = StateImageIndex(Text, Result.SyncErrorCount);
  }
  return Made;
}

}  // namespace velorin
