#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velorin {

// x^16 + x^15 + x^2 + 1, the polynomial of both CRCs here: MSB first for the frame CRC, reflected
// for CRC-16/ARC.
inline constexpr uint16_t kCrc16Polynomial = 0x8005;

// Tables for the MSB-first CRC: [K][N] is the CRC (from 0) of byte N followed by K zero bytes, so
// that bytes at known distances from the end fold in with lookups that do not wait for one
// another; [0] is the bytewise table.
template <std::size_t Count>
using TFrameCrcTables = std::array<std::array<uint16_t, 256>, Count>;

template <std::size_t Count>
constexpr TFrameCrcTables<Count> MakeFrameCrcTables() {
  TFrameCrcTables<Count> T{};
  for (unsigned N = 0; N < 256; ++N) {
    unsigned Crc = N << 8;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x8000) ? (Crc << 1) ^ kCrc16Polynomial : Crc << 1;
    T[0][N] = static_cast<uint16_t>(Crc);
  }
  for (std::size_t K = 1; K < Count; ++K)
    for (unsigned N = 0; N < 256; ++N)
      T[K][N] = static_cast<uint16_t>((T[K - 1][N] << 8) ^ T[0][T[K - 1][N] >> 8]);
  return T;
}

// MPEG audio frame CRC (kCrc16Polynomial, MSB first). Start with kFrameCrcInit.
inline constexpr uint16_t kFrameCrcInit = 0xFFFF;
uint16_t FrameCrcUpdate(uint16_t Crc, const uint8_t* Data, std::size_t Bytes);
// The same for the first Bits bits of Data, most significant bit of each byte first.
uint16_t FrameCrcUpdateBits(uint16_t Crc, const uint8_t* Data, std::size_t Bits);

// CRC-16/ARC (kCrc16Polynomial reflected, init 0): LAME tag and music CRC. Picks the fastest method the CPU
// has.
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
