#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

enum class TOggCodec { Unknown, Vorbis, Opus, Flac };

// The bytes of a packet's start the header checks look at: an OpusHead with its channel mapping
// for 255 channels, the longest first packet read.
inline constexpr std::size_t kOggHeadPrefix = 21 + 255;

// What the first packet of a logical stream (on its BOS page) says.
struct TOggCodecHead {
  TOggCodec Codec = TOggCodec::Unknown;
  // An unknown codec's name when its magic is known ("Theora", "Skeleton", "Speex", ...), else "".
  const char* Name = "";
  // The field of the header that cannot be ("length", "version", "channels", "rate", ...); null
  // when the header is sound.
  const char* Fault = nullptr;
  unsigned Channels = 0;
  uint32_t Rate = 0;     // Hz; Opus: the input rate OpusHead states (granules count at 48 kHz)
  uint32_t PreSkip = 0;  // Opus: samples at 48 kHz to drop at the start
  unsigned Bits = 0;     // FLAC: bits per sample
  uint64_t Total = 0;    // FLAC: STREAMINFO's total samples, 0 when unknown
  // Header packets that follow this one: Vorbis 2 (comment, setup), Opus 1 (OpusTags), FLAC the
  // count the mapping states (0: unknown, up to the block with the last-block flag).
  unsigned MoreHeaders = 0;
};

// Reads the first packet of a stream from Data, its first Count bytes (at most kOggHeadPrefix
// needed), the packet being Length bytes long.
TOggCodecHead ReadCodecHead(const uint8_t* Data, std::size_t Count, std::size_t Length);

// The name of a stream's header packet Index (0 the first) for the texts: "Vorbis identification",
// "Vorbis comment", "Vorbis setup", "OpusHead", "OpusTags", "FLAC mapping", "FLAC metadata".
const char* OggHeaderName(TOggCodec Codec, unsigned Index);

// Checks the start of header packet Index > 0 of a Vorbis, Opus or FLAC stream: its type and magic,
// or for FLAC a metadata block header whose length is the packet's. The field that cannot be
// ("type", "length"), or null. Last (FLAC): set to whether the block has the last-block flag.
const char* CheckNextHeader(TOggCodec Codec, unsigned Index, const uint8_t* Data, std::size_t Count,
                            std::size_t Length, bool& Last);

// Walks the lengths of a Vorbis comment list fed piece by piece, however large its pictures: a
// vendor string, a count, that many strings, each with its 32-bit length; for Vorbis a set
// framing bit after them. Holds no more than a length's four bytes.
class TCommentWalk {
 public:
  // Starts on a packet whose first Magic bytes are the type and magic.
  void Begin(std::size_t Magic, bool Framing);
  void Feed(const uint8_t* Data, std::size_t Count);
  // At the packet's end: whether every length stayed inside it (and the framing bit was set).
  bool Complete() const { return FState == TState::Done; }
  // Whether a string or the count ran past the packet's end (else the framing bit is unset).
  bool PastEnd() const {
    return FState != TState::Done && FState != TState::Framing && FState != TState::Bad;
  }

 private:
  enum class TState { Skip, Length, Count, Framing, Done, Bad };
  void AfterSkip();
  void Settle();

  TState FState = TState::Done;
  unsigned FPhase = 0;  // 0 the magic, 1 the vendor string, 2 the comments
  uint64_t FSkip = 0;
  uint32_t FValue = 0;
  unsigned FHave = 0;
  uint64_t FLeft = 0;  // strings still to come, the vendor's included
  bool FFraming = false;
};

}  // namespace velorin
