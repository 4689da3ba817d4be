#include "ogg/OggCrc.h"

#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

namespace {

// [K][N]: the CRC (from 0) of byte N followed by K zero bytes; [0] is the bytewise table.
using TTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TTables MakeTables() {
  TTables T{};
  for (uint32_t N = 0; N < 256; ++N) {
    uint32_t Crc = N << 24;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80000000u) ? (Crc << 1) ^ kOggCrcPolynomial : Crc << 1;
    T[0][N] = Crc;
  }
  for (std::size_t K = 1; K < T.size(); ++K)
    for (uint32_t N = 0; N < 256; ++N) T[K][N] = (T[K - 1][N] << 8) ^ T[0][T[K - 1][N] >> 24];
  return T;
}

constexpr TTables kTables = MakeTables();

}  // namespace

uint32_t OggCrc32Tables(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  for (; Bytes >= 8; Data += 8, Bytes -= 8) {
    const uint32_t High =
        Crc ^ ((uint32_t{Data[0]} << 24) | (uint32_t{Data[1]} << 16) | (uint32_t{Data[2]} << 8) | Data[3]);
    Crc = kTables[7][High >> 24] ^ kTables[6][(High >> 16) & 0xFF] ^ kTables[5][(High >> 8) & 0xFF] ^
          kTables[4][High & 0xFF] ^ kTables[3][Data[4]] ^ kTables[2][Data[5]] ^ kTables[1][Data[6]] ^
          kTables[0][Data[7]];
  }
  for (; Bytes > 0; ++Data, --Bytes) Crc = (Crc << 8) ^ kTables[0][(Crc >> 24) ^ *Data];
  return Crc;
}

#if defined(__x86_64__)

namespace {

// x^N mod P, bit D the coefficient of x^D: MSB first, so the polynomials keep their natural order
// and a carry-less product needs no shift.
constexpr uint64_t PowerMod(unsigned N) {
  uint64_t R = 1;
  for (unsigned I = 0; I < N; ++I) {
    R <<= 1;
    if (R & 0x100000000u) R ^= 0x100000000u | kOggCrcPolynomial;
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

// Four accumulators of 16 bytes, the first the earliest, into one, then 16-byte folds over what
// is left but a short tail. The folded value is congruent to everything before the tail: as a
// 16-byte message from 0 it gives the same CRC, and the tail goes on from there.
VELORIN_CLMUL_TARGET uint32_t FinishFolds(__m128i X0, __m128i X1, __m128i X2, __m128i X3, const uint8_t* Data,
                                          std::size_t Bytes) {
  __m128i X = _mm_xor_si128(_mm_xor_si128(Forward(X0, Constants(kFold384)), Forward(X1, Constants(kFold256))),
                            _mm_xor_si128(Forward(X2, Constants(kFold128)), X3));
  const __m128i K128 = Constants(kFold128);
  for (; Bytes >= 16; Data += 16, Bytes -= 16) X = _mm_xor_si128(Forward(X, K128), Load(Data));
  const __m128i Reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  alignas(16) uint8_t Folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(Folded), _mm_shuffle_epi8(X, Reverse));
  return OggCrc32Tables(OggCrc32Tables(0, Folded, sizeof Folded), Data, Bytes);
}

// A starting CRC is its four bytes XORed into the first four data bytes, with a CRC from 0.
VELORIN_CLMUL_TARGET inline __m128i StartingCrc(uint32_t Crc) {
  return _mm_slli_si128(_mm_cvtsi32_si128(static_cast<int>(Crc)), 12);
}

VELORIN_CLMUL_TARGET uint32_t OggCrc32Clmul(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  __m128i X0 = _mm_xor_si128(Load(Data), StartingCrc(Crc));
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
  return FinishFolds(X0, X1, X2, X3, Data, Bytes);
}

#define VELORIN_WIDE_TARGET \
  __attribute__((target("avx512f,avx512vl,avx512bw,vpclmulqdq,pclmul,ssse3,sse4.1")))

constexpr TFold kFold2048 = Fold(2048);
constexpr TFold kFold1536 = Fold(1536);
constexpr TFold kFold1024 = Fold(1024);
constexpr std::size_t kWideMinimum = 512;

bool WideAvailable() {
  static const bool Available = ClmulAvailable() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw") &&
                                __builtin_cpu_supports("vpclmulqdq");
  return Available;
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

// OggCrc32Clmul with four 64-byte registers of four lanes each: four times the bytes per
// instruction.
VELORIN_WIDE_TARGET uint32_t OggCrc32Wide(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  __m512i X0 = _mm512_xor_si512(WideLoad(Data), _mm512_zextsi128_si512(StartingCrc(Crc)));
  __m512i X1 = WideLoad(Data + 64);
  __m512i X2 = WideLoad(Data + 128);
  __m512i X3 = WideLoad(Data + 192);
  Data += 256;
  Bytes -= 256;
  const __m512i K2048 = WideConstants(kFold2048);
  for (; Bytes >= 256; Data += 256, Bytes -= 256) {
    X0 = WideForward(X0, K2048, WideLoad(Data));
    X1 = WideForward(X1, K2048, WideLoad(Data + 64));
    X2 = WideForward(X2, K2048, WideLoad(Data + 128));
    X3 = WideForward(X3, K2048, WideLoad(Data + 192));
  }
  const __m512i K512 = WideConstants(kFold512);
  __m512i X = WideForward(X0, WideConstants(kFold1536),
                          WideForward(X1, WideConstants(kFold1024), WideForward(X2, K512, X3)));
  for (; Bytes >= 64; Data += 64, Bytes -= 64) X = WideForward(X, K512, WideLoad(Data));
  // The four lanes on as OggCrc32Clmul's four accumulators.
  alignas(64) __m128i Lanes[4];
  _mm512_store_si512(Lanes, X);
  // Code with 16-byte registers only may be slowed down by wide ones left in use.
  _mm256_zeroupper();
  return FinishFolds(Lanes[0], Lanes[1], Lanes[2], Lanes[3], Data, Bytes);
}

#undef VELORIN_WIDE_TARGET
#undef VELORIN_CLMUL_TARGET

}  // namespace

uint32_t OggCrc32(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  if (Bytes >= kWideMinimum && WideAvailable()) return OggCrc32Wide(Crc, Data, Bytes);
  if (Bytes >= kMinimum && ClmulAvailable()) return OggCrc32Clmul(Crc, Data, Bytes);
  return OggCrc32Tables(Crc, Data, Bytes);
}

#else

uint32_t OggCrc32(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return OggCrc32Tables(Crc, Data, Bytes);
}

#endif

}  // namespace velorin
