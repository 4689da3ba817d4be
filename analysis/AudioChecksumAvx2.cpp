// The checksum's inner loop built for AVX2, half as fast again as the SSE2 one every x86-64 has;
// AudioChecksum.cpp calls it only on a processor that has AVX2.

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>

namespace velorin {

// State is an XXH3_state_t of AudioChecksum.cpp, the same header's layout.
void Xxh3UpdateAvx2(void* State, const void* Data, std::size_t Count) {
  XXH3_64bits_update(static_cast<XXH3_state_t*>(State), Data, Count);
}

}  // namespace velorin
