#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "FileStream.h"
#include "Findings.h"
#include "ogg/OggHeaders.h"

namespace velorin {

// What an Ogg file's walk tells beyond the row, one entry per kind of fault or fact; the values
// of TOggFact named with each are set, the rest stay 0. Positions are those of pages.
enum class TOggFactId {
  PageCrc,         // Error. Count pages of Part whose CRC-32 fails; Positions, Times (the first ones)
  LostPages,       // Error. Count gaps in a stream's page numbers, Part pages lost in all; Positions
                   // (the page after each gap), Times
  RepeatedPages,   // Error. Count pages whose number came before in their stream, Part of them exact
                   // copies of the page before; Positions, Times
  Granule,         // Error. Count pages whose granule position is out of line, so that the positions
                   // go back (the page after tells which is: the one too low or the one too high),
                   // Stated the first one's granule position; Positions, Times
  GranuleUnset,    // Warning. Count pages where packets end with granule position -1, or none ends
                   // and it is not -1; Positions, Times
  Continuation,    // Error. Count pages whose continued flag disagrees with the page before in their
                   // stream (a packet cut short, or a piece without its start); Positions, Times
  SyncJunk,        // Error. Count stretches of bytes that are no page between pages, Part bytes in
                   // all; Positions (where each begins), Times
  FlacHeader,      // Error. Ogg FLAC: Count audio packets whose frame header is no header or fails
                   // its CRC-8; Positions (the page where the packet begins), Times
  FlacCrc16,       // Error. Ogg FLAC: Count frames of Part whose CRC-16 fails; Positions, Times
  NoBos,           // Error. Count streams whose first page has no BOS flag (their start is missing);
                   // Positions (that page), Times
  NoEos,           // Error. Count streams that end without an EOS page: cut; Positions (each one's
                   // last page), Times
  AfterEos,        // Error. Count pages of a stream after its EOS page; Positions, Times
  BosInside,       // Error. Count pages with the BOS flag inside their stream; Positions, Times
  PacketCut,       // Error. Count streams whose EOS page ends inside a packet; Positions, Times
  Version,         // Error. Count pages whose version is not 0 or with unknown header flags set;
                   // Positions, Times
  HeaderMissing,   // Error. Count streams lacking a codec header, Kind the first one's name
                   // ("Vorbis comment", "OpusTags", ...); Positions (the page where it should begin)
  HeaderDamaged,   // Error. Count codec headers with a field that cannot be, Kind the first one's
                   // "<header>: <field>" ("OpusHead: channels"), Stated its packet's length;
                   // Positions (the page where it begins)
  HeaderPlace,     // Warning. Count codec headers not on pages of their own as the mapping wants
                   // (the first header alone on the BOS page, audio from a fresh page), Kind the
                   // first one's name; Positions
  OtherCodec,      // Info. Count streams of a codec the walk does not read, Kind the first one's
                   // name ("Theora", "Skeleton", ...; "" when unknown); Positions (their BOS pages)
  TooManyStreams,  // Warning. Count pages of streams beyond the kMaxStreams a link keeps; Positions
  Id3v2Start,      // Warning. Count: an ID3v2 tag of Count bytes before the first page
  EndTag,          // Warning. Kind ("ID3v1", "APEv2", ...), Pos, Count: a tag after the pages
  EndJunk,         // Warning. Pos, Count: bytes after the last page that are no page
  NoPages,         // Error. Pos: where the first page should begin; no page was found
  Ok,              // Info. Count pages, every CRC matched, every stream complete
};

struct TOggFact {
  TOggFactId Id = TOggFactId::Ok;
  TSeverity Severity = TSeverity::Info;
  std::string Kind;
  int64_t Pos = 0;
  int64_t Count = 0;
  int64_t Part = 0;
  int64_t Stated = 0;
  int64_t StatedTime = 0;          // milliseconds
  int64_t CountTime = 0;           // milliseconds
  std::vector<int64_t> Positions;  // the first kListedPositions of many, and one more if there are more
  std::vector<int64_t> Times;      // milliseconds into the file of each of Positions

  bool operator==(const TOggFact&) const = default;
};

// One logical stream: its serial number, codec, and what its first header says.
struct TOggStream {
  uint32_t Serial = 0;
  int64_t Link = 0;  // which of the chained links (0 the first) it belongs to
  TOggCodec Codec = TOggCodec::Unknown;
  std::string Name;  // the codec's name, also of one the walk does not read ("" when unknown)
  unsigned Channels = 0;
  uint32_t Rate = 0;     // Hz; Opus: the input rate OpusHead states
  uint32_t PreSkip = 0;  // Opus: samples at 48 kHz dropped at the start
  int64_t Pos = 0;       // its first page
  int64_t Pages = 0;
  int64_t LastGranule = -1;
  bool Eos = false;  // its EOS page was found

