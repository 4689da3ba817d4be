#include "ogg/OggHeaders.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "ByteOrder.h"

namespace velorin {

namespace {

constexpr std::size_t kVorbisIdLength = 30;
constexpr std::size_t kOpusHeadLength = 19;
constexpr std::size_t kFlacMappingLength = 51;  // 13 bytes of mapping, STREAMINFO with its header

bool Starts(const uint8_t* Data, std::size_t Count, std::string_view Magic) {
  return Count >= Magic.size() && std::memcmp(Data, Magic.data(), Magic.size()) == 0;
}

void ReadVorbis(const uint8_t* D, std::size_t Count, std::size_t Length, TOggCodecHead& H) {
  H.Codec = TOggCodec::Vorbis;
  H.MoreHeaders = 2;
  if (Length < kVorbisIdLength || Count < kVorbisIdLength) {
    H.Fault = "length";
    return;
  }
  H.Channels = D[11];
  H.Rate = LittleEndian32(D + 12);
  const unsigned Short = D[28] & 0x0F;
  const unsigned Long = D[28] >> 4;
  H.Fault = LittleEndian32(D + 7) != 0               ? "version"
            : H.Channels == 0                        ? "channels"
            : H.Rate == 0                            ? "rate"
            : Short < 6 || Long > 13 || Short > Long ? "block sizes"
            : (D[29] & 1) == 0                       ? "framing"
                                                     : nullptr;
}

void ReadOpus(const uint8_t* D, std::size_t Count, std::size_t Length, TOggCodecHead& H) {
  H.Codec = TOggCodec::Opus;
  H.MoreHeaders = 1;
  if (Length < kOpusHeadLength || Count < kOpusHeadLength) {
    H.Fault = "length";
    return;
  }
  H.Channels = D[9];
  H.PreSkip = LittleEndian16(D + 10);
  H.Rate = LittleEndian32(D + 12);
  const unsigned Family = D[18];
  if ((D[8] & 0xF0) != 0) {
    H.Fault = "version";  // a major version this reader does not know
  } else if (H.Channels == 0 || (Family == 0 && H.Channels > 2) || (Family == 1 && H.Channels > 8)) {
    H.Fault = "channels";
  } else if (Family != 0) {
    // Stream count, coupled count and one mapping byte per channel.
    const std::size_t Need = 21 + H.Channels;
    if (Length < Need || Count < Need) {
      H.Fault = "length";
      return;
    }
    const unsigned Streams = D[19];
    const unsigned Coupled = D[20];
    const bool Bad = Streams == 0 || Coupled > Streams || std::any_of(D + 21, D + Need, [&](uint8_t M) {
                       return M != 255 && M >= Streams + Coupled;
                     });
    if (Bad) H.Fault = "mapping";
  }
}

void ReadFlac(const uint8_t* D, std::size_t Count, std::size_t Length, TOggCodecHead& H) {
  H.Codec = TOggCodec::Flac;
  if (Length < kFlacMappingLength || Count < kFlacMappingLength) {
    H.Fault = "length";
    return;
  }
  H.MoreHeaders = BigEndian16(D + 7);
  if (D[5] != 1) {
    H.Fault = "version";
    return;
  }
  if (std::memcmp(D + 9, "fLaC", 4) != 0) {
    H.Fault = "marker";
    return;
  }
  if ((D[13] & 0x7F) != 0 || BigEndian24(D + 14) != 34) {
    H.Fault = "STREAMINFO";
    return;
  }
  const uint8_t* SI = D + 17;
  const uint32_t MinBlock = BigEndian16(SI);
  const uint32_t MaxBlock = BigEndian16(SI + 2);
  const uint64_t Packed = BigEndian64(SI + 10);
  H.Rate = static_cast<uint32_t>(Packed >> 44);
  H.Channels = static_cast<unsigned>((Packed >> 41) & 7) + 1;
  H.Bits = static_cast<unsigned>((Packed >> 36) & 31) + 1;
  H.Total = Packed & ((uint64_t{1} << 36) - 1);
  H.Fault = H.Rate == 0                            ? "rate"
            : MinBlock < 16 || MaxBlock < MinBlock ? "block size"
            : H.Bits < 4                           ? "sample size"
                                                   : nullptr;
}

}  // namespace

TOggCodecHead ReadCodecHead(const uint8_t* Data, std::size_t Count, std::size_t Length) {
  Count = std::min(Count, Length);
  TOggCodecHead H;
  if (Starts(Data, Count, "\x01vorbis")) {
    ReadVorbis(Data, Count, Length, H);
  } else if (Starts(Data, Count, "OpusHead")) {
    ReadOpus(Data, Count, Length, H);
  } else if (Starts(Data, Count,
                    "\x7F"
                    "FLAC")) {
    ReadFlac(Data, Count, Length, H);
  } else {
    struct TKnown {
      std::string_view Magic;
      const char* Name;
    };
    static constexpr TKnown kKnown[] = {
        {"\x80theora", "Theora"}, {std::string_view("fishead\0", 8), "Skeleton"},
        {"Speex   ", "Speex"},    {"\x80kate", "Kate"},
        {"PCM     ", "PCM"},      {"CELT    ", "CELT"},
        {"BBCD", "Dirac"},        {"\x01video", "OGM video"},
        {"fLaC", "FLAC"},
    };
    for (const TKnown& K : kKnown)
      if (Starts(Data, Count, K.Magic)) H.Name = K.Name;
  }
  return H;
}

const char* OggHeaderName(TOggCodec Codec, unsigned Index) {
  switch (Codec) {
    case TOggCodec::Vorbis:
      return Index == 0 ? "Vorbis identification" : Index == 1 ? "Vorbis comment" : "Vorbis setup";
    case TOggCodec::Opus:
      return Index == 0 ? "OpusHead" : "OpusTags";
    case TOggCodec::Flac:
      return Index == 0 ? "FLAC mapping" : "FLAC metadata";
    case TOggCodec::Unknown:
      break;
  }
  return "codec header";
}

const char* CheckNextHeader(TOggCodec Codec, unsigned Index, const uint8_t* Data, std::size_t Count,
                            std::size_t Length, bool& Last) {
  Count = std::min(Count, Length);
  Last = false;
  switch (Codec) {
    case TOggCodec::Vorbis: {
      const uint8_t Type = Index == 1 ? 3 : 5;
      if (Count < 7 || Data[0] != Type || std::memcmp(Data + 1, "vorbis", 6) != 0) return "type";
      return nullptr;
    }
    case TOggCodec::Opus:
      if (!Starts(Data, Count, "OpusTags")) return "type";
      return Length < 16 ? "length" : nullptr;
    case TOggCodec::Flac: {
      if (Count < 4) return "length";
      const unsigned Type = Data[0] & 0x7Fu;
      Last = (Data[0] & 0x80) != 0;
      if (Type == 0 || Type == 127) return "type";
      return BigEndian24(Data + 1) != Length - 4 ? "length" : nullptr;
    }
    case TOggCodec::Unknown:
      break;
  }
  return nullptr;
}

void TCommentWalk::Begin(std::size_t Magic, bool Framing) {
  FState = TState::Skip;
  FSkip = Magic;
  FPhase = 0;
  FHave = 0;
  FLeft = 0;
  FFraming = Framing;
  Settle();
}

// After a string (or the magic) skipped: the next length, the count, the framing bit or the end.
void TCommentWalk::AfterSkip() {
  if (FPhase == 0) {
    FPhase = 1;
    FState = TState::Length;
  } else if (FPhase == 1) {
    FPhase = 2;
    FState = TState::Count;
  } else if (FLeft > 0) {
    --FLeft;
    FState = TState::Length;
  } else {
    FState = FFraming ? TState::Framing : TState::Done;
  }
}

void TCommentWalk::Settle() {
  while (FState == TState::Skip && FSkip == 0) AfterSkip();
}

void TCommentWalk::Feed(const uint8_t* Data, std::size_t Count) {
  while (Count > 0) {
    switch (FState) {
      case TState::Skip: {
        const auto N = static_cast<std::size_t>(std::min<uint64_t>(FSkip, Count));
        Data += N;
        Count -= N;
        FSkip -= N;
        break;
      }
      case TState::Length:
      case TState::Count:
        FValue |= uint32_t{*Data} << (8 * FHave);
        ++Data;
        --Count;
        if (++FHave < 4) continue;
        FHave = 0;
        if (FState == TState::Length) {
          FSkip = FValue;
          FState = TState::Skip;
        } else {
          FLeft = FValue;
          FSkip = 0;  // nothing to skip: on to the first string
          FState = TState::Skip;
        }
        FValue = 0;
        break;
      case TState::Framing:
        FState = (*Data & 1) ? TState::Done : TState::Bad;
        return;
      case TState::Done:
      case TState::Bad:
        return;
    }
    Settle();
  }
}

}  // namespace velorin
