// The CRC methods against a bitwise reference on any bytes: the frame CRC (whole bytes and a
// count of bits) and every CRC-16/ARC method the CPU has, from any starting value and split
// anywhere.

#include <cstddef>
#include <cstdint>

#include "Crc16.h"
#include "FuzzCheck.h"

using namespace velorin;

namespace {

// One bit at a time, most significant bit first: the frame CRC as its definition reads.
uint16_t FrameCrcBitwise(uint16_t Crc, const uint8_t* Data, std::size_t Bits) {
  for (std::size_t I = 0; I < Bits; ++I) {
    const bool In = ((Data[I / 8] >> (7 - I % 8)) & 1) != 0;
    const bool Top = (Crc & 0x8000) != 0;
    Crc = static_cast<uint16_t>(Crc << 1);
    if (In != Top) Crc ^= kCrc16Polynomial;
  }
  return Crc;
}

// Reflected, least significant bit first: CRC-16/ARC as its definition reads.
uint16_t ArcCrcBitwise(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  constexpr uint16_t kReflected = 0xA001;
  for (std::size_t I = 0; I < Bytes; ++I) {
    Crc ^= Data[I];
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc & 1) ? static_cast<uint16_t>((Crc >> 1) ^ kReflected) : Crc >> 1;
  }
  return Crc;
}

}  // namespace

// The first two bytes are the starting value, the third picks a split and a bit count; the rest
// is the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Input, std::size_t Size) {
  if (Size < 3) return 0;
  const auto Start = static_cast<uint16_t>(Input[0] << 8 | Input[1]);
  const uint8_t Pick = Input[2];
  const uint8_t* Data = Input + 3;
  const std::size_t Bytes = Size - 3;
  const std::size_t Split = Bytes == 0 ? 0 : Pick % (Bytes + 1);

  const uint16_t Frame = FrameCrcBitwise(Start, Data, Bytes * 8);
  FUZZ_CHECK(FrameCrcUpdate(Start, Data, Bytes) == Frame);
  FUZZ_CHECK(FrameCrcUpdate(FrameCrcUpdate(Start, Data, Split), Data + Split, Bytes - Split) == Frame);
  const std::size_t Bits = Bytes == 0 ? 0 : Bytes * 8 - Pick % 8;
  FUZZ_CHECK(FrameCrcUpdateBits(Start, Data, Bits) == FrameCrcBitwise(Start, Data, Bits));

  const uint16_t Arc = ArcCrcBitwise(Start, Data, Bytes);
  FUZZ_CHECK(ArcCrcTable(Start, Data, Bytes) == Arc);
  FUZZ_CHECK(ArcCrcSlicing8(Start, Data, Bytes) == Arc);
  FUZZ_CHECK(ArcCrcUpdate(Start, Data, Bytes) == Arc);
  FUZZ_CHECK(ArcCrcUpdate(ArcCrcUpdate(Start, Data, Split), Data + Split, Bytes - Split) == Arc);
  if (ArcCrcClmulAvailable()) FUZZ_CHECK(ArcCrcClmul(Start, Data, Bytes) == Arc);
  if (ArcCrcWideAvailable()) FUZZ_CHECK(ArcCrcWide(Start, Data, Bytes) == Arc);
  return 0;
}
