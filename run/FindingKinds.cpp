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
    {FlacCrc16, "flac-crc16", msgFindFlacCrc16, Error, fvPart | fvCount | fvPlaces},
    {FlacCrc8, "flac-crc8", msgFindFlacCrc8, Error, fvCount | fvPlaces},
    {FlacLost, "flac-lost", msgFindFlacLost, Error, fvPart | fvStated | fvCount | fvPlaces},
    {FlacJunk, "flac-junk", msgFindFlacJunk, Error, fvPart | fvCount | fvPlaces},
    {FlacTotal, "flac-total", msgFindFlacTotal, Error, fvStated | fvStatedTime | fvCount | fvCountTime},
    {FlacFrameSize, "flac-frame-size", msgFindFlacFrameSize, Warning, fvCount | fvStated | fvPart | fvPlaces},
    {FlacBlockSize, "flac-block-size", msgFindFlacBlockSize, Warning, fvCount | fvStated | fvPart | fvPlaces},
    {FlacBlockPastEnd, "flac-metadata", msgFindFlacBlockPastEnd, Error, fvKind | fvPos | fvStated | fvCount},
    {FlacBlockTooLong, "flac-metadata", msgFindFlacBlockTooLong, Error, fvKind | fvPos | fvStated | fvCount},
    {FlacNoLastBlock, "flac-metadata", msgFindFlacNoLastBlock, Error, fvPos},
    {FlacStreamInfoMissing, "flac-streaminfo", msgFindFlacStreamInfoMissing, Error, fvPos},
    {FlacStreamInfoLength, "flac-streaminfo", msgFindFlacStreamInfoLength, Error, fvPos | fvStated},
    {FlacStreamInfoValue, "flac-streaminfo", msgFindFlacStreamInfoValue, Error, fvPos | fvKind},
    {FlacNoFrames, "flac-no-frames", msgFindFlacNoFrames, Error, fvPos},
    {FlacNoMarker, "flac-no-marker", msgFindFlacNoMarker, Error, 0},
    {FlacCut, "flac-cut", msgFindFlacCut, Error, fvPos | fvCount | fvCountTime | fvStated | fvStatedTime},
    {FlacCutNoTotal, "flac-cut", msgFindFlacCutNoTotal, Error, fvPos | fvCount | fvCountTime},
    {FlacJunkStart, "flac-junk-start", msgFindFlacJunkStart, Error, fvCount | fvPos},
    {FlacMd5None, "flac-md5-none", msgFindFlacMd5None, Info, 0},
    {FlacId3v2, "flac-id3v2", msgFindFlacId3v2, Warning, fvCount},
    {FlacEndTag, "flac-end-tag", msgFindFlacEndTag, Warning, fvKind | fvPos | fvCount},
    {FlacEndJunk, "flac-end-junk", msgFindFlacEndJunk, Warning, fvCount | fvPos},
    {FlacOk, "flac-ok", msgFindFlacOk, Info, fvCount},
    {FlacMd5, "flac-md5", msgFindFlacMd5, Error, 0},
    {DecodeFaults, "decode", msgFindDecodeFaults, Error, fvCount | fvKind | fvPlaces},
    {FlacMd5Ok, "flac-md5", msgFindFlacMd5Ok, Info, fvStated},
    {Layer3Overlap, "l3-reservoir", msgFindLayer3Overlap, Error, fvPart | fvStated | fvPlaces},
    {DualChannelSwitch, "mode-switch", msgFindDualChannelSwitch, Warning, fvPart | fvPlaces},
    {OggCrc, "ogg-crc", msgFindOggCrc, Error, fvPart | fvCount | fvPlaces},
    {OggLost, "ogg-lost", msgFindOggLost, Error, fvCount | fvPart | fvPlaces},
    {OggRepeat, "ogg-repeat", msgFindOggRepeat, Error, fvCount | fvPart | fvPlaces},
    {OggGranule, "ogg-granule", msgFindOggGranule, Error, fvCount | fvStated | fvPlaces},
    {OggGranuleUnset, "ogg-granule-unset", msgFindOggGranuleUnset, Warning, fvCount | fvPlaces},
    {OggContinued, "ogg-continued", msgFindOggContinued, Error, fvCount | fvPlaces},
    {OggJunk, "ogg-junk", msgFindOggJunk, Error, fvCount | fvPart | fvPlaces},
    {OggFlacHeader, "ogg-flac-header", msgFindOggFlacHeader, Error, fvCount | fvPlaces},
    {OggFlacCrc16, "ogg-flac-crc16", msgFindOggFlacCrc16, Error, fvPart | fvCount | fvPlaces},
    {OggNoBos, "ogg-bos", msgFindOggNoBos, Error, fvCount | fvPlaces},
    {OggNoEos, "ogg-eos", msgFindOggNoEos, Error, fvCount | fvPlaces},
    {OggAfterEos, "ogg-after-eos", msgFindOggAfterEos, Error, fvCount | fvPlaces},
    {OggBosInside, "ogg-bos-inside", msgFindOggBosInside, Error, fvCount | fvPlaces},
    {OggPacketCut, "ogg-packet-cut", msgFindOggPacketCut, Error, fvCount | fvPlaces},
    {OggVersion, "ogg-version", msgFindOggVersion, Error, fvCount | fvPlaces},
    {OggHeaderMissing, "ogg-header", msgFindOggHeaderMissing, Error, fvCount | fvKind | fvPlaces},
    {OggHeaderDamaged, "ogg-header", msgFindOggHeaderDamaged, Error, fvCount | fvKind | fvPlaces},
    {OggHeaderPlace, "ogg-header-page", msgFindOggHeaderPlace, Warning, fvCount | fvKind | fvPlaces},
    {OggOtherCodec, "ogg-other-codec", msgFindOggOtherCodec, Info, fvCount | fvKind},
    {OggStreams, "ogg-streams", msgFindOggStreams, Warning, fvCount},
    {OggId3v2, "ogg-id3v2", msgFindOggId3v2, Warning, fvCount},
    {OggEndTag, "ogg-end-tag", msgFindOggEndTag, Warning, fvKind | fvPos | fvCount},
    {OggEndJunk, "ogg-end-junk", msgFindOggEndJunk, Warning, fvCount | fvPos},
    {OggNoPages, "ogg-no-pages", msgFindOggNoPages, Error, fvPos},
    {OggNoMarker, "ogg-no-marker", msgFindOggNoMarker, Error, 0},
    {OggOk, "ogg-ok", msgFindOggOk, Info, fvCount},
    {SyncErrors, "sync", msgFindSyncErrors, Error, fvCount | fvStated | fvPlaces},
    {NoFrames, "no-frames", msgFindNoFrames, Error, 0},
    {LastFrame, "last-frame", msgFindLastFrame, Error, fvPos | fvCount},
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

