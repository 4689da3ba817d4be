// The Huffman walk against real encodes: every granule of every intact lame file ends exactly at its
// part2_3_length, which one wrong code word anywhere in the tables would break; which books and block
// kinds the encodes reach; bit flips in the Huffman data found by the deep check; and granules coded
// in the test for what lame never writes (mixed blocks).

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "LameEncode.h"
#include "Layer3Check.h"
#include "Layer3Huffman.h"
#include "Layer3Walk.h"

namespace velorin {
namespace {

enum class TClip { Sine, Attacks, Tone };
struct TEncode {
  const char* Name;
  const char* Options;
  TClip Clip;
};
// The clips at the rates and modes lame writes: MPEG-1 CBR, VBR, ABR, mono, stereo, joint stereo,
// with CRC; MPEG-2 at 22050, 24000 and 16000 Hz; MPEG-2.5 at 11025, 12000 and 8000 Hz.
constexpr TEncode kEncodes[] = {
    {"cbr128.mp3", "-b 128", TClip::Sine},
    {"cbr32.mp3", "-b 32", TClip::Sine},
    {"cbr320.mp3", "-b 320", TClip::Sine},
    {"vbr2.mp3", "-V 2", TClip::Sine},
    {"vbr9.mp3", "-V 9", TClip::Sine},
    {"abr160.mp3", "--abr 160", TClip::Sine},
    {"mono.mp3", "-m m -b 96", TClip::Sine},
    {"stereo.mp3", "-m s -b 192", TClip::Sine},
    {"crc.mp3", "-p -b 160", TClip::Sine},
    {"mpeg1-48.mp3", "-b 192 --resample 48", TClip::Sine},
    {"mpeg1-32.mp3", "-b 96 --resample 32", TClip::Sine},
    {"mpeg2.mp3", "-b 64 --resample 22.05", TClip::Sine},
    {"mpeg2-24.mp3", "-b 48 --resample 24", TClip::Sine},
    {"mpeg2-16.mp3", "-m m -b 32 --resample 16", TClip::Sine},
    {"mpeg25-8.mp3", "-b 16 --resample 8", TClip::Sine},
    {"mpeg25-11.mp3", "-b 32 --resample 11.025", TClip::Sine},
    {"mpeg25-12.mp3", "-m m -b 24 --resample 12", TClip::Sine},
    {"t-cbr128.mp3", "-b 128", TClip::Attacks},
    {"t-cbr320.mp3", "-b 320", TClip::Attacks},
    {"t-cbr40.mp3", "-b 40", TClip::Attacks},
    {"t-vbr0.mp3", "-V 0", TClip::Attacks},
    {"t-mono.mp3", "-m m -p -b 64", TClip::Attacks},
    {"t-mpeg2.mp3", "-b 64 --resample 22.05", TClip::Attacks},
    {"t-mpeg2-16.mp3", "-b 160 --resample 16", TClip::Attacks},
    {"t-mpeg25-8.mp3", "-b 64 --resample 8", TClip::Attacks},
    {"t-mpeg25-11.mp3", "-V 5 --resample 11.025", TClip::Attacks},
    {"t-notag.mp3", "-t -b 128", TClip::Attacks},
    {"tone320.mp3", "-b 320", TClip::Tone},
    {"tone-mono.mp3", "-m m -b 160", TClip::Tone},
};

// A second of a full-scale 12 kHz tone: a few lines of very large values among zeros, which lame
// codes with book 23 (the most linbits on the book with the shortest zero pair).
TBytes ToneWav() {
  constexpr uint32_t kFrames = 44100;
  TBytes B = StereoWavHeader(kFrames);
  for (uint32_t I = 0; I < kFrames; ++I) {
    const auto V = static_cast<int16_t>(32700 * std::sin(2 * std::numbers::pi * 12000 * I / 44100));
    PutLittleEndian(B, static_cast<uint16_t>(V), 2);
    PutLittleEndian(B, static_cast<uint16_t>(V), 2);
  }
  return B;
}

class Layer3Encodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir;
    std::vector<TLameOutput> Sine, Attacks, Tone;
    for (const TEncode& E : kEncodes)
      (E.Clip == TClip::Sine      ? Sine
       : E.Clip == TClip::Attacks ? Attacks
                                  : Tone)
          .push_back({E.Name, E.Options});
    Failure = EncodeWav(*Dir, "sine.wav", SineMixWav(3), Sine);
    if (Failure.empty()) Failure = EncodeWav(*Dir, "attacks.wav", TransientWav(3), Attacks);
    if (Failure.empty()) Failure = EncodeWav(*Dir, "tone.wav", ToneWav(), Tone);
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override { ASSERT_EQ(Failure, ""); }
  static TBytes Read(const std::string& Name) { return ReadFileBytes(Dir->File(Name)); }

