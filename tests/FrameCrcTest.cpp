#include "mpeg/FrameCrc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "LameEncode.h"
#include "Mp3Bytes.h"
#include "TwolameEncode.h"
#include "mpeg/MpegFrameHdr.h"

// The frame CRC on frames built here byte by byte (Layers I and II, where the protected bits are
// counted by hand) and on every frame of real protected encodes by lame (Layer III) and twolame
// (Layer II, across its allocation tables).

namespace velorin {

inline void PrintTo(TFrameCrcCheck Check, std::ostream* Out) {
  constexpr const char* kNames[] = {"NotProtected", "Match", "Mismatch", "Unknown"};
  *Out << kNames[static_cast<int>(Check)];
}

namespace {

// The frame CRC bit by bit, from the polynomial alone.
uint16_t ReferenceCrc(uint16_t Crc, const uint8_t* Data, std::size_t Bits) {
  for (std::size_t I = 0; I < Bits; ++I) {
    const bool Feedback = (((Data[I / 8] >> (7 - I % 8)) & 1) != 0) != ((Crc & 0x8000) != 0);
    Crc = static_cast<uint16_t>(Crc << 1);
    if (Feedback) Crc ^= 0x8005;
  }
  return Crc;
}

// Writes the CRC word of a frame whose CRC covers ProtectedBits after it.
void SealFrame(TBytes& Frame, std::size_t ProtectedBits) {
  const uint16_t Crc =
      ReferenceCrc(ReferenceCrc(0xFFFF, Frame.data() + 2, 16), Frame.data() + 6, ProtectedBits);
  Frame[4] = static_cast<uint8_t>(Crc >> 8);
  Frame[5] = static_cast<uint8_t>(Crc);
}

TFrameCrcCheck Check(const TBytes& Frame, std::size_t Available) {
  TMpegFrameHdr H;
  H.Decode(Frame.data(), static_cast<int64_t>(Frame.size()));
  return CheckFrameCrc(H, Frame.data(), Available);
}
TFrameCrcCheck Check(const TBytes& Frame) { return Check(Frame, Frame.size()); }

int64_t ProtectedBits(const TBytes& Frame, std::size_t Available) {
  TMpegFrameHdr H;
  H.Decode(Frame.data(), static_cast<int64_t>(Frame.size()));
  return FrameCrcProtectedBits(H, Frame.data(), Available);
}

void FlipBit(TBytes& B, std::size_t Bit) { B[Bit / 8] ^= static_cast<uint8_t>(0x80 >> (Bit % 8)); }

// A frame whose CRC covers Bits: it matches, the last covered bit counts, the next one does not.
void ExpectCoverageIsExactly(TBytes Frame, std::size_t Bits) {
  const std::size_t First = 8 * 6;
  SealFrame(Frame, Bits);
  EXPECT_EQ(Check(Frame), TFrameCrcCheck::Match);
  FlipBit(Frame, First + Bits);
  EXPECT_EQ(Check(Frame), TFrameCrcCheck::Match) << "the bit after the protected ones";
  FlipBit(Frame, First + Bits - 1);
  EXPECT_EQ(Check(Frame), TFrameCrcCheck::Mismatch) << "the last protected bit";
}

// The Layer III CRC by position tables and by carry-less multiplication (where the CPU has it) on
// random frames of each side-information length: both match the bit-by-bit reference, and any one
// covered bit flipped, in the header bytes 2-3 or the side information, makes both mismatch.
TEST(FrameCrc, Layer3MethodsAgreeWithTheReferenceOnRandomFrames) {
  struct TSideCase {
    const char* Name;
    THeaderBytes Header;
    std::size_t Side;
  };
  const TSideCase Cases[] = {
      {"MPEG-1 stereo", {0xFF, 0xFA, 0x90, 0x64}, 32},
      {"MPEG-1 mono", {0xFF, 0xFA, 0x90, 0xC4}, 17},
      {"MPEG-2 stereo", {0xFF, 0xF2, 0x80, 0x00}, 17},
      {"MPEG-2 mono", {0xFF, 0xF2, 0x80, 0xC0}, 9},
  };
  const bool Clmul = Layer3FrameCrcClmulAvailable();
  std::mt19937 Random(2026);
  for (const TSideCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    for (int Round = 0; Round < 500; ++Round) {
      // Exactly the covered bytes: a read past them shows in the sanitizer build.
      TBytes Frame(6 + C.Side);
      for (uint8_t& B : Frame) B = static_cast<uint8_t>(Random());
      std::copy(C.Header.begin(), C.Header.begin() + 2, Frame.begin());
      SealFrame(Frame, 8 * C.Side);
      const auto Matches = [&] {
        const bool Tables = C.Side == 32   ? Layer3FrameCrcMatches<32>(Frame.data())
                            : C.Side == 17 ? Layer3FrameCrcMatches<17>(Frame.data())
                                           : Layer3FrameCrcMatches<9>(Frame.data());
        if (Clmul) {
          EXPECT_EQ(Layer3FrameCrcClmulMatches(Frame.data(), C.Side), Tables);
        }
        return Tables;
      };
      ASSERT_TRUE(Matches()) << "round " << Round;
      const std::size_t Covered = 16 + 8 * C.Side;
      std::size_t Bit = Random() % Covered;
      Bit = Bit < 16 ? 16 + Bit : 48 + (Bit - 16);  // header bytes 2-3, then after the CRC word
      FlipBit(Frame, Bit);
      ASSERT_FALSE(Matches()) << "round " << Round << ", bit " << Bit;
    }
  }
}

// Layer I: 4 allocation bits per subband and channel, once for both channels from the bound up.
struct TLayer1Case {
  const char* Name;
  THeaderBytes Header;
  int64_t Bits;
};

TEST(FrameCrc, Layer1CoversTheAllocationUpToTheBound) {
  // MPEG-1 Layer I, 128 kbit/s, 44.1 kHz: 136-byte frames; byte 3 is mode << 6 | extension << 4.
  const TLayer1Case Cases[] = {
      {"mono", {0xFF, 0xFE, 0x40, 0xC0}, 128},
      {"stereo", {0xFF, 0xFE, 0x40, 0x00}, 256},
      {"dual channel", {0xFF, 0xFE, 0x40, 0x80}, 256},
      {"joint stereo, bound 4", {0xFF, 0xFE, 0x40, 0x40}, 4 * (4 * 2 + 28)},
      {"joint stereo, bound 8", {0xFF, 0xFE, 0x40, 0x50}, 4 * (8 * 2 + 24)},
      {"joint stereo, bound 12", {0xFF, 0xFE, 0x40, 0x60}, 4 * (12 * 2 + 20)},
      {"joint stereo, bound 16", {0xFF, 0xFE, 0x40, 0x70}, 4 * (16 * 2 + 16)},
      {"MPEG-2 mono, 24 kHz", {0xFF, 0xF6, 0x44, 0xC0}, 128},
      {"MPEG-2 joint stereo, bound 8", {0xFF, 0xF6, 0x44, 0x50}, 160},
      {"free format stereo", {0xFF, 0xFE, 0x00, 0x00}, 256},
  };
  const TBytes Payload = Garbage(200, 7);
  for (const TLayer1Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Frame = Cat({TBytes(C.Header.begin(), C.Header.end()), Payload});
    EXPECT_EQ(ProtectedBits(Frame, Frame.size()), C.Bits);
    ExpectCoverageIsExactly(Frame, static_cast<std::size_t>(C.Bits));
    SealFrame(Frame, static_cast<std::size_t>(C.Bits));
    const std::size_t Needed = 6 + static_cast<std::size_t>(C.Bits) / 8;
    EXPECT_EQ(Check(Frame, Needed), TFrameCrcCheck::Match);
    EXPECT_EQ(Check(Frame, Needed - 1), TFrameCrcCheck::Unknown);
    // The header's last two bytes are covered too: the private bit.
    Frame[2] ^= 0x01;
    EXPECT_EQ(Check(Frame), TFrameCrcCheck::Mismatch);
  }
}

// Layer II: the allocations as the table gives their widths, then 2 selection bits per channel of
// each subband with a non-zero allocation. Counted by hand from the tables' subband widths.
struct TLayer2Case {
  const char* Name;
  THeaderBytes Header;
  TBytes Allocation;  // the bytes after the CRC word; zeros follow
  int64_t Bits;
};

TEST(FrameCrc, Layer2CountsAllocationsAndSelectionBits) {
  const TBytes Ones = Fill(40, 0xFF);
  // MPEG-1 Layer II headers: byte 1 0xFC; byte 2 is bit-rate index << 4 | sampling-rate index << 2.
  const TLayer2Case Cases[] = {
      // 48 kHz, 64 kbit/s mono: 27 subbands of 4 (11), 3 (12) and 2 (4) bits.
      {"27 subbands, none allocated", {0xFF, 0xFC, 0x44, 0xC0}, {}, 11 * 4 + 12 * 3 + 4 * 2},
      {"27 subbands, all allocated", {0xFF, 0xFC, 0x44, 0xC0}, Ones, 88 + 27 * 2},
      // 44.1 kHz, 192 kbit/s stereo, 96 per channel: 30 subbands, the last 7 of 2 bits.
      {"30 subbands stereo, none allocated", {0xFF, 0xFC, 0xA0, 0x00}, {}, 2 * (11 * 4 + 12 * 3 + 7 * 2)},
      {"30 subbands stereo, all allocated", {0xFF, 0xFC, 0xA0, 0x00}, Ones, 188 + 30 * 2 * 2},
      // 48 kHz, 384 kbit/s stereo: 27 subbands again.
      {"48 kHz high rate", {0xFF, 0xFC, 0xE4, 0x00}, {}, 2 * 88},
      // 32 kHz, 112 kbit/s mono: 30 subbands.
      {"32 kHz mono high rate", {0xFF, 0xFC, 0x78, 0xC0}, {}, 94},
      // 44.1 kHz, 32 kbit/s mono: 8 subbands (4, 4, then six of 3 bits); subbands 1 and 3 allocated.
      {"8 subbands, two allocated", {0xFF, 0xFC, 0x10, 0xC0}, {0x01, 0x04}, 26 + 2 * 2},
      // 32 kHz, 48 kbit/s mono: 12 subbands.
      {"12 subbands", {0xFF, 0xFC, 0x28, 0xC0}, {}, 2 * 4 + 10 * 3},
      // 44.1 kHz, 64 kbit/s joint stereo, 8 subbands, bound 4: 2 x (4 + 4 + 3 + 3) + 4 x 3.
      {"bound 4, none allocated", {0xFF, 0xFC, 0x40, 0x40}, {}, 40},
      {"bound 4, all allocated", {0xFF, 0xFC, 0x40, 0x40}, Ones, 40 + 8 * 2 * 2},
      {"bound 4, subband 0 of channel 1", {0xFF, 0xFC, 0x40, 0x40}, {0x01}, 40 + 2},
      {"bound 4, shared subband 4", {0xFF, 0xFC, 0x40, 0x40}, {0x00, 0x00, 0x00, 0x02}, 40 + 2 * 2},
      // Bound 16 lies beyond the 8 subbands: plain stereo.
      {"bound past the last subband", {0xFF, 0xFC, 0x40, 0x70}, {}, 2 * (4 + 4 + 6 * 3)},
      // 32 kHz, 64 kbit/s joint stereo, 12 subbands, bound 8: 2 x (4 + 4 + 6 x 3) + 4 x 3.
      {"12 subbands, bound 8", {0xFF, 0xFC, 0x48, 0x50}, Ones, 64 + 12 * 2 * 2},
      // MPEG-2, 22.05 kHz, 64 kbit/s: 30 subbands of 4 (4), 3 (7) and 2 (19) bits.
      {"MPEG-2 stereo, none allocated", {0xFF, 0xF4, 0x80, 0x00}, {}, 2 * (4 * 4 + 7 * 3 + 19 * 2)},
      {"MPEG-2 stereo, all allocated", {0xFF, 0xF4, 0x80, 0x00}, Ones, 150 + 30 * 2 * 2},
      {"MPEG-2 joint stereo, bound 12", {0xFF, 0xF4, 0x80, 0x60}, {}, 2 * (4 * 4 + 7 * 3 + 2) + 18 * 2},
      // MPEG-2 has a single table, so free format does not hide it.
      {"MPEG-2 free format", {0xFF, 0xF4, 0x00, 0xC0}, {}, 75},
      {"MPEG-2.5 mono, 8 kHz", {0xFF, 0xE4, 0x88, 0xC0}, Ones, 75 + 30 * 2},
  };
  for (const TLayer2Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Frame = Cat({TBytes(C.Header.begin(), C.Header.end()), Fill(2), C.Allocation});
    Frame.resize(64);
    EXPECT_EQ(ProtectedBits(Frame, Frame.size()), C.Bits);
    ExpectCoverageIsExactly(Frame, static_cast<std::size_t>(C.Bits));
  }
}

TEST(FrameCrc, Layer2WithoutItsAllocationIsUnknown) {
  // 44.1 kHz, 192 kbit/s stereo: 188 allocation bits, all zero, so 24 bytes after the CRC word.
  TBytes Frame = Cat({TBytes{0xFF, 0xFC, 0xA0, 0x00}, Fill(100)});
  SealFrame(Frame, 188);
  EXPECT_EQ(ProtectedBits(Frame, 6 + 23), -1);
  EXPECT_EQ(Check(Frame, 6 + 23), TFrameCrcCheck::Unknown);
  EXPECT_EQ(ProtectedBits(Frame, 6 + 24), 188);
  EXPECT_EQ(Check(Frame, 6 + 24), TFrameCrcCheck::Match);
  // All allocated: the allocation is readable in 24 bytes, the selection bits are not.
  std::fill(Frame.begin() + 6, Frame.end(), 0xFF);
  SealFrame(Frame, 308);
  EXPECT_EQ(ProtectedBits(Frame, 6 + 24), 308);
  EXPECT_EQ(Check(Frame, 6 + 38), TFrameCrcCheck::Unknown);
  EXPECT_EQ(Check(Frame, 6 + 39), TFrameCrcCheck::Match);
}

// Every prefix of a frame in a buffer of exactly its size: the sanitizer build reports any read
// past Available.
TEST(FrameCrc, ReadsNothingPastAvailable) {
  struct TPrefixCase {
    const char* Name;
    THeaderBytes Header;
    std::size_t Bits;
  };
  const TPrefixCase Cases[] = {
      {"Layer II, all allocated", {0xFF, 0xFC, 0xA0, 0x00}, 308},
      {"Layer I stereo", {0xFF, 0xFE, 0x40, 0x00}, 256},
      {"Layer III mono", {0xFF, 0xFA, 0x90, 0xC0}, 17 * 8},
  };
  for (const TPrefixCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Frame = Cat({TBytes(C.Header.begin(), C.Header.end()), Fill(100, 0xFF)});
    SealFrame(Frame, C.Bits);
    TMpegFrameHdr H;
    ASSERT_TRUE(H.Decode(Frame.data(), 4));
    const std::size_t Needed = 6 + (C.Bits + 7) / 8;
    for (std::size_t Available = 0; Available <= Needed + 1; ++Available) {
      const auto Prefix = std::make_unique<uint8_t[]>(Available);
      std::copy_n(Frame.begin(), Available, Prefix.get());
      EXPECT_EQ(CheckFrameCrc(H, Prefix.get(), Available),
                Available < Needed ? TFrameCrcCheck::Unknown : TFrameCrcCheck::Match)
          << Available << " bytes";
    }
  }
}

TEST(FrameCrc, UncheckableFrames) {
  // MPEG-1 Layer II free format: the allocation table depends on the bit rate.
  const TBytes FreeFormat = Cat({TBytes{0xFF, 0xFC, 0x00, 0x00}, Fill(200)});
  EXPECT_EQ(ProtectedBits(FreeFormat, FreeFormat.size()), -1);
  EXPECT_EQ(Check(FreeFormat), TFrameCrcCheck::Unknown);
  // No CRC word: whatever follows the header.
  const TBytes Unprotected = Frame(kMpeg1L3, kMpeg1L3Length, 0x5A);
  EXPECT_EQ(ProtectedBits(Unprotected, Unprotected.size()), -1);
  EXPECT_EQ(Check(Unprotected), TFrameCrcCheck::NotProtected);
  // A reserved layer, a reserved bit-rate index.
  EXPECT_EQ(Check(Cat({TBytes{0xFF, 0xF8, 0x90, 0x00}, Fill(100)})), TFrameCrcCheck::Unknown);
  EXPECT_EQ(Check(Cat({TBytes{0xFF, 0xFA, 0xF0, 0x00}, Fill(100)})), TFrameCrcCheck::Unknown);
  // Not even the CRC word.
  const TBytes Short = {0xFF, 0xFA, 0x90, 0x00, 0x12};
  EXPECT_EQ(Check(Short), TFrameCrcCheck::Unknown);
}

// Real encodes.
struct TCheckedFrame {
  TMpegFrameHdr Header;
  const uint8_t* Data;
  std::size_t Available;
};
TCheckedFrame At(const TBytes& File, int64_t Start) {
  TCheckedFrame F{{}, File.data() + Start, File.size() - static_cast<std::size_t>(Start)};
  F.Header.Decode(F.Data, static_cast<int64_t>(F.Available));
  return F;
}

// Counts of each result over all frames of File.
std::map<TFrameCrcCheck, int> CheckAll(const TBytes& File) {
  std::map<TFrameCrcCheck, int> Counts;
  for (int64_t Start : FrameStarts(File)) {
    const TCheckedFrame F = At(File, Start);
    ++Counts[CheckFrameCrc(F.Header, F.Data, F.Available)];
  }
  return Counts;
}

struct TLayer3Encoding {
  const char* Name;
  const char* Options;
  int SideInfo;  // bytes
};
std::ostream& operator<<(std::ostream& Out, const TLayer3Encoding& E) { return Out << E.Name; }

const std::vector<TLayer3Encoding> kLayer3Encodings = {
    {"Mpeg1JointStereo", "-p -b 128", 32},
    {"Mpeg1Stereo", "-p -m s -b 160", 32},
    {"Mpeg1Mono", "-p -m m -b 64", 17},
    {"Mpeg1VbrNoTag", "-p -V 4 -t", 32},
    {"Mpeg2Stereo", "-p --resample 22.05 -b 64", 17},
    {"Mpeg2Mono", "-p --resample 16 -m m -b 32", 9},
    {"Mpeg25Stereo", "-p --resample 8 -b 32", 17},
    {"Mpeg25Mono", "-p --resample 11.025 -m m -b 16", 9},
    {"Mpeg1WithID3v2", "-p -b 128 --id3v2-only --tt Title", 32},
};

class Layer3Encodes : public ::testing::TestWithParam<TLayer3Encoding> {
 protected:
  // Each file is encoded when a test first needs it: ctest runs every test in a process of its own.
  static void SetUpTestSuite() { FDir = std::make_unique<TTempDir>(); }
  static void TearDownTestSuite() { FDir.reset(); }
  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kLame);
    const std::string Name = std::string(GetParam().Name) + ".mp3";
    if (!std::filesystem::exists(FDir->File(Name))) {
      const std::string Error = EncodeClip(*FDir, 2, {{Name, GetParam().Options}});
      if (!Error.empty()) FAIL() << Error;
    }
    FFile = ReadFileBytes(FDir->File(Name));
    FStarts = FrameStarts(FFile);
    ASSERT_GE(FStarts.size(), 30u) << "the frames do not chain through the file";
  }

