#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ByteOrder.h"
#include "Crc16.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// Bits after the CRC word that the frame's CRC covers, read from the frame where the count depends on
// the data (Layer II's allocation); -1 when the count cannot be known (unprotected frame, invalid
// header, free-format MPEG-1 Layer II, a Layer II frame whose allocation is not all in the first
// Available bytes). Frame points at the frame's header; Available bytes of it are readable.
int64_t FrameCrcProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

// The CRC word follows the 4-byte header; the protected bits follow the CRC word.
inline constexpr std::size_t kFrameCrcOffset = 4;
inline constexpr std::size_t kFrameCrcProtectedOffset = 6;

enum class TFrameCrcCheck { NotProtected, Match, Mismatch, Unknown };

// Compares the CRC word of a frame whose header is decoded in Header with the CRC over its
// protected bits. Unknown when the protected bits are not all within Available or cannot be counted.
TFrameCrcCheck CheckFrameCrc(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available);

// Layer III's CRC covers header bytes 2-3 and the side information, at most 34 bytes. The CRC is
// linear, so it is the XOR of what each byte gives at its distance from the end of those bytes:
// [K][N] is the CRC of byte N followed by K zero bytes.
inline constexpr std::size_t kLayer3CrcBytes = 2 + 32;
extern const TFrameCrcTables<kLayer3CrcBytes> kLayer3CrcTables;

// Whether the CRC word of a protected Layer III frame with Side bytes of side information (9, 17
// or 32) matches; Frame points at the header, and the 6 + Side bytes from there are readable.
// One lookup per byte and none waits for another, where a running CRC makes every step wait for
// the one before; inline, as the findings check every frame with it.
template <std::size_t Side>
[[gnu::always_inline]] inline bool Layer3FrameCrcMatches(const uint8_t* Frame) {
  const auto& T = kLayer3CrcTables;
  // The start value 0xFFFF is the same as 0xFF in each of the two header bytes. Eight bytes per
  // load and four sums, so that the XORs do not wait for one another either.
  unsigned Sum[4] = {T[Side + 1][Frame[2] ^ 0xFFu], T[Side][Frame[3] ^ 0xFFu], 0, 0};
  const uint8_t* Data = Frame + kFrameCrcProtectedOffset;
  constexpr std::size_t Whole = Side - Side % 8;
  for (std::size_t I = 0; I < Whole; I += 8) {
    uint64_t V;
    std::memcpy(&V, Data + I, sizeof V);
    if constexpr (std::endian::native == std::endian::big) V = __builtin_bswap64(V);
    for (std::size_t J = 0; J < 8; ++J) Sum[J % 4] ^= T[Side - 1 - I - J][(V >> (8 * J)) & 0xFF];
  }
  if constexpr (Whole < Side)
    for (std::size_t I = Whole; I < Side; ++I) Sum[I % 4] ^= T[Side - 1 - I][Data[I]];
  return (Sum[0] ^ Sum[1] ^ Sum[2] ^ Sum[3]) == BigEndian16(Frame + kFrameCrcOffset);
}

// The same by carry-less multiplication: a handful of products and one reduction in place of 11 to
// 34 lookups. Layer3FrameCrcClmulMatches must not be called when Layer3FrameCrcClmulAvailable()
// returns false (a CPU without PCLMULQDQ). It reads nothing outside the 6 + Side bytes either.
bool Layer3FrameCrcClmulAvailable();
bool Layer3FrameCrcClmulMatches(const uint8_t* Frame, std::size_t Side);

}  // namespace velorin
