#include "Crc16.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

namespace {

// The 16 bits of Value in reverse order: the polynomial as the CRC that takes each byte LSB first
// sees it.
constexpr uint16_t Reflect(uint16_t Value) {
  uint16_t Reflected = 0;
  for (int Bit = 0; Bit < 16; ++Bit)
    if (Value & (1u << Bit)) Reflected = static_cast<uint16_t>(Reflected | (1u << (15 - Bit)));
  return Reflected;
}
constexpr uint16_t kReflectedPolynomial = Reflect(kCrc16Polynomial);

// Slicing tables: [0] is the bytewise table; [K][N] is the CRC of byte N followed by K zero bytes,
// so that eight bytes fold into the CRC with eight independent lookups. The frame CRC has sixteen:
// it runs once per frame over at most 34 bytes, so how many steps depend on each other is what
// it costs.
using TSlicingTables = std::array<std::array<uint16_t, 256>, 8>;

constexpr TFrameCrcTables<16> kFrameTables = MakeFrameCrcTables<16>();

constexpr TSlicingTables kArcTables = [] {
  TSlicingTables T{};
  for (unsigned N = 0; N < 256; ++N) {
    unsigned Crc = N;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 1) ? (Crc >> 1) ^ kReflectedPolynomial : Crc >> 1;
    T[0][N] = static_cast<uint16_t>(Crc);
  }
  for (std::size_t K = 1; K < T.size(); ++K)
    for (unsigned N = 0; N < 256; ++N)
      T[K][N] = static_cast<uint16_t>((T[K - 1][N] >> 8) ^ T[0][T[K - 1][N] & 0xFF]);
  return T;
}();

static_assert(kFrameTables[0][1] == kCrc16Polynomial && kArcTables[0][0x80] == kReflectedPolynomial);

uint64_t LoadNative64(const uint8_t* Data) {
  uint64_t V;
  std::memcpy(&V, Data, sizeof V);
  return V;
}
uint64_t LoadLittleEndian64(const uint8_t* Data) {
  const uint64_t V = LoadNative64(Data);
  return std::endian::native == std::endian::little ? V : __builtin_bswap64(V);
}
uint64_t LoadBigEndian64(const uint8_t* Data) {
  const uint64_t V = LoadNative64(Data);
  return std::endian::native == std::endian::big ? V : __builtin_bswap64(V);
}

uint16_t FrameCrcBytewise(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  for (std::size_t I = 0; I < Bytes; ++I)
    Crc = static_cast<uint16_t>((Crc << 8) ^ kFrameTables[0][(Crc >> 8) ^ Data[I]]);
  return Crc;
}

}  // namespace

uint16_t FrameCrcUpdate(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  // The MSB-first CRC meets the first byte in its high byte, so the bytes are taken big-endian;
  // a piece of K bytes folds in with K independent lookups (the last byte in table 0).
  const auto& T = kFrameTables;
  for (; Bytes >= 16; Data += 16, Bytes -= 16) {
    const uint64_t V = LoadBigEndian64(Data) ^ (uint64_t{Crc} << 48);
    const uint64_t W = LoadBigEndian64(Data + 8);
    Crc = static_cast<uint16_t>(
        T[15][V >> 56] ^ T[14][(V >> 48) & 0xFF] ^ T[13][(V >> 40) & 0xFF] ^ T[12][(V >> 32) & 0xFF] ^
        T[11][(V >> 24) & 0xFF] ^ T[10][(V >> 16) & 0xFF] ^ T[9][(V >> 8) & 0xFF] ^ T[8][V & 0xFF] ^
        T[7][W >> 56] ^ T[6][(W >> 48) & 0xFF] ^ T[5][(W >> 40) & 0xFF] ^ T[4][(W >> 32) & 0xFF] ^
        T[3][(W >> 24) & 0xFF] ^ T[2][(W >> 16) & 0xFF] ^ T[1][(W >> 8) & 0xFF] ^ T[0][W & 0xFF]);
  }
  if (Bytes >= 2) {
    const unsigned V = ((unsigned{Data[0]} << 8) | Data[1]) ^ Crc;
    uint16_t Next = static_cast<uint16_t>(T[Bytes - 1][V >> 8] ^ T[Bytes - 2][V & 0xFF]);
    for (std::size_t I = 2; I < Bytes; ++I) Next ^= T[Bytes - 1 - I][Data[I]];
    return Next;
  }
  return FrameCrcBytewise(Crc, Data, Bytes);
}

uint16_t FrameCrcUpdateBits(uint16_t Crc, const uint8_t* Data, std::size_t Bits) {
  Crc = FrameCrcUpdate(Crc, Data, Bits / 8);
  const std::size_t Rest = Bits % 8;
  if (Rest == 0) return Crc;
  const unsigned Last = Data[Bits / 8];
  for (std::size_t Bit = 0; Bit < Rest; ++Bit) {
    const bool Feedback = (((Last >> (7 - Bit)) & 1) != 0) != ((Crc & 0x8000) != 0);
    Crc = static_cast<uint16_t>(Crc << 1);
    if (Feedback) Crc ^= kCrc16Polynomial;
  }
  return Crc;
}

