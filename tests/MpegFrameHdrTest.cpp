#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {
namespace {

struct THeaderCase {
  const char* Name;
  THeaderBytes Bytes;
  bool Valid;
  int Version;
  int Layer;
  int64_t Bitrate;
  int SampleRate;
  int64_t FrameLength;
  int PaddingSize;
  int ChannelMode;
};

std::ostream& operator<<(std::ostream& Out, const THeaderCase& C) { return Out << C.Name; }

class HeaderDecode : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(HeaderDecode, FieldsValidityAndLength) {
  const THeaderCase& C = GetParam();
  TMpegFrameHdr H;
  EXPECT_EQ(H.Decode(C.Bytes.data(), 4), C.Valid);
  EXPECT_EQ(H.Valid(), C.Valid);
  EXPECT_EQ(H.Version(), C.Version);
  EXPECT_EQ(H.Layer(), C.Layer);
  EXPECT_EQ(H.Bitrate(), C.Bitrate);
  EXPECT_EQ(H.BitrateBps(), C.Bitrate * 1000);
  EXPECT_EQ(H.SampleRate(), C.SampleRate);
  EXPECT_EQ(H.FrameLength(), C.FrameLength);
  EXPECT_EQ(H.PaddingSize(), C.PaddingSize);
  EXPECT_EQ(H.ChannelMode(), C.ChannelMode);
  EXPECT_EQ(H.Bytes(), C.Bytes);
}

// Lengths: Layer I 4 * (12 * B / R + P), Layer II and MPEG-1 Layer III 144 * B / R + P, Layer III
// of MPEG-2 and 2.5 72 * B / R + P, truncating; 4 when bit rate or sampling rate is unknown.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderDecode,
    ::testing::Values(
        THeaderCase{"Mpeg1Layer3", {0xFF, 0xFB, 0x90, 0x64}, true, 1, 3, 128, 44100, 417, 0, 1},
        THeaderCase{"Mpeg1Layer3Padded", {0xFF, 0xFB, 0x92, 0x64}, true, 1, 3, 128, 44100, 418, 1, 1},
        THeaderCase{"Mpeg1Layer3Mono48k", {0xFF, 0xFB, 0xE4, 0xC0}, true, 1, 3, 320, 48000, 960, 0, 3},
        THeaderCase{"Mpeg1Layer2Top", {0xFF, 0xFD, 0xE4, 0x00}, true, 1, 2, 384, 48000, 1152, 0, 0},
        THeaderCase{"Mpeg1Layer1", {0xFF, 0xFF, 0x10, 0x00}, true, 1, 1, 32, 44100, 32, 0, 0},
        THeaderCase{"Mpeg1Layer1PaddedBySlot", {0xFF, 0xFF, 0x12, 0x00}, true, 1, 1, 32, 44100, 36, 4, 0},
        THeaderCase{"Mpeg1Layer1Top32k", {0xFF, 0xFF, 0xE8, 0x80}, true, 1, 1, 448, 32000, 672, 0, 2},
        THeaderCase{"Mpeg2Layer3", {0xFF, 0xF3, 0x80, 0x00}, true, 2, 3, 64, 22050, 208, 0, 0},
        THeaderCase{"Mpeg2Layer2", {0xFF, 0xF5, 0x80, 0x00}, true, 2, 2, 64, 22050, 417, 0, 0},
        // Layer I of MPEG-2 has a bit-rate row of its own: index 9 is 144, not 80 as in II and III.
        THeaderCase{"Mpeg2Layer1OwnRow", {0xFF, 0xF7, 0x90, 0x00}, true, 2, 1, 144, 22050, 312, 0, 0},
        THeaderCase{"Mpeg2Layer3Padded16k", {0xFF, 0xF3, 0x1A, 0x00}, true, 2, 3, 8, 16000, 37, 1, 0},
        THeaderCase{"Mpeg25Layer3At8000", {0xFF, 0xE3, 0x18, 0x00}, true, 3, 3, 8, 8000, 72, 0, 0},
        THeaderCase{"Mpeg25Layer3At11025", {0xFF, 0xE3, 0x10, 0x00}, true, 3, 3, 8, 11025, 52, 0, 0},
        THeaderCase{"Mpeg25Layer3At12000", {0xFF, 0xE3, 0x14, 0x00}, true, 3, 3, 8, 12000, 48, 0, 0},
        THeaderCase{"FreeFormat", {0xFF, 0xFB, 0x00, 0x64}, true, 1, 3, 0, 44100, 4, 0, 1},
        THeaderCase{"BitrateIndex15", {0xFF, 0xFB, 0xF0, 0x64}, false, 1, 3, -1, 44100, 4, 0, 1},
        THeaderCase{"SampleRateIndex3", {0xFF, 0xFB, 0x9C, 0x64}, false, 1, 3, 128, -1, 4, 0, 1},
        THeaderCase{"ReservedVersion", {0xFF, 0xEB, 0x90, 0x64}, false, 0, 3, -1, -1, 4, 0, 1},
        THeaderCase{"ReservedLayer", {0xFF, 0xF9, 0x90, 0x64}, false, 1, 0, -1, 44100, 4, 0, 1},
        THeaderCase{"LastSyncBitMissing", {0xFF, 0xDB, 0x90, 0x64}, false, 1, 3, 128, 44100, 417, 0, 1},
        THeaderCase{"FirstByteNotAllOnes", {0xFE, 0xFB, 0x90, 0x64}, false, 1, 3, 128, 44100, 417, 0, 1}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(HeaderDecodeSequence, ShortInputKeepsThePreviousResult) {
  const THeaderBytes Good = kMpeg1L3;
  const THeaderBytes Bad = {0xFF, 0xFB, 0xF0, 0x64};
  TMpegFrameHdr H;
  ASSERT_TRUE(H.Decode(Good.data(), 4));
  EXPECT_FALSE(H.Decode(Bad.data(), 3));
  EXPECT_TRUE(H.Valid());
  EXPECT_EQ(H.FrameLength(), 417);
  EXPECT_EQ(H.Bytes(), Good);

  ASSERT_FALSE(H.Decode(Bad.data(), 4));
  EXPECT_FALSE(H.Decode(Good.data(), 0));
  EXPECT_FALSE(H.Valid());
  EXPECT_EQ(H.Bytes(), Bad);
}

// The walk decodes every frame into one object: whatever it held before must not leak into the
// next header, whether that repeats, differs only in the last byte, or differs in length.
TEST(HeaderDecodeSequence, EachDecodeDependsOnlyOnItsBytes) {
  const std::vector<THeaderBytes> Sequence = {
      kMpeg1L3,
      kMpeg1L3,
      {0xFF, 0xFB, 0x90, 0xC4},
      {0xFF, 0xFB, 0x92, 0x64},
      {0xFF, 0xFB, 0xF0, 0x64},
      kMpeg1L3,
      {0, 0, 0, 0},
      {0xFF, 0xF3, 0x80, 0xC0},
      kMpeg1L3,
  };
  TMpegFrameHdr Reused;
  for (std::size_t I = 0; I < Sequence.size(); ++I) {
    SCOPED_TRACE(I);
    TMpegFrameHdr Fresh;
    EXPECT_EQ(Reused.Decode(Sequence[I].data(), 4), Fresh.Decode(Sequence[I].data(), 4));
    EXPECT_EQ(Reused.Valid(), Fresh.Valid());
    EXPECT_EQ(Reused.Version(), Fresh.Version());
    EXPECT_EQ(Reused.Bitrate(), Fresh.Bitrate());
    EXPECT_EQ(Reused.SampleRate(), Fresh.SampleRate());
    EXPECT_EQ(Reused.FrameLength(), Fresh.FrameLength());
    EXPECT_EQ(Reused.ChannelMode(), Fresh.ChannelMode());
    EXPECT_EQ(Reused.Bytes(), Fresh.Bytes());
  }
}

struct TFindCase {
  const char* Name;
  TBytes Buffer;
  int64_t Offset;
  // What the object holds afterwards: the valid header found, else the last candidate with
  // synchronisation bits, else the marker it held before.
  THeaderBytes Holds;
  bool HoldsValid;
};

std::ostream& operator<<(std::ostream& Out, const TFindCase& C) { return Out << C.Name; }

class FindFrame : public ::testing::TestWithParam<TFindCase> {};

constexpr THeaderBytes kMarker = kMpeg2L3;

TEST_P(FindFrame, OffsetAndState) {
  const TFindCase& C = GetParam();
  TMpegFrameHdr H;
  ASSERT_TRUE(H.Decode(kMarker.data(), 4));
  EXPECT_EQ(H.FindFrame(C.Buffer.data(), static_cast<int64_t>(C.Buffer.size())), C.Offset);
  EXPECT_EQ(H.Bytes(), C.Holds);
  EXPECT_EQ(H.Valid(), C.HoldsValid);
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, FindFrame,
    ::testing::Values(
        TFindCase{"AtStart", Cat({Fill(0), TBytes(kMpeg1L3.begin(), kMpeg1L3.end()), Fill(8)}), 0, kMpeg1L3,
                  true},
        TFindCase{
            "AfterJunk", {0x12, 0xFF, 0x00, 0xFF, 0xE0, 0xFF, 0xFB, 0x90, 0x64, 0x00}, 5, kMpeg1L3, true},
        TFindCase{"InTheLastFourBytes", {0x00, 0x00, 0xFF, 0xFB, 0x90, 0x64}, 2, kMpeg1L3, true},
        TFindCase{"CutByTheBufferEnd", {0x00, 0x00, 0x00, 0xFF, 0xFB, 0x90}, -1, kMarker, true},
        TFindCase{"FewerThanFourBytes", {0xFF, 0xFB, 0x90}, -1, kMarker, true},
        TFindCase{"EmptyBuffer", {}, -1, kMarker, true},
        TFindCase{"NoSyncBits", {0x00, 0x11, 0xFF, 0x1F, 0xFE, 0xFB, 0x90, 0x64}, -1, kMarker, true},
        // FF FF FB 90 has sync bits but bit-rate index 15; the candidate one byte on is valid.
        TFindCase{"OverlappingInvalidThenValid", {0xFF, 0xFF, 0xFB, 0x90, 0x64}, 1, kMpeg1L3, true},
        TFindCase{"OverlappingBothValidEarlierWins",
                  {0xFF, 0xFB, 0x90, 0xFF, 0xFB, 0x90, 0x64},
                  0,
                  {0xFF, 0xFB, 0x90, 0xFF},
                  true},
        TFindCase{"OnlyInvalidCandidatesLastKept",
                  {0xFF, 0xFB, 0xF0, 0x64, 0x00, 0xFF, 0xFB, 0x9C, 0x64, 0x00},
                  -1,
                  {0xFF, 0xFB, 0x9C, 0x64},
                  false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