  static inline std::unique_ptr<TTempDir> FDir;
  TBytes FFile;
  std::vector<int64_t> FStarts;
};

TEST_P(Layer3Encodes, EveryFrameMatches) {
  // The Info frame lame writes first is protected as well.
  const std::map<TFrameCrcCheck, int> Counts = CheckAll(FFile);
  EXPECT_EQ(Counts,
            (std::map<TFrameCrcCheck, int>{{TFrameCrcCheck::Match, static_cast<int>(FStarts.size())}}));
  const TCheckedFrame First = At(FFile, FStarts[0]);
  EXPECT_EQ(FrameCrcProtectedBits(First.Header, First.Data, First.Available), 8 * GetParam().SideInfo);
}

TEST_P(Layer3Encodes, CoverageEndsWithTheSideInformation) {
  const std::size_t Start = static_cast<std::size_t>(FStarts[FStarts.size() / 2]);
  const std::size_t SideInfo = static_cast<std::size_t>(GetParam().SideInfo);
  const std::size_t ToEnd = FFile.size() - Start;
  auto CheckMiddle = [&](std::size_t Available) {
    const TCheckedFrame F = At(FFile, static_cast<int64_t>(Start));
    return CheckFrameCrc(F.Header, F.Data, Available);
  };
  EXPECT_EQ(CheckMiddle(6 + SideInfo), TFrameCrcCheck::Match);
  EXPECT_EQ(CheckMiddle(6 + SideInfo - 1), TFrameCrcCheck::Unknown);
  EXPECT_EQ(CheckMiddle(5), TFrameCrcCheck::Unknown);
  FFile[Start + 6 + SideInfo] ^= 0x80;  // main data
  EXPECT_EQ(CheckMiddle(ToEnd), TFrameCrcCheck::Match);
  FFile[Start + 6 + SideInfo - 1] ^= 0x01;  // the last side-information bit
  EXPECT_EQ(CheckMiddle(ToEnd), TFrameCrcCheck::Mismatch);
  FFile[Start + 6 + SideInfo - 1] ^= 0x01;
  FFile[Start + 6] ^= 0x10;  // main_data_begin
  EXPECT_EQ(CheckMiddle(ToEnd), TFrameCrcCheck::Mismatch);
  const int Frames = static_cast<int>(FStarts.size());
  EXPECT_EQ(CheckAll(FFile), (std::map<TFrameCrcCheck, int>{{TFrameCrcCheck::Match, Frames - 1},
                                                            {TFrameCrcCheck::Mismatch, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Lame, Layer3Encodes, ::testing::ValuesIn(kLayer3Encodings),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// The table in each name is the one the bit rate per channel and the sampling rate select.
const std::vector<TLayer2Encoding> kLayer2Encodings = {
    {"Khz48Stereo384TableA", 48000, 2, "-m s -b 384"}, {"Khz48Joint192TableA", 48000, 2, "-m j -b 192"},
    {"Khz48Mono64TableA", 48000, 1, "-m m -b 64"},     {"Khz48Stereo64TableC", 48000, 2, "-m s -b 64"},
    {"Khz44Stereo192TableB", 44100, 2, "-m s -b 192"}, {"Khz44Joint192TableB", 44100, 2, "-m j -b 192"},
    {"Khz44Joint160TableA", 44100, 2, "-m j -b 160"},  {"Khz44Mono56TableA", 44100, 1, "-m m -b 56"},
    {"Khz44Mono32TableC", 44100, 1, "-m m -b 32"},     {"Khz44Dual96TableC", 44100, 2, "-m d -b 96"},
    {"Khz32Mono48TableD", 32000, 1, "-m m -b 48"},     {"Khz32Joint64TableD", 32000, 2, "-m j -b 64"},
    {"Khz32Joint160TableA", 32000, 2, "-m j -b 160"},  {"Khz32Mono112TableB", 32000, 1, "-m m -b 112"},
    {"Khz32Stereo384TableB", 32000, 2, "-m s -b 384"}, {"Khz16Mono8", 16000, 1, "-m m -b 8"},
    {"Khz22Joint64", 22050, 2, "-m j -b 64"},          {"Khz22Mono32", 22050, 1, "-m m -b 32"},
    {"Khz24Stereo160", 24000, 2, "-m s -b 160"},
};

// Every frame with a CRC.
class Layer2Encodes : public TLayer2EncodeTest {
 protected:
  void SetUp() override { Load(1, "-p ", 10); }
};

TEST_P(Layer2Encodes, EveryFrameMatchesAndAFlippedAllocationBitDoesNot) {
  EXPECT_EQ(CheckAll(FFile),
            (std::map<TFrameCrcCheck, int>{{TFrameCrcCheck::Match, static_cast<int>(FStarts.size())}}));
  // The first allocation bit of the first subband.
  FFile[static_cast<std::size_t>(FStarts[FStarts.size() / 2]) + 6] ^= 0x80;
  const int Frames = static_cast<int>(FStarts.size());
  EXPECT_EQ(CheckAll(FFile), (std::map<TFrameCrcCheck, int>{{TFrameCrcCheck::Match, Frames - 1},
                                                            {TFrameCrcCheck::Mismatch, 1}}));
}

INSTANTIATE_TEST_SUITE_P(Twolame, Layer2Encodes, ::testing::ValuesIn(kLayer2Encodings),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
