#pragma once

#include <atomic>

namespace velorin {

// Set by Quit while a run is going on; every frame walk polls it before each step and then ends
// with EAbort. Atomic because the command-line checker tests files on several threads.
extern std::atomic<bool> QuitRequested;

}  // namespace velorin
