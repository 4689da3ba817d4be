#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

// The CRC-32 of an Ogg page: x^32 + x^26 + x^23 + x^22 + x^16 + x^12 + x^11 + x^10 + x^8 + x^7 +
// x^5 + x^4 + x^2 + x + 1 (0x04C11DB7), MSB first, from 0, no final XOR. Every byte of a file is
// under it, so it folds 64 bytes at a time by carry-less multiplication where the processor can,
// and eight bytes at a time by tables elsewhere.
inline constexpr uint32_t kOggCrcPolynomial = 0x04C11DB7;
uint32_t OggCrc32(uint32_t Crc, const uint8_t* Data, std::size_t Bytes);

// The same by the eight tables alone, for short runs (and to test the folds against).
uint32_t OggCrc32Tables(uint32_t Crc, const uint8_t* Data, std::size_t Bytes);

}  // namespace velorin
