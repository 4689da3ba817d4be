#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideLayout.h"
#include "mpeg/layer3/Layer3SideRanges.h"

namespace velorin {

// What the check of every Layer III frame needs of its side information: the fields of the bit
// reservoir and whether any field is out of range (CheckLayer3SideInfo names which, from the
// whole side information, in the rare frame where one is). Inline, with the fields at constant
// shifts of one load per granule (two in LSF) and the scale-factor tables: it runs for every frame,
// and the fields it leaves out (table selects, gains, the flags after the regions) are the deep
// walk's.
struct TLayer3SideSummary {
  bool Valid = false;  // false where DecodeLayer3SideInfo is false; nothing else is set then
  bool OutOfRange = false;
  bool Lsf = false;
  int MainDataBegin = 0;
  int GranuleBits = 0;  // the sum of the granules' part2_3_length
};

// One kind of frame: Lsf and Channels fix where every field lies. Always inline, as the summary's
// caller: returned from a call, the summary's flags went through the stack in byte stores that a
// wider load then waited for.
template <bool Lsf, int Channels>
[[gnu::always_inline]] inline TLayer3SideSummary SummarizeLayer3SideInfoOf(const uint8_t* Bytes,
                                                                           bool Intensity) {
  constexpr const TLayer3GranuleLayout& L = Layer3GranuleLayout(Lsf);
  constexpr TLayer3BitField MainDataBegin = Layer3MainDataBegin(Lsf);
  TLayer3SideSummary Out;
  const uint64_t W0 = BitsAt(Bytes, 0);
  Out.MainDataBegin = static_cast<int>(W0 >> MainDataBegin.ShiftIn(0));
  unsigned Scfsi[2] = {0, 0};
  if constexpr (!Lsf) {
    Scfsi[0] = Layer3Field<Layer3Scfsi(Lsf, Channels, 0)>(W0);
    if constexpr (Channels == 2) Scfsi[1] = Layer3Field<Layer3Scfsi(Lsf, Channels, 1)>(W0);
  }
  constexpr int Granules = Lsf ? 1 : 2;
  int Offset = Layer3FirstGranule(Lsf, Channels);
  unsigned Bits = 0;
  bool Bad = false;
  for (int Gr = 0; Gr < Granules; ++Gr) {
    for (int Ch = 0; Ch < Channels; ++Ch, Offset += L.Bits) {
      const uint64_t W = BitsAt(Bytes, Offset);
      const unsigned Part23 = Layer3Field<L.Part23Length>(W);
      const unsigned BigValues = Layer3Field<L.BigValues>(W);
      const bool WindowSwitching = Layer3Field<L.WindowSwitchingFlag>(W) != 0;
      if constexpr (Lsf) {
        // The 22 bits after window_switching_flag lie beyond this load.
        constexpr int At = L.WindowSwitchingFlag.End();
        const uint64_t B = BitsAt(Bytes, Offset + At);
        const unsigned BlockType = Layer3Field<L.BlockType, At>(B);
        const unsigned Mixed = Layer3Field<L.MixedBlockFlag, At>(B);
        const unsigned Regions = Layer3Field<L.Region0Count, At>(B) + Layer3Field<L.Region1Count, At>(B);
        const unsigned Kind =
            WindowSwitching && BlockType == 2 ? (Mixed ? kLayer3LsfMixedKind : kLayer3LsfShortKind) : 0;
        const unsigned Part2 =
            kLayer3LsfPart2Bits[Intensity && Ch == 1][Layer3Field<L.ScalefacCompress>(W)][Kind];
        Bad |= Layer3GranuleOutOfRange(Part23, BigValues, WindowSwitching, BlockType, Regions, Part2);
      } else {
        // The regions lie within this load too; one table answers the scale factors' length and
        // the reserved block type from scalefac_compress to mixed_block_flag.
        const unsigned Regions = Layer3Field<L.Region0Count>(W) + Layer3Field<L.Region1Count>(W);
        const unsigned Part2 =
            kLayer3Mpeg1GranulePart2Bits[Gr == 1 ? Scfsi[Ch] : 0]
                                        [Layer3Field<Layer3Span(L.ScalefacCompress, L.MixedBlockFlag)>(W)];
        Bad |= Layer3GranuleOutOfRange(Part23, BigValues, WindowSwitching, kLayer3TableJudgedBlockType,
                                       Regions, Part2);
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

// The summary of the Layer III frame whose header is decoded in Header; Frame points at the header,
// Available bytes of it are readable.
[[gnu::always_inline]] inline TLayer3SideSummary SummarizeLayer3SideInfo(const TMpegFrameHdr& Header,
                                                                         const uint8_t* Frame,
                                                                         std::size_t Available) {
  const std::array<uint8_t, 4>& H = Header.Bytes();
  if (!Header.Valid() || MpegHeaderLayer(H[1]) != 3) return {};
  const bool Lsf = Header.Version() != 1;
  const int Mode = MpegHeaderChannelMode(H[3]);
  const auto Length = static_cast<std::size_t>(SideInfoLength(Header.Version(), Mode));
  // The header, then the CRC word when there is one.
  const std::size_t Start = MpegHeaderProtected(H[1]) ? 6 : 4;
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
  const bool Intensity = MpegHeaderIntensityStereo(H[3]);
  if (Mode == kMonoChannelMode)
    return Lsf ? SummarizeLayer3SideInfoOf<true, 1>(Bytes, Intensity)
               : SummarizeLayer3SideInfoOf<false, 1>(Bytes, Intensity);
  return Lsf ? SummarizeLayer3SideInfoOf<true, 2>(Bytes, Intensity)
             : SummarizeLayer3SideInfoOf<false, 2>(Bytes, Intensity);
}

// The summary of an MPEG-1 two-channel frame by SummarizeLayer3Mpeg1StereoVector, packed in one
// word that comes back in a register.
struct TLayer3PackedSummary {
  static constexpr int kMainDataBeginShift = 16;
  static constexpr int kOutOfRangeShift = 32;
  uint64_t Word = 0;

  // The granules' part2_3_length sum.
  int GranuleBits() const { return static_cast<int>(Word & 0xFFFF); }
  int MainDataBegin() const { return static_cast<int>((Word >> kMainDataBeginShift) & 0x1FF); }
  // A field may be out of range. May, not is: a part2_3_length below the most scale-factor bits
  // its scalefac_compress allows counts too, so the frame goes to the exact check; but where this
  // is false every field is in range.
  bool MayBeOutOfRange() const { return (Word >> kOutOfRangeShift) != 0; }
};

// The summary of an MPEG-1 two-channel frame's side information at Side (32 bytes, nothing read
// past them) by vector instructions. Must not be called when Layer3SideVectorAvailable() returns
// false (a CPU without AVX2).
bool Layer3SideVectorAvailable();
TLayer3PackedSummary SummarizeLayer3Mpeg1StereoVector(const uint8_t* Side);

}  // namespace velorin
