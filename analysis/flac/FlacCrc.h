#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

// The CRC-16 at the end of every FLAC frame: x^16 + x^15 + x^2 + 1 MSB first, like the MPEG frame
// CRC, but from 0 (FrameCrcUpdate with Crc 0 gives the same). It runs over every audio byte of a
// file, so it folds 64 bytes at a time by carry-less multiplication where the processor can.
uint16_t FlacCrc16(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);

}  // namespace velorin
