#include "mpeg/layer3/Layer3Bands.h"

namespace velorin {

namespace {

// Scale-factor band edges in spectral lines, long blocks then one window of short blocks.
constexpr TLayer3Bands kBands[9] = {
    // MPEG-1, 44100 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576},
     {0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192}},
    // MPEG-1, 48000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 42, 50, 60, 72, 88, 106, 128, 156, 190, 230, 276, 330, 384, 576},
     {0, 4, 8, 12, 16, 22, 28, 38, 50, 64, 80, 100, 126, 192}},
    // MPEG-1, 32000 Hz
    {{0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 54, 66, 82, 102, 126, 156, 194, 240, 296, 364, 448, 550, 576},
     {0, 4, 8, 12, 16, 22, 30, 42, 58, 78, 104, 138, 180, 192}},
    // MPEG-2, 22050 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192}},
    // MPEG-2, 24000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 114, 136, 162, 194, 232, 278, 332, 394, 464, 540, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 136, 180, 192}},
    // MPEG-2, 16000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // MPEG-2.5, 11025 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // MPEG-2.5, 12000 Hz
    {{0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576},
     {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192}},
    // MPEG-2.5, 8000 Hz
    {{0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
      232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576},
     {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192}},
};

constexpr bool EndsAtGranule(const TLayer3Bands& B) {
  return B.Long[kLayer3LongBands] == kLayer3Lines && B.Short[kLayer3ShortBands] == kLayer3Lines / 3;
}
static_assert(EndsAtGranule(kBands[0]) && EndsAtGranule(kBands[1]) && EndsAtGranule(kBands[2]) &&
              EndsAtGranule(kBands[3]) && EndsAtGranule(kBands[4]) && EndsAtGranule(kBands[5]) &&
              EndsAtGranule(kBands[6]) && EndsAtGranule(kBands[7]) && EndsAtGranule(kBands[8]));

}  // namespace

const TLayer3Bands& Layer3Bands(int Version, int SampleRate) {
  // Each version has its three rates in the order of the header's sampling-rate index.
  int Rate = 0;
  switch (SampleRate) {
    case 48000:
    case 24000:
    case 12000:
      Rate = 1;
      break;
    case 32000:
    case 16000:
    case 8000:
      Rate = 2;
      break;
    default:
      Rate = 0;
  }
  const int Row = (Version >= 1 && Version <= 3) ? Version - 1 : 0;
  return kBands[3 * Row + Rate];
}

}  // namespace velorin
