#include "mpeg/layer3/Layer3ScaleFactors.h"

namespace velorin {

namespace {

// MPEG-1: scalefac_compress selects the bits of each factor in bands 0-10 (slen1) and 11-20
// (slen2); short blocks use slen1 for bands 0-5 and slen2 for bands 6-11, three windows each.
constexpr uint8_t kSlen1[16] = {0, 0, 0, 0, 3, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4};
constexpr uint8_t kSlen2[16] = {0, 1, 2, 3, 0, 1, 2, 3, 1, 2, 3, 1, 2, 3, 2, 3};

// MPEG-1 long blocks: the scfsi groups, bands 0-5, 6-10 (slen1), 11-15, 16-20 (slen2); scfsi bit 3
// is the first group.
constexpr int kScfsiGroupBands[4] = {6, 5, 5, 5};

constexpr int Mpeg1Bits(int ScalefacCompress, int Kind) {
  const int Slen1 = kSlen1[ScalefacCompress & 0x0F];
  const int Slen2 = kSlen2[ScalefacCompress & 0x0F];
  // Mixed blocks: eight long bands, then short bands 3-11 (three windows each).
  if (Kind == kLayer3Mpeg1MixedKind) return 17 * Slen1 + 18 * Slen2;
  if (Kind == kLayer3Mpeg1ShortKind) return 18 * Slen1 + 18 * Slen2;
  int Bits = 0;
  for (int Group = 0; Group < 4; ++Group)
    if (((Kind >> (3 - Group)) & 1) == 0) Bits += kScfsiGroupBands[Group] * (Group < 2 ? Slen1 : Slen2);
  return Bits;
}

// MPEG-2 and 2.5: factors in each of four partitions, by table (the row that scalefac_compress
// selects) and block kind (long, short, mixed). Short counts are bands times three windows.
constexpr uint8_t kPartitionBands[6][3][4] = {
    {{6, 5, 5, 5}, {9, 9, 9, 9}, {6, 9, 9, 9}},        // scalefac_compress 0-399
    {{6, 5, 7, 3}, {9, 9, 12, 6}, {6, 9, 12, 6}},      // 400-499
    {{11, 10, 0, 0}, {18, 18, 0, 0}, {15, 18, 0, 0}},  // 500-511 (preflag on)
    {{7, 7, 7, 0}, {12, 12, 12, 0}, {6, 15, 12, 0}},   // intensity right channel, half value 0-179
    {{6, 6, 6, 3}, {12, 9, 9, 6}, {6, 12, 9, 6}},      // intensity right channel, 180-243
    {{8, 8, 5, 0}, {15, 12, 9, 0}, {6, 18, 9, 0}},     // intensity right channel, 244-255
};

constexpr int LsfBits(bool IntensityRight, int C, int Kind) {
  int Slen[4] = {0, 0, 0, 0};
  int Table = 0;
  if (IntensityRight) {
    // The right channel's factors are intensity positions, coded from half the value.
    const int H = C >> 1;
    if (H < 180) {
      Table = 3;
      Slen[0] = H / 36, Slen[1] = (H % 36) / 6, Slen[2] = H % 6;
    } else if (H < 244) {
      Table = 4;
      const int R = H - 180;
      Slen[0] = R >> 4, Slen[1] = (R >> 2) & 3, Slen[2] = R & 3;
    } else {
      Table = 5;
      const int R = H - 244;
      Slen[0] = R / 3, Slen[1] = R % 3;
    }
  } else if (C < 400) {
    Table = 0;
    Slen[0] = (C >> 4) / 5, Slen[1] = (C >> 4) % 5, Slen[2] = (C >> 2) & 3, Slen[3] = C & 3;
  } else if (C < 500) {
    Table = 1;
    const int R = C - 400;
    Slen[0] = (R >> 2) / 5, Slen[1] = (R >> 2) % 5, Slen[2] = R & 3;
  } else {
    Table = 2;
    const int R = C - 500;
    Slen[0] = R / 3, Slen[1] = R % 3;
  }
  const uint8_t* Bands = kPartitionBands[Table][Kind];
  return Slen[0] * Bands[0] + Slen[1] * Bands[1] + Slen[2] * Bands[2] + Slen[3] * Bands[3];
}

// Every count fits a byte (at most 168 bits); one that did not would stop the build.
constexpr uint8_t Narrow(int Bits) {
  if (Bits < 0 || Bits > 255) throw "scale-factor bits do not fit a byte";
  return static_cast<uint8_t>(Bits);
}

constexpr auto BuildMpeg1() {
  std::array<std::array<uint8_t, 18>, 16> T{};
  for (int C = 0; C < 16; ++C)
    for (int K = 0; K < 18; ++K) T[C][K] = Narrow(Mpeg1Bits(C, K));
  return T;
}

constexpr auto BuildLsf() {
  std::array<std::array<std::array<uint8_t, 3>, 512>, 2> T{};
  for (int I = 0; I < 2; ++I)
    for (int C = 0; C < 512; ++C)
      for (int K = 0; K < 3; ++K) T[I][C][K] = Narrow(LsfBits(I == 1, C, K));
  return T;
}

// The eight bits: scalefac_compress 4, window_switching_flag 1, block_type 2, mixed_block_flag 1.
constexpr auto BuildMpeg1Granule() {
  std::array<std::array<uint16_t, 256>, 16> T{};
  for (int Scfsi = 0; Scfsi < 16; ++Scfsi) {
    for (int Bits = 0; Bits < 256; ++Bits) {
      const int Compress = Bits >> 4;
      const bool WindowSwitching = (Bits >> 3) & 1;
      const int BlockType = (Bits >> 1) & 3;
      const bool Mixed = Bits & 1;
      int Kind = Scfsi;
      if (WindowSwitching && BlockType == 2) Kind = Mixed ? kLayer3Mpeg1MixedKind : kLayer3Mpeg1ShortKind;
      T[Scfsi][Bits] = WindowSwitching && BlockType == 0 ? kLayer3Mpeg1ReservedBlock
                                                         : static_cast<uint16_t>(Mpeg1Bits(Compress, Kind));
    }
  }
  return T;
}

}  // namespace

constexpr std::array<std::array<uint8_t, 18>, 16> kLayer3Mpeg1Part2Bits = BuildMpeg1();
constexpr std::array<std::array<uint16_t, 256>, 16> kLayer3Mpeg1GranulePart2Bits = BuildMpeg1Granule();
constexpr std::array<std::array<std::array<uint8_t, 3>, 512>, 2> kLayer3LsfPart2Bits = BuildLsf();
constexpr std::array<uint8_t, 16> kLayer3Mpeg1MostPart2Bits = [] {
  std::array<uint8_t, 16> T{};
  for (std::size_t C = 0; C < T.size(); ++C)
    T[C] = static_cast<uint8_t>(Mpeg1Bits(static_cast<int>(C), kLayer3Mpeg1ShortKind));
  return T;
}();

int Layer3Part2Bits(const TLayer3SideInfo& Side, int Granule, int Channel) {
  const TLayer3Granule& G = Side.Granule[Granule][Channel];
  if (Side.Lsf) {
    const int Kind = !G.ShortBlocks() ? 0 : G.MixedBlock ? kLayer3LsfMixedKind : kLayer3LsfShortKind;
    return kLayer3LsfPart2Bits[Side.Intensity && Channel == 1][G.ScalefacCompress & 0x1FF][Kind];
  }
  const int Kind = G.ShortBlocks() ? (G.MixedBlock ? kLayer3Mpeg1MixedKind : kLayer3Mpeg1ShortKind)
                   : Granule == 1  ? Side.Scfsi[Channel] & 0x0F
                                   : 0;
  return kLayer3Mpeg1Part2Bits[G.ScalefacCompress & 0x0F][Kind];
}

}  // namespace velorin
