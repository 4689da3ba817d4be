/*
 * Turns the result of a FLAC walk into findings and a result row. FindingOf maps each fact's id to
 * a finding id, and FindingOfFact fills that finding's values. A stream without the marker yields
 * a single FlacNoMarker error and nothing else. A truncated last frame adds one more error, which
 * compares the samples reached with the total STREAMINFO states. MakeFlacRow passes these
 * findings, or none when they are not asked for, to MakeStreamRow with TFormat::Flac.
 */
#include "FlacRow.h"

#include "StreamRow.h"

namespace velorin {

namespace {

TFindingId FindingOf(const TFlacFact& Fact) {
  using enum TFlacFactId;
  switch (Fact.Id) {
    case Crc16:
      return TFindingId::FlacCrc16;
    case Crc8:
      return TFindingId::FlacCrc8;
    case LostFrames:
      return TFindingId::FlacLost;
    case SyncJunk:
      return TFindingId::FlacJunk;
    case TotalSamples:
      return TFindingId::FlacTotal;
    case FrameSize:
      return TFindingId::FlacFrameSize;
    case BlockSize:
      return TFindingId::FlacBlockSize;
    case BlockPastEnd:
      return TFindingId::FlacBlockPastEnd;
    case BlockTooLong:
      return TFindingId::FlacBlockTooLong;
    case NoLastBlock:
      return TFindingId::FlacNoLastBlock;
    case StreamInfo:
      // A StreamInfo fact is split by its Kind: "missing" and "length" each have their own id, and
      // any other Kind counts as a bad value.
      return Fact.Kind == "missing"  ? TFindingId::FlacStreamInfoMissing
             : Fact.Kind == "length" ? TFindingId::FlacStreamInfoLength
                                     : TFindingId::FlacStreamInfoValue;
    case NoFrames:
      return TFindingId::FlacNoFrames;
    case JunkStart:
      return TFindingId::FlacJunkStart;
    case Md5Zero:
      return TFindingId::FlacMd5None;
    case Id3v2Start:
      return TFindingId::FlacId3v2;
    case EndTag:
      return TFindingId::FlacEndTag;
    case EndJunk:
      return TFindingId::FlacEndJunk;
    // Ok, like any value outside the enumerators, reaches the FlacOk return below.
    case Ok:
      break;
  }
  return TFindingId::FlacOk;
}

}  // namespace

std::vector<TFinding> FlacFindings(const TFlacResult& Result) {
  std::vector<TFinding> Findings;
  if (!Result.Flac) {
    TFinding F;
    F.Id = TFindingId::FlacNoMarker;
    F.Severity = TSeverity::Error;
    Findings.push_back(std::move(F));
    return Findings;
  }
  // One slot more than the facts, for the truncation finding that may follow.
  Findings.reserve(Result.Facts.size() + 1);
  for (const TFlacFact& Fact : Result.Facts) {
    TFinding F = FindingOfFact(Fact, FindingOf(Fact));
    // The walk counts the failing frames of all of them; the text names the part of the whole.
    if (Fact.Id == TFlacFactId::Crc16) std::swap(F.Part, F.Count);
    Findings.push_back(std::move(F));
  }
  if (Result.LastFrame == TFlacLastFrame::Truncated) {
    // The walk names no total against a cut stream: the cut says it.
    const TFlacStreamInfo& Info = Result.StreamInfo;
    const auto Time = [&](int64_t Samples) {
      // Samples times 1000 over the rate, multiplying first to keep the milliseconds: 88200
      // samples at 44100 Hz give 2000 ms. A zero rate gives 0 rather than dividing by zero.
      return Info.SampleRate == 0 ? 0 : Samples * 1000 / static_cast<int64_t>(Info.SampleRate);
    };
    TFinding F;
    // A TotalSamples of 0 means STREAMINFO states no total, so there is nothing to compare the
    // reached samples with.
    F.Id = Info.TotalSamples > 0 ? TFindingId::FlacCut : TFindingId::FlacCutNoTotal;
    F.Severity = TSeverity::Error;
    F.Pos = Result.CalculatedSize;
    // Count and CountTime hold what the walk reached, and Stated and StatedTime hold STREAMINFO's
    // total; the kind's Values bits decide which of them the text shows.
    F.Count = Result.Samples;
    F.CountTime = Time(Result.Samples);
    F.Stated = static_cast<int64_t>(Info.TotalSamples);
    F.StatedTime = Time(F.Stated);
    Findings.push_back(std::move(F));
  }
  return Findings;
}

TResultRow MakeFlacRow(const TFileEntry& Entry, int64_t TestedSize, const TFlacResult& Result,
                       bool Findings) {
  // Without Findings the facts are never converted, and the row gets an empty list.
  return MakeStreamRow(Entry, TestedSize, Result, TFormat::Flac,
                       Findings ? FlacFindings(Result) : std::vector<TFinding>{});
}

}  // namespace velorin
