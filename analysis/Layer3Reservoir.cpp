#include "Layer3Reservoir.h"

#include <algorithm>

namespace velorin {

namespace {

// main_data_begin has 9 bits in MPEG-1 and 8 in MPEG-2 and 2.5.
constexpr int kMpeg1Reach = 511;
constexpr int kLsfReach = 255;

}  // namespace

void TLayer3Reservoir::Reset() {
  FKnown = 0;
  FMissing = 0;
}

void TLayer3Reservoir::Break() {
  FKnown = 0;
  FMissing = kMpeg1Reach;
}

TL3ReservoirVerdict TLayer3Reservoir::Frame(int MainDataBegin, int MainBytes, int64_t GranuleBits,
                                            bool Continuous, bool Lsf) {
  if (!Continuous) Reset();
  TL3ReservoirVerdict V;
  V.Asked = MainDataBegin;
  V.Available = std::min(FKnown, Lsf ? kLsfReach : kMpeg1Reach);
  if (MainDataBegin > FKnown) {
    if (!Continuous) {
      // The first frame borrows from frames before the stream's start.
      V.StartBorrow = true;
      FMissing = MainDataBegin;
    } else if (MainDataBegin <= FKnown + FMissing) {
      // A later frame reaching as far back as the first one did.
      V.StartBorrow = true;
    } else {
      V.Short = true;
    }
  }
  V.Overflow = GranuleBits > 8 * (int64_t{MainDataBegin} + std::max(MainBytes, 0));
  FKnown = std::min(FKnown + std::max(MainBytes, 0), kMpeg1Reach);
  FMissing = std::clamp(FMissing, 0, kMpeg1Reach - FKnown);
  return V;
}

}  // namespace velorin
