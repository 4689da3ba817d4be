#pragma once

// Writes fields MSB first into bytes, for frames, side information and main data built in a test.

#include <cstdint>

#include "Mp3Bytes.h"

namespace velorin {

// Sets Width bits at bit Offset of Bytes (bit 0 = the top bit of Bytes[0]) to Value; a field
// wider than 64 bits has zeros above Value.
inline void SetBits(TBytes& Bytes, int64_t Offset, int Width, uint64_t Value) {
  for (int I = 0; I < Width; ++I) {
    const int64_t Bit = Offset + I;
    const auto Mask = static_cast<uint8_t>(0x80u >> (Bit % 8));
    uint8_t& Byte = Bytes.at(static_cast<std::size_t>(Bit / 8));
    const int Shift = Width - 1 - I;
    if (Shift < 64 && ((Value >> Shift) & 1u))
      Byte |= Mask;
    else
      Byte &= static_cast<uint8_t>(~Mask);
  }
}

// Writes fields one after another from bit Offset of Bytes, which grows where a field reaches
// past its end.
class TBitWriter {
 public:
  explicit TBitWriter(TBytes& Bytes, int64_t Offset = 0) : FBytes(Bytes), FOffset(Offset) {}
  TBitWriter& Put(int Width, uint64_t Value) {
    const auto Need = static_cast<std::size_t>((FOffset + Width + 7) / 8);
    if (FBytes.size() < Need) FBytes.resize(Need);
    SetBits(FBytes, FOffset, Width, Value);
    FOffset += Width;
    return *this;
  }
  int64_t Offset() const { return FOffset; }

 private:
  TBytes& FBytes;
  int64_t FOffset;
};

}  // namespace velorin
