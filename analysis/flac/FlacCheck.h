#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "FileStream.h"
#include "Findings.h"

namespace velorin {

// What a FLAC file's walk tells beyond the row, one entry per kind of fault or fact; the values
// of TFlacFact named with each are set, the rest stay 0.
enum class TFlacFactId {
  Crc16,         // Error. Count frames of Part whose CRC-16 fails; Positions, Times (the first ones)
  Crc8,          // Error. Count headers whose CRC-8 fails; Positions, Times
  LostFrames,    // Error. Count occurrences; Part lost frames in all, Stated lost samples; Positions
                 // (where the frame after each gap begins), Times
  SyncJunk,      // Error. Count stretches of unknown bytes between frames, Part bytes in all; Positions
                 // (where each begins), Times
  TotalSamples,  // Error. Stated (STREAMINFO's total samples), Count (the samples of the frames
                 // found); StatedTime, CountTime
  FrameSize,     // Warning. Count frames outside STREAMINFO's Stated..Part bytes; Positions, Times
  BlockSize,     // Warning. Count frames whose block size lies outside Stated..Part; Positions, Times
  BlockPastEnd,  // Error. Kind (block type), Pos (its header), Stated (its length), Count (bytes there)
  BlockTooLong,  // Error. Kind, Pos (its header), Stated (its length), Count (up to the first frame)
  NoLastBlock,   // Error. Pos: the header of the last block, which lacks its last-block flag
  StreamInfo,    // Error. Pos, Stated (its length): STREAMINFO missing, not first, not 34 bytes, or
                 // with values that cannot be (Kind names which)
  NoFrames,      // Error. Pos: where the frames should begin; none was found
  JunkStart,     // Error. Pos (the first frame), Count: bytes between the metadata and the first frame
  Md5Zero,       // Info. STREAMINFO holds no MD5 of the audio
  Id3v2Start,    // Warning. Count: an ID3v2 tag of Count bytes before "fLaC"
  EndTag,        // Warning. Kind ("ID3v1", "APEv2", ...), Pos, Count: a tag after the frames
  EndJunk,       // Warning. Pos, Count: unknown bytes after the last frame
  Ok,            // Info. Count frames, every CRC matched
};

struct TFlacFact {
  TFlacFactId Id = TFlacFactId::Ok;
  TSeverity Severity = TSeverity::Info;
  std::string Kind;
  int64_t Pos = 0;
  int64_t Count = 0;
  int64_t Part = 0;
  int64_t Stated = 0;
  int64_t StatedTime = 0;          // milliseconds
  int64_t CountTime = 0;           // milliseconds
  std::vector<int64_t> Positions;  // the first kListedPositions of many, and one more if there are more
  std::vector<int64_t> Times;      // milliseconds into the stream of each of Positions

  bool operator==(const TFlacFact&) const = default;
};

// STREAMINFO, the metadata block every FLAC stream begins with.
struct TFlacStreamInfo {
  uint32_t MinBlockSize = 0;
  uint32_t MaxBlockSize = 0;
  uint32_t MinFrameSize = 0;  // 0: not recorded
  uint32_t MaxFrameSize = 0;
  uint32_t SampleRate = 0;
  unsigned Channels = 0;
  unsigned Bits = 0;
  uint64_t TotalSamples = 0;  // 0: not recorded
  std::array<uint8_t, 16> Md5{};
};

// One metadata block: type (0 STREAMINFO, 1 PADDING, 2 APPLICATION, 3 SEEKTABLE, 4
// VORBIS_COMMENT, 5 CUESHEET, 6 PICTURE), where its 4-byte header is, and its length.
struct TFlacBlock {
  unsigned Type = 0;
  int64_t Pos = 0;
  int64_t Length = 0;
  bool Last = false;
};

// A break in the frame sequence: where the walk was, where the next frame should have begun and
// where one was found.
struct TFlacSyncError {
  int64_t Time = 0;      // milliseconds into the stream at the last correct frame's end
  int64_t Last = 0;      // position of the last correct frame
  int64_t Expected = 0;  // where the next frame should have begun
  int64_t Found = 0;     // where the walk found it

  bool operator==(const TFlacSyncError&) const = default;
};

enum class TFlacLastFrame { None, Complete, Truncated, Invalid };

// What the walk of one FLAC file found: the row's values, as for an MP3 file, and the facts.
struct TFlacResult {
  bool Flac = false;       // "fLaC" was found (at the start, or after an ID3v2 tag)
  int64_t MarkerPos = -1;  // where "fLaC" is
  TFlacStreamInfo StreamInfo;
  bool StreamInfoFound = false;
  std::vector<TFlacBlock> Blocks;  // the first kMaxListedBlocks
  int64_t BlockCount = 0;
  int64_t AudioBegin = 0;      // the first frame, or the end of the metadata without one
  int64_t AudioEnd = 0;        // where the tags after the audio begin (the real size)
  int64_t CalculatedSize = 0;  // where the stream says it ends
  int64_t RealSize = 0;        // the file less the tags after the audio
  int64_t PlayingTime = 0;     // milliseconds: total samples / rate (the frames' when no total)
  TFlacLastFrame LastFrame = TFlacLastFrame::None;
  int64_t Frames = 0;   // frames found
  int64_t Samples = 0;  // their samples per channel
  int64_t SyncErrorCount = 0;
  int64_t LargestGap = 0;
  std::string SyncErrorList;  // entries "time/last/expected/found", joined by "#", as for MP3
  std::vector<TFlacSyncError> SyncErrors;
  bool Id3v1 = false;  // an ID3v1 tag ends the file
  int64_t EndTagsSize = 0;
  std::vector<TFlacFact> Facts;
  std::shared_ptr<const TFileDigest> Digest;  // only when checksums are on
};

// Whether Data (the first Count bytes of a file) begins a FLAC stream: "fLaC" at the start or right
// after an ID3v2 tag. Count of 14 bytes answers for a file without a tag.
bool LooksLikeFlac(const uint8_t* Data, std::size_t Count);

// Walks a FLAC file: its metadata blocks and every frame, checking each header's CRC-8 and each
// frame's CRC-16, the frame numbering, and the samples against STREAMINFO's total. Reads the file
// front to back once through a window of its own; the memory does not grow with the file.
class TFlacChecker {
 public:
  static constexpr std::size_t kDefaultReadWindow = 1024 * 1024;
  static constexpr int64_t kMaxListedSyncErrors = 1000;
  static constexpr std::size_t kMaxListedBlocks = 64;

  explicit TFlacChecker(std::size_t ReadWindow = kDefaultReadWindow);

  // Whether the following checks give each file's digest: the audio checksum over the frames
  // only, so that a tag edit leaves it as it was. Off by default.
  void SetChecksums(bool On) { FChecksums = On; }

  // Checks FileName. Throws EFOpenError, EReadError, or EAbort when QuitRequested is set.
  void Check(const std::string& FileName, TFlacResult& Result, const std::function<void()>& Pump = nullptr);
  // The same for a file a directory listing found (anything but a regular file is refused with
  // EFOpenError); FileName names it in messages.
  void Check(const TFileAt& At, const std::string& FileName, TFlacResult& Result,
             const std::function<void()>& Pump = nullptr);
  // The same for a file already open; reads through the stream's own window, which must hold
  // 4096 bytes at least.
  void Check(TFileStream& Stream, TFlacResult& Result, const std::function<void()>& Pump = nullptr);

 private:
  bool FChecksums = false;
  std::vector<uint8_t> FReadWindow;
};

}  // namespace velorin
