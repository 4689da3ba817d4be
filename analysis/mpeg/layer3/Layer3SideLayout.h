#pragma once

#include <cstdint>

#include "ByteOrder.h"

namespace velorin {

// Where each field of Layer III side information lies, written once, in the format's order and
// with its names. The exact reader (DecodeLayer3SideInfo), the per-frame summary
// (SummarizeLayer3SideInfo) and its vector lanes (SummarizeLayer3Mpeg1StereoVector) all take
// their places from here.

// Width bits from bit Begin (bit 0 the first, most significant bit, as the format counts them).
struct TLayer3BitField {
  int Begin = 0;
  int Width = 0;

  constexpr int End() const { return Begin + Width; }
  constexpr uint64_t Mask() const { return (uint64_t{1} << Width) - 1; }
  // The right shift that brings the field to the bottom of a word that BitsAt loaded from bit At.
  constexpr int ShiftIn(int At) const { return 64 - (Begin - At) - Width; }
};

// The bits from the first field of A to the last of B, as one field.
constexpr TLayer3BitField Layer3Span(TLayer3BitField A, TLayer3BitField B) {
  return {A.Begin, B.End() - A.Begin};
}

// What opens the side information, counted from its first bit: main_data_begin, the private bits,
// then (MPEG-1 only) four scfsi bits per channel, one for each group of scale-factor bands.
constexpr TLayer3BitField Layer3MainDataBegin(bool Lsf) { return {0, Lsf ? 8 : 9}; }
constexpr TLayer3BitField Layer3PrivateBits(bool Lsf, int Channels) {
  return {Layer3MainDataBegin(Lsf).End(), Lsf ? Channels : (Channels == 1 ? 5 : 3)};
}
constexpr TLayer3BitField Layer3Scfsi(bool Lsf, int Channels, int Channel) {
  const int Width = Lsf ? 0 : 4;
  return {Layer3PrivateBits(Lsf, Channels).End() + Width * Channel, Width};
}
// Where the first granule begins; the granules of each channel follow one another, [granule][channel].
constexpr int Layer3FirstGranule(bool Lsf, int Channels) {
  return Layer3Scfsi(Lsf, Channels, Channels).Begin;
}

// One granule of one channel, counted from its first bit. The 22 bits after window_switching_flag
// hold block_type and the rest when it is set, the third table and the region counts when not.
struct TLayer3GranuleLayout {
  TLayer3BitField Part23Length;  // part2_3_length
  TLayer3BitField BigValues;     // big_values
  TLayer3BitField GlobalGain;    // global_gain
  TLayer3BitField ScalefacCompress;
  TLayer3BitField WindowSwitchingFlag;
  // window_switching_flag set:
  TLayer3BitField BlockType;
  TLayer3BitField MixedBlockFlag;
  TLayer3BitField SwitchedTableSelect[2];
  TLayer3BitField SubblockGain[3];
  // window_switching_flag clear:
  TLayer3BitField TableSelect[3];
  TLayer3BitField Region0Count;
  TLayer3BitField Region1Count;
  // Either way:
  TLayer3BitField Preflag;  // MPEG-1 only: none in LSF
  TLayer3BitField ScalefacScale;
  TLayer3BitField Count1TableSelect;
  int Bits = 0;  // the whole granule
};

constexpr TLayer3GranuleLayout MakeLayer3GranuleLayout(bool Lsf) {
  TLayer3GranuleLayout L;
  int At = 0;
  const auto Next = [&At](int Width) {
    const TLayer3BitField F{At, Width};
    At += Width;
    return F;
  };
  L.Part23Length = Next(12);
  L.BigValues = Next(9);
  L.GlobalGain = Next(8);
  L.ScalefacCompress = Next(Lsf ? 9 : 4);
  L.WindowSwitchingFlag = Next(1);
  const int Block = At;
  L.BlockType = Next(2);
  L.MixedBlockFlag = Next(1);
  for (TLayer3BitField& F : L.SwitchedTableSelect) F = Next(5);
  for (TLayer3BitField& F : L.SubblockGain) F = Next(3);
  At = Block;
  for (TLayer3BitField& F : L.TableSelect) F = Next(5);
  L.Region0Count = Next(4);
  L.Region1Count = Next(3);
  L.Preflag = Next(Lsf ? 0 : 1);
  L.ScalefacScale = Next(1);
  L.Count1TableSelect = Next(1);
  L.Bits = At;
  return L;
}

inline constexpr TLayer3GranuleLayout kLayer3Mpeg1Granule = MakeLayer3GranuleLayout(false);
inline constexpr TLayer3GranuleLayout kLayer3LsfGranule = MakeLayer3GranuleLayout(true);
constexpr const TLayer3GranuleLayout& Layer3GranuleLayout(bool Lsf) {
  return Lsf ? kLayer3LsfGranule : kLayer3Mpeg1Granule;
}
static_assert(kLayer3Mpeg1Granule.Bits == 59 && kLayer3LsfGranule.Bits == 63);
// Both ways of the 22 bits end together.
static_assert(kLayer3Mpeg1Granule.Region1Count.End() == kLayer3Mpeg1Granule.SubblockGain[2].End() &&
              kLayer3LsfGranule.Region1Count.End() == kLayer3LsfGranule.SubblockGain[2].End());
static_assert(Layer3FirstGranule(false, 2) == 20 && Layer3FirstGranule(false, 1) == 18 &&
              Layer3FirstGranule(true, 2) == 10 && Layer3FirstGranule(true, 1) == 9);
// The side information ends with the last granule: 32 and 17 bytes in MPEG-1, 17 and 9 in LSF.
static_assert(Layer3FirstGranule(false, 2) + 4 * kLayer3Mpeg1Granule.Bits == 8 * 32);
static_assert(Layer3FirstGranule(true, 1) + kLayer3LsfGranule.Bits <= 8 * 9);

// Field F of a word that BitsAt loaded from granule bit At. BitsAt's word holds at least 57 bits
// from At (its load begins up to 7 bits before it).
template <TLayer3BitField F, int At = 0>
[[gnu::always_inline]] inline unsigned Layer3Field(uint64_t Word) {
  static_assert(F.Begin >= At && F.End() - At <= 57, "the field lies within the load");
  return TakeBits<F.Width>(Word, F.ShiftIn(At));
}

}  // namespace velorin
