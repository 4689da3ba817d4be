#pragma once

// FLAC streams made byte by byte: what the reference encoder never writes (frames numbered by
// sample), and seeds for the fuzz target.

#include <cstdint>

#include "Mp3Bytes.h"

namespace velorin {

// The CRC-8 of a frame header and the CRC-16 of a frame, bit by bit.
inline uint8_t FlacHeaderCrc(const TBytes& B) {
  unsigned Crc = 0;
  for (const uint8_t Byte : B) {
    Crc ^= Byte;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80) ? ((Crc << 1) ^ 0x07) & 0xFF : (Crc << 1) & 0xFF;
  }
  return static_cast<uint8_t>(Crc);
}
inline uint16_t FlacFrameCrc(const TBytes& B) {
  unsigned Crc = 0;
  for (const uint8_t Byte : B) {
    Crc ^= unsigned{Byte} << 8;
    for (int Bit = 0; Bit < 8; ++Bit)
      Crc = (Crc & 0x8000) ? ((Crc << 1) ^ 0x8005) & 0xFFFF : (Crc << 1) & 0xFFFF;
  }
  return static_cast<uint16_t>(Crc);
}

// A stream of Count frames of 192 samples, 44.1 kHz mono 16 bits, each one constant subframe;
// Variable numbers them by sample. STREAMINFO states Total samples and block sizes of 192.
inline TBytes HandMadeFlac(int Count, bool Variable, uint32_t Total) {
  TBytes Info = {0x00, 0xC0, 0x00, 0xC0, 0, 0, 0, 0, 0, 0};  // frame sizes not recorded
  // 44100 Hz (20 bits), mono (3 bits of 0), 16 bits (5 bits of 15), total samples (36 bits).
  const uint64_t Packed = (uint64_t{44100} << 44) | (uint64_t{15} << 36) | Total;
  for (int Shift = 56; Shift >= 0; Shift -= 8) Info.push_back(static_cast<uint8_t>(Packed >> Shift));
  Info.resize(34, 0x5A);  // MD5
  TBytes B = Cat({Text("fLaC"), TBytes{0x80, 0, 0, 34}, Info});
  for (int N = 0; N < Count; ++N) {
    const uint32_t Number = Variable ? static_cast<uint32_t>(N) * 192 : static_cast<uint32_t>(N);
    TBytes Frame = {0xFF, static_cast<uint8_t>(Variable ? 0xF9 : 0xF8), 0x19, 0x08};
    if (Number < 0x80) {
      Frame.push_back(static_cast<uint8_t>(Number));
    } else if (Number < 0x800) {
      Frame.push_back(static_cast<uint8_t>(0xC0 | (Number >> 6)));
      Frame.push_back(static_cast<uint8_t>(0x80 | (Number & 0x3F)));
    } else {
      Frame.push_back(static_cast<uint8_t>(0xE0 | (Number >> 12)));
      Frame.push_back(static_cast<uint8_t>(0x80 | ((Number >> 6) & 0x3F)));
      Frame.push_back(static_cast<uint8_t>(0x80 | (Number & 0x3F)));
    }
    Frame.push_back(FlacHeaderCrc(Frame));
    Frame.insert(Frame.end(), {0x00, static_cast<uint8_t>(N), 0x10});  // constant subframe
    const uint16_t Crc = FlacFrameCrc(Frame);
    Frame.push_back(static_cast<uint8_t>(Crc >> 8));
    Frame.push_back(static_cast<uint8_t>(Crc));
    B = Cat({B, Frame});
  }
  return B;
}

}  // namespace velorin
