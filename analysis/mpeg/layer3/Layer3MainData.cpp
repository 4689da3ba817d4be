#include "mpeg/layer3/Layer3MainData.h"

#include <algorithm>
#include <cstring>

namespace velorin {

namespace {

// Window switching fixes region 0 at what would be 8 (9 for short blocks) bands: the first 8 long
// bands, or short bands 0-2 in all three windows.
constexpr int kWindowSwitchingLongBand = 8;
constexpr int kWindowSwitchingShortBand = 3;

}  // namespace

TLayer3Regions Layer3Regions(const TLayer3Granule& G, const TLayer3Bands& Bands, bool Lsf) {
  if (!G.WindowSwitching) {
    const int Edge1 = std::min(G.Region0Count + 1, kLayer3LongBands);
    const int Edge2 = std::min(G.Region0Count + G.Region1Count + 2, kLayer3LongBands);
    return {Bands.Long[static_cast<std::size_t>(Edge1)], Bands.Long[static_cast<std::size_t>(Edge2)]};
  }
  // In MPEG-1 both give 36 lines; the lower sampling rates have wider bands, and short blocks
  // count theirs in short bands.
  const bool ShortOnly = G.ShortBlocks() && !G.MixedBlock;
  const int Region1 =
      Lsf && ShortOnly ? 3 * Bands.Short[kWindowSwitchingShortBand] : Bands.Long[kWindowSwitchingLongBand];
  return {Region1, kLayer3Lines};
}

TLayer3GranuleWalk WalkLayer3Granule(const TLayer3Granule& G, int Part2Bits, const TLayer3Bands& Bands,
                                     bool Lsf, const uint8_t* Data, int64_t Start) {
  TLayer3GranuleWalk W;
  const int64_t End = Start + G.Part23Length;
  int64_t Position = Start + Part2Bits;
  W.End = Position;
  const int BigLines = 2 * std::min<int>(G.BigValues, kLayer3Lines / 2);
  const TLayer3Regions R = Layer3Regions(G, Bands, Lsf);
  const int Bounds[4] = {0, std::min(R.Region1, BigLines), std::min(std::max(R.Region1, R.Region2), BigLines),
                         BigLines};
  for (int Region = 0; Region < 3 && Position <= End; ++Region) {
    const int Pairs = (Bounds[Region + 1] - Bounds[Region]) / 2;
    if (Pairs <= 0) continue;
    Position = SkipBigValues(Data, Position, End, G.TableSelect[Region], Pairs);
    if (Position < 0) {
      W.BadCode = true;
      return W;
    }
  }
  W.End = Position;
  if (Position >= End) return W;
  int Lines = BigLines;
  W.End = SkipCount1(Data, Position, End, G.Count1Table, Lines);
  W.Count1Lines = Lines - BigLines;
  // The count1 walk stops short of the end with lines left only where the next quadruple is
  // longer than the bits left.
  W.Straddle = W.End < End && Lines < kLayer3Lines;
  return W;
}

const uint8_t* TLayer3MainData::Append(const uint8_t* Bytes, int Count) {
  Count = std::clamp(Count, 0, kMaxFrameBytes);
  if (FFill + Count > kCapacity) {
    // Only the last 511 bytes can be reached from a later frame.
    const int Keep = std::min(FFill, kKeep);
    std::memmove(FBuffer.data(), FBuffer.data() + FFill - Keep, static_cast<std::size_t>(Keep));
    FFill = Keep;
  }
  FBefore = std::min(FFill, kKeep);
  uint8_t* Target = FBuffer.data() + FFill;
  std::memcpy(Target, Bytes, static_cast<std::size_t>(Count));
  FFill += Count;
  return Target;
}

}  // namespace velorin
