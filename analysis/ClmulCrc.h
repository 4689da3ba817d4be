#pragma once

// CRCs taken MSB first, from a given start, without a final XOR (the FLAC frame's CRC-16, the Ogg
// page's CRC-32), folded 64 bytes at a time by carry-less multiplication where the processor has
// it, 256 at a time with AVX-512. These CRCs run over every audio byte of a file; a table walk
// would be most of the check's time.

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

// A bytewise CRC function: the CRC of Bytes bytes at Data going on from Crc.
template <class TValue>
using TBytewiseCrc = TValue (*)(TValue Crc, const uint8_t* Data, std::size_t Bytes);

#if defined(__x86_64__)

namespace clmul {

#define VELORIN_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))
#define VELORIN_WIDE_TARGET \
  __attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,pclmul,ssse3,sse4.1")))

// Moves a 128-bit block forward by a distance in bits: the low qword (the lower degrees) by the
// distance, the high one by the distance + 64.
struct TFold {
  uint64_t Low;
  uint64_t High;
};

// The folding constants of the CRC of Width bits with Polynomial (its x^Width left out).
template <unsigned Width, uint64_t Polynomial>
struct TFolds {
  // x^N mod P, bit D the coefficient of x^D: the CRC is MSB first, so the polynomials keep their
  // natural order and a carry-less product needs no shift.
  static constexpr uint64_t PowerMod(unsigned N) {
    uint64_t R = 1;
    for (unsigned I = 0; I < N; ++I) {
      R <<= 1;
      if ((R >> Width) & 1) R ^= (uint64_t{1} << Width) | Polynomial;
    }
    return R;
  }
  static constexpr TFold Fold(unsigned Distance) { return {PowerMod(Distance), PowerMod(Distance + 64)}; }
  static constexpr TFold k128 = Fold(128);
  static constexpr TFold k256 = Fold(256);
  static constexpr TFold k384 = Fold(384);
  static constexpr TFold k512 = Fold(512);
  static constexpr TFold k1024 = Fold(1024);
  static constexpr TFold k1536 = Fold(1536);
  static constexpr TFold k2048 = Fold(2048);
};

// Below these lengths the bytewise function is as fast.
inline constexpr std::size_t kMinimum = 64;
inline constexpr std::size_t kWideMinimum = 512;

inline bool ClmulAvailable() {
  static const bool Available =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  return Available;
}

inline bool WideAvailable() {
  static const bool Available = ClmulAvailable() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("vpclmulqdq");
  return Available;
}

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

// A starting CRC is its bytes XORed into the first data bytes, with a CRC from 0.
template <class TValue>
VELORIN_CLMUL_TARGET inline __m128i StartingCrc(TValue Crc) {
  return _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(Crc)), 16 - sizeof(TValue));
}

// Four accumulators of 16 bytes, the first the earliest, into one, then 16-byte folds over what
// is left but a short tail. The folded value is congruent to everything before the tail: as a
// 16-byte message from 0 it gives the same CRC, and the tail goes on from there.
template <class TValue, class TK, TBytewiseCrc<TValue> Bytewise>
VELORIN_CLMUL_TARGET TValue FinishFolds(__m128i X0, __m128i X1, __m128i X2, __m128i X3, const uint8_t* Data,
                                        std::size_t Bytes) {
  __m128i X = _mm_xor_si128(_mm_xor_si128(Forward(X0, Constants(TK::k384)), Forward(X1, Constants(TK::k256))),
                            _mm_xor_si128(Forward(X2, Constants(TK::k128)), X3));
  const __m128i K128 = Constants(TK::k128);
  for (; Bytes >= 16; Data += 16, Bytes -= 16) X = _mm_xor_si128(Forward(X, K128), Load(Data));
  const __m128i Reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  alignas(16) uint8_t Folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(Folded), _mm_shuffle_epi8(X, Reverse));
  return Bytewise(Bytewise(0, Folded, sizeof Folded), Data, Bytes);
}

// Bytes of at least kMinimum.
template <class TValue, class TK, TBytewiseCrc<TValue> Bytewise>
VELORIN_CLMUL_TARGET TValue Narrow(TValue Crc, const uint8_t* Data, std::size_t Bytes) {
  __m128i X0 = _mm_xor_si128(Load(Data), StartingCrc(Crc));
  __m128i X1 = Load(Data + 16);
  __m128i X2 = Load(Data + 32);
  __m128i X3 = Load(Data + 48);
  Data += 64;
  Bytes -= 64;
  const __m128i K512 = Constants(TK::k512);
  for (; Bytes >= 64; Data += 64, Bytes -= 64) {
    X0 = _mm_xor_si128(Forward(X0, K512), Load(Data));
    X1 = _mm_xor_si128(Forward(X1, K512), Load(Data + 16));
    X2 = _mm_xor_si128(Forward(X2, K512), Load(Data + 32));
    X3 = _mm_xor_si128(Forward(X3, K512), Load(Data + 48));
  }
  return FinishFolds<TValue, TK, Bytewise>(X0, X1, X2, X3, Data, Bytes);
}

