#include "mpeg/VbrHeader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "ByteOrder.h"
#include "Crc16.h"

namespace velorin {

namespace {

// VBRI: magic, version, delay, quality (2 each), then bytes and frames (4 each).
constexpr std::size_t kVbriOffset = 36;
constexpr std::size_t kVbriBlock = 18;

// LAME tag: encoder (9), revision (1), lowpass (1), peak (4), two ReplayGains (2 + 2), flags (1),
// bit rate (1), delay and padding (3), misc (1), MP3 gain (1), preset (2), music length (4),
// music CRC (2), tag CRC (2).
constexpr std::size_t kLameTagSize = 36;
constexpr std::size_t kLameMusicLength = 28;
constexpr std::size_t kLameMusicCrc = 32;
constexpr std::size_t kLameTagCrc = 34;
// Some muxers take the CRC over the first 190 bytes whatever the frame's layout (the length of
// an MPEG-1 stereo frame's tag), their own CRC field still zero and zeros past a shorter frame.
constexpr std::size_t kFixedTagCrcLength = 190;

// An encoder name starts with a letter and goes on with letters, digits and dots.
bool LooksLikeEncoder(const uint8_t* B) {
  const auto Alnum = [](uint8_t C) {
    return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '.';
  };
  return ((B[0] >= 'A' && B[0] <= 'Z') || (B[0] >= 'a' && B[0] <= 'z')) && Alnum(B[1]) && Alnum(B[2]) &&
         Alnum(B[3]);
}

void ReadLameTag(TVbrHeader& V, const uint8_t* Frame, std::size_t Available, std::size_t TagPos) {
  if (TagPos + kLameTagSize > Available || !LooksLikeEncoder(Frame + TagPos)) return;
  V.HasLameTag = true;
  V.LameTagPos = static_cast<int64_t>(TagPos);
  V.MusicLength = BigEndian32(Frame + TagPos + kLameMusicLength);
  V.MusicCrc = static_cast<uint16_t>(BigEndian16(Frame + TagPos + kLameMusicCrc));
  const std::size_t CrcPos = TagPos + kLameTagCrc;
  const uint16_t Stored = static_cast<uint16_t>(BigEndian16(Frame + CrcPos));
  if (ArcCrcUpdate(0, Frame, CrcPos) == Stored) {
    V.LameTagCrcOk = true;
    return;
  }
  std::array<uint8_t, kFixedTagCrcLength> Fixed{};
  std::copy_n(Frame, std::min(Available, Fixed.size()), Fixed.begin());
  if (CrcPos + 2 <= Fixed.size()) Fixed[CrcPos] = Fixed[CrcPos + 1] = 0;
  V.LameTagCrcOk = ArcCrcUpdate(0, Fixed.data(), Fixed.size()) == Stored;
}

}  // namespace

const char* TVbrHeader::KindName() const {
  switch (Kind) {
    case TKind::Xing:
      return "Xing";
    case TKind::Info:
      return "Info";
    case TKind::Vbri:
      return "VBRI";
    case TKind::None:
      break;
  }
  return "";
}

TVbrHeader ReadVbrHeader(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  TVbrHeader V;
  Available = std::min(Available, static_cast<std::size_t>(std::max<int64_t>(Header.FrameLength(), 0)));
  if (!Header.Valid() || Header.Layer() != 3) return V;
  const auto X = static_cast<std::size_t>(XingOffset(Header));
  const auto Magic = [&](std::string_view M) { return std::memcmp(Frame + X, M.data(), M.size()) == 0; };
  if (X + TXingLayout::kFieldsAt <= Available &&
      (Magic(TXingLayout::kXingMagic) || Magic(TXingLayout::kInfoMagic))) {
    V.Kind = Magic(TXingLayout::kXingMagic) ? TVbrHeader::TKind::Xing : TVbrHeader::TKind::Info;
    const uint32_t Flags = BigEndian32(Frame + X + TXingLayout::kFlagsAt);
    // A count the frame is too short for is left out.
    const auto Count = [&](TXingLayout::TField Field, bool& Has, int64_t& Value) {
      const std::size_t At = X + TXingLayout::FieldAt(Flags, Field);
      if (!TXingLayout::Has(Flags, Field) || At + TXingLayout::kCountSize > Available) return;
      Has = true;
      Value = BigEndian32(Frame + At);
    };
    Count(TXingLayout::Frames, V.HasFrames, V.Frames);
    Count(TXingLayout::Bytes, V.HasBytes, V.Bytes);
    ReadLameTag(V, Frame, Available, X + TXingLayout::kSize);
    return V;
  }
  if (kVbriOffset + kVbriBlock <= Available && std::memcmp(Frame + kVbriOffset, "VBRI", 4) == 0) {
    V.Kind = TVbrHeader::TKind::Vbri;
    V.HasBytes = V.HasFrames = true;
    V.Bytes = BigEndian32(Frame + kVbriOffset + 10);
    V.Frames = BigEndian32(Frame + kVbriOffset + 14);
  }
  return V;
}

}  // namespace velorin