  bool operator==(const TOggStream&) const = default;
};

// A break in the page sequence: where the walk was, where the next page should have begun and
// where one was found.
struct TOggSyncError {
  int64_t Time = 0;      // milliseconds into the file at the last correct page
  int64_t Last = 0;      // position of the last correct page
  int64_t Expected = 0;  // where the next page should have begun
  int64_t Found = 0;     // where the walk found it

  bool operator==(const TOggSyncError&) const = default;
};

enum class TOggLastFrame { None, Complete, Truncated, Invalid };

// What the walk of one Ogg file found: the row's values, as for an MP3 file, and the facts.
struct TOggResult {
  bool Ogg = false;                      // a page begins the file (or follows an ID3v2 tag)
  int64_t MarkerPos = -1;                // where the first "OggS" is
  TOggCodec Codec = TOggCodec::Unknown;  // the first link's first stream's
  std::vector<TOggStream> Streams;       // the first kMaxListedStreams, in the order they began
  int64_t StreamCount = 0;
  int64_t Links = 0;           // chained links: 1 for a plain file, 0 without pages
  int64_t AudioBegin = 0;      // the first page after the codec headers (the first page without any)
  int64_t AudioEnd = 0;        // where the tags after the pages begin (the real size)
  int64_t CalculatedSize = 0;  // where the last complete page ends
  int64_t RealSize = 0;        // the file less the tags after the pages
  int64_t PlayingTime = 0;     // milliseconds: the links' last granule positions, summed
  TOggLastFrame LastFrame = TOggLastFrame::None;
  int64_t Frames = 0;   // pages found
  int64_t Packets = 0;  // packets that end on them
  int64_t SyncErrorCount = 0;
  int64_t LargestGap = 0;
  std::string SyncErrorList;  // entries "time/last/expected/found", joined by "#", as for MP3
  std::vector<TOggSyncError> SyncErrors;
  bool Id3v1 = false;  // an ID3v1 tag ends the file
  int64_t EndTagsSize = 0;
  std::vector<TOggFact> Facts;
  // Only when checksums are on: audio = the data of the packets after the codec headers (not the
  // page headers, which a re-tag renumbers), tags = the header packets and the tags around.
  std::shared_ptr<const TFileDigest> Digest;
};

// Whether Data (the first Count bytes of a file) begins an Ogg stream: the capture pattern "OggS"
// at the start or right after an ID3v2 tag. Count of 14 bytes answers for a file without a tag.
bool LooksLikeOgg(const uint8_t* Data, std::size_t Count);

// Walks an Ogg file page by page, checking every page's CRC-32, each logical stream's page
// numbers, granule positions, continued and BOS/EOS flags, the Vorbis, Opus and FLAC codec
// headers, and in Ogg FLAC every frame's CRC-8 and CRC-16. Reads the file front to back once
// through a window of its own; the memory does not grow with the file.
class TOggChecker {
 public:
  static constexpr std::size_t kDefaultReadWindow = 1024 * 1024;
  static constexpr int64_t kMaxListedSyncErrors = 1000;
  static constexpr std::size_t kMaxListedStreams = 64;
  // Logical streams one link keeps track of; pages of more are walked for their CRC alone.
  static constexpr std::size_t kMaxStreams = 64;

  explicit TOggChecker(std::size_t ReadWindow = kDefaultReadWindow);

  // Whether the following checks give each file's digest: the audio checksum over the audio
  // packets' data only, so that a tag edit leaves it as it was. Off by default.
  void SetChecksums(bool On) { FChecksums = On; }

  // Checks FileName. Throws EFOpenError, EReadError, or EAbort when QuitRequested is set.
  void Check(const std::string& FileName, TOggResult& Result, const std::function<void()>& Pump = nullptr);
  // The same for a file a directory listing found (anything but a regular file is refused with
  // EFOpenError); FileName names it in messages.
  void Check(const TFileAt& At, const std::string& FileName, TOggResult& Result,
             const std::function<void()>& Pump = nullptr);
  // The same for a file already open; reads through the stream's own window, which must hold
  // 4096 bytes at least.
  void Check(TFileStream& Stream, TOggResult& Result, const std::function<void()>& Pump = nullptr);

 private:
  bool FChecksums = false;
  std::vector<uint8_t> FReadWindow;
};

}  // namespace velorin
