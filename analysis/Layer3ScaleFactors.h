#pragma once

#include "Layer3SideInfo.h"

namespace velorin {

// Bits of the scale factors that open a granule's data (part 2 of part2_3_length). MPEG-1 takes
// their sizes from scalefac_compress and leaves out in granule 1 the band groups scfsi reuses;
// MPEG-2 and 2.5 split the bands into four partitions whose sizes scalefac_compress selects, from
// another set of tables for the right channel under intensity stereo.
int Layer3Part2Bits(const TL3SideInfo& Side, int Granule, int Channel);

}  // namespace velorin
