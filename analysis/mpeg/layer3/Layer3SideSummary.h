#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideInfo.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// What the check of every Layer III frame needs of its side information: the fields of the bit
// reservoir and whether any field is out of range (CheckLayer3SideInfo names which, from the
// whole side information, in the rare frame where one is). Inline, with the fields at constant
// shifts of one load per granule (two in LSF) and the scale-factor tables: it runs for every frame,
// and the fields it leaves out (table selects, gains, the flags after the regions) are the deep
// walk's.
struct TL3SideSummary {
  bool Valid = false;  // false where DecodeLayer3SideInfo is false; nothing else is set then
  bool OutOfRange = false;
  bool Lsf = false;
  int MainDataBegin = 0;
  int GranuleBits = 0;  // the sum of the granules' part2_3_length
};

namespace l3summary {

// Bits of one granule and channel after the frame's main_data_begin, private bits and scfsi; the
// 22 bits that follow window_switching_flag begin at bit 34 (LSF 39) of them.
constexpr int kMpeg1GranuleBits = 59;
constexpr int kLsfGranuleBits = 63;
constexpr int kLsfBlockBits = 39;
constexpr unsigned kMaxBigValues = kLayer3Lines / 2;

// One kind of frame: Lsf and Channels fix where every field lies. Always inline, as the summary's
// caller: returned from a call, the summary's flags went through the stack in byte stores that a
// wider load then waited for.
template <bool Lsf, int Channels>
[[gnu::always_inline]] inline TL3SideSummary Summarize(const uint8_t* Bytes, bool Intensity) {
  TL3SideSummary Out;
  const uint64_t W0 = BitsAt(Bytes, 0);
  unsigned Scfsi[2] = {0, 0};
  int Offset = 0;
  if constexpr (Lsf) {
    // main_data_begin 8, private bits 1 (mono) or 2.
    Out.MainDataBegin = static_cast<int>(W0 >> 56);
    Offset = 8 + Channels;
  } else {
    // main_data_begin 9, private bits 5 (mono) or 3, four scfsi bits per channel.
    constexpr int Private = Channels == 1 ? 5 : 3;
    Out.MainDataBegin = static_cast<int>(W0 >> 55);
    for (int Ch = 0; Ch < Channels; ++Ch) Scfsi[Ch] = TakeBits<4>(W0, 55 - Private - 4 * (Ch + 1));
    Offset = 9 + Private + 4 * Channels;
  }
  constexpr int Granules = Lsf ? 1 : 2;
  constexpr int Step = Lsf ? kLsfGranuleBits : kMpeg1GranuleBits;
  unsigned Bits = 0;
  bool Bad = false;
  for (int Gr = 0; Gr < Granules; ++Gr) {
    for (int Ch = 0; Ch < Channels; ++Ch, Offset += Step) {
      // part2_3_length 12, big_values 9, global_gain 8, scalefac_compress 4 (LSF 9),
      // window_switching_flag 1.
      const uint64_t W = BitsAt(Bytes, Offset);
      const unsigned Part23 = TakeBits<12>(W, 52);
      const unsigned BigValues = TakeBits<9>(W, 43);
      // CheckLayer3Granule's conditions, all at once: which one failed matters only when one did.
      if constexpr (Lsf) {
        const uint64_t B = BitsAt(Bytes, Offset + kLsfBlockBits);
        const unsigned WindowSwitching = TakeBits<1>(W, 25);
        const unsigned BlockType = TakeBits<2>(B, 62);
        const unsigned Mixed = TakeBits<1>(B, 61);
        const unsigned Regions = TakeBits<4>(B, 45) + TakeBits<3>(B, 42);
        const unsigned Kind = WindowSwitching && BlockType == 2 ? (Mixed ? kLsfMixedKind : kLsfShortKind) : 0;
        const unsigned Part2 = kLsfPart2Bits[Intensity && Ch == 1][TakeBits<9>(W, 26)][Kind];
        Bad |= (BigValues > kMaxBigValues) | (WindowSwitching && BlockType == 0) |
               (!WindowSwitching && static_cast<int>(Regions + 2) > kLongBands) | (Part23 < Part2);
      } else {
        // The regions lie within this load too; one table answers the scale factors' length and
        // the reserved block type from granule bits 29-36.
        const unsigned WindowSwitching = TakeBits<1>(W, 30);
        const unsigned Regions = TakeBits<4>(W, 11) + TakeBits<3>(W, 8);
        const unsigned Part2 = kMpeg1GranulePart2Bits[Gr == 1 ? Scfsi[Ch] : 0][TakeBits<8>(W, 27)];
        Bad |= (BigValues > kMaxBigValues) | (Part23 < Part2) |
               (!WindowSwitching & (static_cast<int>(Regions + 2) > kLongBands));
      }
      Bits += Part23;
    }
  }
  Out.Valid = true;
  Out.GranuleBits = static_cast<int>(Bits);
  Out.OutOfRange = Bad;
  Out.Lsf = Lsf;
  return Out;
}

}  // namespace l3summary

// The summary of the Layer III frame whose header is decoded in Header; Frame points at the header,
// Available bytes of it are readable.
[[gnu::always_inline]] inline TL3SideSummary SummarizeLayer3SideInfo(const TMpegFrameHdr& Header,
                                                                     const uint8_t* Frame,
                                                                     std::size_t Available) {
  const std::array<uint8_t, 4>& H = Header.Bytes();
  // Layer bits 01: Layer III.
  if (!Header.Valid() || ((H[1] >> 1) & 0x03) != 1) return {};
  const bool Lsf = Header.Version() != 1;
  const int Mode = H[3] >> 6;
  const auto Length = static_cast<std::size_t>(SideInfoLength(Header.Version(), Mode));
  // The header, then the CRC word when the protection bit is clear.
  const std::size_t Start = (H[1] & 0x01) == 0 ? 6 : 4;
  if (Available < Start + Length) return {};
  // The loads reach up to 8 bytes past the side information: from the frame itself where it is
  // that long (nearly always), else from a copy with zeros after it.
  uint8_t Copy[40];
  const uint8_t* Bytes = Frame + Start;
  if (Available < Start + Length + 8) {
    std::memset(Copy, 0, sizeof Copy);
    std::memcpy(Copy, Frame + Start, Length);
    Bytes = Copy;
  }
  // Joint stereo (mode 1) with mode extension bit 0 (byte 3, bit 4): intensity stereo on.
  const bool Intensity = Mode == 1 && (H[3] & 0x10) != 0;
  if (Mode == kMonoChannelMode)
    return Lsf ? l3summary::Summarize<true, 1>(Bytes, Intensity)
               : l3summary::Summarize<false, 1>(Bytes, Intensity);
  return Lsf ? l3summary::Summarize<true, 2>(Bytes, Intensity)
             : l3summary::Summarize<false, 2>(Bytes, Intensity);
}

// The summary of an MPEG-1 two-channel frame's side information at Side (32 bytes, nothing read
// past them) by vector instructions, packed: the granules' part2_3_length sum in bits 0-15,
// main_data_begin in bits 16-24, bit 32 set where a field may be out of range. May, not is: a
// part2_3_length below the most scale-factor bits its scalefac_compress allows sets it too, so the
// frame goes to the exact check, but with bit 32 clear every field is in range.
// SummarizeMpeg1StereoVector must not be called when Layer3SideVectorAvailable() returns false
// (a CPU without AVX2).
bool Layer3SideVectorAvailable();
uint64_t SummarizeMpeg1StereoVector(const uint8_t* Side);

}  // namespace velorin