constexpr TKindWord kLayer12Faults[] = {
    {"Allocation", "allocation", msgFaultAllocation},
    {"ScaleFactor", "scalefactor", msgFaultScaleFactor},
    {"SampleCode", "sample code", msgFaultSampleCode},
    {"PastEnd", "data past the frame's end", msgFaultPastEnd},
};

// The STREAMINFO values a FLAC finding may name, by the walk's word.
constexpr TKindWord kStreamInfoValues[] = {
    {"sample rate", "sample rate", msgFlacSampleRate},
    {"block size", "block size", msgFlacBlockSize},
    {"sample size", "sample size", msgFlacSampleSize},
    {"frame size", "frame size", msgFlacFrameSize},
};

// What a decoder complains of first, by the word the run gives it.
constexpr TKindWord kDecodeFaults[] = {
    {"lost-sync", "lost-sync", msgDecodeLostSync},
    {"bad-header", "bad-header", msgDecodeBadHeader},
    {"frame-crc", "frame-crc", msgDecodeFrameCrc},
    {"unparseable", "unparseable", msgDecodeUnparseable},
    {"bad-metadata", "bad-metadata", msgDecodeBadMetadata},
    {"ends-early", "ends-early", msgDecodeEndsEarly},
    {"hole", "hole", msgDecodeHole},
    {"bad-packet", "bad-packet", msgDecodeBadPacket},
    {"bad-link", "bad-link", msgDecodeBadLink},
    {"failure", "failure", msgDecodeFailure},
};

const TKindWord* FaultKindOf(const TFinding& F) {
  if (F.Id == FlacStreamInfoValue)
    for (const TKindWord& Value : kStreamInfoValues)
      if (F.Kind == Value.Code) return &Value;
  if (F.Id == DecodeFaults)
    for (const TKindWord& Fault : kDecodeFaults)
      if (F.Kind == Fault.Code) return &Fault;
  return F.Id == Layer12Samples ? Layer12FaultKind(F.Kind) : nullptr;
}

}  // namespace

const TFindingKind& FindingKind(TFindingId Id) { return kFindingKinds[static_cast<std::size_t>(Id)]; }

const TKindWord* Layer12FaultKind(std::string_view Kind) {
  for (const TKindWord& Fault : kLayer12Faults)
    if (Kind == Fault.Code || Kind == Fault.Word) return &Fault;
  return nullptr;
}

std::string KindText(const TFinding& F) {
  const TKindWord* Fault = FaultKindOf(F);
  return Fault ? Msg(Fault->Message) : F.Kind;
}

std::string KindWord(const TFinding& F) {
  const TKindWord* Fault = FaultKindOf(F);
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
