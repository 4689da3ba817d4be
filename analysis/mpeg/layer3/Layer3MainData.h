#pragma once

#include <array>
#include <cstdint>

#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3Huffman.h"
#include "mpeg/layer3/Layer3SideInfo.h"

namespace velorin {

// Layer III main data: per granule and channel the scale factors (part 2), then the Huffman-coded
// lines (part 3) in three big-value regions and the count1 region, part2_3_length bits together.

// Where regions 1 and 2 of a granule's big values begin, in lines (not yet cut at big_values).
struct TLayer3Regions {
  int Region1 = 0;
  int Region2 = 0;
};
TLayer3Regions Layer3Regions(const TLayer3Granule& G, const TLayer3Bands& Bands, bool Lsf);

// What walking one granule's data found.
struct TLayer3GranuleWalk {
  bool BadCode = false;   // a code word its book does not have, or table_select 4 or 14 with lines to code
  int64_t End = 0;        // bit after the last value taken (the scale factors' end when BadCode)
  int Count1Lines = 0;    // lines the count1 region took
  bool Straddle = false;  // End short of the granule's end with lines left: the next quadruple
                          // crosses it
};

// Walks the granule G whose data begins at bit Start of Data and ends, by part2_3_length, at
// Start + G.Part23Length: the scale factors (Part2Bits), the big values by region, then count1
// quadruples while a whole one fits and the lines stay below 576. The walk takes no value past the
// big values it must take, so End beyond the granule's end means its data is damaged (the walk
// then stops within 63 bits past it); End short of it is stuffing after the last line, or a
// quadruple that crosses the end (Straddle). Data must stay readable kLayer3HuffmanOverread bytes
// past the granule's end.
TLayer3GranuleWalk WalkLayer3Granule(const TLayer3Granule& G, int Part2Bits, const TLayer3Bands& Bands,
                                     bool Lsf, const uint8_t* Data, int64_t Start);

// The main data of a stream's latest frames as one run of bytes, so that a frame's granules, which
// begin in earlier frames, read as one piece. Fixed storage: nothing is allocated per frame.
class TLayer3MainData {
 public:
  void Reset() { FFill = 0; }
  // Appends a frame's Count bytes of main data (at most kMaxFrameBytes) and returns where they now
  // begin; Before() bytes of earlier frames precede them, and kLayer3HuffmanOverread readable bytes
  // follow them.
  const uint8_t* Append(const uint8_t* Bytes, int Count);
  // Bytes of earlier frames before the last appended ones, at most 511.
  int Before() const { return FBefore; }

  // The longest frame (MPEG-1 at 320 kbit/s and 32000 Hz, padded) holds less main data than this.
  static constexpr int kMaxFrameBytes = 1441;

 private:
  static constexpr int kKeep = 511;
  static constexpr int kCapacity = 8192;
  std::array<uint8_t, kCapacity + kLayer3HuffmanOverread> FBuffer{};
  int FFill = 0;
  int FBefore = 0;
};

}  // namespace velorin
