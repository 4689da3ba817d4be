#include "mpeg/MpegFrameHdr.h"

namespace velorin {

namespace {

// Byte 0 is all sync bits; byte 1 carries three more in its top bits.
constexpr uint8_t kSyncByte0 = 0xFF;
constexpr uint8_t kSyncMask1 = 0xE0;

bool HasSync(const uint8_t* B) { return B[0] == kSyncByte0 && (B[1] & kSyncMask1) == kSyncMask1; }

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

// Bytes of a frame, header included; 4 when bit rate or sampling rate is unknown.
constexpr int64_t FrameLengthOf(int Version, int Layer, int64_t BitrateBps, int64_t SampleRate,
                                bool Padding) {
  const int64_t P = Padding ? 1 : 0;
  if (SampleRate <= 0 || BitrateBps <= 0) return 4;
  switch (Layer) {
    case 1:
      return 4 * (12 * BitrateBps / SampleRate + P);
    case 2:
      return 144 * BitrateBps / SampleRate + P;
    default:
      // Layer III frames of MPEG-2 and 2.5 hold half as many samples.
      return (Version == 1 ? 144 : 72) * BitrateBps / SampleRate + P;
  }
}

// FrameLengthOf for every valid version and layer by [version - 1][layer - 1][bit-rate index]
// [sampling-rate index][padding], so that decoding a header needs no division: the walk decodes
// one per frame and the frame length is on its critical path.
struct TFrameLengths {
  int32_t Length[3][3][16][4][2];
};
constexpr TFrameLengths kFrameLengths = [] {
  TFrameLengths T{};
  for (int V = 1; V <= 3; ++V)
    for (int L = 1; L <= 3; ++L)
      for (int B = 0; B < 16; ++B)
        for (int R = 0; R < 4; ++R)
          for (int P = 0; P < 2; ++P)
            T.Length[V - 1][L - 1][B][R][P] = static_cast<int32_t>(FrameLengthOf(
                V, L, int64_t{kBitrateTable[V - 1][L - 1][B]} * 1000, kSampleRateTable[V - 1][R], P != 0));
  return T;
}();
static_assert(kFrameLengths.Length[0][2][9][0][0] == 417 && kFrameLengths.Length[0][2][9][0][1] == 418);

}  // namespace

int TMpegFrameHdr::PaddingSize() const {
  if (!Padding()) return 0;
  return Layer() == 1 ? 4 : 1;  // Layer I pads by one four-byte slot
}
int TMpegFrameHdr::SamplesPerFrame() const {
  if (Layer() == 1) return 384;
  if (Layer() == 2 || FVersion == 1) return 1152;
  return 576;
}

int64_t XingOffset(const TMpegFrameHdr& Frame) {
  return 4 + SideInfoLength(Frame.Version(), Frame.ChannelMode());
}

int64_t TMpegFrameHdr::ComputeFrameLength() const {
  const int L = Layer();
  if (FVersion == 0 || L == 0) return 4;
  return kFrameLengths.Length[FVersion - 1][L - 1][MpegHeaderBitrateIndex(FBytes[2])]
                             [MpegHeaderSampleRateIndex(FBytes[2])][Padding() ? 1 : 0];
}

bool TMpegFrameHdr::Decode(const uint8_t* Data, int64_t Count) {
  if (Count < 4) return false;
  // Consecutive frames mostly repeat the first three bytes, and only they decide validity and
  // length; byte 3 (channel mode, mode extension, flags) is just kept.
  if (FBytes[0] == Data[0] && FBytes[1] == Data[1] && FBytes[2] == Data[2] && FFrameLength != 0) {
    FBytes[3] = Data[3];
    return FValid;
  }
  FBytes = {Data[0], Data[1], Data[2], Data[3]};
  FVersion = MpegHeaderVersion(FBytes[1]);
  const int L = Layer();
  FBitrate =
      (FVersion == 0 || L == 0) ? -1 : kBitrateTable[FVersion - 1][L - 1][MpegHeaderBitrateIndex(FBytes[2])];
  FSampleRate = FVersion == 0 ? -1 : kSampleRateTable[FVersion - 1][MpegHeaderSampleRateIndex(FBytes[2])];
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
