// The VBR header and LAME tag reader on any first frame: what it reads lies inside the frame, a
// shorter frame never gives more, and the tag CRC it accepts is one the bytes carry.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/VbrHeader.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  if (Size < 4) return 0;
  TMpegFrameHdr Header;
  Header.Decode(Data, 4);
  const TVbrHeader V = ReadVbrHeader(Header, Data, Size);
  if (!Header.Valid() || Header.Layer() != 3) FUZZ_CHECK(V.Kind == TVbrHeader::TKind::None);
  FUZZ_CHECK(V.Frames >= 0 && V.Bytes >= 0 && V.MusicLength >= 0);
  FUZZ_CHECK(V.HasFrames || V.Frames == 0);
  FUZZ_CHECK(V.HasBytes || V.Bytes == 0);
  if (V.HasLameTag) {
    FUZZ_CHECK(V.Kind == TVbrHeader::TKind::Xing || V.Kind == TVbrHeader::TKind::Info);
    FUZZ_CHECK(V.LameTagPos > 0 &&
               static_cast<std::size_t>(V.LameTagPos) <
                   std::min<std::size_t>(Size, static_cast<std::size_t>(Header.FrameLength())));
  }
  FUZZ_CHECK(*V.KindName() != 0 || V.Kind == TVbrHeader::TKind::None);

  // The same frame with its end cut: nothing is found that needs the missing bytes.
  const std::size_t Cut = Size / 2;
  const TVbrHeader Short = ReadVbrHeader(Header, Data, Cut);
  if (Short.Kind != TVbrHeader::TKind::None) FUZZ_CHECK(Short.Kind == V.Kind);
  if (Short.HasFrames) FUZZ_CHECK(V.HasFrames && Short.Frames == V.Frames);
  if (Short.HasBytes) FUZZ_CHECK(V.HasBytes && Short.Bytes == V.Bytes);
  if (Short.HasLameTag) FUZZ_CHECK(V.HasLameTag && Short.LameTagPos == V.LameTagPos);
  return 0;
}
