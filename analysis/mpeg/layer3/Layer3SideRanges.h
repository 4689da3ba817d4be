#pragma once

#include <cstdint>

#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3SideInfo.h"

namespace velorin {

// The values of side-information fields that no intact granule has, written once: big_values
// beyond 288 pairs (576 lines), block type 0 with window switching (reserved), long-block regions
// ending past the last scale-factor band, part2_3_length shorter than the scale factors it holds.
// Spelled three ways, each held to the exact one by tests/Layer3SideInfoTest.cpp: exactly by
// CheckLayer3Granule (which names the field), all at once by Layer3GranuleOutOfRange for the
// per-frame summary, and in vector lanes by SummarizeLayer3Mpeg1StereoVector, from the limits below.

inline constexpr unsigned kLayer3MaxBigValues = kLayer3Lines / 2;
// Block type 0 is the long blocks' own: with window switching it is reserved.
inline constexpr unsigned kLayer3ReservedSwitchedBlockType = 0;
inline constexpr unsigned kLayer3TableJudgedBlockType = 1;
// Region 2 of long blocks begins at band edge region0_count + region1_count + 2.
inline constexpr unsigned kLayer3MaxRegionCounts = kLayer3LongBands - 2;

// Any of the four, without saying which: the per-frame paths' form, all conditions at once.
// Part2Bits is the scale factors' length. A path whose scale-factor table already answers the
// reserved block type (with kLayer3Mpeg1ReservedBlock, more than any part2_3_length) passes
// kLayer3TableJudgedBlockType.
constexpr bool Layer3GranuleOutOfRange(unsigned Part23Length, unsigned BigValues, bool WindowSwitching,
                                       unsigned BlockType, unsigned RegionCounts, unsigned Part2Bits) {
  return (BigValues > kLayer3MaxBigValues) |
         (WindowSwitching & (BlockType == kLayer3ReservedSwitchedBlockType)) |
         (!WindowSwitching & (RegionCounts > kLayer3MaxRegionCounts)) | (Part23Length < Part2Bits);
}

// A side-information field whose value no intact frame has.
enum class TLayer3Field : uint8_t { None, BigValues, BlockType, RegionCount, Part23Length };
// The field's name in the format: "big_values", "block_type", "region_count", "part2_3_length";
// "" for None.
const char* Layer3FieldName(TLayer3Field Field);

// The first field out of range in one granule and channel.
TLayer3Field CheckLayer3Granule(const TLayer3SideInfo& Side, int Granule, int Channel);
// The first field out of range, granule by granule and channel by channel.
TLayer3Field CheckLayer3SideInfo(const TLayer3SideInfo& Side);

}  // namespace velorin
