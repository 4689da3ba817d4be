#pragma once

#include <cstddef>
#include <cstdint>

#include "mpeg/MpegFrameHdr.h"
#include "mpeg/layer3/Layer3MainData.h"
#include "mpeg/layer3/Layer3Reservoir.h"
#include "mpeg/layer3/Layer3SideInfo.h"
#include "mpeg/layer3/Layer3SideRanges.h"
#include "mpeg/layer3/Layer3SideSummary.h"

namespace velorin {

// What one Layer III frame showed.
struct TLayer3Verdict {
  TLayer3Field BadField =
      TLayer3Field::None;       // first side-information field out of range (Layer3FieldName names it)
  bool ReservoirShort = false;  // main_data_begin reaches before the bytes earlier frames left
  int Asked = 0;                // main_data_begin, in bytes
  int Available = 0;            // main-data bytes the earlier frames left (at most 511, 255 LSF)
  bool Overflow = false;        // the granules' bits run past the frame's end
  int Granules = 0;             // deep only: granules (times channels) walked
  bool Overlap = false;         // main_data_begin reaches into the previous frame's granules
  int Overlapped = 0;           // by so many bytes
  // (The flags apart: set together, the compiler joins their stores through the stack, which
  // stalls the load that follows.)
  bool StartBorrow = false;  // the stream's first frame (or one after a gap) borrows bytes
                             // from before it: information, not damage
  int BadGranules = 0;       // deep only: of those, ones whose Huffman data is damaged
  // Deep only: ones whose last count1 quadruple crosses part2_3_length, which some encoders write
  // (damage only in a stream whose granules otherwise end exactly), and intact ones whose
  // spectrum ends before part2_3_length, bits left over.
  int StraddlingGranules = 0;
  int StuffedGranules = 0;
};

// Finds damage in the audio data of Layer III frames without decoding them to sound: the side
// information's ranges, the bit reservoir across frames and, deep, every granule's Huffman data
// against its length. One object per file; it holds the main data of the latest frames.
class TLayer3Check {
 public:
  // A new file.
  void Reset();
  // One frame the walk accepted: Header decoded, Frame pointing at its header with Available bytes
  // readable (the whole frame normally); Continuous false for the first frame and for one that does
  // not start where the previous ended; Deep walks the Huffman data too. Frames of other layers,
  // free-format frames and frames cut short give an empty verdict and break the reservoir.
  TLayer3Verdict Frame(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                       bool Continuous, bool Deep);
  // The common case of Frame, not deep, for a frame of the version (Lsf) and channels it is made for
  // that continues the stream: Side points at its side information, with 8 more bytes readable
  // after it, MainBytes >= 0 is its own main data, Intensity its joint stereo's intensity bit.
  // True when the frame shows nothing, its bytes then taken into the reservoir; false, with nothing
  // changed, where Frame must judge it. Inline, on the summary's bits alone: it runs for nearly every
  // frame.
  template <bool Lsf, int Channels>
  [[gnu::always_inline]] bool QuickFrame(const uint8_t* Side, int MainBytes, bool Intensity) {
    const TLayer3SideSummary S = SummarizeLayer3SideInfoOf<Lsf, Channels>(Side, Intensity);
    return !S.OutOfRange && FReservoir.QuickStep(S.MainDataBegin, MainBytes, S.GranuleBits);
  }
  // QuickFrame for MPEG-1 two-channel frames by SummarizeLayer3Mpeg1StereoVector (only where
  // Layer3SideVectorAvailable()).
  bool QuickFrameVector(const uint8_t* Side, int MainBytes) {
    const TLayer3PackedSummary S = SummarizeLayer3Mpeg1StereoVector(Side);
    return !S.MayBeOutOfRange() && FReservoir.QuickStep(S.MainDataBegin(), MainBytes, S.GranuleBits());
  }

 private:
  void WalkGranules(const TMpegFrameHdr& Header, const uint8_t* Main, int MainBytes, TLayer3Verdict& V);

  TLayer3Reservoir FReservoir;
  TLayer3MainData FMainData;
  TLayer3SideInfo FSide;
};

}  // namespace velorin
