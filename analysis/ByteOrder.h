#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace velorin {

// Integers as the formats store them. MPEG side data, Xing/VBRI/LAME fields and ID3v2 sizes are
// big-endian; APE tags, Windows executables and version blocks are little-endian; ELF files are
// either; ID3v2 tag sizes are synchsafe (7 bits per byte).

constexpr uint32_t BigEndian16(const uint8_t* B) { return (uint32_t{B[0]} << 8) | B[1]; }
constexpr uint32_t BigEndian24(const uint8_t* B) {
  return (uint32_t{B[0]} << 16) | (uint32_t{B[1]} << 8) | B[2];
}
constexpr uint32_t BigEndian32(const uint8_t* B) {
  return (uint32_t{B[0]} << 24) | (uint32_t{B[1]} << 16) | (uint32_t{B[2]} << 8) | B[3];
}
constexpr uint64_t BigEndian64(const uint8_t* B) {
  return (uint64_t{BigEndian32(B)} << 32) | BigEndian32(B + 4);
}
// A 32-bit field whose bit 31 is a sign.
constexpr int64_t BigEndianSigned32(const uint8_t* B) { return static_cast<int32_t>(BigEndian32(B)); }
constexpr uint32_t LittleEndian16(const uint8_t* B) { return (uint32_t{B[1]} << 8) | B[0]; }
constexpr uint32_t LittleEndian32(const uint8_t* B) {
  return (uint32_t{B[3]} << 24) | (uint32_t{B[2]} << 16) | (uint32_t{B[1]} << 8) | B[0];
}
constexpr uint64_t LittleEndian64(const uint8_t* B) {
  return (uint64_t{LittleEndian32(B + 4)} << 32) | LittleEndian32(B);
}
// Four bytes of 7 bits each, the top bit of each ignored (IsSynchsafe tells whether it is clear).
constexpr uint32_t Synchsafe32(const uint8_t* B) {
  return (uint32_t{B[0] & 0x7Fu} << 21) | (uint32_t{B[1] & 0x7Fu} << 14) | (uint32_t{B[2] & 0x7Fu} << 7) |
         (B[3] & 0x7Fu);
}
constexpr bool IsSynchsafe(const uint8_t* B) { return ((B[0] | B[1] | B[2] | B[3]) & 0x80) == 0; }

// 64 bits from bit Bit of Bytes on, most significant first, the first in the top bit: the 8 bytes
// from Bytes + Bit / 8 must be readable, and at least 57 of the bits are theirs.
inline uint64_t BitsAt(const uint8_t* Bytes, int Bit) {
  uint64_t V;
  std::memcpy(&V, Bytes + (Bit >> 3), sizeof V);
  if constexpr (std::endian::native == std::endian::little) V = __builtin_bswap64(V);
  return V << (Bit & 7);
}

// Width bits of Word, Shift bits up from its lowest.
template <int Width>
unsigned TakeBits(uint64_t Word, int Shift) {
  return static_cast<unsigned>(Word >> Shift) & ((1u << Width) - 1);
}

constexpr void PutBigEndian32(uint8_t* B, uint32_t Value) {
  B[0] = static_cast<uint8_t>(Value >> 24);
  B[1] = static_cast<uint8_t>(Value >> 16);
  B[2] = static_cast<uint8_t>(Value >> 8);
  B[3] = static_cast<uint8_t>(Value);
}

}  // namespace velorin
