#include "mpeg/layer3/Layer3SideSummary.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace velorin {

#if defined(__x86_64__)

namespace {

#define VELORIN_SIDE_VECTOR_TARGET __attribute__((target("avx2")))

// Field F of each lane, whose top bit is its granule's first.
template <TLayer3BitField F>
VELORIN_SIDE_VECTOR_TARGET inline __m256i Field(__m256i W) {
  return _mm256_and_si256(_mm256_srli_epi64(W, F.ShiftIn(0)),
                          _mm256_set1_epi64x(static_cast<long long>(F.Mask())));
}

constexpr const TLayer3GranuleLayout& kGranule = kLayer3Mpeg1Granule;
// Where each of the four granules begins, in bits.
constexpr int GranuleBegin(int Index) { return Layer3FirstGranule(false, 2) + Index * kGranule.Bits; }

}  // namespace

bool Layer3SideVectorAvailable() {
  static const bool Available = __builtin_cpu_supports("avx2");
  return Available;
}

// The four granules side by side, one in each 64-bit lane, each moved up so that its first bit is
// the lane's top bit: then every field lies at the same place in every lane, as in
// SummarizeLayer3SideInfoOf.
__attribute__((target("avx2"))) TLayer3PackedSummary SummarizeLayer3Mpeg1StereoVector(const uint8_t* Side) {
  // Each granule from the byte it begins in, moved up by the bits before it in that byte.
  const auto Load = [Side](int Granule) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(Side + GranuleBegin(Granule) / 8));
  };
  const __m256i Loaded =
      _mm256_set_m128i(_mm_unpacklo_epi64(Load(2), Load(3)), _mm_unpacklo_epi64(Load(0), Load(1)));
  const __m256i ByteSwap = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                            3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  const __m256i W = _mm256_sllv_epi64(
      _mm256_shuffle_epi8(Loaded, ByteSwap),
      _mm256_setr_epi64x(GranuleBegin(0) % 8, GranuleBegin(1) % 8, GranuleBegin(2) % 8, GranuleBegin(3) % 8));
  static_assert(kGranule.Part23Length.Begin == 0);
  const __m256i Part23 = _mm256_srli_epi64(W, kGranule.Part23Length.ShiftIn(0));
  const __m256i BigValues = Field<kGranule.BigValues>(W);
  // The most scale-factor bits scalefac_compress allows, one byte looked up per lane (the lane's
  // other bytes are 0 and look up kLayer3Mpeg1MostPart2Bits[0], 0).
  __m128i Most;
  std::memcpy(&Most, kLayer3Mpeg1MostPart2Bits.data(), sizeof Most);
  const __m256i Part2 =
      _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(Most), Field<kGranule.ScalefacCompress>(W));
  // window_switching_flag and block_type: 100 is the reserved block type.
  constexpr TLayer3BitField SwitchingField = Layer3Span(kGranule.WindowSwitchingFlag, kGranule.BlockType);
  static_assert(SwitchingField.Width == 3 && kLayer3ReservedSwitchedBlockType == 0);
  const __m256i Switching = Field<SwitchingField>(W);
  const __m256i Regions = _mm256_add_epi64(Field<kGranule.Region0Count>(W), Field<kGranule.Region1Count>(W));
  const __m256i LongBlocks =
      _mm256_cmpeq_epi64(_mm256_and_si256(Switching, _mm256_set1_epi64x(4)), _mm256_setzero_si256());
  const __m256i Bad = _mm256_or_si256(
      _mm256_or_si256(_mm256_cmpgt_epi64(BigValues, _mm256_set1_epi64x(kLayer3MaxBigValues)),
                      _mm256_cmpgt_epi64(Part2, Part23)),
      _mm256_or_si256(
          _mm256_cmpeq_epi64(Switching, _mm256_set1_epi64x(4)),
          _mm256_and_si256(LongBlocks,
                           _mm256_cmpgt_epi64(Regions, _mm256_set1_epi64x(kLayer3MaxRegionCounts)))));
  const __m128i Sum2 = _mm_add_epi64(_mm256_castsi256_si128(Part23), _mm256_extracti128_si256(Part23, 1));
  const auto Bits =
      static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_add_epi64(Sum2, _mm_unpackhi_epi64(Sum2, Sum2))));
  static_assert(Layer3MainDataBegin(false).Begin == 0 && Layer3MainDataBegin(false).Width == 9);
  const uint64_t MainDataBegin = (uint64_t{Side[0]} << 1) | (Side[1] >> 7);
  const uint64_t MayBeBad = _mm256_testz_si256(Bad, Bad) ? 0 : 1;
  return {Bits | (MainDataBegin << TLayer3PackedSummary::kMainDataBeginShift) |
          (MayBeBad << TLayer3PackedSummary::kOutOfRangeShift)};
}

#else

bool Layer3SideVectorAvailable() { return false; }
TLayer3PackedSummary SummarizeLayer3Mpeg1StereoVector(const uint8_t* Side) {
  const TLayer3SideSummary S = SummarizeLayer3SideInfoOf<false, 2>(Side, false);
  return {static_cast<uint64_t>(S.GranuleBits) |
          (uint64_t(S.MainDataBegin) << TLayer3PackedSummary::kMainDataBeginShift) |
          (uint64_t{S.OutOfRange} << TLayer3PackedSummary::kOutOfRangeShift)};
}

#endif

}  // namespace velorin
