#include "mpeg/FrameCrc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "ByteOrder.h"
#include "Crc16.h"
#include "mpeg/Layer2Tables.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

namespace {

constexpr int kSubbands = kLayer12Subbands;

// Reads Layer II allocations MSB first from the bytes after the CRC word; fails past their end.
class TAllocationReader {
 public:
  TAllocationReader(const uint8_t* Data, std::size_t Bytes) : FData(Data), FBits(Bytes * 8) {}
  bool Read(int Count, unsigned& Value) {
    if (FPosition + static_cast<std::size_t>(Count) > FBits) return false;
    Value = 0;
    for (int I = 0; I < Count; ++I, ++FPosition)
      Value = (Value << 1) | ((FData[FPosition / 8] >> (7 - FPosition % 8)) & 1u);
    return true;
  }
  std::size_t Position() const { return FPosition; }

 private:
  const uint8_t* FData;
  std::size_t FBits;
  std::size_t FPosition = 0;
};

// The allocations, then two scale-factor selection bits per channel of every subband with a
// non-zero allocation; a subband shared above the bound counts for both channels.
int64_t Layer2ProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  const TAllocationTable* Table = Layer2Table(Header);
  if (Table == nullptr || Available < kFrameCrcProtectedOffset) return -1;
  const int Channels = Header.Channels();
  const int Bound = JointStereoBound(Header, Table->Subbands);
  TAllocationReader Reader(Frame + kFrameCrcProtectedOffset, Available - kFrameCrcProtectedOffset);
  int64_t SelectionBits = 0;
  unsigned Allocation = 0;
  for (int Subband = 0; Subband < Table->Subbands; ++Subband) {
    const bool Shared = Subband >= Bound;
    for (int Channel = 0; Channel < (Shared ? 1 : Channels); ++Channel) {
      if (!Reader.Read(Table->AllocationBits[Subband], Allocation)) return -1;
      if (Allocation != 0) SelectionBits += Shared ? 2 * Channels : 2;
    }
  }
  return static_cast<int64_t>(Reader.Position()) + SelectionBits;
}

}  // namespace

constexpr TFrameCrcTables<kLayer3CrcBytes> kLayer3CrcTables = MakeFrameCrcTables<kLayer3CrcBytes>();

#if defined(__x86_64__)

namespace {

// Polynomials MSB first as carry-less multiplication takes them: the coefficient of x^D in bit D.
constexpr uint32_t kCrc16Divisor = 0x10000u | kCrc16Polynomial;

// x^N mod the polynomial.
constexpr uint64_t PowerMod(unsigned N) {
  uint32_t R = 1;
  for (unsigned I = 0; I < N; ++I) {
    R <<= 1;
    if (R & 0x10000u) R ^= kCrc16Divisor;
  }
  return R;
}

// The quotient x^80 / polynomial (degree 64) without its x^64 term, for the reduction of up to 80
// bits: a product with it gives the quotient of those bits without a division.
constexpr uint64_t BarrettQuotient() {
  uint32_t Remainder = 0;
  uint64_t Quotient = 0;
  // Long division, one bit of x^80 at a time: the bit brought down at step I is that of x^I, and
  // a remainder reaching degree 16 there sets the quotient's x^I.
  for (int I = 80; I >= 0; --I) {
    Remainder = (Remainder << 1) | (I == 80 ? 1u : 0u);
    if (Remainder & 0x10000u) {
      Remainder ^= kCrc16Divisor;
      if (I < 64) Quotient |= uint64_t{1} << I;
    }
  }
  return Quotient;
}
constexpr uint64_t kBarrettQuotient = BarrettQuotient();

#define VELORIN_FRAME_CLMUL_TARGET __attribute__((target("pclmul,ssse3,sse4.1")))

VELORIN_FRAME_CLMUL_TARGET inline __m128i Single(uint64_t Low) {
  return _mm_cvtsi64_si128(static_cast<long long>(Low));
}
VELORIN_FRAME_CLMUL_TARGET inline __m128i Pair(uint64_t High, uint64_t Low) {
  return _mm_set_epi64x(static_cast<long long>(High), static_cast<long long>(Low));
}

// Two groups of 8 bytes from Data, each as a big-endian number in its half: the first in the low.
VELORIN_FRAME_CLMUL_TARGET inline __m128i Groups(const uint8_t* Data) {
  const __m128i ByteSwap = _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Data)), ByteSwap);
}

