/*
 * Turns the facts of an Ogg walk into findings and a result row. OggFindings maps each fact's id
 * to a finding id through FindingOf and builds the finding with FindingOfFact. MakeOggRow hands
 * the entry, size and result to MakeStreamRow with the Ogg format, computing findings only when
 * asked.
 */
#include "OggRow.h"

#include "StreamRow.h"

namespace velorin {

namespace {

// Maps one case per fact id to its Ogg finding. Ok, and any value outside the listed cases, leaves
// the switch and ends at OggOk.
TFindingId FindingOf(TOggFactId Id) {
  using enum TOggFactId;
  switch (Id) {
    case PageCrc:
      return TFindingId::OggCrc;
    case LostPages:
      return TFindingId::OggLost;
    case RepeatedPages:
      return TFindingId::OggRepeat;
    case Granule:
      return TFindingId::OggGranule;
    case GranuleUnset:
      return TFindingId::OggGranuleUnset;
    case Continuation:
      return TFindingId::OggContinued;
    case SyncJunk:
      return TFindingId::OggJunk;
    case FlacHeader:
      return TFindingId::OggFlacHeader;
    case FlacCrc16:
      return TFindingId::OggFlacCrc16;
    case NoBos:
      return TFindingId::OggNoBos;
    case NoEos:
      return TFindingId::OggNoEos;
    case AfterEos:
      return TFindingId::OggAfterEos;
    case BosInside:
      return TFindingId::OggBosInside;
    case PacketCut:
      return TFindingId::OggPacketCut;
    case Version:
      return TFindingId::OggVersion;
    case HeaderMissing:
      return TFindingId::OggHeaderMissing;
    case HeaderDamaged:
      return TFindingId::OggHeaderDamaged;
    case HeaderPlace:
      return TFindingId::OggHeaderPlace;
    case OtherCodec:
      return TFindingId::OggOtherCodec;
    case TooManyStreams:
      return TFindingId::OggStreams;
    case Id3v2Start:
      return TFindingId::OggId3v2;
    case EndTag:
      return TFindingId::OggEndTag;
    case EndJunk:
      return TFindingId::OggEndJunk;
    case NoPages:
      return TFindingId::OggNoPages;
    case Ok:
      break;
  }
  return TFindingId::OggOk;
}

}  // namespace

std::vector<TFinding> OggFindings(const TOggResult& Result) {
  std::vector<TFinding> Findings;
  // A file that is not Ogg gets a single error finding, whatever Facts holds.
  if (!Result.Ogg) {
    TFinding F;
    F.Id = TFindingId::OggNoMarker;
    F.Severity = TSeverity::Error;
    Findings.push_back(std::move(F));
    return Findings;
  }
  // Each fact yields exactly one finding, so this reservation is exact.
  Findings.reserve(Result.Facts.size());
  for (const TOggFact& Fact : Result.Facts) {
    TFinding F = FindingOfFact(Fact, FindingOf(Fact.Id));
    // The walk counts the failing pages and frames of all of them; the text names the part.
    if (Fact.Id == TOggFactId::PageCrc || Fact.Id == TOggFactId::FlacCrc16) std::swap(F.Part, F.Count);
    Findings.push_back(std::move(F));
  }
  return Findings;
}

// When Findings is false, the row gets an empty list and the walk's facts are never turned into
// findings.
TResultRow MakeOggRow(const TFileEntry& Entry, int64_t TestedSize, const TOggResult& Result, bool Findings) {
  return MakeStreamRow(Entry, TestedSize, Result, TFormat::Ogg,
                       Findings ? OggFindings(Result) : std::vector<TFinding>{});
}

}  // namespace velorin
