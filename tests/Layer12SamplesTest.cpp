#include "mpeg/Layer12Samples.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "Crc16.h"
#include "Layer12Frames.h"
#include "Mp3Bytes.h"
#include "TwolameEncode.h"
#include "mpeg/FrameCrc.h"
#include "mpeg/MpegFrameHdr.h"

// The deep check of Layer I and II audio data on frames built here bit by bit (Layer I frames from
// a tone, which lame decodes back to the tone; Layer II frames with one subband coded), on every
// frame of twolame encodes, and on twolame frames with a bit flipped.

namespace velorin {

inline void PrintTo(TL12Fault Fault, std::ostream* Out) { *Out << L12FaultName(Fault); }

namespace {

TL12Fault Check(const TBytes& Frame, std::size_t Available) {
  TMpegFrameHdr H;
  H.Decode(Frame.data(), static_cast<int64_t>(Frame.size()));
  return CheckLayer12Samples(H, Frame.data(), Available);
}
TL12Fault Check(const TBytes& Frame) { return Check(Frame, Frame.size()); }

// A Layer II frame, one channel, with the given allocations from subband 0 up (each written with
// the width the table gives), one scale factor per coded subband (selection 2) and granule 0's
// code of each coded subband (three samples, when ungrouped, in one field); the rest zero.
struct TLayer2Subband {
  int Allocation;
  int ScaleFactor;
  uint64_t Codes;
};
TBytes OneChannelLayer2(const THeaderBytes& Header, const std::vector<TLayer2Subband>& Subbands,
                        const std::vector<int>& Widths, const std::vector<int>& CodeBits) {
  const THeaderFacts F = Facts(Header);
  TBytes Frame;
  TBitWriter W(Frame);
  PutHeader(W, Header, F);
  for (std::size_t Sb = 0; Sb < Widths.size(); ++Sb)
    W.Put(Widths[Sb], Sb < Subbands.size() ? static_cast<uint64_t>(Subbands[Sb].Allocation) : 0);
  for (const TLayer2Subband& S : Subbands)
    if (S.Allocation != 0) W.Put(2, 2);
  for (const TLayer2Subband& S : Subbands)
    if (S.Allocation != 0) W.Put(6, static_cast<uint64_t>(S.ScaleFactor));
  for (std::size_t Sb = 0; Sb < Subbands.size(); ++Sb)
    if (Subbands[Sb].Allocation != 0) W.Put(CodeBits[Sb], Subbands[Sb].Codes);
  return FinishFrame(std::move(Frame), F);
}

// MPEG-1 Layer II, 48 kHz, 64 kbit/s, mono: table A, 192-byte frames. Allocation widths of its
// 27 subbands; subbands 0-2 code 3, 7, 15 ... levels, subbands 3-10 3, 5, 7, 9 ... levels.
constexpr THeaderBytes kLayer2Mono48 = {0xFF, 0xFD, 0x44, 0xC0};
const std::vector<int> kTableAWidths = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3,
                                        3, 3, 3, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2};

// Frames of a tone: lame decodes them, and the tone is where it was put.
struct TLayer1Tone {
  const char* Name;
  THeaderBytes Header;
  int SampleRate;
};
const TLayer1Tone kLayer1Tones[] = {
    {"Mpeg1Stereo384k44", {0xFF, 0xFF, 0xC0, 0x00}, 44100},
    {"Mpeg1Joint256k32Bound8", {0xFF, 0xFF, 0x88, 0x50}, 32000},
    {"Mpeg1Joint448k48Bound16Crc", {0xFF, 0xFE, 0xE4, 0x70}, 48000},
    {"Mpeg1Joint128k44Bound4", {0xFF, 0xFF, 0x40, 0x40}, 44100},
    {"Mpeg1Mono192k48Crc", {0xFF, 0xFE, 0x64, 0xC0}, 48000},
    {"Mpeg1Dual320k44", {0xFF, 0xFF, 0xA0, 0x80}, 44100},
    {"Mpeg2Stereo256k24", {0xFF, 0xF7, 0xE4, 0x00}, 24000},
    {"Mpeg2Mono64k16Crc", {0xFF, 0xF6, 0x48, 0xC0}, 16000},
};

// Power of Samples at Frequency (Goertzel).
double PowerAt(const std::vector<double>& Samples, double Frequency, double Rate) {
  const double K = 2 * std::cos(2 * std::numbers::pi * Frequency / Rate);
  double S1 = 0, S2 = 0;
  for (double X : Samples) {
    const double S0 = X + K * S1 - S2;
    S2 = S1;
    S1 = S0;
  }
  return S1 * S1 + S2 * S2 - K * S1 * S2;
}

TEST(Layer12Samples, Layer1ToneFramesAreIntactAndDecodeToTheTone) {
  VELORIN_SKIP_WITHOUT(kLame);
  constexpr int kFrames = 60;
  TTempDir Dir;
  for (const TLayer1Tone& T : kLayer1Tones) {
    SCOPED_TRACE(T.Name);
    const TBytes File = ToneLayer1(T.Header, kFrames, 5);
    const std::vector<int64_t> Starts = FrameStarts(File);
    ASSERT_EQ(Starts.size(), static_cast<std::size_t>(kFrames));
    for (int64_t Start : Starts) {
      TMpegFrameHdr H;
      H.Decode(File.data() + Start, 4);
      const uint8_t* Frame = File.data() + Start;
      ASSERT_EQ(CheckLayer12Samples(H, Frame, File.size() - static_cast<std::size_t>(Start)), TL12Fault::None)
          << "frame at " << Start;
      if (H.Protected()) {
        EXPECT_EQ(CheckFrameCrc(H, Frame, static_cast<std::size_t>(H.FrameLength())), TFrameCrcCheck::Match);
      }
    }
    // lame writes 16-bit PCM without a header (-t); a wrong layout would decode to noise. lame
    // 3.100 decodes subbands coded above the joint-stereo bound into loud noise even where the
    // codes stand for silence, so it decodes frames without them.
    const std::string In = Dir.Write(std::string(T.Name) + ".mp1", ToneLayer1(T.Header, kFrames, 5, false));
    const std::string Out = Dir.File(std::string(T.Name) + ".pcm");
    const std::string Command =
        "lame --quiet --mp1input --decode -t " + ShellQuote(In) + " " + ShellQuote(Out);
    ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
    const TBytes Pcm = ReadFileBytes(Out);
    const int Channels = Facts(T.Header).Channels;
    std::vector<double> Left;
    for (std::size_t I = 0; I + 1 < Pcm.size(); I += 2 * static_cast<std::size_t>(Channels))
      Left.push_back(static_cast<int16_t>(Pcm[I] | (Pcm[I + 1] << 8)));
    EXPECT_GE(Left.size(), static_cast<std::size_t>(kFrames - 2) * 384);
    const double Tone = PowerAt(Left, T.SampleRate * 5.0 / 128, T.SampleRate);
    for (double Other : {3.0, 9.0, 20.0})
      EXPECT_GT(Tone, 1000 * PowerAt(Left, T.SampleRate * Other / 128, T.SampleRate)) << Other << "/128";
  }
}

// Frames with one subband coded, each at a limit: the largest legal value passes, the next fails.
// Layer I at 44.1 kHz, 128 kbit/s, mono (136-byte frames); Layer II as kLayer2Mono48.
constexpr THeaderBytes kLayer1Mono44 = {0xFF, 0xFF, 0x40, 0xC0};

struct TLimitCase {
  const char* Name;
  TBytes Frame;
  TL12Fault Expected;
};

TEST(Layer12Samples, CodesAtTheirLimits) {
  auto Layer2 = [](int Subband, int Allocation, int ScaleFactor, uint64_t Codes, int CodeBits) {
    std::vector<TLayer2Subband> Subbands(static_cast<std::size_t>(Subband) + 1, {0, 0, 0});
    Subbands.back() = {Allocation, ScaleFactor, Codes};
    std::vector<int> Bits(Subbands.size(), 0);
    Bits.back() = CodeBits;
    return OneChannelLayer2(kLayer2Mono48, Subbands, kTableAWidths, Bits);
  };
  const TLimitCase Cases[] = {
      {"Layer I 2-bit samples, largest", OneSubbandLayer1(kLayer1Mono44, 0, 1, 20, 2), TL12Fault::None},
      {"Layer I 2-bit samples, all ones", OneSubbandLayer1(kLayer1Mono44, 0, 1, 20, 3),
       TL12Fault::SampleCode},
      {"Layer I 15-bit samples, largest", OneSubbandLayer1(kLayer1Mono44, 31, 14, 20, 0x7FFE),
       TL12Fault::None},
      {"Layer I 15-bit samples, all ones", OneSubbandLayer1(kLayer1Mono44, 31, 14, 20, 0x7FFF),
       TL12Fault::SampleCode},
      {"Layer I scale factor 62", OneSubbandLayer1(kLayer1Mono44, 5, 3, 62, 0), TL12Fault::None},
      {"Layer I scale factor 63", OneSubbandLayer1(kLayer1Mono44, 5, 3, 63, 0), TL12Fault::ScaleFactor},
      {"Layer I allocation 15", OneSubbandLayer1(kLayer1Mono44, 7, 15, 0, 0), TL12Fault::Allocation},
      {"3 levels grouped, 26", Layer2(0, 1, 10, 26, 5), TL12Fault::None},
      {"3 levels grouped, 27", Layer2(0, 1, 10, 27, 5), TL12Fault::SampleCode},
      {"5 levels grouped, 124", Layer2(3, 2, 10, 124, 7), TL12Fault::None},
      {"5 levels grouped, 125", Layer2(3, 2, 10, 125, 7), TL12Fault::SampleCode},
      {"9 levels grouped, 728", Layer2(3, 4, 10, 728, 10), TL12Fault::None},
      {"9 levels grouped, 729", Layer2(3, 4, 10, 729, 10), TL12Fault::SampleCode},
      {"7 levels, 6 6 6", Layer2(0, 2, 10, 0666, 9), TL12Fault::None},
      {"7 levels, first all ones", Layer2(0, 2, 10, 0700, 9), TL12Fault::SampleCode},
      {"7 levels, second all ones", Layer2(0, 2, 10, 0070, 9), TL12Fault::SampleCode},
      {"7 levels, third all ones", Layer2(0, 2, 10, 0007, 9), TL12Fault::SampleCode},
      {"65535 levels, largest", Layer2(0, 15, 10, 0xFFFE'FFFE'FFFEull, 48), TL12Fault::None},
      {"65535 levels, third all ones", Layer2(0, 15, 10, 0xFFFE'FFFE'FFFFull, 48), TL12Fault::SampleCode},
      {"65535 levels, first all ones", Layer2(1, 15, 10, 0xFFFF'0000'0000ull, 48), TL12Fault::SampleCode},
      {"Layer II scale factor 62", Layer2(20, 3, 62, 0, 0), TL12Fault::None},
      // Layer II encoders write 63 for silent subbands; only Layer I forbids it.
      {"Layer II scale factor 63", Layer2(20, 3, 63, 0, 0), TL12Fault::None},
  };
  for (const TLimitCase& C : Cases) EXPECT_EQ(Check(C.Frame), C.Expected) << C.Name;
}

// The data must end within the frame: Layer I mono at 44.1 kHz, 128 kbit/s has 136 bytes, 928
// bits after the header and the allocations. A subband of allocation A takes 6 + 12 x (A + 1) of
// them: five of allocation 13 take 870, one of allocation 3 leaves 4 bits, one of allocation 4
// runs 8 bits past the end.
TEST(Layer12Samples, DataRunsPastTheFrameEnd) {
  TLayer1Content C;
  for (int Sb = 0; Sb < 5; ++Sb) C.Allocation[0][Sb] = 13;
  C.Allocation[0][5] = 3;
  EXPECT_EQ(Check(WriteLayer1(kLayer1Mono44, C)), TL12Fault::None);
  C.Allocation[0][5] = 4;
  EXPECT_EQ(Check(WriteLayer1(kLayer1Mono44, C)), TL12Fault::PastEnd);
  // With padding the frame has 4 bytes more.
  const TBytes Padded = WriteLayer1({0xFF, 0xFF, 0x42, 0xC0}, C);
  EXPECT_EQ(Padded.size(), 140u);
  EXPECT_EQ(Check(Padded), TL12Fault::None);
}

// Each fault by a byte edit of a frame with nothing coded, at offsets counted by hand.
struct TEditCase {
  const char* Name;
  THeaderBytes Header;
  std::vector<std::pair<std::size_t, uint8_t>> Edits;
  TL12Fault Expected;
};

TEST(Layer12Samples, ByteEditsAtKnownOffsets) {
  const TEditCase Cases[] = {
      // Layer I mono, 44.1 kHz, 128 kbit/s: allocations in bytes 4-19 (subband 0 in the high
      // nibble of byte 4), then the scale factors and the samples.
      {"Layer I allocation 15", kLayer1Mono44, {{4, 0xF0}}, TL12Fault::Allocation},
      {"Layer I allocation 15 in the last subband", kLayer1Mono44, {{19, 0x0F}}, TL12Fault::Allocation},
      // Subband 0 allocation 3 (4-bit samples): scale factor in the top 6 bits of byte 20, the 12
      // samples from bit 166, the first in bits 6-7 of byte 20 and 0-1 of byte 21.
      {"Layer I scale factor 63", kLayer1Mono44, {{4, 0x30}, {20, 0xFC}}, TL12Fault::ScaleFactor},
      {"Layer I sample all ones", kLayer1Mono44, {{4, 0x30}, {20, 0x03}, {21, 0xC0}}, TL12Fault::SampleCode},
      {"Layer I sample below all ones", kLayer1Mono44, {{4, 0x30}, {20, 0x03}, {21, 0x80}}, TL12Fault::None},
      // All 32 allocations 14: 128 + 32 x 6 + 12 x 32 x 15 bits, far more than the frame's 1088.
      {"Layer I data past the end",
       kLayer1Mono44,
       {{4, 0xEE},
        {5, 0xEE},
        {6, 0xEE},
        {7, 0xEE},
        {8, 0xEE},
        {9, 0xEE},
        {10, 0xEE},
        {11, 0xEE},
        {12, 0xEE},
        {13, 0xEE},
        {14, 0xEE},
        {15, 0xEE},
        {16, 0xEE},
        {17, 0xEE},
        {18, 0xEE},
        {19, 0xEE}},
       TL12Fault::PastEnd},
      // Layer II mono, 48 kHz, 64 kbit/s, table A: 88 allocation bits in bytes 4-14; subband 0
      // allocation 1 (3 levels, grouped in 5 bits) in the high nibble of byte 4, its selection in
      // the top 2 bits of byte 15 (2: one scale factor), the scale factor in its low 6 bits, the
      // grouped code of granule 0 in the top 5 bits of byte 16.
      {"Layer II scale factor 63", kLayer2Mono48, {{4, 0x10}, {15, 0xBF}}, TL12Fault::None},
      {"Layer II scale factor 63, grouped code 27",
       kLayer2Mono48,
       {{4, 0x10}, {15, 0xBF}, {16, 0xD8}},
       TL12Fault::SampleCode},
      {"Layer II grouped code 27", kLayer2Mono48, {{4, 0x10}, {15, 0x80}, {16, 0xD8}}, TL12Fault::SampleCode},
      {"Layer II grouped code 26", kLayer2Mono48, {{4, 0x10}, {15, 0x80}, {16, 0xD0}}, TL12Fault::None},
      // Every allocation at its largest: 16-bit samples in subbands 0-10, far past the frame's end.
      {"Layer II data past the end",
       kLayer2Mono48,
       {{4, 0xFF},
        {5, 0xFF},
        {6, 0xFF},
        {7, 0xFF},
        {8, 0xFF},
        {9, 0xFF},
        {10, 0xFF},
        {11, 0xFF},
        {12, 0xFF},
        {13, 0xFF},
        {14, 0xFF}},
       TL12Fault::PastEnd},
  };
  for (const TEditCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Frame = velorin::Frame(C.Header, Facts(C.Header).Length);
    EXPECT_EQ(Check(Frame), TL12Fault::None);
    for (const auto& [Offset, Value] : C.Edits) Frame[Offset] = Value;
    EXPECT_EQ(Check(Frame), C.Expected);
  }
}

TEST(Layer12Samples, UncheckableFrames) {
  const TBytes Ones = Fill(600, 0xFF);
  auto WithHeader = [&](const THeaderBytes& H) { return Cat({TBytes(H.begin(), H.end()), Ones}); };
  // Free format: neither the frame's end nor, in MPEG-1 Layer II, the table is known.
  EXPECT_EQ(Check(WithHeader({0xFF, 0xFD, 0x04, 0xC0})), TL12Fault::None);
  EXPECT_EQ(Check(WithHeader({0xFF, 0xF5, 0x04, 0xC0})), TL12Fault::None);
  EXPECT_EQ(Check(WithHeader({0xFF, 0xFF, 0x00, 0xC0})), TL12Fault::None);
  // Layer III, a reserved bit-rate index, a header that does not decode.
  EXPECT_EQ(Check(WithHeader(kMpeg1L3)), TL12Fault::None);
  EXPECT_EQ(Check(WithHeader({0xFF, 0xFD, 0xF4, 0xC0})), TL12Fault::None);
  EXPECT_EQ(Check(WithHeader({0x00, 0x00, 0x00, 0x00})), TL12Fault::None);
  // The same bytes with a bit rate: every rule has something to say.
  EXPECT_EQ(Check(WithHeader({0xFF, 0xFF, 0x40, 0xC0})), TL12Fault::Allocation);
  EXPECT_EQ(Check(WithHeader({0xFF, 0xFD, 0x44, 0xC0})), TL12Fault::PastEnd);
}

// Every prefix of a damaged frame in a buffer of exactly its size: the sanitizer build reports any
// read past Available, and the fault shows once the byte that holds it is there.
TEST(Layer12Samples, ReadsNothingPastAvailable) {
  // Layer I sample all ones, its last bits in byte 21.
  TBytes Frame = velorin::Frame(kLayer1Mono44, 136);
  Frame[4] = 0x30;
  Frame[20] = 0x03;
  Frame[21] = 0xC0;
  TMpegFrameHdr H;
  ASSERT_TRUE(H.Decode(Frame.data(), 4));
  for (std::size_t Available = 0; Available <= Frame.size(); ++Available) {
    const auto Prefix = std::make_unique<uint8_t[]>(Available);
    std::copy_n(Frame.begin(), Available, Prefix.get());
    EXPECT_EQ(CheckLayer12Samples(H, Prefix.get(), Available),
              Available < 22 ? TL12Fault::None : TL12Fault::SampleCode)
        << Available << " bytes";
  }
}

// Real encodes: every frame intact.
const std::vector<TLayer2Encoding> kLayer2Encodings = {
    {"Khz48Stereo384", 48000, 2, "-m s -b 384"},
    {"Khz48Joint192Crc", 48000, 2, "-p -m j -b 192"},
    {"Khz48Mono64", 48000, 1, "-m m -b 64"},
    {"Khz48Stereo64LowTable", 48000, 2, "-m s -b 64"},
    {"Khz44Stereo192", 44100, 2, "-m s -b 192"},
    {"Khz44Joint192Crc", 44100, 2, "-p -m j -b 192"},
    {"Khz44Joint128Padded", 44100, 2, "-m j -b 128 -d"},
    {"Khz44Mono56", 44100, 1, "-m m -b 56"},
    {"Khz44Mono32LowTable", 44100, 1, "-m m -b 32"},
    {"Khz44Dual96LowTable", 44100, 2, "-m d -b 96"},
    {"Khz44Stereo320Energy", 44100, 2, "-p -E -m s -b 320"},
    {"Khz44JointVbr", 44100, 2, "-v -m j"},
    {"Khz32Mono48LowTable", 32000, 1, "-m m -b 48"},
    {"Khz32Joint64LowTableCrc", 32000, 2, "-p -m j -b 64"},
    {"Khz32Joint160", 32000, 2, "-m j -b 160"},
    {"Khz32Mono112", 32000, 1, "-m m -b 112"},
    {"Khz32Stereo384Crc", 32000, 2, "-p -m s -b 384"},
    {"Khz24Stereo160Crc", 24000, 2, "-p -m s -b 160"},
    {"Khz24Mono8", 24000, 1, "-m m -b 8"},
    {"Khz22Joint64", 22050, 2, "-m j -b 64"},
    {"Khz22Mono32Crc", 22050, 1, "-p -m m -b 32"},
    {"Khz16Mono8", 16000, 1, "-m m -b 8"},
    {"Khz16Stereo96", 16000, 2, "-m s -b 96"},
    {"Khz16Joint32Crc", 16000, 2, "-p -m j -b 32"},
};

class Layer2Encodes : public TLayer2EncodeTest {
 protected:
  void SetUp() override { Load(2, "", 20); }

