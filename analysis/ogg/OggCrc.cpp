/*
 * Computes the Ogg page CRC-32 with eight lookup tables built at compile time, eight bytes per
 * step, and passes that table routine to the carry-less multiplication folder for OggCrc32.
 */
#include "ogg/OggCrc.h"

#include <array>

#include "ClmulCrc.h"

namespace velorin {

namespace {

// [K][N]: the CRC (from 0) of byte N followed by K zero bytes; [0] is the bytewise table.
using TTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr TTables MakeTables() {
  TTables T{};
  for (uint32_t N = 0; N < 256; ++N) {
    // MSB first, so the byte starts in the top eight bits.
    uint32_t Crc = N << 24;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80000000u) ? (Crc << 1) ^ kOggCrcPolynomial : Crc << 1;
    T[0][N] = Crc;
  }
  for (std::size_t K = 1; K < T.size(); ++K)
    for (uint32_t N = 0; N < 256; ++N) T[K][N] = (T[K - 1][N] << 8) ^ T[0][T[K - 1][N] >> 24];
  return T;
}

constexpr TTables kTables = MakeTables();

}  // namespace

uint32_t OggCrc32Tables(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  for (; Bytes >= 8; Data += 8, Bytes -= 8) {
    // The CRC overlaps the first four bytes; each of the eight bytes is then followed by 7 down to
    // 0 zero bytes.
    const uint32_t High =
        Crc ^ ((uint32_t{Data[0]} << 24) | (uint32_t{Data[1]} << 16) | (uint32_t{Data[2]} << 8) | Data[3]);
    Crc = kTables[7][High >> 24] ^ kTables[6][(High >> 16) & 0xFF] ^ kTables[5][(High >> 8) & 0xFF] ^
          kTables[4][High & 0xFF] ^ kTables[3][Data[4]] ^ kTables[2][Data[5]] ^ kTables[1][Data[6]] ^
          kTables[0][Data[7]];
  }
  // The 0 to 7 bytes left go one at a time.
  for (; Bytes > 0; ++Data, --Bytes) Crc = (Crc << 8) ^ kTables[0][(Crc >> 24) ^ *Data];
  return Crc;
}

uint32_t OggCrc32(uint32_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return ClmulCrc<uint32_t, 32, kOggCrcPolynomial, OggCrc32Tables>(Crc, Data, Bytes);
}

}  // namespace velorin
