#pragma once

#include <cstddef>
#include <cstdint>

#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// What the audio data of a Layer I or II frame breaks first, in the order the data is laid out:
// an allocation no table has (Layer I's 15), a Layer I scale factor index past the table's 63
// entries (63; Layer II encoders write it for silence, and decoders take it so), a sample code no
// quantiser writes (all ones; a group of three beyond the cube of its levels), or an allocation
// that asks for more bits than the frame has (found once the allocations and, in Layer II, the
// scale-factor selections are read, before the scale factors).
enum class TL12Fault { None, Allocation, ScaleFactor, SampleCode, PastEnd };

// Walks the allocations, scale factors and sample codes of a frame whose header is decoded in
// Header, without dequantising, and returns the first fault. Frame points at the frame's header;
// Available bytes of it are readable, and the bits past them read as zeros, which no rule
// forbids, so a cut-off frame is checked as far as it goes. None as well for anything that
// cannot be checked: an invalid header, Layer III, free format (no frame end, and in MPEG-1
// Layer II no allocation table).
TL12Fault CheckLayer12Samples(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

// "None", "Allocation", "ScaleFactor", "SampleCode", "PastEnd".
const char* L12FaultName(TL12Fault Fault);

}  // namespace velorin