  TL12Fault CheckAt(int64_t Start) const {
    TMpegFrameHdr H;
    H.Decode(FFile.data() + Start, 4);
    return CheckLayer12Samples(H, FFile.data() + Start, FFile.size() - static_cast<std::size_t>(Start));
  }
};

TEST_P(Layer2Encodes, EveryFrameIsIntact) {
  std::map<TL12Fault, int> Counts;
  for (int64_t Start : FStarts) ++Counts[CheckAt(Start)];
  EXPECT_EQ(Counts, (std::map<TL12Fault, int>{{TL12Fault::None, static_cast<int>(FStarts.size())}}));
}

// One bit flipped at a time, anywhere after the header and CRC word, in frames across the file;
// what is caught is reported. Most flips land in ungrouped samples, where only a code one bit
// short of all ones turns forbidden; flips in allocations shift all that follows and are caught
// more often.
TEST_P(Layer2Encodes, FlippedBitsAreCaughtAtSomeRate) {
  std::mt19937 Random(3);
  std::map<TL12Fault, int> Counts;
  constexpr int kFlips = 400;
  for (int I = 0; I < kFlips; ++I) {
    const int64_t Start = FStarts[std::uniform_int_distribution<std::size_t>(0, FStarts.size() - 1)(Random)];
    TMpegFrameHdr H;
    H.Decode(FFile.data() + Start, 4);
    const std::size_t First = 8 * (H.Protected() ? 6 : 4);
    const std::size_t Bit = std::uniform_int_distribution<std::size_t>(
        First, 8 * static_cast<std::size_t>(H.FrameLength()) - 1)(Random);
    uint8_t& Byte = FFile[static_cast<std::size_t>(Start) + Bit / 8];
    Byte ^= static_cast<uint8_t>(0x80 >> (Bit % 8));
    ++Counts[CheckAt(Start)];
    Byte ^= static_cast<uint8_t>(0x80 >> (Bit % 8));
  }
  std::string Report;
  for (const auto& [Fault, Count] : Counts)
    Report += std::string(" ") + L12FaultName(Fault) + " " + std::to_string(Count);
  RecordProperty("Flips", Report);
  std::printf("%-28s %d flips:%s\n", GetParam().Name, kFlips, Report.c_str());
  // Between 3.75 % (384 kbit/s stereo, most flips in 16-bit samples) and 22 % over these files.
  EXPECT_GE(kFlips - Counts[TL12Fault::None], kFlips / 50);
}

INSTANTIATE_TEST_SUITE_P(Twolame, Layer2Encodes, ::testing::ValuesIn(kLayer2Encodings),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
