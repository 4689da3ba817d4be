#pragma once

#include <cstdint>

#include "MpegFrameHdr.h"

namespace velorin {

// A VBR header in the first frame: Xing (VBR) or Info (CBR) after the side information, or
// VBRI (Fraunhofer) 32 bytes after the header; and the LAME tag after a Xing/Info block.
struct TVbrHeader {
  enum TKind { None, Xing, Info, Vbri };
  TKind Kind = None;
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
