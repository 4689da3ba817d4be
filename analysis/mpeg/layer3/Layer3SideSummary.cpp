#include "mpeg/layer3/Layer3SideSummary.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

#if defined(__x86_64__)

namespace {

#define VELORIN_SIDE_VECTOR_TARGET __attribute__((target("avx2")))

// Width bits Shift bits up from each lane's lowest.
template <int Shift>
VELORIN_SIDE_VECTOR_TARGET inline __m256i Field(__m256i W, long long Mask) {
  return _mm256_and_si256(_mm256_srli_epi64(W, Shift), _mm256_set1_epi64x(Mask));
}

}  // namespace

bool Layer3SideVectorAvailable() {
  static const bool Available = __builtin_cpu_supports("avx2");
  return Available;
}

// The four granules side by side, one in each 64-bit lane, each moved up so that its first bit is
// the lane's top bit: then every field lies at the same place in every lane, as in
// l3summary::Summarize (granule bits 0-11 part2_3_length, 12-20 big_values, 29-32
// scalefac_compress, 33 window_switching_flag, 34-35 block_type, 49-52 and 53-55 the region counts).
__attribute__((target("avx2"))) uint64_t SummarizeMpeg1StereoVector(const uint8_t* Side) {
  // Granules at bits 20, 79, 138 and 197: bytes 2, 9, 17, 24 and 4, 7, 2, 5 bits into them.
  const auto Load = [Side](int Byte) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Side + Byte));
  };
  const __m256i Loaded =
      _mm256_set_m128i(_mm_unpacklo_epi64(Load(17), Load(24)), _mm_unpacklo_epi64(Load(2), Load(9)));
  const __m256i ByteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                            3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i W = _mm256_sllv_epi64(_mm256_shuffle_epi8(Loaded, ByteSwap), _mm256_setr_epi64x(4, 7, 2, 5));
  const __m256i Part23 = _mm256_srli_epi64(W, 52);
  const __m256i BigValues = Field<43>(W, 0x1FF);
  // The most scale-factor bits scalefac_compress allows, one byte looked up per lane (the lane's
  // other bytes are 0 and look up kMpeg1MostPart2Bits[0], 0).
  __m128i Most;
  std::memcpy(&Most, kMpeg1MostPart2Bits.data(), sizeof Most);
  const __m256i Part2 = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(Most), Field<31>(W, 0x0F));
  // window_switching_flag and block_type: 100 is the reserved block type.
  const __m256i Switching = Field<28>(W, 0x07);
  const __m256i Regions = _mm256_add_epi64(Field<11>(W, 0x0F), Field<8>(W, 0x07));
  const __m256i LongBlocks =
      _mm256_cmpeq_epi64(_mm256_and_si256(Switching, _mm256_set1_epi64x(4)), _mm256_setzero_si256());
  const __m256i Bad = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpgt_epi64(BigValues, _mm256_set1_epi64x(l3summary::kMaxBigValues)),
                      _mm256_cmpgt_epi64(Part2, Part23)),
      _mm256_or_si256(
          _mm256_cmpeq_epi64(Switching, _mm256_set1_epi64x(4)),
          _mm256_and_si256(LongBlocks, _mm256_cmpgt_epi64(Regions, _mm256_set1_epi64x(kLongBands - 2)))));
  const __m128i Sum2 = _mm_add_epi64(_mm256_castsi256_si128(Part23), _mm256_extracti128_si256(Part23, 1));
  const auto Bits =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(Sum2, _mm_unpackhi_epi64(Sum2, Sum2))));
  const uint64_t MainDataBegin = (uint64_t{Side[0]} << 1) | (Side[1] >> 7);
  const uint64_t MayBeBad = _mm256_testz_si256(Bad, Bad) ? 0 : 1;
  return Bits | (MainDataBegin << 16) | (MayBeBad << 32);
}

#else

bool Layer3SideVectorAvailable() { return false; }
uint64_t SummarizeMpeg1StereoVector(const uint8_t* Side) {
  const TL3SideSummary S = l3summary::Summarize<false, 2>(Side, false);
  return static_cast<uint64_t>(S.GranuleBits) | (uint64_t(S.MainDataBegin) << 16) |
         (uint64_t{S.OutOfRange} << 32);
}

#endif

}  // namespace velorin