// The same constants in each 16-byte lane.
VELORIN_WIDE_TARGET inline __m512i WideConstants(const TFold& K) {
  const auto High = static_cast<long long>(K.High);
  const auto Low = static_cast<long long>(K.Low);
  return _mm512_set_epi64(High, Low, High, Low, High, Low, High, Low);
}

// 64 bytes as four 16-byte polynomials, each as Load makes it.
VELORIN_WIDE_TARGET inline __m512i WideLoad(const uint8_t* Data) {
  constexpr long long kHigh = 0x0001020304050607;  // byte 8 + I of a lane from byte 7 - I
  constexpr long long kLow = 0x08090A0B0C0D0E0F;   // byte I from byte 15 - I
  const __m512i Reverse = _mm512_set_epi64(kHigh, kLow, kHigh, kLow, kHigh, kLow, kHigh, kLow);
  return _mm512_shuffle_epi8(_mm512_loadu_si512(Data), Reverse);
}

// Each lane of X moved forward by the distance K stands for and XORed with the lane of Y.
VELORIN_WIDE_TARGET inline __m512i WideForward(__m512i X, __m512i K, __m512i Y) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(X, K, 0x00), _mm512_clmulepi64_epi128(X, K, 0x11),
                                   Y, 0x96);
}

// Narrow with four 64-byte registers of four lanes each: four times the bytes per instruction.
// Bytes of at least kWideMinimum.
template <class TValue, class TK, TBytewiseCrc<TValue> Bytewise>
VELORIN_WIDE_TARGET TValue Wide(TValue Crc, const uint8_t* Data, std::size_t Bytes) {
  __m512i X0 = _mm512_xor_si512(WideLoad(Data), _mm512_zextsi128_si512(StartingCrc(Crc)));
  __m512i X1 = WideLoad(Data + 64);
  __m512i X2 = WideLoad(Data + 128);
  __m512i X3 = WideLoad(Data + 192);
  Data += 256;
  Bytes -= 256;
  const __m512i K2048 = WideConstants(TK::k2048);
  for (; Bytes >= 256; Data += 256, Bytes -= 256) {
    X0 = WideForward(X0, K2048, WideLoad(Data));
    X1 = WideForward(X1, K2048, WideLoad(Data + 64));
    X2 = WideForward(X2, K2048, WideLoad(Data + 128));
    X3 = WideForward(X3, K2048, WideLoad(Data + 192));
  }
  const __m512i K512 = WideConstants(TK::k512);
  __m512i X = WideForward(X0, WideConstants(TK::k1536),
                          WideForward(X1, WideConstants(TK::k1024), WideForward(X2, K512, X3)));
  for (; Bytes >= 64; Data += 64, Bytes -= 64) X = WideForward(X, K512, WideLoad(Data));
  // The four lanes on as Narrow's four accumulators.
  alignas(64) __m128i Lanes[4];
  _mm512_store_si512(Lanes, X);
  // Code with 16-byte registers only may be slowed down by wide ones left in use.
  _mm256_zeroupper();
  return FinishFolds<TValue, TK, Bytewise>(Lanes[0], Lanes[1], Lanes[2], Lanes[3], Data, Bytes);
}

#undef VELORIN_WIDE_TARGET
#undef VELORIN_CLMUL_TARGET

}  // namespace clmul

#endif

// The CRC of Width bits with Polynomial (its x^Width left out) of Bytes bytes at Data, going on
// from Crc; Bytewise gives the same for short runs and machines without carry-less multiplication.
template <class TValue, unsigned Width, uint64_t Polynomial, TBytewiseCrc<TValue> Bytewise>
TValue ClmulCrc(TValue Crc, const uint8_t* Data, std::size_t Bytes) {
#if defined(__x86_64__)
  using TK = clmul::TFolds<Width, Polynomial>;
  if (Bytes >= clmul::kWideMinimum && clmul::WideAvailable())
    return clmul::Wide<TValue, TK, Bytewise>(Crc, Data, Bytes);
  if (Bytes >= clmul::kMinimum && clmul::ClmulAvailable())
    return clmul::Narrow<TValue, TK, Bytewise>(Crc, Data, Bytes);
#endif
  return Bytewise(Crc, Data, Bytes);
}

}  // namespace velorin
