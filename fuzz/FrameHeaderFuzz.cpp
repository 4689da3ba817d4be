// The frame-header decoder and FindFrame on any bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "FuzzCheck.h"
#include "mpeg/MpegFrameHdr.h"

using namespace velorin;

namespace {

// Frame lengths with a known bit rate: the shortest is MPEG-2 Layer III at 8 kbit/s and
// 24 kHz, the longest MPEG-2.5 Layer II at 160 kbit/s and 8 kHz, padded.
constexpr int64_t kShortestFrame = 24;
constexpr int64_t kLongestFrame = 2881;

bool SameDecode(const TMpegFrameHdr& A, const TMpegFrameHdr& B) {
  return A.Valid() == B.Valid() && A.Version() == B.Version() && A.Bitrate() == B.Bitrate() &&
         A.SampleRate() == B.SampleRate() && A.FrameLength() == B.FrameLength() && A.Layer() == B.Layer() &&
         A.Padding() == B.Padding() && A.PaddingSize() == B.PaddingSize() &&
         A.ChannelMode() == B.ChannelMode() && A.Bytes() == B.Bytes();
}

// Validity from the header's bits alone, and the frame length from the format's formula rather
// than the decoder's table.
void CheckHeader(const TMpegFrameHdr& H, const uint8_t* B) {
  FUZZ_CHECK(std::equal(H.Bytes().begin(), H.Bytes().end(), B));
  const bool Sync = B[0] == 0xFF && (B[1] & 0xE0) == 0xE0;
  const bool Allowed =
      ((B[1] >> 3) & 3) != 1 && ((B[1] >> 1) & 3) != 0 && (B[2] >> 4) != 15 && ((B[2] >> 2) & 3) != 3;
  FUZZ_CHECK(H.Valid() == (Sync && Allowed));
  if (!H.Valid()) return;
  FUZZ_CHECK(H.Version() >= 1 && H.Version() <= 3 && H.Layer() >= 1 && H.Layer() <= 3);
  const int Rate = H.SampleRate();
  FUZZ_CHECK(Rate == 44100 || Rate == 48000 || Rate == 32000 || Rate == 22050 || Rate == 24000 ||
             Rate == 16000 || Rate == 11025 || Rate == 12000 || Rate == 8000);
  FUZZ_CHECK(H.Bitrate() >= 0 && H.Bitrate() <= 448);
  FUZZ_CHECK(H.PaddingSize() == (H.Padding() ? (H.Layer() == 1 ? 4 : 1) : 0));
  if (H.Bitrate() == 0) {
    FUZZ_CHECK(H.FrameLength() == 4);
    return;
  }
  const int64_t Bps = H.BitrateBps();
  const int64_t Pad = H.Padding() ? 1 : 0;
  int64_t Length = 0;
  if (H.Layer() == 1)
    Length = (12 * Bps / Rate + Pad) * 4;
  else
    Length = (H.Layer() == 3 && H.Version() != 1 ? 72 : 144) * Bps / Rate + Pad;
  FUZZ_CHECK(H.FrameLength() == Length);
  FUZZ_CHECK(H.FrameLength() >= kShortestFrame && H.FrameLength() <= kLongestFrame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  const int64_t Count = static_cast<int64_t>(Size);

  // Four bytes at a time into one object, as the frame walk does: its shortcut for a repeated
  // start must decode like a fresh object.
  TMpegFrameHdr Running;
  for (int64_t At = 0; At + 4 <= Count; At += 4) {
    TMpegFrameHdr Fresh;
    FUZZ_CHECK(Fresh.Decode(Data + At, 4) == Fresh.Valid());
    CheckHeader(Fresh, Data + At);
    FUZZ_CHECK(Running.Decode(Data + At, Count - At) == Fresh.Valid());
    FUZZ_CHECK(SameDecode(Running, Fresh));
  }
  // Fewer than 4 bytes decode nothing and change nothing.
  const TMpegFrameHdr Before = Running;
  FUZZ_CHECK(!Running.Decode(Data, std::min<int64_t>(Count, 3)));
  FUZZ_CHECK(SameDecode(Running, Before));

  // FindFrame gives the first offset whose 4 bytes lie in the buffer and decode as valid.
  TMpegFrameHdr Finder;
  const int64_t Found = Finder.FindFrame(Data, Count);
  FUZZ_CHECK(Found == -1 || (Found >= 0 && Found + 4 <= Count));
  const int64_t Searched = Found >= 0 ? Found : Count - 3;
  for (int64_t At = 0; At < Searched; ++At) {
    TMpegFrameHdr Fresh;
    FUZZ_CHECK(!Fresh.Decode(Data + At, Count - At));
  }
  if (Found >= 0) {
    TMpegFrameHdr Fresh;
    FUZZ_CHECK(Fresh.Decode(Data + Found, 4));
    FUZZ_CHECK(SameDecode(Finder, Fresh));
  }
  return 0;
}
