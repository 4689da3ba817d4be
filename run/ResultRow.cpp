#include "ResultRow.h"

#include <algorithm>

#include "MessageTable.h"
#include "TextFormats.h"

namespace velorin {

std::string LastFrameText(bool SizesEqual, bool LastFrameComplete) {
  if (SizesEqual) return LastFrameComplete ? "" : "a";
  return Msg(LastFrameComplete ? msgLastFrameTruncated : msgLastFrameInvalid);
}

int StateImageIndex(const std::string& LastFrame, int64_t SyncErrorCount) {
  return (LastFrame.empty() ? 0 : 1) + (SyncErrorCount != 0 ? 2 : 0);
}

bool TResultRow::HasProblemFinding() const {
  return std::any_of(Findings.begin(), Findings.end(), IsProblem);
}

namespace {

// The fields every row has: Size counts toward progress figures, RealSize is shown beside the
// calculated size.
TResultRow MakeRow(const TFileEntry& Entry, int64_t Size, int64_t RealSize, const TTestResult& Result,
                   const std::string& LastFrame) {
  TResultRow Row;
  Row.Caption = Entry.Name;
  Row.ProgressBytes = Size;
  Row.SubItems.resize(kSubItemCount);
  auto& S = Row.SubItems;
  S[siCalculatedSize] = std::to_string(Result.CalculatedSize);
  S[siPhysicalSize] = std::to_string(RealSize);
  S[siLastFrame] = LastFrame;
  if (Result.SyncErrorCount != 0)
    S[siSynchroErrors] = std::to_string(Result.SyncErrorCount) + " / " + std::to_string(Result.LargestGap);
  S[siSynchroList] = Result.SyncErrorList;
  S[siDirectory] = Entry.RelativeDir;
  S[siFileDate] = DateText(Entry.Modified);
  if (Result.BravaTagFound) S[siBravaTag] = Msg(msgBravaTagFound);
  S[siPlayingTime] = std::to_string(Result.PlayingTime);
  Row.StateIndex = StateImageIndex(LastFrame, Result.SyncErrorCount);
  Row.Values = {.CalculatedSize = Result.CalculatedSize,
                .RealSize = RealSize,
                .SyncErrorCount = Result.SyncErrorCount,
                .LargestGap = Result.LargestGap,
                .SyncErrors = Result.SyncErrors,
                .PlayingTime = Result.PlayingTime,
                .Modified = Entry.Modified};
  return Row;
}

// Every row that could not be tested says so among its findings too, so that a list of findings
// accounts for each file it has nothing else to say about.
TFinding UnreadableFinding(const std::string& SystemText) {
  TFinding F;
  F.Id = TFindingId::Unreadable;
  F.Severity = TSeverity::Error;
  F.SystemText = SystemText;
  return F;
}

}  // namespace

TResultRow MakeResultRow(const TFileEntry& Entry, int64_t TestedSize, const TTestResult& Result,
                         bool Id3v1Exists) {
  const int64_t RealSize = TestedSize - Result.EndTagsSize;
  TResultRow Row = MakeRow(Entry, TestedSize, RealSize, Result,
                           LastFrameText(Result.CalculatedSize == RealSize, Result.LastFrameComplete));
  if (Id3v1Exists) Row.SubItems[siId3v1] = Msg(msgEndsWithId3v1);
  Row.Findings = Result.Findings;
  Row.Digest = Result.Digest;
  return Row;
}

// Whatever the walk found before the failure is dropped: the row reads as a file without frames.
TResultRow MakeFailedRow(const TFileEntry& Entry, const std::string& SystemText) {
  TResultRow Row = MakeRow(Entry, Entry.ListedSize, Entry.ListedSize, TTestResult{}, SystemText);
  Row.Findings.push_back(UnreadableFinding(SystemText));
  return Row;
}

TResultRow MakeUnreachableRow(const TFileEntry& Entry, bool DateKnown, const std::string& SystemText) {
  TResultRow Row = MakeRow(Entry, 0, 0, TTestResult{}, SystemText);
  if (!DateKnown) {
    Row.SubItems[siFileDate].clear();
    Row.Values.Modified.reset();
  }
  Row.Findings.push_back(UnreadableFinding(SystemText));
  return Row;
}

}  // namespace velorin
