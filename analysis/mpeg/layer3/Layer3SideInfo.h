#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// Layer III side information: how one frame's granules are coded and where their data begins.
// MPEG-1 frames hold two granules, MPEG-2 and 2.5 (the low sampling frequencies, LSF) one.

// One granule of one channel.
struct TLayer3Granule {
  uint16_t Part23Length = 0;      // bits of scale factors and Huffman data
  uint16_t BigValues = 0;         // pairs of lines in the three big-value regions
  uint16_t ScalefacCompress = 0;  // 4 bits in MPEG-1, 9 in LSF
  uint8_t GlobalGain = 0;
  bool WindowSwitching = false;
  uint8_t BlockType = 0;  // 0 normal (only without window switching), 1 start, 2 short, 3 stop
  bool MixedBlock = false;
  uint8_t TableSelect[3] = {};  // Huffman table of each big-value region (only two with window switching)
  uint8_t SubblockGain[3] = {};
  uint8_t Region0Count = 0;  // bands in region 0, less one (long blocks without window switching)
  uint8_t Region1Count = 0;  // bands in region 1, less one
  bool Preflag = false;      // MPEG-1 only
  bool ScalefacScale = false;
  uint8_t Count1Table = 0;  // 0 = count1 table A, 1 = table B

  bool ShortBlocks() const { return WindowSwitching && BlockType == 2; }
};

struct TLayer3SideInfo {
  bool Lsf = false;        // MPEG-2 or 2.5: one granule, 9-bit scalefac_compress, no scfsi
  bool Intensity = false;  // joint stereo with intensity stereo on: the right channel's LSF factors differ
  int Granules = 0;
  int Channels = 0;
  int MainDataBegin = 0;  // bytes before this frame's main data where its granules begin
  int PrivateBits = 0;
  uint8_t Scfsi[2] = {};  // MPEG-1: bit 3 = bands 0-5 ... bit 0 = bands 16-20 reuse granule 0's factors
  TLayer3Granule Granule[2][2];  // [granule][channel]
};

// Reads the side information of the Layer III frame whose header is decoded in Header; Frame points
// at the header, Available bytes of it are readable. False, with Out untouched, when the header is
// not Layer III or the side information is not all within Available.
bool DecodeLayer3SideInfo(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                          TLayer3SideInfo& Out);

// Bytes of a frame's own main data: what follows the header, CRC word and side information.
// From the header's bytes: this runs for every frame.
inline int Layer3MainDataBytes(const TMpegFrameHdr& Header) {
  const std::array<uint8_t, 4>& B = Header.Bytes();
  return static_cast<int>(Header.FrameLength()) - 4 - (MpegHeaderProtected(B[1]) ? 2 : 0) -
         SideInfoLength(Header.Version(), MpegHeaderChannelMode(B[3]));
}

}  // namespace velorin
