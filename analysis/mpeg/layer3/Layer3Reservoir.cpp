#include "mpeg/layer3/Layer3Reservoir.h"

namespace velorin {

void TLayer3Reservoir::Reset() {
  FKnown = 0;
  FMissing = 0;
  FFree = kReach;
}

void TLayer3Reservoir::Break() {
  FKnown = 0;
  FMissing = kReach;
  FFree = kReach;
}

}  // namespace velorin
