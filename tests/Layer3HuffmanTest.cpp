// The Huffman walk against real encodes: every granule of every intact lame file ends exactly at its
// part2_3_length, which one wrong code word anywhere in the tables would break; which books and block
// kinds the encodes reach; bit flips in the Huffman data found by the deep check; and granules coded
// in the test for what lame never writes (mixed blocks).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "BitWriter.h"
#include "LameEncode.h"
#include "Layer3Walk.h"
#include "mpeg/layer3/Layer3Check.h"
#include "mpeg/layer3/Layer3Huffman.h"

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
  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kLame);
    ASSERT_EQ(Failure, "");
  }
  static TBytes Read(const std::string& Name) { return ReadFileBytes(Dir->File(Name)); }

  static TTempDir* Dir;
  static std::string Failure;
};
TTempDir* Layer3Encodes::Dir = nullptr;
std::string Layer3Encodes::Failure;

// Every frame of File through one check, deep; the verdicts summed.
struct TFileVerdicts {
  // StuffedGranules: intact ones that end short of their length, bits left over or a quadruple
  // across the end.
  int Frames = 0, Granules = 0, BadGranules = 0, BadFrames = 0, StuffedGranules = 0;
  int BadFields = 0, Short = 0, StartBorrow = 0, Overlap = 0, Overflow = 0;
  std::vector<bool> Bad;      // per frame: a bad granule
  std::vector<bool> Inexact;  // per frame: a bad granule or one whose data ends short of its length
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
    T.StuffedGranules += V.StuffedGranules + V.StraddlingGranules;
    T.BadFields += V.BadField != TLayer3Field::None ? 1 : 0;
    T.Short += V.ReservoirShort ? 1 : 0;
    T.StartBorrow += V.StartBorrow ? 1 : 0;
    T.Overlap += V.Overlap ? 1 : 0;
    T.Overflow += V.Overflow ? 1 : 0;
    T.Bad.push_back(V.BadGranules > 0);
    T.Inexact.push_back(V.BadGranules + V.StraddlingGranules + V.StuffedGranules > 0);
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
    EXPECT_EQ(
        V.BadGranules + V.StuffedGranules + V.BadFields + V.Short + V.StartBorrow + V.Overlap + V.Overflow,
        0);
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

// Flips Count bits at random in the Huffman data (scale factors included) of distinct granules of
// an encode, Trials times. Returns the share of flipped granules whose frame the deep check flags,
// and the share whose frame has a granule flagged or ending short of its length (lame's granules
// all end exactly there).
struct TFound {
  double Bad = 0;
  double Inexact = 0;
};
TFound FlippedFramesFound(const TBytes& File, int Count, int Trials, uint32_t Seed) {
  const std::vector<TFrameAt> Frames = WalkFrames(File);
  const TWalkedFile W = WalkGranules(File, Frames);
  std::vector<const TGranuleAt*> Coded;
  for (const TGranuleAt& G : W.Granules)
    if (G.LengthBits > 0) Coded.push_back(&G);
  std::mt19937 Random(Seed);
  int Flipped = 0, Bad = 0, Inexact = 0;
  for (int T = 0; T < Trials; ++T) {
    TBytes Damaged = File;
    std::shuffle(Coded.begin(), Coded.end(), Random);
    for (int I = 0; I < Count; ++I) {
      const TGranuleAt& G = *Coded[static_cast<std::size_t>(I)];
      const int64_t Bit = W.FileBit(G.MainBit + static_cast<int64_t>(Random() % G.LengthBits));
      Damaged[static_cast<std::size_t>(Bit / 8)] ^= static_cast<uint8_t>(0x80u >> (Bit % 8));
    }
    const TFileVerdicts V = CheckFile(Damaged);
    EXPECT_EQ(V.BadFields + V.Short + V.Overlap + V.Overflow, 0) << "only main data changed";
    for (int I = 0; I < Count; ++I) {
      const std::size_t Frame = Coded[static_cast<std::size_t>(I)]->Frame;
      ++Flipped;
      Bad += V.Bad[Frame] ? 1 : 0;
      Inexact += V.Inexact[Frame] ? 1 : 0;
    }
  }
  return {static_cast<double>(Bad) / Flipped, static_cast<double>(Inexact) / Flipped};
}

// What bit flips in the Huffman data show. A flip in a sign bit, a linbit or a scale factor changes
// no length and stays unseen. One in a code word loses step, but the books are complete codes that
// fall back into step within a few words, and the count1 region takes up what the big values leave:
// the data overruns its length only when the big values end near it. So few flips show, and as
// few again as data ending short of its length, which the format allows (stuffing) but lame never
// writes. The rates are printed; the test holds that an intact file shows nothing and that flips
// do reach the verdict.
TEST_F(Layer3Encodes, BitFlipsInTheHuffmanData) {
  double Bad = 0, Inexact = 0;
  for (const char* Name : {"t-notag.mp3", "cbr128.mp3"}) {
    const TBytes File = Read(Name);
    EXPECT_EQ(CheckFile(File).BadGranules, 0);
    const TFound One = FlippedFramesFound(File, 1, 300, 1);
    const TFound Eight = FlippedFramesFound(File, 8, 40, 2);
    const TFound Many = FlippedFramesFound(File, 64, 10, 3);
    std::printf(
        "%s: flipped frames flagged %.3f / %.3f / %.3f (1 / 8 / 64 flips), "
        "flagged or ending short %.3f / %.3f / %.3f\n",
        Name, One.Bad, Eight.Bad, Many.Bad, One.Inexact, Eight.Inexact, Many.Inexact);
    Bad += One.Bad + Eight.Bad + Many.Bad;
    Inexact += One.Inexact + Eight.Inexact + Many.Inexact;
  }
  EXPECT_GT(Bad, 0);
  EXPECT_GT(Inexact, Bad);
}

TEST_F(Layer3Encodes, OutOfRangeFieldsInARealEncode) {
  const TBytes File = Read("t-notag.mp3");
  const std::vector<TFrameAt> Frames = WalkFrames(File);
  ASSERT_GT(Frames.size(), 10u);
  // Side-information bits of frame 5 (MPEG-1 joint stereo, no CRC): main_data_begin at 0, the first
  // granule's big_values at 20 + 12, its window-switching flag at 20 + 33, block type after it.
  const int64_t Side = 8 * (Frames[5].Pos + 4);
  struct TCase {
    const char* Name;
    void (*Damage)(TBytes&, int64_t, const std::vector<TFrameAt>&);
    bool Field;
    bool Short;
  };
  const TCase Cases[] = {
      {"big_values 400", [](TBytes& B, int64_t S, const auto&) { SetBits(B, S + 32, 9, 400); }, true, false},
      {"block type 0 with window switching",
       [](TBytes& B, int64_t S, const auto&) {
         SetBits(B, S + 53, 1, 1);
         SetBits(B, S + 54, 2, 0);
       },
       true, false},
      {"main_data_begin past the second frame's reservoir",
       [](TBytes& B, int64_t, const std::vector<TFrameAt>& F) { SetBits(B, 8 * (F[1].Pos + 4), 9, 511); },
       false, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Damaged = File;
    C.Damage(Damaged, Side, Frames);
    const TFileVerdicts V = CheckFile(Damaged);
    EXPECT_EQ(V.BadFields, C.Field ? 1 : 0);
    EXPECT_EQ(V.Short, C.Short ? 1 : 0);
    EXPECT_EQ(V.Bad[5], C.Field) << "the granule with the field is bad";
  }
}

// lame writes no mixed blocks: a granule coded here, MPEG-1 at 44100 Hz, mixed short blocks. Region 0
// ends at line 36 whatever region0_count says, region 1 runs to big_values, then count1.
TEST(Layer3Walk, MixedBlockRegionsFromCodedValues) {
  TLayer3Granule G;
  G.WindowSwitching = true;
  G.BlockType = 2;
  G.MixedBlock = true;
  G.TableSelect[0] = 7;   // x, y up to 5
  G.TableSelect[1] = 24;  // 15 and 4 linbits
  G.BigValues = 40;       // 80 lines: 18 pairs in region 0, 22 in region 1
  G.Count1Table = 0;
  TBytes Data(600, 0);
  TBitWriter W(Data);
  auto Pair = [&](int Table, int X, int Y) {
    const TLayer3Code C = Layer3BigValueCode(Table, std::min(X, 15), std::min(Y, 15));
    ASSERT_GT(C.Length, 0);
    W.Put(C.Length, C.Code);
    for (int V : {X, Y}) {
      if (V >= 15 && Layer3Linbits(Table) > 0) W.Put(Layer3Linbits(Table), static_cast<uint32_t>(V - 15));
      if (V != 0) W.Put(1, 1);  // negative
    }
  };
  W.Put(17 * 1 + 18 * 2, 0);  // scale factors: scalefac_compress 5 (1 and 2 bits)
  G.ScalefacCompress = 5;
  for (int I = 0; I < 18; ++I) Pair(7, I % 6, (I * 5) % 6);
  for (int I = 0; I < 22; ++I) Pair(24, I % 3 == 0 ? 15 + I : I % 16, 16 + I);
  for (int Q : {0xF, 0x8, 0x0, 0x1}) {
    const TLayer3Code C = Layer3Count1Code(0, Q);
    W.Put(C.Length, C.Code);
    W.Put(std::popcount(static_cast<unsigned>(Q)), 0);
  }
  G.Part23Length = static_cast<uint16_t>(W.Offset());
  const TLayer3Bands& Bands = Layer3Bands(1, 44100);
  TLayer3GranuleWalk Walk = WalkLayer3Granule(G, 17 + 36, Bands, false, Data.data(), 0);
  EXPECT_FALSE(Walk.BadCode);
  EXPECT_EQ(Walk.End, G.Part23Length);
  EXPECT_EQ(Walk.Count1Lines, 16);
  EXPECT_FALSE(Walk.Straddle);
  // region0_count does not move region 0 of a window-switching granule.
  G.Region0Count = 3;
  EXPECT_EQ(WalkLayer3Granule(G, 17 + 36, Bands, false, Data.data(), 0).End, G.Part23Length);
  // Read as book 8 in region 0, the same bits go astray (the count1 region takes up the rest).
  G.TableSelect[0] = 8;
  Walk = WalkLayer3Granule(G, 17 + 36, Bands, false, Data.data(), 0);
  EXPECT_TRUE(Walk.End != G.Part23Length || Walk.Count1Lines != 16);
  // A count1 quadruple that would cross the end (the last, 0001: 4 bits and a sign) is not taken:
  // a straddle, which the file as a whole judges.
  G.TableSelect[0] = 7;
  G.Part23Length = static_cast<uint16_t>(G.Part23Length - 2);
  Walk = WalkLayer3Granule(G, 17 + 36, Bands, false, Data.data(), 0);
  EXPECT_FALSE(Walk.BadCode);
  EXPECT_EQ(Walk.End, G.Part23Length - 3);
  EXPECT_EQ(Walk.Count1Lines, 12);
  EXPECT_TRUE(Walk.Straddle);
  // Book 4 does not exist.
  G.TableSelect[1] = 4;
  EXPECT_TRUE(WalkLayer3Granule(G, 17 + 36, Bands, false, Data.data(), 0).BadCode);
}

// Big values that run past part2_3_length as codes of 15 with 13 linbits would take 288 pairs of
// 36 bits each, thousands of bits past the granule: the walk stops within 63 bits past its end,
// and reads no byte more than kLayer3HuffmanOverread past it (the data ends there; a sanitizer build
// catches a read beyond), whatever part2_3_length says.
TEST(Layer3Walk, ValuesPastTheEndStopTheWalk) {
  const TLayer3Code Escape = Layer3BigValueCode(23, 15, 15);
  ASSERT_GT(Escape.Length, 0);
  const int PairBits = Escape.Length + 2 * (13 + 1);
  TBytes Escapes(288 * PairBits / 8 + kLayer3HuffmanOverread, 0);
  TBitWriter W(Escapes);
  while (W.Offset() + PairBits <= static_cast<int64_t>(Escapes.size()) * 8)
    W.Put(Escape.Length, Escape.Code).Put(14, 0x3FFF).Put(14, 0x3FFF);

  TLayer3Granule G;
  G.BigValues = 288;
  G.TableSelect[0] = G.TableSelect[1] = G.TableSelect[2] = 23;
  G.Region0Count = 7;
  G.Region1Count = 7;
  const TLayer3Bands& Bands = Layer3Bands(1, 44100);
  for (const int Length : {0, 1, 35, 36, 37, 100, 700, 4095}) {
    SCOPED_TRACE(Length);
    G.Part23Length = static_cast<uint16_t>(Length);
    const std::vector<uint8_t> Data(Escapes.begin(),
                                    Escapes.begin() + (Length + 7) / 8 + kLayer3HuffmanOverread);
    const TLayer3GranuleWalk Walk = WalkLayer3Granule(G, 0, Bands, false, Data.data(), 0);
    EXPECT_FALSE(Walk.BadCode);
    EXPECT_GT(Walk.End, Length);
    EXPECT_LE(Walk.End, Length + 63);
    EXPECT_EQ(Walk.End % PairBits, 0) << "the walk stops between pairs";
  }
  // With room for them all, the pairs are all taken: the end stops only a walk that passed it.
  G.Part23Length = static_cast<uint16_t>(288 * PairBits);
  EXPECT_EQ(WalkLayer3Granule(G, 0, Bands, false, Escapes.data(), 0).End, 288 * PairBits);
}

}  // namespace
}  // namespace velorin