uint16_t ArcCrcTable(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  for (std::size_t I = 0; I < Bytes; ++I)
    Crc = static_cast<uint16_t>((Crc >> 8) ^ kArcTables[0][(Crc ^ Data[I]) & 0xFF]);
  return Crc;
}

uint16_t ArcCrcSlicing8(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  const auto& T = kArcTables;
  for (; Bytes >= 8; Data += 8, Bytes -= 8) {
    const uint64_t V = LoadLittleEndian64(Data) ^ Crc;
    Crc = static_cast<uint16_t>(T[7][V & 0xFF] ^ T[6][(V >> 8) & 0xFF] ^ T[5][(V >> 16) & 0xFF] ^
                                T[4][(V >> 24) & 0xFF] ^ T[3][(V >> 32) & 0xFF] ^ T[2][(V >> 40) & 0xFF] ^
                                T[1][(V >> 48) & 0xFF] ^ T[0][V >> 56]);
  }
  return ArcCrcTable(Crc, Data, Bytes);
}

#if defined(__x86_64__)

namespace {

// x^N mod P for the reflected carry-less fold, as a 64-bit reflected value (degree D at bit
// 63 - D). A product of two reflected operands comes out one bit towards the high degrees, so a
// fold over Distance bits uses x^(Distance - 1) for the high qword and x^(Distance + 63) for the
// low one.
constexpr uint64_t ReflectedPowerMod(unsigned N) {
  uint32_t R = 1;
  for (unsigned I = 0; I < N; ++I) {
    R <<= 1;
    if (R & 0x10000) R ^= 0x10000u | kCrc16Polynomial;
  }
  uint64_t Reflected = 0;
  for (int D = 0; D < 16; ++D)
    if (R & (1u << D)) Reflected |= uint64_t{1} << (63 - D);
  return Reflected;
}

struct TFoldConstants {
  uint64_t Low;   // multiplies the low qword (the higher degrees)
  uint64_t High;  // multiplies the high qword
};
constexpr TFoldConstants FoldConstants(unsigned Distance) {
  return {ReflectedPowerMod(Distance + 64 - 1), ReflectedPowerMod(Distance - 1)};
}
constexpr TFoldConstants kFold512 = FoldConstants(512);
constexpr TFoldConstants kFold384 = FoldConstants(384);
constexpr TFoldConstants kFold256 = FoldConstants(256);
constexpr TFoldConstants kFold128 = FoldConstants(128);

// The four accumulators need one stride; from there on the fold already beats slicing (64 bytes:
// about 13 ns against 38 ns).
constexpr std::size_t kClmulMinimum = 64;

#define VELORIN_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VELORIN_CLMUL_TARGET inline __m128i Constants(const TFoldConstants& K) {
  return _mm_set_epi64x(static_cast<long long>(K.High), static_cast<long long>(K.Low));
}

VELORIN_CLMUL_TARGET inline __m128i Load(const uint8_t* Data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(Data));
}

// X moved forward by the distance K stands for, ready to be XORed with the block there.
VELORIN_CLMUL_TARGET inline __m128i Fold(__m128i X, __m128i K) {
  return _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11));
}

// Four accumulators of 16 bytes into one, then 16-byte folds over what is left but a short tail;
// the folded value is a 16-byte message with the same remainder as everything before that tail.
VELORIN_CLMUL_TARGET inline uint16_t FinishFolds(__m128i X0, __m128i X1, __m128i X2, __m128i X3,
                                                 const uint8_t* Data, std::size_t Bytes) {
  __m128i X = _mm_xor_si128(_mm_xor_si128(Fold(X0, Constants(kFold384)), Fold(X1, Constants(kFold256))),
                            _mm_xor_si128(Fold(X2, Constants(kFold128)), X3));
  const __m128i K128 = Constants(kFold128);
  for (; Bytes >= 16; Data += 16, Bytes -= 16) X = _mm_xor_si128(Fold(X, K128), Load(Data));
  alignas(16) uint8_t Folded[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(Folded), X);
  return ArcCrcSlicing8(ArcCrcSlicing8(0, Folded, sizeof Folded), Data, Bytes);
}

#define VELORIN_WIDE_TARGET __attribute__((target("avx512f,avx512vl,vpclmulqdq,pclmul,sse4.1")))

constexpr TFoldConstants kFold2048 = FoldConstants(2048);
constexpr TFoldConstants kFold1536 = FoldConstants(1536);
constexpr TFoldConstants kFold1024 = FoldConstants(1024);

