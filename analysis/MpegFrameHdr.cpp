#include "MpegFrameHdr.h"

namespace velorin {

namespace {

// Byte 0 is all sync bits; byte 1 carries three more in its top bits.
constexpr uint8_t kSyncByte0 = 0xFF;
constexpr uint8_t kSyncMask1 = 0xE0;

bool HasSync(const uint8_t* B) { return B[0] == kSyncByte0 && (B[1] & kSyncMask1) == kSyncMask1; }

// Byte 1, bits 4-3: 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5, 01 reserved.
int VersionCode(uint8_t B1) {
  constexpr int kCodes[4] = {3, 0, 2, 1};
  return kCodes[(B1 >> 3) & 0x03];
}
// Byte 1, bits 2-1: 11 Layer I, 10 Layer II, 01 Layer III, 00 reserved.
int LayerCode(uint8_t B1) {
  constexpr int kCodes[4] = {0, 3, 2, 1};
  return kCodes[(B1 >> 1) & 0x03];
}
// Byte 2: bit-rate index in bits 7-4, sampling-rate index in bits 3-2, padding in bit 1.
int BitrateIndex(uint8_t B2) { return B2 >> 4; }
int SampleRateIndex(uint8_t B2) { return (B2 >> 2) & 0x03; }
constexpr uint8_t kPaddingBit = 0x02;
// Byte 3, bits 7-6.
int ChannelModeBits(uint8_t B3) { return B3 >> 6; }

// kbit/s by [version - 1][layer - 1][index]; index 0 is free format, 15 is not allowed.
constexpr int kBitrateTable[3][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, -1},  // MPEG-1 Layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, -1},     // MPEG-1 Layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, -1},      // MPEG-1 Layer III
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},  // MPEG-2 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},       // MPEG-2 Layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},       // MPEG-2 Layer III
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, -1},  // MPEG-2.5 Layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},       // MPEG-2.5 Layer II
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, -1},       // MPEG-2.5 Layer III
    },
};

// Hz by [version - 1][index]; index 3 is not allowed.
constexpr int kSampleRateTable[3][4] = {
    {44100, 48000, 32000, -1},  // MPEG-1
    {22050, 24000, 16000, -1},  // MPEG-2
    {11025, 12000, 8000, -1},   // MPEG-2.5
};

}  // namespace

int TMpegFrameHdr::Layer() const { return LayerCode(FBytes[1]); }
bool TMpegFrameHdr::Padding() const { return (FBytes[2] & kPaddingBit) != 0; }
int TMpegFrameHdr::PaddingSize() const {
  if (!Padding()) return 0;
  return Layer() == 1 ? 4 : 1;  // Layer I pads by one four-byte slot
}
int TMpegFrameHdr::ChannelMode() const { return ChannelModeBits(FBytes[3]); }

int64_t TMpegFrameHdr::ComputeFrameLength() const {
  const int64_t B = BitrateBps();
  const int64_t R = FSampleRate;
  const int64_t P = Padding() ? 1 : 0;
  if (R <= 0 || B <= 0) return 4;
  switch (Layer()) {
    case 1:
      return 4 * (12 * B / R + P);
    case 2:
      return 144 * B / R + P;
    default:
      // Layer III frames of MPEG-2 and 2.5 hold half as many samples.
      return (FVersion == 1 ? 144 : 72) * B / R + P;
  }
}

bool TMpegFrameHdr::Decode(const uint8_t* Data, int64_t Count) {
  if (Count < 4) return false;
  // Consecutive frames mostly repeat the same four bytes; nothing then changes.
  if (FBytes[0] == Data[0] && FBytes[1] == Data[1] && FBytes[2] == Data[2] && FBytes[3] == Data[3] &&
      FFrameLength != 0)
    return FValid;
  FBytes = {Data[0], Data[1], Data[2], Data[3]};
  FVersion = VersionCode(FBytes[1]);
  const int L = Layer();
  FBitrate = (FVersion == 0 || L == 0) ? -1 : kBitrateTable[FVersion - 1][L - 1][BitrateIndex(FBytes[2])];
  FSampleRate = FVersion == 0 ? -1 : kSampleRateTable[FVersion - 1][SampleRateIndex(FBytes[2])];
  FFrameLength = ComputeFrameLength();
  FValid = HasSync(FBytes.data()) && FVersion != 0 && L != 0 && FBitrate != -1 && FSampleRate != -1;
  return FValid;
}

int64_t TMpegFrameHdr::FindFrame(const uint8_t* Buffer, int64_t Count) {
  for (int64_t I = 0; I + 4 <= Count; ++I) {
    if (HasSync(Buffer + I) && Decode(Buffer + I, Count - I)) return I;
  }
  return -1;
}

}  // namespace velorin
