#pragma once

#include <array>
#include <cstdint>

namespace velorin {

// Names of the header fields, indexed by the field's value. Channel mode 3 is single channel.
inline constexpr std::array<const char*, 4> ChannelModeNames = {"Stereo", "Joint Stereo", "Dual", "Mono"};
inline constexpr std::array<const char*, 4> EmphasisNames = {"None", "50/15 ms", "?!!", "CCIT J.17"};
// Layers I and II: the mode extension's value; Layer III: 4 + the value.
inline constexpr std::array<const char*, 8> ModeExtensionNames = {
    "Bands 4-31", "Bands 8-31", "Bands 12-31", "Bands 16-31", "", "Intensity", "MS", "MS/Intensity"};

inline constexpr int kMonoChannelMode = 3;
inline constexpr int kJointStereoChannelMode = 1;
inline constexpr int kDualChannelMode = 2;

// The fields of the four header bytes, read straight from them: TMpegFrameHdr's accessors and the
// per-frame paths that look at a header's bytes without decoding it share these.
// Byte 1, bits 4-3: 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5, 01 reserved. 1, 2, 3 = 2.5; 0 reserved.
constexpr int MpegHeaderVersion(uint8_t Byte1) {
  constexpr int kCodes[4] = {3, 0, 2, 1};
  return kCodes[(Byte1 >> 3) & 0x03];
}
// Byte 1, bits 2-1: 11 Layer I, 10 Layer II, 01 Layer III, 00 reserved. 1..3; 0 reserved.
inline constexpr uint8_t kMpegHeaderLayerBits = 0x06;
inline constexpr uint8_t kMpegHeaderLayer3 = 0x02;
constexpr int MpegHeaderLayer(uint8_t Byte1) {
  constexpr int kCodes[4] = {0, 3, 2, 1};
  return kCodes[(Byte1 & kMpegHeaderLayerBits) >> 1];
}
// Byte 1, bit 0: clear when a 16-bit CRC word follows the header.
inline constexpr uint8_t kMpegHeaderProtectionBit = 0x01;
constexpr bool MpegHeaderProtected(uint8_t Byte1) { return (Byte1 & kMpegHeaderProtectionBit) == 0; }
// Layer III with a CRC word: the layer bits and the protection bit at once.
constexpr bool MpegHeaderProtectedLayer3(uint8_t Byte1) {
  return (Byte1 & (kMpegHeaderLayerBits | kMpegHeaderProtectionBit)) == kMpegHeaderLayer3;
}
// Byte 2: bit-rate index in bits 7-4, sampling-rate index in bits 3-2, padding in bit 1.
inline constexpr uint8_t kMpegHeaderSampleRateBits = 0x0C;
inline constexpr uint8_t kMpegHeaderPaddingBit = 0x02;
constexpr int MpegHeaderBitrateIndex(uint8_t Byte2) { return Byte2 >> 4; }
constexpr int MpegHeaderSampleRateIndex(uint8_t Byte2) { return (Byte2 & kMpegHeaderSampleRateBits) >> 2; }
constexpr bool MpegHeaderPadding(uint8_t Byte2) { return (Byte2 & kMpegHeaderPaddingBit) != 0; }
// Byte 3: channel mode in bits 7-6, mode extension in bits 5-4.
inline constexpr uint8_t kMpegHeaderChannelModeBits = 0xC0;
constexpr int MpegHeaderChannelMode(uint8_t Byte3) { return Byte3 >> 6; }
constexpr int MpegHeaderModeExtension(uint8_t Byte3) { return (Byte3 >> 4) & 0x03; }
// Layer III: joint stereo with intensity stereo on (mode extension bit 0), in one comparison.
constexpr bool MpegHeaderIntensityStereo(uint8_t Byte3) {
  return (Byte3 & (kMpegHeaderChannelModeBits | 0x10)) == ((kJointStereoChannelMode << 6) | 0x10);
}
static_assert(MpegHeaderIntensityStereo(0x50) && MpegHeaderIntensityStereo(0x7F) &&
              !MpegHeaderIntensityStereo(0x60) && !MpegHeaderIntensityStereo(0x10));

// Layer III side information after the header (and after the CRC word when there is one), in
// bytes: MPEG-1 mono 17, other modes 32; MPEG-2 and 2.5 mono 9, other modes 17.
constexpr int SideInfoLength(int Version, int ChannelMode) {
  const bool Mono = ChannelMode == kMonoChannelMode;
  if (Version == 1) return Mono ? 17 : 32;
  return Mono ? 9 : 17;
}

class TMpegFrameHdr;
// Where a Xing or Info header begins in the first frame: after the header and the side
// information, the same whether or not the frame carries a CRC.
int64_t XingOffset(const TMpegFrameHdr& Frame);

// One decoded 4-byte MPEG audio frame header (MPEG-1, MPEG-2 and MPEG-2.5; Layers I to III).
// A header that does not decode is a result, not an error: Valid() is false.
class TMpegFrameHdr {
 public:
  // Decodes the first 4 of Count bytes and returns Valid(). With fewer than 4 bytes it returns
  // false and keeps everything, Valid() included, from the previous decode.
  bool Decode(const uint8_t* Data, int64_t Count);

  // Offset of the first valid header in Buffer, or -1. Afterwards the object holds the last
  // candidate with synchronisation bits that it decoded (the valid one, or the last invalid one),
  // or, when no offset had synchronisation bits, what it held before.
  int64_t FindFrame(const uint8_t* Buffer, int64_t Count);

  bool Valid() const { return FValid; }
  // 1 = MPEG-1, 2 = MPEG-2, 3 = MPEG-2.5, 0 = reserved.
  int Version() const { return FVersion; }
  // kbit/s; 0 = free format; -1 = not allowed.
  int64_t Bitrate() const { return FBitrate; }
  // Hz; -1 = not allowed.
  int SampleRate() const { return FSampleRate; }
  // Bytes, header included; 4 when bit rate or sampling rate is unknown (free format included).
  int64_t FrameLength() const { return FFrameLength; }
  int64_t BitrateBps() const { return FBitrate * 1000; }
  // 1..3 for Layers I..III, 0 = reserved.
  int Layer() const { return MpegHeaderLayer(FBytes[1]); }
  bool Padding() const { return MpegHeaderPadding(FBytes[2]); }
  int PaddingSize() const;
  int ChannelMode() const { return MpegHeaderChannelMode(FBytes[3]); }
  // Byte 3, bits 5-4: the joint-stereo bound (Layers I and II) or the stereo coding (Layer III).
  int ModeExtension() const { return MpegHeaderModeExtension(FBytes[3]); }
  // A 16-bit CRC follows the header when the protection bit (byte 1, bit 0) is clear.
  bool Protected() const { return MpegHeaderProtected(FBytes[1]); }
  int Channels() const { return ChannelMode() == kMonoChannelMode ? 1 : 2; }
  // 384 for Layer I; 1152 for Layer II and MPEG-1 Layer III; 576 for Layer III of MPEG-2 and 2.5.
  int SamplesPerFrame() const;
  const std::array<uint8_t, 4>& Bytes() const { return FBytes; }

 private:
  int64_t ComputeFrameLength() const;

  std::array<uint8_t, 4> FBytes{};
  bool FValid = false;
  int FVersion = 0;
  int64_t FBitrate = 0;
  int FSampleRate = 0;
  int64_t FFrameLength = 0;
};

}  // namespace velorin