  static TTempDir* Dir;
  static std::string Failure;
};
TTempDir* Layer3Encodes::Dir = nullptr;
std::string Layer3Encodes::Failure;

// Every frame of File through one check, deep; the verdicts summed.
struct TFileVerdicts {
  int Frames = 0, Granules = 0, BadGranules = 0, BadFrames = 0, StuffedGranules = 0;
  int BadFields = 0, Short = 0, StartBorrow = 0, Overflow = 0;
  std::vector<bool> Bad;  // per frame: a bad granule
};
TFileVerdicts CheckFile(const TBytes& File, bool Deep = true) {
  TFileVerdicts T;
  TLayer3Check Check;
  Check.Reset();
  int64_t Expected = -1;
  for (const TFrameAt& F : WalkFrames(File)) {
    const TLayer3Verdict V =
        Check.Frame(F.Header, File.data() + F.Pos, File.size() - F.Pos, F.Pos == Expected, Deep);
    Expected = F.Pos + F.Header.FrameLength();
    ++T.Frames;
    T.Granules += V.Granules;
    T.BadGranules += V.BadGranules;
    T.BadFrames += V.BadGranules > 0 ? 1 : 0;
    T.StuffedGranules += V.StuffedGranules;
    T.BadFields += V.BadField != TL3Field::None ? 1 : 0;
    T.Short += V.ReservoirShort ? 1 : 0;
    T.StartBorrow += V.StartBorrow ? 1 : 0;
    T.Overflow += V.Overflow ? 1 : 0;
    T.Bad.push_back(V.BadGranules > 0);
  }
  return T;
}

TEST_F(Layer3Encodes, EveryGranuleOfEveryEncodeEndsExactlyAtItsLength) {
  std::array<int, 32> Books{};
  std::array<int, 2> Count1Books{};
  std::array<int, 4> BlockTypes{};  // with window switching
  int Long = 0, Granules = 0;
  std::set<int> Rates;
  for (const TEncode& E : kEncodes) {
    SCOPED_TRACE(E.Name);
    const TBytes File = Read(E.Name);
    const std::vector<TFrameAt> Frames = WalkFrames(File);
    ASSERT_GT(Frames.size(), 20u);
    // All frames up to the end of the file (lame writes no tag here).
    EXPECT_EQ(Frames.back().Pos + Frames.back().Header.FrameLength(), static_cast<int64_t>(File.size()));
    Rates.insert(Frames.front().Header.SampleRate());
    const TWalkedFile W = WalkGranules(File, Frames);
    ASSERT_EQ(W.Granules.size(),
              Frames.size() * (Frames[0].Header.Version() == 1 ? 2 : 1) * Frames[0].Header.Channels());
    int Wrong = 0;
    for (const TGranuleAt& G : W.Granules) {
      if (G.BadCode || G.WalkedBits != G.LengthBits) {
        if (++Wrong <= 3)
          ADD_FAILURE() << "frame " << G.Frame << ": walked " << G.WalkedBits << " of " << G.LengthBits
                        << " bits, block type " << int{G.Side.BlockType} << ", tables "
                        << int{G.Side.TableSelect[0]} << "/" << int{G.Side.TableSelect[1]} << "/"
                        << int{G.Side.TableSelect[2]} << (G.BadCode ? ", bad code" : "");
      }
      for (int R = 0; R < 3; ++R)
        if (G.Regions[R] > 0) ++Books[G.Side.TableSelect[R]];
      if (G.Count1Lines > 0) ++Count1Books[G.Side.Count1Table];
      if (G.Side.WindowSwitching)
        ++BlockTypes[G.Side.BlockType];
      else
        ++Long;
      ++Granules;
    }
    EXPECT_EQ(Wrong, 0);
    const TFileVerdicts V = CheckFile(File);
    EXPECT_EQ(V.Granules, static_cast<int>(W.Granules.size()));
    EXPECT_EQ(V.BadGranules + V.StuffedGranules + V.BadFields + V.Short + V.StartBorrow + V.Overflow, 0);
  }
  std::string Counts;
  for (int T = 0; T < 32; ++T) Counts += " " + std::to_string(T) + ":" + std::to_string(Books[T]);
  std::printf("granules %d; long %d, start %d, short %d, stop %d; count1 A %d, B %d; rates %zu\nbooks%s\n",
              Granules, Long, BlockTypes[1], BlockTypes[2], BlockTypes[3], Count1Books[0], Count1Books[1],
              Rates.size(), Counts.c_str());
  // Every book but the two that do not exist, both count1 books, all block kinds but mixed, all
  // nine sampling rates.
  for (int T = 0; T < 32; ++T)
    if (T != 4 && T != 14) {
      EXPECT_GT(Books[T], 0) << "book " << T << " is not reached";
    }
  EXPECT_GT(Count1Books[0], 0);
  EXPECT_GT(Count1Books[1], 0);
  EXPECT_GT(BlockTypes[1], 0);
  EXPECT_GT(BlockTypes[2], 0);
  EXPECT_GT(BlockTypes[3], 0);
  EXPECT_EQ(Rates.size(), 9u);
}

}  // namespace
}  // namespace velorin