// The same constants in each 16-byte lane.
VELORIN_WIDE_TARGET inline __m512i WideConstants(const TFoldConstants& K) {
  const auto High = static_cast<long long>(K.High);
  const auto Low = static_cast<long long>(K.Low);
  return _mm512_set_epi64(High, Low, High, Low, High, Low, High, Low);
}

// Each lane of X moved forward by the distance K stands for and XORed with the lane of Y.
VELORIN_WIDE_TARGET inline __m512i WideFold(__m512i X, __m512i K, __m512i Y) {
  return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(X, K, 0x00), _mm512_clmulepi64_epi128(X, K, 0x11),
                                   Y, 0x96);
}

VELORIN_WIDE_TARGET inline __m512i WideLoad(const uint8_t* Data) { return _mm512_loadu_si512(Data); }

}  // namespace

bool ArcCrcClmulAvailable() {
  static const bool Available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return Available;
}

VELORIN_CLMUL_TARGET uint16_t ArcCrcClmul(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  if (Bytes < kClmulMinimum) return ArcCrcSlicing8(Crc, Data, Bytes);
  // A starting CRC is the same as its two bytes XORed into the first two data bytes with init 0.
  __m128i X0 = _mm_xor_si128(Load(Data), _mm_cvtsi32_si128(Crc));
  __m128i X1 = Load(Data + 16);
  __m128i X2 = Load(Data + 32);
  __m128i X3 = Load(Data + 48);
  Data += 64;
  Bytes -= 64;
  // Four independent chains hide the multiplier's latency.
  const __m128i K512 = Constants(kFold512);
  for (; Bytes >= 64; Data += 64, Bytes -= 64) {
    X0 = _mm_xor_si128(Fold(X0, K512), Load(Data));
    X1 = _mm_xor_si128(Fold(X1, K512), Load(Data + 16));
    X2 = _mm_xor_si128(Fold(X2, K512), Load(Data + 32));
    X3 = _mm_xor_si128(Fold(X3, K512), Load(Data + 48));
  }
  return FinishFolds(X0, X1, X2, X3, Data, Bytes);
}

#undef VELORIN_CLMUL_TARGET

bool ArcCrcWideAvailable() {
  static const bool Available = ArcCrcClmulAvailable() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("vpclmulqdq");
  return Available;
}

// ArcCrcClmul with four 64-byte registers of four lanes each: four times the bytes per
// instruction, for the music CRC, which goes over every audio byte of a file.
VELORIN_WIDE_TARGET uint16_t ArcCrcWide(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  if (Bytes < 512) return ArcCrcClmul(Crc, Data, Bytes);
  __m512i X0 = _mm512_xor_si512(WideLoad(Data), _mm512_zextsi128_si512(_mm_cvtsi32_si128(Crc)));
  __m512i X1 = WideLoad(Data + 64);
  __m512i X2 = WideLoad(Data + 128);
  __m512i X3 = WideLoad(Data + 192);
  Data += 256;
  Bytes -= 256;
  const __m512i K2048 = WideConstants(kFold2048);
  for (; Bytes >= 256; Data += 256, Bytes -= 256) {
    X0 = WideFold(X0, K2048, WideLoad(Data));
    X1 = WideFold(X1, K2048, WideLoad(Data + 64));
    X2 = WideFold(X2, K2048, WideLoad(Data + 128));
    X3 = WideFold(X3, K2048, WideLoad(Data + 192));
  }
  const __m512i K512 = WideConstants(kFold512);
  __m512i X =
      WideFold(X0, WideConstants(kFold1536), WideFold(X1, WideConstants(kFold1024), WideFold(X2, K512, X3)));
  for (; Bytes >= 64; Data += 64, Bytes -= 64) X = WideFold(X, K512, WideLoad(Data));
  // The four lanes on as ArcCrcClmul's four accumulators.
  alignas(64) uint8_t Lanes[64];
  _mm512_store_si512(Lanes, X);
  // Code with 16-byte registers only may be slowed down by wide ones left in use.
  _mm256_zeroupper();
  return FinishFolds(Load(Lanes), Load(Lanes + 16), Load(Lanes + 32), Load(Lanes + 48), Data, Bytes);
}

#else

bool ArcCrcClmulAvailable() { return false; }
uint16_t ArcCrcClmul(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return ArcCrcSlicing8(Crc, Data, Bytes);
}

bool ArcCrcWideAvailable() { return false; }
uint16_t ArcCrcWide(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return ArcCrcSlicing8(Crc, Data, Bytes);
}

#endif

// The carry-less fold runs at about 11 GB/s against 1.6 for slicing-by-8 (1 MiB, 2.1 GHz EPYC).
uint16_t ArcCrcUpdate(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  if (ArcCrcWideAvailable()) return ArcCrcWide(Crc, Data, Bytes);
  if (ArcCrcClmulAvailable()) return ArcCrcClmul(Crc, Data, Bytes);
  return ArcCrcSlicing8(Crc, Data, Bytes);
}

}  // namespace velorin
