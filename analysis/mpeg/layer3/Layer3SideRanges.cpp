#include "mpeg/layer3/Layer3SideRanges.h"

#include "mpeg/layer3/Layer3ScaleFactors.h"

namespace velorin {

const char* Layer3FieldName(TLayer3Field Field) {
  switch (Field) {
    case TLayer3Field::BigValues:
      return "big_values";
    case TLayer3Field::BlockType:
      return "block_type";
    case TLayer3Field::RegionCount:
      return "region_count";
    case TLayer3Field::Part23Length:
      return "part2_3_length";
    case TLayer3Field::None:
      break;
  }
  return "";
}

TLayer3Field CheckLayer3Granule(const TLayer3SideInfo& Side, int Granule, int Channel) {
  const TLayer3Granule& G = Side.Granule[Granule][Channel];
  if (G.BigValues > kLayer3MaxBigValues) return TLayer3Field::BigValues;
  if (G.WindowSwitching && G.BlockType == kLayer3ReservedSwitchedBlockType) return TLayer3Field::BlockType;
  if (!G.WindowSwitching && unsigned{G.Region0Count} + G.Region1Count > kLayer3MaxRegionCounts)
    return TLayer3Field::RegionCount;
  if (G.Part23Length < Layer3Part2Bits(Side, Granule, Channel)) return TLayer3Field::Part23Length;
  return TLayer3Field::None;
}

TLayer3Field CheckLayer3SideInfo(const TLayer3SideInfo& Side) {
  for (int Gr = 0; Gr < Side.Granules; ++Gr)
    for (int Ch = 0; Ch < Side.Channels; ++Ch)
      if (const TLayer3Field F = CheckLayer3Granule(Side, Gr, Ch); F != TLayer3Field::None) return F;
  return TLayer3Field::None;
}

}  // namespace velorin
