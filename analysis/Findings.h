#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tags/ID3Tags.h"

namespace velorin {

// How bad a finding is: the audio is damaged; a header or tag contradicts the stream, or a
// tagging fault; or just worth knowing.
enum class TSeverity { Info, Warning, Error };

// What a finding says; each has its own code, text and severity, the text with the values of
// TFinding named here filled in.
enum class TFindingId {
  EndTag,                // Kind, Pos, Count: a tag after the audio
  EndTagTwice,           // Pos: a second ID3v1 tag
  EndTagApeSize,         // Pos, Count: an APE footer whose size cannot be
  EndTagLyricsBegin,     // Pos: a Lyrics3 v2.00 trailer without its LYRICSBEGIN
  EndCut,                // Pos, Part, Count: the last frame cut
  EndJunk,               // Pos, Count: unknown data after the last frame
  EndZeros,              // Pos, Count: zero bytes after the last frame
  FrameCrc,              // Part, Count, Positions: frames whose CRC does not match
  FrameCrcOk,            // Count
  VbrFrames,             // Kind, Stated, Count, StatedTime, CountTime
  VbrBytes,              // Kind, Stated, Count
  VbrOk,                 // Kind
  LameTagCrc,            // Kind, Pos
  LameTagCrcOk,          // Pos
  MusicCrc,              //
  MusicShort,            // Count
  MusicCrcGain,          //
  MusicCrcOk,            //
  Id3v2Second,           // Pos, Count
  Id3v2NotFirst,         // Pos, Count
  Id3v2Unread,           // Reason, Pos (the first frame)
  JunkStart,             // Pos (the first frame), Count
  RiffStart,             // Pos (the first frame), Count
  ZerosStart,            // Pos (the first frame), Count
  Unreadable,            // SystemText: the file or directory could not be opened or read
  EndTagLarge,           // Kind, Pos, Count: a tag after the audio larger than tags are
  MoreFindings,          // Count: problems of the kind before it beyond the first kRepeatedFindings
  Layer3SideInfo,        // Part of Count frames, Positions, Times, Kind (the first field out of range)
  Layer3Reservoir,       // Part frames, Stated (asked), Count (there) of the first, Positions, Times
  Layer3ReservoirStart,  // Pos, Stated: the first frame borrows from before the stream
  Layer3Overflow,        // Part frames, Positions, Times
  ModeSwitch,            // Part frames, Positions, Times
  Layer3Huffman,         // Part of Count granules, Positions, Times (of their frames)
  Layer12Samples,        // Part of Count frames, Positions, Times, Kind (the first fault)
  AudioOk,               // Count frames
  TagsChanged,           // Stated: when the catalogue last saw the file (seconds since the epoch)
  AudioChanged,          // Stated: when the catalogue last saw the audio as it was
  AudioRewritten,        // Stated: the same
  AudioGainChanged,      // Stated: the same
  NotCheckedSince,       // Stated: when the catalogue last saw the file
  // FLAC streams: the frames' CRCs and numbering, STREAMINFO against the frames, the metadata
  // blocks, and what lies around the stream.
  FlacCrc16,              // Part of Count frames, Positions, Times
  FlacCrc8,               // Count headers, Positions, Times
  FlacLost,               // Count gaps, Part frames, Stated samples, Positions (after each gap), Times
  FlacJunk,               // Count stretches, Part bytes, Positions, Times
  FlacTotal,              // Stated samples (StatedTime) against Count (CountTime)
  FlacFrameSize,          // Count frames outside Stated..Part bytes, Positions, Times
  FlacBlockSize,          // Count frames outside Stated..Part samples, Positions, Times
  FlacBlockPastEnd,       // Kind (block type), Pos, Stated (length), Count (bytes there)
  FlacBlockTooLong,       // Kind, Pos, Stated (length), Count (bytes up to the first frame)
  FlacNoLastBlock,        // Pos: the last block, without its last-block flag
  FlacStreamInfoMissing,  // Pos: the first block, which is not STREAMINFO
  FlacStreamInfoLength,   // Pos, Stated: STREAMINFO's length, not 34
  FlacStreamInfoValue,    // Pos, Kind: a value STREAMINFO cannot hold ("sample rate", ...)
  FlacNoFrames,           // Pos: where the frames should begin
  FlacNoMarker,           // a file tested as FLAC without "fLaC" at its start
  FlacCut,                // Pos (the cut frame), Count samples (CountTime) of Stated in the frames before
  FlacCutNoTotal,         // Pos (the cut frame), Count samples (CountTime) in the frames before
  FlacJunkStart,          // Pos (the first frame), Count: bytes between the metadata and it
  FlacMd5None,            //
  FlacId3v2,              // Count: an ID3v2 tag before "fLaC"
  FlacEndTag,             // Kind, Pos, Count: a tag after the frames
  FlacEndJunk,            // Pos, Count: unknown data after the last frame
  FlacOk,                 // Count frames
  FlacMd5,                // the decoded audio's MD5 differs from STREAMINFO's
  DecodeFaults,           // Count faults, Kind (the first one's), Positions, Times: what a decoder found
  FlacMd5Ok,              // Stated samples decoded, their MD5 as STREAMINFO's
  Layer3Overlap,          // Part frames, Stated (bytes overlapped) of the first, Positions, Times
  DualChannelSwitch,      // Part frames, Positions, Times: stereo or joint stereo against dual channel
  // Ogg streams: every page's CRC and numbering, granule positions, the streams' flags and codec
  // headers, and what lies around the pages.
  OggCrc,            // Part of Count pages, Positions, Times
  OggLost,           // Count gaps, Part pages lost, Positions (after each gap), Times
  OggRepeat,         // Count pages, Part of them exact copies, Positions, Times
  OggGranule,        // Count pages, Stated the first one's granule position, Positions, Times
  OggGranuleUnset,   // Count pages, Positions, Times
  OggContinued,      // Count pages, Positions, Times
  OggJunk,           // Count stretches, Part bytes, Positions, Times
  OggFlacHeader,     // Count frames, Positions, Times
  OggFlacCrc16,      // Part of Count frames, Positions, Times
  OggNoBos,          // Count streams, Positions, Times
  OggNoEos,          // Count streams, Positions, Times
  OggAfterEos,       // Count pages, Positions, Times
  OggBosInside,      // Count pages, Positions, Times
  OggPacketCut,      // Count streams, Positions, Times
  OggVersion,        // Count pages, Positions, Times
  OggHeaderMissing,  // Count streams, Kind (the first header's name), Positions, Times
  OggHeaderDamaged,  // Count headers, Kind (the first "header: field"), Positions, Times
  OggHeaderPlace,    // Count headers, Kind, Positions
  OggOtherCodec,     // Count streams, Kind (the first codec's name)
  OggStreams,        // Count pages
  OggId3v2,          // Count: an ID3v2 tag before the first page
  OggEndTag,         // Kind, Pos, Count: a tag after the pages
  OggEndJunk,        // Pos, Count: unknown data after the last page
  OggNoPages,        // Pos: where the pages should begin
  OggNoMarker,       // a file tested as Ogg without "OggS" at its start
  OggOk,             // Count pages
  // What a row's own fields show of any format, where no finding above says it already.
  SyncErrors,  // Count, Stated (the largest gap in bytes), Positions (where frames were expected), Times
  NoFrames,    // a file without a single frame
  LastFrame,   // Pos (where the frames end), Count (where the audio does): a last frame otherwise unexplained
  kCount,      // not a finding: how many there are; new ones go above
};

// One finding of a file, its values in bytes and file positions; the run writes its text.
struct TFinding {
  TFindingId Id = TFindingId::EndTag;
  TSeverity Severity = TSeverity::Info;
  std::string Kind;  // a tag or header kind: "APEv2", "ID3v1", "Xing", "Info", "VBRI", ...
  int64_t Pos = 0;
  int64_t Count = 0;
  int64_t Part = 0;
  int64_t Stated = 0;      // what a header says
  int64_t StatedTime = 0;  // milliseconds
  int64_t CountTime = 0;   // milliseconds
  TId3v2Reason Reason = TId3v2Reason::None;
  std::string SystemText;          // the system's text for a failure to open or read
  std::vector<int64_t> Positions;  // the first kListedPositions of many, and one more if there are more
  std::vector<int64_t> Times;      // milliseconds into the stream of each of Positions, where known

  bool operator==(const TFinding&) const = default;
};

// Whether a finding is worth a mark: an error or a warning.
inline bool IsProblem(const TFinding& F) { return F.Severity != TSeverity::Info; }

// How many positions of many a finding lists.
inline constexpr std::size_t kListedPositions = 3;

// How many problems of one kind a file lists; the rest are counted in one MoreFindings after them,
// so that a file of nothing but repeats does not make its row as large as itself.
inline constexpr std::size_t kRepeatedFindings = 5;

// What the findings pass looks at; off, the test is the bare frame walk.
struct TFindingOptions {
  bool Enabled = false;
  // Reads every audio byte through the LAME tag's music CRC.
  bool MusicCrc = false;
  // Checks the audio data itself: Layer III scale factors and Huffman data, Layer I and II
  // allocations, scale factors and sample codes.
  bool Deep = false;
};

}  // namespace velorin
