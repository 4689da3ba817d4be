#include "flac/FlacCrc.h"

#include "Crc16.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

#if defined(__x86_64__)

namespace {

// x^N mod P, bit D the coefficient of x^D: the CRC is MSB first, so the polynomials keep their
// natural order and a carry-less product needs no shift.
constexpr uint64_t PowerMod(unsigned N) {
  uint32_t R = 1;
  for (unsigned I = 0; I < N; ++I) {
    R <<= 1;
    if (R & 0x10000) R ^= 0x10000u | kCrc16Polynomial;
  }
  return R;
}

// Moves a 128-bit block forward by Distance bits: the low qword (the lower degrees) by Distance,
// the high one by Distance + 64.
struct TFold {
  uint64_t Low;
  uint64_t High;
};
constexpr TFold Fold(unsigned Distance) { return {PowerMod(Distance), PowerMod(Distance + 64)}; }
constexpr TFold kFold512 = Fold(512);
constexpr TFold kFold384 = Fold(384);
constexpr TFold kFold256 = Fold(256);
constexpr TFold kFold128 = Fold(128);

constexpr std::size_t kMinimum = 64;

#define VELORIN_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

VELORIN_CLMUL_TARGET inline __m128i Constants(const TFold& K) {
  return _mm_set_epi64x(static_cast<long long>(K.High), static_cast<long long>(K.Low));
}

// 16 bytes as one 128-bit polynomial, the first byte's top bit its highest degree.
VELORIN_CLMUL_TARGET inline __m128i Load(const uint8_t* Data) {
  const __m128i Reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data)), Reverse);
}

VELORIN_CLMUL_TARGET inline __m128i Forward(__m128i X, __m128i K) {
  return _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11));
}

bool ClmulAvailable() {
  static const bool Available =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  return Available;
}

VELORIN_CLMUL_TARGET uint16_t FlacCrc16Clmul(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  // A starting CRC is its two bytes XORed into the first two data bytes, with a CRC from 0.
  __m128i X0 = _mm_xor_si128(Load(Data), _mm_slli_si128(_mm_cvtsi32_si128(Crc), 14));
  __m128i X1 = Load(Data + 16);
  __m128i X2 = Load(Data + 32);
  __m128i X3 = Load(Data + 48);
  Data += 64;
  Bytes -= 64;
  const __m128i K512 = Constants(kFold512);
  for (; Bytes >= 64; Data += 64, Bytes -= 64) {
    X0 = _mm_xor_si128(Forward(X0, K512), Load(Data));
    X1 = _mm_xor_si128(Forward(X1, K512), Load(Data + 16));
    X2 = _mm_xor_si128(Forward(X2, K512), Load(Data + 32));
    X3 = _mm_xor_si128(Forward(X3, K512), Load(Data + 48));
  }
  __m128i X = _mm_xor_si128(_mm_xor_si128(Forward(X0, Constants(kFold384)), Forward(X1, Constants(kFold256))),
                            _mm_xor_si128(Forward(X2, Constants(kFold128)), X3));
  const __m128i K128 = Constants(kFold128);
  for (; Bytes >= 16; Data += 16, Bytes -= 16) X = _mm_xor_si128(Forward(X, K128), Load(Data));
  // The folded value has the remainder of everything before the tail: as a 16-byte message it
  // gives the same CRC, and the tail goes on from there.
  const __m128i Reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  alignas(16) uint8_t Folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(Folded), _mm_shuffle_epi8(X, Reverse));
  return FrameCrcUpdate(FrameCrcUpdate(0, Folded, sizeof Folded), Data, Bytes);
}

#undef VELORIN_CLMUL_TARGET

}  // namespace

uint16_t FlacCrc16(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  if (Bytes >= kMinimum && ClmulAvailable()) return FlacCrc16Clmul(Crc, Data, Bytes);
  return FrameCrcUpdate(Crc, Data, Bytes);
}

#else

uint16_t FlacCrc16(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return FrameCrcUpdate(Crc, Data, Bytes);
}

#endif

}  // namespace velorin
