#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

// MPEG audio frame CRC (0x8005, MSB first). Start with kFrameCrcInit.
inline constexpr uint16_t kFrameCrcInit = 0xFFFF;
uint16_t FrameCrcUpdate(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);
// The same for the first Bits bits of Data, most significant bit of each byte first.
uint16_t FrameCrcUpdateBits(uint16_t Crc, const uint8_t* Data, std::size_t Bits);

// CRC-16/ARC (0xA001 reflected, init 0): LAME tag and music CRC. Picks the fastest method the CPU has.
uint16_t ArcCrcUpdate(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);

// The methods one by one, for tests and the benchmark: bytewise table, slicing-by-8, carry-less multiply
// (returns false from ArcCrcClmulAvailable() when the CPU lacks PCLMULQDQ; then ArcCrcClmul must not be
// called).
uint16_t ArcCrcTable(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);
uint16_t ArcCrcSlicing8(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);
bool ArcCrcClmulAvailable();
uint16_t ArcCrcClmul(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);
// The same with 64-byte registers (AVX-512 and VPCLMULQDQ); ArcCrcWide must not be called when
// ArcCrcWideAvailable() returns false.
bool ArcCrcWideAvailable();
uint16_t ArcCrcWide(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);

}  // namespace velorin
