#pragma once

#include <algorithm>
#include <cstdint>

namespace velorin {

// The bit reservoir of a Layer III stream: a frame's granules begin main_data_begin bytes before its
// own main data, in the main data of earlier frames (at most 511 bytes back in MPEG-1, 255 in MPEG-2
// and 2.5), after the last byte the previous frame's granules took, and end within its own.
struct TLayer3ReservoirVerdict {
  bool Short = false;        // main_data_begin reaches before the bytes the earlier frames left
  bool StartBorrow = false;  // it reaches before the stream's first frame: the bytes are not there
  bool Overlap = false;      // it reaches into bytes the previous frame's granules took
  bool Overflow = false;     // the granules' bits run past the frame's end
  int Asked = 0;             // main_data_begin
  int Available = 0;         // main-data bytes of the earlier frames it may reach
  int Overlapped = 0;        // Overlap: the bytes of the previous frame's granules it reaches into
};

class TLayer3Reservoir {
 public:
  // A new stream: no earlier frames.
  void Reset();
  // One frame: its main_data_begin, its own main-data bytes, the bits of its granules (the sum of
  // their part2_3_length); Continuous false for a stream's first frame and after a discontinuity;
  // Lsf for MPEG-2 and 2.5.
  TLayer3ReservoirVerdict Frame(int MainDataBegin, int MainBytes, int64_t GranuleBits, bool Continuous,
                                bool Lsf);
  // The common case of Frame for a frame that continues the stream: true, with the frame taken, when
  // main_data_begin stays within the bytes the earlier frames left and after the previous frame's
  // granules, and the granules within the frame; false, with nothing changed, where Frame must tell
  // what is wrong. MainBytes >= 0.
  bool QuickStep(int MainDataBegin, int MainBytes, int GranuleBits) {
    if (MainDataBegin > FKnown || (GranuleBits > 0 && MainDataBegin > FFree) ||
        GranuleBits > 8 * (MainDataBegin + MainBytes))
      return false;
    FKnown = std::min(FKnown + MainBytes, kReach);
    FMissing = std::min(FMissing, kReach - FKnown);
    FFree = NextFree(MainDataBegin, MainBytes, GranuleBits);
    return true;
  }
  // A frame whose main data is unknown (cut short, not decodable): later frames may reach into
  // bytes that are not there, as at a stream's start.
  void Break();
  // The frame just taken has side information out of range: where its granules end tells nothing
  // about the next frame's.
  void ForgetGranuleEnd() { FFree = kReach; }

 private:
  // main_data_begin has 9 bits in MPEG-1 and 8 in MPEG-2 and 2.5.
  static constexpr int kReach = 511;
  static constexpr int kLsfReach = 255;

  // The bytes free before the next frame's own main data after a frame that does not run past its
  // end: its granules begin MainDataBegin bytes before its own main data and end in the byte that
  // holds their last bit. Granules without bits take no byte wherever they begin: the limit is the
  // one before, moved on by the frame's bytes.
  int NextFree(int MainDataBegin, int MainBytes, int64_t GranuleBits) const {
    return GranuleBits > 0 ? MainDataBegin + MainBytes - static_cast<int>((GranuleBits + 7) / 8)
                           : std::min(FFree + MainBytes, kReach);
  }

  int FKnown = 0;    // main-data bytes of the latest frames, at most 511
  int FMissing = 0;  // bytes before those that a stream's start borrowed from: not there, not wrong
  // Bytes between the end of the previous frame's granules and this frame's own main data: how far
  // back this frame's may begin. kReach (no limit) at a stream's start.
  int FFree = kReach;
};

// Inline: it runs for every frame.
inline TLayer3ReservoirVerdict TLayer3Reservoir::Frame(int MainDataBegin, int MainBytes, int64_t GranuleBits,
                                                       bool Continuous, bool Lsf) {
  if (!Continuous) Reset();
  TLayer3ReservoirVerdict V;
  V.Asked = MainDataBegin;
  V.Available = std::min(FKnown, Lsf ? kLsfReach : kReach);
  if (MainDataBegin > FKnown) {
    if (!Continuous) {
      // The first frame borrows from frames before the stream's start.
      V.StartBorrow = true;
      FMissing = MainDataBegin;
    } else if (MainDataBegin <= FKnown + FMissing) {
      // A later frame reaching as far back as the first one did.
      V.StartBorrow = true;
    } else {
      V.Short = true;
    }
  }
  // A frame whose main data begins where the bytes are not is short, not overlapping as well;
  // granules without bits overlap nothing.
  if (!V.Short && GranuleBits > 0 && MainDataBegin > FFree) {
    V.Overlap = true;
    V.Overlapped = MainDataBegin - FFree;
  }
  V.Overflow = GranuleBits > 8 * (int64_t{MainDataBegin} + std::max(MainBytes, 0));
  FKnown = std::min(FKnown + std::max(MainBytes, 0), kReach);
  FMissing = std::clamp(FMissing, 0, kReach - FKnown);
  // Granules that run past their frame have their finding; the next frame, which must then
  // overlap them, is judged by its own bytes alone.
  FFree = V.Overflow ? kReach : NextFree(MainDataBegin, std::max(MainBytes, 0), GranuleBits);
  return V;
}

}  // namespace velorin
