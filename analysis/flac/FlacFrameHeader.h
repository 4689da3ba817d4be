#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

// CRC-8 of a FLAC frame header: x^8 + x^2 + x + 1, MSB first, init 0.
uint8_t FlacCrc8(const uint8_t* Data, std::size_t Bytes);

// What the bytes at a frame sync code turned out to be.
enum class TFlacHeaderStatus {
  NotHeader,  // no sync code, a reserved or forbidden code, a bad coded number, or too few bytes
  BadCrc8,    // every field is well formed, but the header's CRC-8 does not match
  Valid,
};

// A frame header: the sync code (0xFFF8 fixed, 0xFFF9 variable block size), block size, sample
// rate, channel assignment and sample size codes, the coded frame or sample number, the optional
// block size and sample rate bytes, and the CRC-8 over all of it.
struct TFlacFrameHeader {
  static constexpr std::size_t kMaxLength = 16;

  bool Variable = false;    // the number is the first sample's, not the frame's
  uint32_t BlockSize = 0;   // samples per channel
  uint32_t SampleRate = 0;  // Hz; 0: STREAMINFO's
  unsigned Channels = 0;
  unsigned ChannelCode = 0;  // 0-7 independent, 8 left/side, 9 side/right, 10 mid/side
  unsigned Bits = 0;         // bits per sample; 0: STREAMINFO's
  uint64_t Number = 0;       // frame number (fixed) or sample number (variable)
  unsigned Length = 0;       // header bytes, CRC-8 included

  // Reads the header at Data, of which Avail bytes are there.
  TFlacHeaderStatus Decode(const uint8_t* Data, std::size_t Avail);
};

// Whether the two bytes at Data begin a frame header: the 15-bit sync code and a blocking bit.
inline bool IsFlacSync(const uint8_t* Data) { return Data[0] == 0xFF && (Data[1] & 0xFE) == 0xF8; }

// The first P in [From, Stop) where IsFlacSync(P) holds, or null; *Stop must be readable. Compares
// 16 or 64 bytes at a time: a byte 0xFF comes every 256 bytes of coded audio, a sync code rarely.
const uint8_t* FindFlacSync(const uint8_t* From, const uint8_t* Stop);

}  // namespace velorin
