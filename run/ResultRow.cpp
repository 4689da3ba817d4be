#include "ResultRow.h"

#include <algorithm>
#include <span>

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

TRowSeverity RowSeverity(const TResultRow& Row) {
  TRowSeverity Worst = TRowSeverity::Fine;
  for (const TFinding& F : Row.Findings) {
    if (F.Severity == TSeverity::Error) return TRowSeverity::Error;
    if (F.Severity == TSeverity::Warning) Worst = TRowSeverity::Warning;
  }
  // Only a row whose findings were not asked for shows a fault no finding names.
  return Worst == TRowSeverity::Fine && Row.StateIndex != 0 ? TRowSeverity::Error : Worst;
}

namespace {

using enum TFindingId;

bool HasAny(const std::vector<TFinding>& Findings, std::span<const TFindingId> Ids) {
  return std::any_of(Findings.begin(), Findings.end(),
                     [&](const TFinding& F) { return std::find(Ids.begin(), Ids.end(), F.Id) != Ids.end(); });
}

// The findings that tell of synchronisation errors: the FLAC and Ogg walks' breaks in the stream
// (the MP3 walk's findings have none).
constexpr TFindingId kSyncSaid[] = {SyncErrors, FlacCrc8, FlacLost,  FlacJunk,
                                    OggCrc,     OggLost,  OggRepeat, OggJunk};
// The findings that tell why a stream does not end as it should; a VBR header's byte count that
// differs from the stream's ends the MP3 walk where it says.
constexpr TFindingId kEndSaid[] = {LastFrame,    VbrBytes,     NoFrames,     EndCut,         EndJunk,
                                   EndZeros,     Unreadable,   FlacCut,      FlacCutNoTotal, FlacEndJunk,
                                   FlacNoFrames, FlacNoMarker, FlacCrc16,    OggNoPages,     OggNoMarker,
                                   OggEndJunk,   OggCrc,       OggPacketCut, OggNoEos};

TFinding RowFinding(TFindingId Id) {
  TFinding F;
  F.Id = Id;
  F.Severity = TSeverity::Error;
  return F;
}

}  // namespace

void AddRowFindings(TResultRow& Row) {
  const TRowValues& V = Row.Values;
  std::vector<TFinding>& Findings = Row.Findings;
  if (V.SyncErrorCount > 0 && !HasAny(Findings, kSyncSaid)) {
    TFinding F = RowFinding(SyncErrors);
    F.Count = V.SyncErrorCount;
    F.Stated = V.LargestGap;
    // Where the stream broke: the first few places and one more, which the text shows as "...".
    for (const TSyncError& E : V.SyncErrors) {
      if (F.Positions.size() > kListedPositions) break;
      F.Positions.push_back(E.Expected);
      F.Times.push_back(E.Time);
    }
    Findings.push_back(std::move(F));
  }
  if ((Row.StateIndex & 1) != 0 && !HasAny(Findings, kEndSaid)) {
    if (V.CalculatedSize == 0 && V.PlayingTime == 0 && V.SyncErrorCount == 0) {
      Findings.push_back(RowFinding(NoFrames));
    } else {
      TFinding F = RowFinding(LastFrame);
      F.Pos = V.CalculatedSize;
      F.Count = V.RealSize;
      Findings.push_back(std::move(F));
    }
  }
  SortFindings(Findings);
}

void SortFindings(std::vector<TFinding>& Findings) {
  const auto Rank = [](TSeverity S) { return S == TSeverity::Error ? 0 : S == TSeverity::Warning ? 1 : 2; };
  // Most rows are in order already: nothing moves.
  bool Sorted = true;
  int Last = 0;
  for (const TFinding& F : Findings) {
    if (F.Id == MoreFindings) continue;
    Sorted = Sorted && Rank(F.Severity) >= Last;
    Last = Rank(F.Severity);
  }
  if (Sorted) return;
  // Each finding with the MoreFindings after it moves as one.
  struct TRun {
    int Rank;
    std::size_t Begin;
    std::size_t End;
  };
  std::vector<TRun> Runs;
  for (std::size_t I = 0; I < Findings.size(); ++I) {
    if (Findings[I].Id == MoreFindings && !Runs.empty())
      Runs.back().End = I + 1;
    else
      Runs.push_back({Rank(Findings[I].Severity), I, I + 1});
  }
  std::stable_sort(Runs.begin(), Runs.end(), [](const TRun& A, const TRun& B) { return A.Rank < B.Rank; });
  std::vector<TFinding> Out;
  Out.reserve(Findings.size());
  for (const TRun& R : Runs)
    for (std::size_t I = R.Begin; I < R.End; ++I) Out.push_back(std::move(Findings[I]));
  Findings = std::move(Out);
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
