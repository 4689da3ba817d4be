#pragma once

#include <array>
#include <cstdint>

namespace velorin {

// Layer III scale-factor bands: where each band of a granule's 576 spectral lines begins, by sampling
// rate. The Huffman regions of long blocks end on these edges.
inline constexpr int kLayer3Lines = 576;
inline constexpr int kLayer3LongBands = 22;   // edges 0..22, the last at 576
inline constexpr int kLayer3ShortBands = 13;  // edges 0..13 of one window, the last at 192

struct TLayer3Bands {
  std::array<int16_t, kLayer3LongBands + 1> Long;
  std::array<int16_t, kLayer3ShortBands + 1> Short;
};

// The band edges for an MPEG version (1, 2, 3 = 2.5) and a sampling rate in Hz; MPEG-1 at 44100 Hz
// for a rate the version does not have.
const TLayer3Bands& Layer3Bands(int Version, int SampleRate);

}  // namespace velorin