// Each half of X times the same half of K.
VELORIN_FRAME_CLMUL_TARGET inline __m128i Products(__m128i X, __m128i K) {
  return _mm_xor_si128(_mm_clmulepi64_si128(X, K, 0x00), _mm_clmulepi64_si128(X, K, 0x11));
}

// The covered bytes, header bytes 2-3 (with the start value 0xFFFF folded in) and the side
// information, are a polynomial M, and the CRC is M x^16 mod the polynomial. Cut from the end
// into groups of 8 bytes, the group ending 8 G bytes before the end stands for itself times
// x^(64 G); its share of the CRC is the group times x^(64 G + 16) mod the polynomial, a 16-bit
// constant. The first group, the header bytes and, when the side information leaves them a group
// of 3, its first byte, is built apart: a gap (the CRC word) lies between them. The products sum to
// at most 80 bits, reduced by a multiplication with the quotient x^80 / polynomial.
template <std::size_t Side>
VELORIN_FRAME_CLMUL_TARGET inline bool ClmulMatches(const uint8_t* Frame) {
  static_assert(Side == 9 || Side == 17 || Side == 32);
  const uint8_t* Data = Frame + kFrameCrcProtectedOffset;
  const uint64_t Header = ((uint64_t{Frame[2]} << 8) | Frame[3]) ^ 0xFFFFu;
  __m128i Sum;
  if constexpr (Side == 32) {
    // Header bytes; side information 0-7, 8-15, 16-23, 24-31.
    const __m128i First = _mm_clmulepi64_si128(Single(Header), Single(PowerMod(256 + 16)), 0x00);
    Sum = _mm_xor_si128(
        _mm_xor_si128(First, Products(Groups(Data), Pair(PowerMod(128 + 16), PowerMod(192 + 16)))),
        Products(Groups(Data + 16), Pair(PowerMod(16), PowerMod(64 + 16))));
  } else if constexpr (Side == 17) {
    // Header bytes and side information 0; side information 1-8, 9-16.
    const uint64_t Top = (Header << 8) | Data[0];
    const __m128i First = _mm_clmulepi64_si128(Single(Top), Single(PowerMod(128 + 16)), 0x00);
    Sum = _mm_xor_si128(First, Products(Groups(Data + 1), Pair(PowerMod(16), PowerMod(64 + 16))));
  } else {
    // Header bytes and side information 0; side information 1-8.
    const uint64_t Top = (Header << 8) | Data[0];
    uint64_t Last;
    std::memcpy(&Last, Data + 1, sizeof Last);
    if constexpr (std::endian::native == std::endian::little) Last = __builtin_bswap64(Last);
    Sum = Products(Pair(Top, Last), Pair(PowerMod(64 + 16), PowerMod(16)));
  }
  // Sum = High x^16 + Low; the quotient of High x^16 is High + (High times the quotient's low 64
  // bits) / x^64, and the remainder Low plus the low 16 bits of the quotient times the polynomial.
  const __m128i High = _mm_srli_si128(Sum, 2);
  const __m128i Scaled = _mm_clmulepi64_si128(High, Single(kBarrettQuotient), 0x00);
  const auto Quotient = static_cast<uint64_t>(_mm_cvtsi128_si64(High) ^ _mm_extract_epi64(Scaled, 1));
  // Quotient times x^16 + x^15 + x^2 + 1, the part below x^16.
  const uint64_t Reduced =
      static_cast<uint64_t>(_mm_cvtsi128_si64(Sum)) ^ Quotient ^ (Quotient << 2) ^ (Quotient << 15);
  return (Reduced & 0xFFFFu) == BigEndian16(Frame + kFrameCrcOffset);
}

}  // namespace

