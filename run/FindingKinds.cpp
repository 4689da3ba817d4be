#include "FindingKinds.h"

#include <array>

#include "MessageTable.h"

namespace velorin {

namespace {

using enum TFindingId;
using enum TSeverity;

// One row per TFindingId in its order. The checker and Save findings print the code; kinds that
// differ only in what the text says share one.
constexpr std::array<TFindingKind, kFindingKindCount> kFindingKinds = {{
    {EndTag, "end-tag", msgFindEndTag, Info, fvKind | fvPos | fvCount},
    {EndTagTwice, "end-tag-twice", msgFindEndTagTwice, Warning, fvPos},
    {EndTagApeSize, "end-tag-bad", msgFindApeSize, Warning, fvPos | fvCount},
    {EndTagLyricsBegin, "end-tag-bad", msgFindLyricsBegin, Warning, fvPos},
    {EndCut, "end-cut", msgFindEndCut, Error, fvPos | fvPart | fvCount},
    {EndJunk, "end-junk", msgFindEndJunk, Warning, fvCount | fvPos},
    {EndZeros, "end-junk", msgFindEndZeros, Warning, fvCount | fvPos},
    {FrameCrc, "frame-crc", msgFindFrameCrc, Error, fvPart | fvCount | fvPositions},
    {FrameCrcOk, "frame-crc", msgFindFrameCrcOk, Info, fvCount},
    {VbrFrames, "vbr-frames", msgFindVbrFrames, Warning,
     fvKind | fvStated | fvStatedTime | fvCount | fvCountTime},
    {VbrBytes, "vbr-bytes", msgFindVbrBytes, Warning, fvKind | fvStated | fvCount},
    {VbrOk, "vbr-header", msgFindVbrOk, Info, fvKind},
    {LameTagCrc, "lame-tag-crc", msgFindLameTagCrc, Warning, fvKind | fvPos},
    {LameTagCrcOk, "lame-tag-crc", msgFindLameTagCrcOk, Info, fvKind | fvPos},
    {MusicCrc, "music-crc", msgFindMusicCrc, Error, 0},
    {MusicShort, "music-short", msgFindMusicShort, Error, fvCount},
    {MusicCrcGain, "music-crc-gain", msgFindMusicCrcGain, Info, 0},
    {MusicCrcOk, "music-crc", msgFindMusicCrcOk, Info, 0},
    {Id3v2Second, "id3v2-second", msgFindId3v2Second, Warning, fvPos | fvCount},
    {Id3v2NotFirst, "id3v2-not-first", msgFindId3v2NotFirst, Warning, fvPos | fvCount},
    {Id3v2Unread, "id3v2-unread", msgFindId3v2Unread, Warning, fvReason | fvPos},
    {JunkStart, "junk-start", msgFindJunkStart, Warning, fvCount | fvPos},
    {RiffStart, "junk-start", msgFindRiffStart, Warning, fvCount | fvPos},
    {ZerosStart, "junk-start", msgFindZerosStart, Info, fvCount | fvPos},
    {Unreadable, "unreadable", msgFindUnreadable, Error, fvError},
    {EndTagLarge, "end-tag-large", msgFindEndTagLarge, Warning, fvKind | fvPos | fvCount},
    {MoreFindings, "more", msgFindMore, Warning, fvCount},
    {Layer3SideInfo, "l3-side-info", msgFindLayer3SideInfo, Error, fvPart | fvCount | fvPlaces | fvKind},
    {Layer3Reservoir, "l3-reservoir", msgFindLayer3Reservoir, Error, fvPart | fvStated | fvCount | fvPlaces},
    {Layer3ReservoirStart, "l3-reservoir-start", msgFindLayer3ReservoirStart, Info, fvPos | fvStated},
    {Layer3Overflow, "l3-overflow", msgFindLayer3Overflow, Error, fvPart | fvPlaces},
    {ModeSwitch, "mode-switch", msgFindModeSwitch, Warning, fvPart | fvPlaces},
    {Layer3Huffman, "l3-huffman", msgFindLayer3Huffman, Error, fvPart | fvCount | fvPlaces},
    {Layer12Samples, "l12-samples", msgFindLayer12Samples, Error, fvPart | fvCount | fvPlaces | fvKind},
    {AudioOk, "audio-ok", msgFindAudioOk, Info, fvCount},
    {TagsChanged, "tags-changed", msgFindTagsChanged, Info, fvDate},
    {AudioChanged, "audio-changed", msgFindAudioChanged, Error, fvDate},
    {AudioRewritten, "audio-rewritten", msgFindAudioRewritten, Warning, fvDate},
    {AudioGainChanged, "audio-gain-changed", msgFindAudioGainChanged, Info, fvDate},
    {NotCheckedSince, "not-checked", msgFindNotCheckedSince, Warning, fvDate},
    {Layer3Overlap, "l3-reservoir", msgFindLayer3Overlap, Error, fvPart | fvStated | fvPlaces},
    {DualChannelSwitch, "mode-switch", msgFindDualChannelSwitch, Warning, fvPart | fvPlaces},
}};

// A row left out leaves a value-initialized one behind, with no code and the wrong id.
constexpr bool CompleteAndInOrder() {
  for (std::size_t I = 0; I < kFindingKinds.size(); ++I)
    if (static_cast<std::size_t>(kFindingKinds[I].Id) != I || kFindingKinds[I].Code == nullptr ||
        *kFindingKinds[I].Code == 0)
      return false;
  return true;
}
static_assert(CompleteAndInOrder(), "one row per TFindingId, in the enum's order");

constexpr TLayer12FaultKind kLayer12Faults[] = {
    {"Allocation", "allocation", msgFaultAllocation},
    {"ScaleFactor", "scalefactor", msgFaultScaleFactor},
    {"SampleCode", "sample code", msgFaultSampleCode},
    {"PastEnd", "data past the frame's end", msgFaultPastEnd},
};

const TLayer12FaultKind* FaultKindOf(const TFinding& F) {
  return F.Id == Layer12Samples ? Layer12FaultKind(F.Kind) : nullptr;
}

}  // namespace

const TFindingKind& FindingKind(TFindingId Id) { return kFindingKinds[static_cast<std::size_t>(Id)]; }

const TLayer12FaultKind* Layer12FaultKind(std::string_view Kind) {
  for (const TLayer12FaultKind& Fault : kLayer12Faults)
    if (Kind == Fault.Code || Kind == Fault.Word) return &Fault;
  return nullptr;
}

std::string KindText(const TFinding& F) {
  const TLayer12FaultKind* Fault = FaultKindOf(F);
  return Fault ? Msg(Fault->Message) : F.Kind;
}

std::string KindWord(const TFinding& F) {
  const TLayer12FaultKind* Fault = FaultKindOf(F);
  return Fault ? Fault->Word : F.Kind;
}

const char* SeverityName(TSeverity Severity) {
  switch (Severity) {
    case Error:
      return "error";
    case Warning:
      return "warning";
    case Info:
      break;
  }
  return "info";
}

}  // namespace velorin
