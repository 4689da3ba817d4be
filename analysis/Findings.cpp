/*
 * Turns a finding's id or severity into the short lowercase code that names it, each through one
 * switch over the enum.
 */
#include "Findings.h"

namespace velorin {

const char* FindingCode(TFindingId Id) {
  switch (Id) {
    case TFindingId::EndTag:
      return "end-tag";
    case TFindingId::EndTagTwice:
      return "end-tag-twice";
    // Related ids share one code: both malformed-trailer cases here, each success id with its
    // failure (FrameCrcOk with FrameCrc), and the three kinds of leading data as "junk-start".
    case TFindingId::EndTagApeSize:
    case TFindingId::EndTagLyricsBegin:
      return "end-tag-bad";
    case TFindingId::EndCut:
      return "end-cut";
    case TFindingId::EndJunk:
    case TFindingId::EndZeros:
      return "end-junk";
    case TFindingId::FrameCrc:
    case TFindingId::FrameCrcOk:
      return "frame-crc";
    case TFindingId::VbrFrames:
      return "vbr-frames";
    case TFindingId::VbrBytes:
      return "vbr-bytes";
    case TFindingId::VbrOk:
      return "vbr-header";
    case TFindingId::LameTagCrc:
    case TFindingId::LameTagCrcOk:
      return "lame-tag-crc";
    case TFindingId::MusicCrc:
    case TFindingId::MusicCrcOk:
      return "music-crc";
    case TFindingId::MusicShort:
      return "music-short";
    case TFindingId::MusicCrcGain:
      return "music-crc-gain";
    case TFindingId::Id3v2Second:
      return "id3v2-second";
    case TFindingId::Id3v2NotFirst:
      return "id3v2-not-first";
    case TFindingId::Id3v2Unread:
      return "id3v2-unread";
    case TFindingId::JunkStart:
    case TFindingId::RiffStart:
    case TFindingId::ZerosStart:
      return "junk-start";
  }
  // Ids the switch does not name, such as Unreadable and every FLAC or Ogg id, end up at this
  // return.
  return "";
}

const char* SeverityName(TSeverity Severity) {
  switch (Severity) {
    case TSeverity::Error:
      return "error";
    case TSeverity::Warning:
      return "warning";
    case TSeverity::Info:
      // Info leaves the switch so that it and any value outside the three enumerators share the
      // final return.
      break;
  }
  return "info";
}

}  // namespace velorin