bool Layer3FrameCrcClmulAvailable() {
  static const bool Available =
      __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
  return Available;
}

VELORIN_FRAME_CLMUL_TARGET bool Layer3FrameCrcClmulMatches(const uint8_t* Frame, std::size_t Side) {
  return Side == 32 ? ClmulMatches<32>(Frame) : Side == 17 ? ClmulMatches<17>(Frame) : ClmulMatches<9>(Frame);
}

#else

bool Layer3FrameCrcClmulAvailable() { return false; }
bool Layer3FrameCrcClmulMatches(const uint8_t* Frame, std::size_t Side) {
  return Side == 32   ? Layer3FrameCrcMatches<32>(Frame)
         : Side == 17 ? Layer3FrameCrcMatches<17>(Frame)
                      : Layer3FrameCrcMatches<9>(Frame);
}

#endif

namespace {

template <std::size_t Side>
bool Layer3CrcMatches(const uint8_t* Frame) {
  return Layer3FrameCrcClmulAvailable() ? Layer3FrameCrcClmulMatches(Frame, Side)
                                        : Layer3FrameCrcMatches<Side>(Frame);
}

}  // namespace

int64_t FrameCrcProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  if (!Header.Valid() || !Header.Protected()) return -1;
  switch (Header.Layer()) {
    case 1: {
      // Four allocation bits per subband and channel, once above the bound.
      const int Bound = JointStereoBound(Header, kSubbands);
      return 4 * (Bound * Header.Channels() + (kSubbands - Bound));
    }
    case 2:
      return Layer2ProtectedBits(Header, Frame, Available);
    case 3:
      return 8 * SideInfoLength(Header.Version(), Header.ChannelMode());
    default:
      return -1;
  }
}

TFrameCrcCheck CheckFrameCrc(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  if (!Header.Valid()) return TFrameCrcCheck::Unknown;
  // A protected Layer III frame, the frames of nearly every file, straight from the header bytes.
  const auto& Bytes = Header.Bytes();
  if (MpegHeaderProtectedLayer3(Bytes[1])) {
    const auto Side =
        static_cast<std::size_t>(SideInfoLength(Header.Version(), MpegHeaderChannelMode(Bytes[3])));
    if (Available < kFrameCrcProtectedOffset + Side) return TFrameCrcCheck::Unknown;
    const bool Match = Side == 32   ? Layer3CrcMatches<32>(Frame)
                       : Side == 17 ? Layer3CrcMatches<17>(Frame)
                                    : Layer3CrcMatches<9>(Frame);
    return Match ? TFrameCrcCheck::Match : TFrameCrcCheck::Mismatch;
  }
  if (!Header.Protected()) return TFrameCrcCheck::NotProtected;
  const int64_t Bits = FrameCrcProtectedBits(Header, Frame, Available);
  if (Bits < 0 || Available < kFrameCrcProtectedOffset ||
      static_cast<std::size_t>(Bits + 7) / 8 > Available - kFrameCrcProtectedOffset)
    return TFrameCrcCheck::Unknown;
  // Header bytes 2 and 3, then the protected bits: the sync word, version, layer and protection
  // bit, and the CRC word itself, are left out.
  uint16_t Crc = FrameCrcUpdate(kFrameCrcInit, Frame + 2, 2);
  Crc = FrameCrcUpdateBits(Crc, Frame + kFrameCrcProtectedOffset, static_cast<std::size_t>(Bits));
  const auto Stored = static_cast<uint16_t>(BigEndian16(Frame + kFrameCrcOffset));
  return Crc == Stored ? TFrameCrcCheck::Match : TFrameCrcCheck::Mismatch;
}

}  // namespace velorin
