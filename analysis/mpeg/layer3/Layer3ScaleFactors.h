#pragma once

#include <array>
#include <cstdint>

#include "mpeg/layer3/Layer3SideInfo.h"

namespace velorin {

// Bits of the scale factors that open a granule's data (part 2 of part2_3_length). MPEG-1 takes
// their sizes from scalefac_compress and leaves out in granule 1 the band groups scfsi reuses;
// MPEG-2 and 2.5 split the bands into four partitions whose sizes scalefac_compress selects, from
// another set of tables for the right channel under intensity stereo.
int Layer3Part2Bits(const TLayer3SideInfo& Side, int Granule, int Channel);

// The same from tables, for the per-frame check, which reads only the fields it needs.
// MPEG-1 block kinds: 0-15 long blocks, the value the scfsi bits of the channel (granule 1; 0 in
// granule 0); then short blocks and mixed blocks, which reuse nothing.
inline constexpr int kLayer3Mpeg1ShortKind = 16;
inline constexpr int kLayer3Mpeg1MixedKind = 17;
// LSF block kinds: long, short, mixed.
inline constexpr int kLayer3LsfShortKind = 1;
inline constexpr int kLayer3LsfMixedKind = 2;

extern const std::array<std::array<uint8_t, 18>, 16> kLayer3Mpeg1Part2Bits;  // [scalefac_compress][kind]
// MPEG-1: the most bits any block kind gives the scale factors, by scalefac_compress (short blocks:
// 18 slen1 + 18 slen2, at most 126). A part2_3_length that reaches it holds the scale factors,
// whatever the kind.
extern const std::array<uint8_t, 16> kLayer3Mpeg1MostPart2Bits;
// MPEG-1 by the eight bits of a granule that decide it: scalefac_compress, window_switching_flag,
// block_type, mixed_block_flag (granule bits 29-36); [scfsi bits of the channel (0 in granule 0)]
// [those eight bits]. Block type 0 with window switching, which no intact granule has, gives
// kLayer3Mpeg1ReservedBlock, more than any part2_3_length: the length check finds it.
inline constexpr uint16_t kLayer3Mpeg1ReservedBlock = 0xFFFF;
extern const std::array<std::array<uint16_t, 256>, 16> kLayer3Mpeg1GranulePart2Bits;
// [intensity right channel][scalefac_compress][kind]
extern const std::array<std::array<std::array<uint8_t, 3>, 512>, 2> kLayer3LsfPart2Bits;

}  // namespace velorin
