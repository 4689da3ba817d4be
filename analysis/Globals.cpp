#include "Globals.h"

namespace velorin {

std::atomic<bool> QuitRequested{false};

}  // namespace velorin
