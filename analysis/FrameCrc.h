#pragma once

#include <cstddef>
#include <cstdint>

#include "MpegFrameHdr.h"

namespace velorin {

// Bits after the CRC word that the frame's CRC covers, read from the frame where the count depends on
// the data (Layer II's allocation); -1 when the count cannot be known (unprotected frame, invalid
// header, free-format MPEG-1 Layer II, a Layer II frame whose allocation is not all in the first
// Available bytes). Frame points at the frame's header; Available bytes of it are readable.
int64_t FrameCrcProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

enum class TFrameCrcCheck { NotProtected, Match, Mismatch, Unknown };

// Compares the CRC word of a frame whose header is decoded in Header with the CRC over its
// protected bits. Unknown when the protected bits are not all within Available or cannot be counted.
TFrameCrcCheck CheckFrameCrc(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

}  // namespace velorin
