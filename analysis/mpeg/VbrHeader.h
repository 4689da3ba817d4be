#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// The Xing (VBR) or Info (CBR) header at the side-information offset of a Layer III frame: the
// magic, a big-endian flags word, then the optional fields in the order of kFields, each present
// only when its flag is set.
struct TXingLayout {
  static constexpr std::string_view kXingMagic = "Xing";
  static constexpr std::string_view kInfoMagic = "Info";
  static constexpr std::size_t kFlagsAt = 4;
  static constexpr std::size_t kFieldsAt = 8;  // the first field present

  // The optional fields by their flag bits.
  enum TField : uint32_t { Frames = 1, Bytes = 2, Toc = 4, Quality = 8 };
  struct TFieldSize {
    TField Field;
    std::size_t Size;
  };
  static constexpr std::size_t kCountSize = 4;  // each field but the TOC: a big-endian count
  static constexpr std::size_t kTocSize = 100;
  static constexpr std::array<TFieldSize, 4> kFields = {{
      {Frames, kCountSize},   // frame count
      {Bytes, kCountSize},    // byte count
      {Toc, kTocSize},        // seek points: the byte position of each per cent of the time, in 1/256
      {Quality, kCountSize},  // the encoder's quality setting
  }};
  // Magic, flags and every field: what LAME writes, its own tag straight after.
  static constexpr std::size_t kSize = 120;

  static constexpr bool Has(uint32_t Flags, TField Field) { return (Flags & Field) != 0; }
  // Where Field sits from the magic in a header with these flags: after the fields before it that
  // are present.
  static constexpr std::size_t FieldAt(uint32_t Flags, TField Field) {
    std::size_t At = kFieldsAt;
    for (const TFieldSize& F : kFields) {
      if (F.Field == Field) break;
      if (Has(Flags, F.Field)) At += F.Size;
    }
    return At;
  }
};
static_assert(TXingLayout::FieldAt(~0u, TXingLayout::Quality) + TXingLayout::kCountSize ==
              TXingLayout::kSize);

// A VBR header in the first frame: Xing (VBR) or Info (CBR) after the side information, or
// VBRI (Fraunhofer) 32 bytes after the header; and the LAME tag after a Xing/Info block.
struct TVbrHeader {
  enum class TKind : uint8_t { None, Xing, Info, Vbri };
  TKind Kind = TKind::None;
  bool HasFrames = false;
  int64_t Frames = 0;  // the audio frames after the header frame
  bool HasBytes = false;
  int64_t Bytes = 0;  // from the header frame's first byte to the end of the last frame

  // The LAME tag: 36 bytes after the 120-byte Xing block.
  bool HasLameTag = false;
  int64_t LameTagPos = 0;  // offset in the frame
  bool LameTagCrcOk = false;
  int64_t MusicLength = 0;  // bytes from the header frame to the end of the audio
  uint16_t MusicCrc = 0;

  const char* KindName() const;
};

// Reads the VBR header of the frame Frame (Available bytes of it readable, header decoded in
// Header). A frame without one gives Kind None.
TVbrHeader ReadVbrHeader(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

}  // namespace velorin
