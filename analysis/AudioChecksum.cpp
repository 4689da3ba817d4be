#include "AudioChecksum.h"

// The library's header compiled in, so that the hash is built for speed with the code that feeds
// it: the shared library's XXH3 runs at a third of the speed here.
#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>

namespace velorin {

#ifdef VELORIN_XXH3_AVX2
void Xxh3UpdateAvx2(void* State, const void* Data, std::size_t Count);
#endif

namespace {

// Every vector width gives the same checksum; the widest the processor has is taken.
void Update(XXH3_state_t* State, const void* Data, std::size_t Count) {
#ifdef VELORIN_XXH3_AVX2
  static const bool Avx2 = __builtin_cpu_supports("avx2");
  if (Avx2) {
    Xxh3UpdateAvx2(State, Data, Count);
    return;
  }
#endif
  XXH3_64bits_update(State, Data, Count);
}

}  // namespace

struct TRegionChecksum::TState {
  XXH3_state_t* State = XXH3_createState();
  ~TState() { XXH3_freeState(State); }
};

TRegionChecksum::TRegionChecksum() : FState(std::make_unique<TState>()) {
  if (FState->State == nullptr) throw std::bad_alloc();
  Begin(0, 0);
}

TRegionChecksum::~TRegionChecksum() = default;

void TRegionChecksum::Begin(int64_t From, int64_t To) {
  XXH3_64bits_reset(FState->State);
  FNext = From;
  FEnd = std::max(From, To);
}

void TRegionChecksum::Take(int64_t Pos, const uint8_t* Data, std::size_t Count) {
  if (FNext >= FEnd || FNext < Pos || FNext >= Pos + static_cast<int64_t>(Count)) return;
  const int64_t Until = std::min(FEnd, Pos + static_cast<int64_t>(Count));
  Update(FState->State, Data + (FNext - Pos), static_cast<std::size_t>(Until - FNext));
  FNext = Until;
}

uint64_t TRegionChecksum::Digest() const { return XXH3_64bits_digest(FState->State); }

uint64_t ChecksumOf(const void* Data, std::size_t Count) { return XXH3_64bits(Data, Count); }

}  // namespace velorin
