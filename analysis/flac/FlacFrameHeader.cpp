#include "flac/FlacFrameHeader.h"

#include <array>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

namespace {

constexpr std::array<uint8_t, 256> kCrc8Table = [] {
  std::array<uint8_t, 256> T{};
  for (unsigned N = 0; N < 256; ++N) {
    unsigned Crc = N;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80) ? (Crc << 1) ^ 0x07 : Crc << 1;
    T[N] = static_cast<uint8_t>(Crc);
  }
  return T;
}();

constexpr std::array<uint32_t, 12> kRates = {0,     88200, 176400, 192000, 8000,  16000,
                                             22050, 24000, 32000,  44100,  48000, 96000};
// Bits per sample by code; 0 for STREAMINFO's, and the reserved code 3 left out by the caller.
constexpr std::array<unsigned, 8> kSampleBits = {0, 8, 12, 0, 16, 20, 24, 32};

}  // namespace

uint8_t FlacCrc8(const uint8_t* Data, std::size_t Bytes) {
  uint8_t Crc = 0;
  for (std::size_t I = 0; I < Bytes; ++I) Crc = kCrc8Table[Crc ^ Data[I]];
  return Crc;
}

namespace {

const uint8_t* FindSyncBytewise(const uint8_t* From, const uint8_t* Stop) {
  for (; From < Stop; ++From)
    if (IsFlacSync(From)) return From;
  return nullptr;
}

#if defined(__x86_64__)

// 16 bytes at a time: each byte 0xFF whose next byte is 0xF8 or 0xF9.
const uint8_t* FindSyncSse2(const uint8_t* From, const uint8_t* Stop) {
  const __m128i Ones = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i Mask = _mm_set1_epi8(static_cast<char>(0xFE));
  const __m128i Second = _mm_set1_epi8(static_cast<char>(0xF8));
  for (; Stop - From >= 16; From += 16) {
    const __m128i A = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From));
    const __m128i B = _mm_loadu_si128(reinterpret_cast<const __m128i*>(From + 1));
    const __m128i Hit =
        _mm_and_si128(_mm_cmpeq_epi8(A, Ones), _mm_cmpeq_epi8(_mm_and_si128(B, Mask), Second));
    if (const auto Bits = static_cast<unsigned>(_mm_movemask_epi8(Hit)); Bits != 0)
      return From + std::countr_zero(Bits);
  }
  return FindSyncBytewise(From, Stop);
}

// The same 64 bytes at a time, where the processor has AVX-512BW.
__attribute__((target("avx512f,avx512bw"))) const uint8_t* FindSyncWide(const uint8_t* From,
                                                                        const uint8_t* Stop) {
  const __m512i Ones = _mm512_set1_epi8(static_cast<char>(0xFF));
  const __m512i Mask = _mm512_set1_epi8(static_cast<char>(0xFE));
  const __m512i Second = _mm512_set1_epi8(static_cast<char>(0xF8));
  for (; Stop - From >= 64; From += 64) {
    const __m512i A = _mm512_loadu_si512(From);
    const __mmask64 First = _mm512_cmpeq_epi8_mask(A, Ones);
    if (First == 0) continue;
    const __m512i B = _mm512_loadu_si512(From + 1);
    const __mmask64 Hit = First & _mm512_cmpeq_epi8_mask(_mm512_and_si512(B, Mask), Second);
    if (Hit != 0) return From + std::countr_zero(static_cast<uint64_t>(Hit));
  }
  return FindSyncSse2(From, Stop);
}

bool WideAvailable() {
  static const bool Available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return Available;
}

#endif

}  // namespace

const uint8_t* FindFlacSync(const uint8_t* From, const uint8_t* Stop) {
#if defined(__x86_64__)
  return WideAvailable() ? FindSyncWide(From, Stop) : FindSyncSse2(From, Stop);
#else
  return FindSyncBytewise(From, Stop);
#endif
}

TFlacHeaderStatus TFlacFrameHeader::Decode(const uint8_t* Data, std::size_t Avail) {
  if (Avail < 6 || !IsFlacSync(Data)) return TFlacHeaderStatus::NotHeader;
  Variable = (Data[1] & 1) != 0;
  const unsigned SizeCode = Data[2] >> 4;
  const unsigned RateCode = Data[2] & 0x0F;
  ChannelCode = Data[3] >> 4;
  const unsigned BitsCode = (Data[3] >> 1) & 7;
  // Block size code 0 is reserved, sample rate code 15 forbidden (it would make a run of ones
  // that fools a sync search), channel codes 11-15 and sample size code 3 reserved, and the last
  // bit of byte 3 must be zero.
  if (SizeCode == 0 || RateCode == 15 || ChannelCode > 10 || BitsCode == 3 || (Data[3] & 1) != 0)
    return TFlacHeaderStatus::NotHeader;
  Channels = ChannelCode < 8 ? ChannelCode + 1 : 2;
  Bits = kSampleBits[BitsCode];

  // The coded number: UTF-8's scheme stretched to 36 bits, one to seven bytes.
  std::size_t Pos = 4;
  const unsigned First = Data[Pos++];
  unsigned More = 0;
  if (First < 0x80) {
    Number = First;
  } else if (First >= 0xC0 && First < 0xFF) {
    while (First & (0x40u >> More)) ++More;
    Number = First & (0x3Fu >> More);
  } else {
    return TFlacHeaderStatus::NotHeader;
  }
  // A frame number has at most 31 bits (six bytes); only a sample number takes seven.
  if (More + 1 > (Variable ? 7u : 6u) || Avail < Pos + More + 1) return TFlacHeaderStatus::NotHeader;
  for (unsigned I = 0; I < More; ++I) {
    const unsigned Byte = Data[Pos++];
    if ((Byte & 0xC0) != 0x80) return TFlacHeaderStatus::NotHeader;
    Number = (Number << 6) | (Byte & 0x3F);
  }

  const std::size_t Extra = (SizeCode == 6   ? 1
                             : SizeCode == 7 ? 2
                                             : 0) +
                            (RateCode == 12  ? 1
                             : RateCode > 12 ? 2
                                             : 0);
  if (Avail < Pos + Extra + 1) return TFlacHeaderStatus::NotHeader;
  if (SizeCode == 1) {
    BlockSize = 192;
  } else if (SizeCode <= 5) {
    BlockSize = 576u << (SizeCode - 2);
  } else if (SizeCode == 6) {
    BlockSize = Data[Pos++] + 1u;
  } else if (SizeCode == 7) {
    BlockSize = ((unsigned{Data[Pos]} << 8) | Data[Pos + 1]) + 1u;
    Pos += 2;
  } else {
    BlockSize = 256u << (SizeCode - 8);
  }
  if (RateCode < 12) {
    SampleRate = kRates[RateCode];
  } else if (RateCode == 12) {
    SampleRate = Data[Pos++] * 1000u;
  } else {
    SampleRate = (unsigned{Data[Pos]} << 8) | Data[Pos + 1];
    if (RateCode == 14) SampleRate *= 10;
    Pos += 2;
  }
  // A rate stated in the header cannot be 0 (0 stands for STREAMINFO's only as code 0).
  if (RateCode >= 12 && SampleRate == 0) return TFlacHeaderStatus::NotHeader;
  Length = static_cast<unsigned>(Pos + 1);
  return FlacCrc8(Data, Pos) == Data[Pos] ? TFlacHeaderStatus::Valid : TFlacHeaderStatus::BadCrc8;
}

}  // namespace velorin
