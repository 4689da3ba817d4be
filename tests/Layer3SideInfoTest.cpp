// Layer III side information built field by field: every field read back from its place in each
// layout, each out-of-range field named, the scale factors' lengths behind part2_3_length; the bit
// reservoir across frames; and the whole check on frames built as bytes.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "BitWriter.h"
#include "Mp3Bytes.h"
#include "mpeg/layer3/Layer3Check.h"
#include "mpeg/layer3/Layer3Reservoir.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideInfo.h"
#include "mpeg/layer3/Layer3SideRanges.h"
#include "mpeg/layer3/Layer3SideSummary.h"

namespace velorin {
namespace {

// Headers for each layout: MPEG-1 128 kbit/s 44100 Hz, MPEG-2 64 kbit/s 22050 Hz; byte 1 bit 0
// clear for a CRC word; byte 3 the channel mode (and mode extension).
constexpr THeaderBytes kMpeg1Stereo = {0xFF, 0xFB, 0x90, 0x00};
constexpr THeaderBytes kMpeg1MonoCrc = {0xFF, 0xFA, 0x90, 0xC0};
constexpr THeaderBytes kLsfStereo = {0xFF, 0xF3, 0x80, 0x00};
constexpr THeaderBytes kLsfMono = {0xFF, 0xF3, 0x80, 0xC0};
constexpr THeaderBytes kLsfIntensity = {0xFF, 0xF3, 0x80, 0x50};  // joint stereo, intensity on
constexpr THeaderBytes kLsfMidSide = {0xFF, 0xF3, 0x80, 0x60};    // joint stereo, M/S only

TMpegFrameHdr HeaderOf(const THeaderBytes& B) {
  TMpegFrameHdr H;
  EXPECT_TRUE(H.Decode(B.data(), 4));
  return H;
}

// Writes Side into a frame of Header's length at its place, in the order the format has them.
TBytes FrameWith(const THeaderBytes& Header, const TLayer3SideInfo& Side) {
  const TMpegFrameHdr H = HeaderOf(Header);
  TBytes B = Frame(Header, H.FrameLength());
  TBitWriter W(B, 8 * (4 + (H.Protected() ? 2 : 0)));
  const bool Lsf = H.Version() != 1;
  const int Channels = H.Channels();
  W.Put(Lsf ? 8 : 9, static_cast<uint32_t>(Side.MainDataBegin));
  W.Put(Lsf ? Channels : (Channels == 1 ? 5 : 3), static_cast<uint32_t>(Side.PrivateBits));
  if (!Lsf)
    for (int Ch = 0; Ch < Channels; ++Ch) W.Put(4, Side.Scfsi[Ch]);
  for (int Gr = 0; Gr < (Lsf ? 1 : 2); ++Gr) {
    for (int Ch = 0; Ch < Channels; ++Ch) {
      const TLayer3Granule& G = Side.Granule[Gr][Ch];
      W.Put(12, G.Part23Length).Put(9, G.BigValues).Put(8, G.GlobalGain).Put(Lsf ? 9 : 4, G.ScalefacCompress);
      W.Put(1, G.WindowSwitching);
      if (G.WindowSwitching) {
        W.Put(2, G.BlockType).Put(1, G.MixedBlock).Put(5, G.TableSelect[0]).Put(5, G.TableSelect[1]);
        W.Put(3, G.SubblockGain[0]).Put(3, G.SubblockGain[1]).Put(3, G.SubblockGain[2]);
      } else {
        W.Put(5, G.TableSelect[0]).Put(5, G.TableSelect[1]).Put(5, G.TableSelect[2]);
        W.Put(4, G.Region0Count).Put(3, G.Region1Count);
      }
      if (!Lsf) W.Put(1, G.Preflag);
      W.Put(1, G.ScalefacScale).Put(1, G.Count1Table);
    }
  }
  EXPECT_EQ(W.Offset(), 8 * (4 + (H.Protected() ? 2 : 0) + SideInfoLength(H.Version(), H.ChannelMode())));
  return B;
}

// Distinct values in every field, so that a field read from its neighbour's bits shows.
TLayer3SideInfo Busy(bool Lsf, bool WindowSwitching) {
  TLayer3SideInfo S;
  S.MainDataBegin = Lsf ? 0xA5 : 0x1A5;
  S.PrivateBits = 1;
  S.Scfsi[0] = 0x9;
  S.Scfsi[1] = 0x6;
  int Seed = 1;
  for (auto& Granule : S.Granule) {
    for (TLayer3Granule& G : Granule) {
      ++Seed;
      G.Part23Length = static_cast<uint16_t>(3000 + Seed);
      G.BigValues = static_cast<uint16_t>(200 + Seed);
      G.GlobalGain = static_cast<uint8_t>(150 + Seed);
      G.ScalefacCompress = static_cast<uint16_t>(Lsf ? 300 + Seed : Seed % 16);
      G.WindowSwitching = WindowSwitching;
      G.BlockType = WindowSwitching ? static_cast<uint8_t>(1 + Seed % 3) : 0;
      G.MixedBlock = WindowSwitching && Seed % 2;
      G.TableSelect[0] = static_cast<uint8_t>(Seed + 10);
      G.TableSelect[1] = static_cast<uint8_t>(Seed + 20);
      G.TableSelect[2] = WindowSwitching ? 0 : static_cast<uint8_t>(Seed + 1);
      if (WindowSwitching) {
        G.SubblockGain[0] = static_cast<uint8_t>(Seed % 8);
        G.SubblockGain[1] = static_cast<uint8_t>((Seed + 3) % 8);
        G.SubblockGain[2] = static_cast<uint8_t>((Seed + 5) % 8);
      } else {
        G.Region0Count = static_cast<uint8_t>(Seed + 4);
        G.Region1Count = static_cast<uint8_t>(Seed % 8);
      }
      G.Preflag = !Lsf && Seed % 2;
      G.ScalefacScale = Seed % 3 == 0;
      G.Count1Table = static_cast<uint8_t>(Seed % 2 == 0);
    }
  }
  return S;
}

// Busy side information with every field drawn at random near its bounds: sometimes in range,
// often not.
TLayer3SideInfo RandomSideInfo(std::mt19937& Random, bool Lsf, bool WindowSwitching) {
  const auto Pick = [&Random](int Low, int High) {
    return std::uniform_int_distribution<int>(Low, High)(Random);
  };
  TLayer3SideInfo S = Busy(Lsf, WindowSwitching);
  S.MainDataBegin = Pick(0, Lsf ? 255 : 511);
  S.Scfsi[0] = static_cast<uint8_t>(Pick(0, 15));
  S.Scfsi[1] = static_cast<uint8_t>(Pick(0, 15));
  for (auto& Granule : S.Granule) {
    for (TLayer3Granule& G : Granule) {
      G.Part23Length = static_cast<uint16_t>(Pick(0, 3) == 0 ? Pick(0, 140) : Pick(0, 4095));
      G.BigValues = static_cast<uint16_t>(Pick(0, 3) == 0 ? Pick(280, 511) : Pick(0, 288));
      G.ScalefacCompress = static_cast<uint16_t>(Pick(0, Lsf ? 511 : 15));
      G.WindowSwitching = Pick(0, 1) == 1;
      G.BlockType = G.WindowSwitching ? static_cast<uint8_t>(Pick(0, 8) == 0 ? 0 : Pick(1, 3)) : 0;
      G.MixedBlock = G.WindowSwitching && Pick(0, 1) == 1;
      G.Region0Count = G.WindowSwitching ? 0 : static_cast<uint8_t>(Pick(0, 15));
      G.Region1Count = G.WindowSwitching ? 0 : static_cast<uint8_t>(Pick(0, 7));
    }
  }
  return S;
}

void ExpectSame(const TLayer3Granule& A, const TLayer3Granule& B) {
  EXPECT_EQ(A.Part23Length, B.Part23Length);
  EXPECT_EQ(A.BigValues, B.BigValues);
  EXPECT_EQ(A.GlobalGain, B.GlobalGain);
  EXPECT_EQ(A.ScalefacCompress, B.ScalefacCompress);
  EXPECT_EQ(A.WindowSwitching, B.WindowSwitching);
  EXPECT_EQ(A.BlockType, B.BlockType);
  EXPECT_EQ(A.MixedBlock, B.MixedBlock);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(A.TableSelect[I], B.TableSelect[I]) << I;
    EXPECT_EQ(A.SubblockGain[I], B.SubblockGain[I]) << I;
  }
  EXPECT_EQ(A.Region0Count, B.Region0Count);
  EXPECT_EQ(A.Region1Count, B.Region1Count);
  EXPECT_EQ(A.Preflag, B.Preflag);
  EXPECT_EQ(A.ScalefacScale, B.ScalefacScale);
  EXPECT_EQ(A.Count1Table, B.Count1Table);
}

TEST(Layer3SideInfo, EveryFieldReadsBackInEveryLayout) {
  struct TCase {
    const char* Name;
    THeaderBytes Header;
  };
  const TCase Cases[] = {
      {"MPEG-1 stereo", kMpeg1Stereo},
      {"MPEG-1 mono with CRC", kMpeg1MonoCrc},
      {"MPEG-2 stereo", kLsfStereo},
      {"MPEG-2 mono", kLsfMono},
  };
  for (const TCase& C : Cases) {
    for (bool Switching : {false, true}) {
      SCOPED_TRACE(std::string(C.Name) + (Switching ? ", window switching" : ", long blocks"));
      const TMpegFrameHdr H = HeaderOf(C.Header);
      const bool Lsf = H.Version() != 1;
      TLayer3SideInfo In = Busy(Lsf, Switching);
      const TBytes B = FrameWith(C.Header, In);
      TLayer3SideInfo Out;
      ASSERT_TRUE(DecodeLayer3SideInfo(H, B.data(), B.size(), Out));
      EXPECT_EQ(Out.Lsf, Lsf);
      EXPECT_EQ(Out.Granules, Lsf ? 1 : 2);
      EXPECT_EQ(Out.Channels, H.Channels());
      EXPECT_EQ(Out.MainDataBegin, In.MainDataBegin);
      EXPECT_EQ(Out.PrivateBits, In.PrivateBits);
      for (int Ch = 0; Ch < Out.Channels; ++Ch) EXPECT_EQ(Out.Scfsi[Ch], Lsf ? 0 : In.Scfsi[Ch]);
      for (int Gr = 0; Gr < Out.Granules; ++Gr)
        for (int Ch = 0; Ch < Out.Channels; ++Ch) ExpectSame(Out.Granule[Gr][Ch], In.Granule[Gr][Ch]);
      // Cut one byte short of the side information: nothing is read.
      const std::size_t Need = 4 + (H.Protected() ? 2 : 0) + SideInfoLength(H.Version(), H.ChannelMode());
      EXPECT_FALSE(DecodeLayer3SideInfo(H, B.data(), Need - 1, Out));
    }
  }
}

// A side information every check passes: long blocks, scalefac_compress 15 in MPEG-1 (4 and 3 bits
// per factor: 11 x 4 + 10 x 3 = 74 bits of scale factors).
TLayer3SideInfo Clean(bool Lsf) {
  TLayer3SideInfo S;
  for (auto& Granule : S.Granule) {
    for (TLayer3Granule& G : Granule) {
      G.Part23Length = 1000;
      G.BigValues = 100;
      G.ScalefacCompress = Lsf ? 0 : 15;
      G.Region0Count = 7;
      G.Region1Count = 7;
    }
  }
  return S;
}

TEST(Layer3SideInfo, EachFieldOutOfRangeIsNamed) {
  struct TCase {
    const char* Name;
    void (*Change)(TLayer3Granule&);
    TLayer3Field Expected;
  };
  const TCase Cases[] = {
      {"clean", [](TLayer3Granule&) {}, TLayer3Field::None},
      {"288 pairs fill the granule", [](TLayer3Granule& G) { G.BigValues = 288; }, TLayer3Field::None},
      {"289 pairs", [](TLayer3Granule& G) { G.BigValues = 289; }, TLayer3Field::BigValues},
      {"511 pairs", [](TLayer3Granule& G) { G.BigValues = 511; }, TLayer3Field::BigValues},
      {"block type 0 with window switching",
       [](TLayer3Granule& G) {
         G.WindowSwitching = true;
         G.BlockType = 0;
       },
       TLayer3Field::BlockType},
      {"short blocks",
       [](TLayer3Granule& G) {
         G.WindowSwitching = true;
         G.BlockType = 2;
       },
       TLayer3Field::None},
      {"regions end at the last band",
       [](TLayer3Granule& G) {
         G.Region0Count = 15;
         G.Region1Count = 5;
       },
       TLayer3Field::None},
      {"regions end past the last band",
       [](TLayer3Granule& G) {
         G.Region0Count = 15;
         G.Region1Count = 6;
       },
       TLayer3Field::RegionCount},
      {"part2_3_length holds the scale factors", [](TLayer3Granule& G) { G.Part23Length = 74; },
       TLayer3Field::None},
      {"part2_3_length one short of them", [](TLayer3Granule& G) { G.Part23Length = 73; },
       TLayer3Field::Part23Length},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // In the last granule and channel, so that the checks reach it.
    TLayer3SideInfo S = Clean(false);
    C.Change(S.Granule[1][1]);
    const TMpegFrameHdr H = HeaderOf(kMpeg1Stereo);
    const TBytes B = FrameWith(kMpeg1Stereo, S);
    TLayer3SideInfo Read;
    ASSERT_TRUE(DecodeLayer3SideInfo(H, B.data(), B.size(), Read));
    EXPECT_EQ(CheckLayer3SideInfo(Read), C.Expected);
    EXPECT_EQ(CheckLayer3Granule(Read, 0, 0), TLayer3Field::None);
  }
  EXPECT_STREQ(Layer3FieldName(TLayer3Field::BigValues), "big_values");
  EXPECT_STREQ(Layer3FieldName(TLayer3Field::BlockType), "block_type");
  EXPECT_STREQ(Layer3FieldName(TLayer3Field::RegionCount), "region_count");
  EXPECT_STREQ(Layer3FieldName(TLayer3Field::Part23Length), "part2_3_length");
  EXPECT_STREQ(Layer3FieldName(TLayer3Field::None), "");
}

// The vector summary of MPEG-1 two-channel side information on random fields near their bounds:
// the same main_data_begin and granule bits as the full decode; every frame with a field out of
// range flagged; an intact frame flagged only where a part2_3_length stays below the most
// scale-factor bits its scalefac_compress allows.
TEST(Layer3SideInfo, VectorSummaryFlagsEveryFrameOutOfRange) {
  if (!Layer3SideVectorAvailable()) GTEST_SKIP() << "no AVX2 on this CPU";
  std::mt19937 Random(14);
  int Flagged = 0;
  int Bad = 0;
  for (int Round = 0; Round < 20000; ++Round) {
    const TLayer3SideInfo S = RandomSideInfo(Random, false, Round % 2 == 1);
    const TBytes B = FrameWith(kMpeg1Stereo, S);
    const TLayer3PackedSummary Summary = SummarizeLayer3Mpeg1StereoVector(B.data() + 4);
    TLayer3SideInfo Read;
    ASSERT_TRUE(DecodeLayer3SideInfo(HeaderOf(kMpeg1Stereo), B.data(), B.size(), Read));
    int Bits = 0;
    bool BelowMost = false;
    for (const auto& Granule : Read.Granule) {
      for (const TLayer3Granule& G : Granule) {
        Bits += G.Part23Length;
        BelowMost = BelowMost || G.Part23Length < kLayer3Mpeg1MostPart2Bits[G.ScalefacCompress];
      }
    }
    ASSERT_EQ(Summary.GranuleBits(), Bits) << "round " << Round;
    ASSERT_EQ(Summary.MainDataBegin(), S.MainDataBegin) << "round " << Round;
    const bool IsBad = CheckLayer3SideInfo(Read) != TLayer3Field::None;
    const bool IsFlagged = Summary.MayBeOutOfRange();
    ASSERT_TRUE(!IsBad || IsFlagged) << "round " << Round << ": "
                                     << Layer3FieldName(CheckLayer3SideInfo(Read));
    ASSERT_TRUE(!IsFlagged || IsBad || BelowMost) << "round " << Round;
    Flagged += IsFlagged ? 1 : 0;
    Bad += IsBad ? 1 : 0;
  }
  // Both kinds of frame were there.
  EXPECT_GT(Bad, 1000);
  EXPECT_LT(Flagged, 19000);
}

// The per-frame summary of every layout on random fields near their bounds: the same
// main_data_begin and granule bits as the full decode, and out of range exactly where the full
// check finds a field out of range.
TEST(Layer3SideInfo, SummaryAgreesWithTheFullCheckInEveryLayout) {
  struct TCase {
    const char* Name;
    THeaderBytes Header;
  };
  const TCase Cases[] = {
      {"MPEG-1 stereo", kMpeg1Stereo},     {"MPEG-1 mono with CRC", kMpeg1MonoCrc},
      {"MPEG-2 stereo", kLsfStereo},       {"MPEG-2 mono", kLsfMono},
      {"MPEG-2 intensity", kLsfIntensity}, {"MPEG-2 mid/side", kLsfMidSide},
  };
  std::mt19937 Random(25);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TMpegFrameHdr H = HeaderOf(C.Header);
    const bool Lsf = H.Version() != 1;
    int Bad = 0;
    for (int Round = 0; Round < 5000; ++Round) {
      const TLayer3SideInfo S = RandomSideInfo(Random, Lsf, Round % 2 == 1);
      const TBytes B = FrameWith(C.Header, S);
      const TLayer3SideSummary Summary = SummarizeLayer3SideInfo(H, B.data(), B.size());
      TLayer3SideInfo Read;
      ASSERT_TRUE(DecodeLayer3SideInfo(H, B.data(), B.size(), Read));
      ASSERT_TRUE(Summary.Valid);
      int Bits = 0;
      for (int Gr = 0; Gr < Read.Granules; ++Gr)
        for (int Ch = 0; Ch < Read.Channels; ++Ch) Bits += Read.Granule[Gr][Ch].Part23Length;
      ASSERT_EQ(Summary.Lsf, Lsf);
      ASSERT_EQ(Summary.MainDataBegin, S.MainDataBegin) << "round " << Round;
      ASSERT_EQ(Summary.GranuleBits, Bits) << "round " << Round;
      const bool IsBad = CheckLayer3SideInfo(Read) != TLayer3Field::None;
      ASSERT_EQ(Summary.OutOfRange, IsBad)
          << "round " << Round << ": " << Layer3FieldName(CheckLayer3SideInfo(Read));
      Bad += IsBad ? 1 : 0;
    }
    // Both kinds of frame were there.
    EXPECT_GT(Bad, 500);
    EXPECT_LT(Bad, 4500);
  }
}

TEST(Layer3ScaleFactors, LengthsFollowCompressionScfsiAndPartitions) {
  TLayer3SideInfo S = Clean(false);
  S.Channels = 2;
  S.Granules = 2;
  TLayer3Granule& G = S.Granule[1][0];
  // scalefac_compress 13: 3 and 3 bits. Long blocks 21 bands; scfsi leaves out the groups it reuses
  // in granule 1 (bands 0-5, 6-10, 11-15, 16-20 for bits 3 to 0).
  G.ScalefacCompress = 13;
  S.Granule[0][0].ScalefacCompress = 13;
  EXPECT_EQ(Layer3Part2Bits(S, 1, 0), 21 * 3);
  S.Scfsi[0] = 0x8;
  EXPECT_EQ(Layer3Part2Bits(S, 1, 0), 15 * 3);
  S.Scfsi[0] = 0xF;
  EXPECT_EQ(Layer3Part2Bits(S, 1, 0), 0);
  EXPECT_EQ(Layer3Part2Bits(S, 0, 0), 21 * 3) << "granule 0 reuses nothing";
  // Short blocks ignore scfsi: 18 + 18 factors; mixed blocks 17 + 18.
  G.ScalefacCompress = 11;  // 3 and 1 bits
  G.WindowSwitching = true;
  G.BlockType = 2;
  EXPECT_EQ(Layer3Part2Bits(S, 1, 0), 18 * 3 + 18 * 1);
  G.MixedBlock = true;
  EXPECT_EQ(Layer3Part2Bits(S, 1, 0), 17 * 3 + 18 * 1);

  // MPEG-2: scalefac_compress 399 gives slen 4, 4, 3, 3 over 6, 5, 5, 5 bands; 450 (400-499) gives
  // 2, 2, 2 over 6, 5, 7 (and 3 with slen 0); 510 gives 3, 1 over 11, 10 bands. The right channel
  // under intensity stereo reads 399 as half value 199: 1, 0, 3 over 6, 6, 6.
  TLayer3SideInfo L = Clean(true);
  L.Lsf = true;
  L.Granules = 1;
  L.Channels = 2;
  struct TLsfCase {
    int Compress;
    bool Intensity;
    int Channel;
    bool Short;
    int Bits;
  };
  const TLsfCase Cases[] = {
      {399, false, 1, false, 4 * 6 + 4 * 5 + 3 * 5 + 3 * 5},
      {450, false, 0, false, 2 * 6 + 2 * 5 + 2 * 7},
      {510, false, 0, false, 3 * 11 + 1 * 10},
      {510, false, 0, true, 3 * 18 + 1 * 18},
      {399, true, 0, false, 4 * 6 + 4 * 5 + 3 * 5 + 3 * 5},
      {399, true, 1, false, 1 * 6 + 0 * 6 + 3 * 6},
      {100, true, 1, false, 1 * 7 + 2 * 7 + 2 * 7},  // half value 50: 1, 2, 2 over 7, 7, 7
      {511, true, 1, true, 3 * 15 + 2 * 12},         // half value 255: 3, 2 over 15, 12
  };
  for (const TLsfCase& C : Cases) {
    SCOPED_TRACE(C.Compress);
    L.Intensity = C.Intensity;
    TLayer3Granule& Lg = L.Granule[0][C.Channel];
    Lg.ScalefacCompress = static_cast<uint16_t>(C.Compress);
    Lg.WindowSwitching = C.Short;
    Lg.BlockType = C.Short ? 2 : 0;
    EXPECT_EQ(Layer3Part2Bits(L, 0, C.Channel), C.Bits);
  }
}

TEST(Layer3SideInfo, IntensityRightChannelHasItsOwnScaleFactorLengths) {
  // 50 bits hold the right channel's factors under intensity stereo (24 bits) but not under M/S
  // stereo (74 bits).
  TLayer3SideInfo S = Clean(true);
  S.Granule[0][1].ScalefacCompress = 399;
  S.Granule[0][1].Part23Length = 50;
  for (const auto& [Header, Expected] :
       {std::pair{kLsfIntensity, TLayer3Field::None}, std::pair{kLsfMidSide, TLayer3Field::Part23Length}}) {
    const TBytes B = FrameWith(Header, S);
    TLayer3SideInfo Read;
    ASSERT_TRUE(DecodeLayer3SideInfo(HeaderOf(Header), B.data(), B.size(), Read));
    EXPECT_EQ(CheckLayer3SideInfo(Read), Expected);
  }
}

// The reservoir over a sequence of frames: main_data_begin, own main-data bytes, granule bits and
// continuity of each, and what each frame shows.
struct TReservoirStep {
  int Begin;
  int Bytes;
  int64_t Bits;
  bool Continuous;
  const char* Shows;  // "", "short", "start", "overlap N" (by N bytes), "overflow", joined by "+"
  int Available;
};

std::string Shows(const TLayer3ReservoirVerdict& V) {
  std::string Text;
  const auto Add = [&](const std::string& What) { Text += (Text.empty() ? "" : "+") + What; };
  if (V.Short) Add("short");
  if (V.StartBorrow) Add("start");
  if (V.Overlap) Add("overlap " + std::to_string(V.Overlapped));
  if (V.Overflow) Add("overflow");
  return Text;
}

TEST(Layer3Reservoir, SequencesOfFrames) {
  struct TCase {
    const char* Name;
    bool Lsf;
    std::vector<TReservoirStep> Steps;
  };
  const std::vector<TCase> Cases = {
      {"borrowing what earlier frames left",
       false,
       {{0, 100, 400, false, "", 0}, {50, 100, 1200, true, "", 100}, {0, 300, 2400, true, "", 200}}},
      // A frame begins its granules at the earliest in the byte after the one that holds the
      // previous frame's last bit, wherever that lies.
      {"main data inside the previous frame's granules",
       false,
       {{0, 200, 800, false, "", 0},
        {100, 200, 8 * 150, true, "", 200},
        {151, 200, 8, true, "overlap 1", 400}}},
      {"main data right after the previous frame's granules",
       false,
       {{0, 200, 800, false, "", 0}, {100, 200, 8 * 150, true, "", 200}, {150, 200, 0, true, "", 400}}},
      {"the previous frame's last byte holds one bit of its granules",
       false,
       {{0, 200, 8 * 100 + 1, false, "", 0}, {100, 200, 8, true, "overlap 1", 200}}},
      {"granules that end in an earlier frame's bytes",
       false,
       {{0, 300, 0, false, "", 0},
        {250, 100, 8 * 10, true, "", 300},  // 10 bytes, 240 before its own main data
        {341, 100, 8, true, "overlap 1", 400}}},
      {"an empty frame between",
       false,
       {{0, 200, 800, false, "", 0},
        {150, 200, 0, true, "", 200},  // no bits: where it begins does not matter
        {301, 200, 8, true, "overlap 1", 400}}},
      {"overlapping a stream's first frame that borrowed from before it",
       false,
       {{40, 100, 8 * 100, false, "start", 0}, {41, 100, 8, true, "overlap 1", 100}}},
      // A frame that is short, or follows one whose granules ran past its end, shows that alone.
      {"short rather than overlapping",
       false,
       {{0, 100, 8 * 100, false, "", 0}, {101, 100, 8, true, "short", 100}}},
      {"after granules past the frame's end",
       false,
       {{0, 100, 8 * 101, false, "overflow", 0}, {100, 100, 0, true, "", 100}}},
      {"overlap in MPEG-2", true, {{0, 100, 8 * 60, false, "", 0}, {41, 100, 8, true, "overlap 1", 100}}},
      {"asking more than is there",
       false,
       {{0, 100, 0, false, "", 0}, {100, 100, 0, true, "", 100}, {201, 100, 8, true, "short", 200}}},
      {"the first frame borrows from before the stream",
       false,
       {{40, 100, 0, false, "start", 0},
        {140, 100, 0, true, "start", 100},  // as far back as the first frame reached
        {241, 100, 8, true, "short", 200}}},
      {"a discontinuity starts over",
       false,
       {{0, 300, 0, false, "", 0}, {200, 300, 0, true, "", 300}, {20, 300, 0, false, "start", 0}}},
      {"granules past the frame's end",
       false,
       {{0, 100, 0, false, "", 0},
        {50, 100, 8 * 150, true, "", 100},
        {0, 100, 8 * 100 + 1, true, "overflow", 200}}},
      {"at most 511 bytes count",
       false,
       {{0, 400, 0, false, "", 0}, {0, 400, 0, true, "", 400}, {511, 400, 0, true, "", 511}}},
      {"at most 255 bytes in MPEG-2", true, {{0, 400, 0, false, "", 0}, {255, 400, 0, true, "", 255}}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TLayer3Reservoir R;
    R.Reset();
    int Index = 0;
    for (const TReservoirStep& S : C.Steps) {
      SCOPED_TRACE(Index++);
      const TLayer3ReservoirVerdict V = R.Frame(S.Begin, S.Bytes, S.Bits, S.Continuous, C.Lsf);
      EXPECT_EQ(Shows(V), S.Shows);
      EXPECT_EQ(V.Asked, S.Begin);
      EXPECT_EQ(V.Available, S.Available);
    }
  }
}

// Frames of zero payload (zero side information: every granule empty), the check on each.
TEST(Layer3Check, ReservoirVerdictsOnFramesBuiltAsBytes) {
  const TMpegFrameHdr H = HeaderOf(kMpeg1Stereo);
  const auto Length = static_cast<std::size_t>(H.FrameLength());
  const int MainBytes = static_cast<int>(Length) - 4 - 32;
  TBytes Stream = Frames(kMpeg1Stereo, static_cast<int64_t>(Length), 4);
  // Frame 1 borrows all of frame 0's main data; frame 2 one byte more than frames 0 and 1 left is
  // beyond 511, so it asks 511 of 2 x 381; frame 3 asks 300 with 8 x (300 + 381) + 1 bits.
  SetBits(Stream, 8 * (Length + 4), 9, static_cast<uint32_t>(MainBytes));
  SetBits(Stream, 8 * (2 * Length + 4), 9, 511);
  TBitWriter W(Stream, 8 * (3 * Length + 4));
  W.Put(9, 300).Put(3, 0).Put(8, 0).Put(12, 4095).Put(47, 0).Put(12, 4095).Put(47, 0).Put(12, 4095);
  W.Put(47, 0).Put(12, 8 * (300 + MainBytes) + 1 - 3 * 4095);
  TLayer3Check Check;
  Check.Reset();
  std::vector<TLayer3Verdict> V;
  for (std::size_t F = 0; F < 4; ++F)
    V.push_back(Check.Frame(H, Stream.data() + F * Length, Stream.size() - F * Length, F > 0, true));
  EXPECT_FALSE(V[0].ReservoirShort || V[0].StartBorrow || V[0].Overflow);
  EXPECT_EQ(V[0].Granules, 4);
  EXPECT_EQ(V[0].BadGranules, 0);
  EXPECT_FALSE(V[1].ReservoirShort || V[1].StartBorrow || V[1].Overflow);
  EXPECT_EQ(V[1].Asked, MainBytes);
  EXPECT_FALSE(V[2].ReservoirShort);
  EXPECT_EQ(V[2].Available, 511);
  EXPECT_TRUE(V[3].Overflow);
  EXPECT_GT(V[3].BadGranules, 0) << "the last granule runs past the frame";

  // The same frame 1 as a stream's first frame, or after a gap: a start borrow, not walked.
  Check.Reset();
  const TLayer3Verdict First = Check.Frame(H, Stream.data() + Length, Length, false, true);
  EXPECT_TRUE(First.StartBorrow);
  EXPECT_FALSE(First.ReservoirShort);
  EXPECT_EQ(First.Granules, 0);
  // Frame 1 right after frame 0 but told it does not continue it.
  Check.Reset();
  Check.Frame(H, Stream.data(), Length, false, true);
  const TLayer3Verdict Gap = Check.Frame(H, Stream.data() + Length, Length, false, true);
  EXPECT_TRUE(Gap.StartBorrow);
  // Continuing, the same frame asks more than the 0 bytes a fresh stream has: short.
  Check.Reset();
  const TLayer3Verdict Short = Check.Frame(H, Stream.data() + Length, Length, true, true);
  EXPECT_TRUE(Short.ReservoirShort);
  EXPECT_EQ(Short.Asked, MainBytes);
  EXPECT_EQ(Short.Available, 0);

  // A frame cut short or of another layer gives nothing.
  EXPECT_EQ(Check.Frame(H, Stream.data(), Length - 1, true, true).Granules, 0);

  // A frame whose granules take all its main data, then one that begins in them: an overlap,
  // unless the first one's side information is out of range (big_values 400), which makes its
  // lengths no measure of the next frame's.
  for (const bool OutOfRange : {false, true}) {
    SCOPED_TRACE(OutOfRange);
    TBytes Two = Frames(kMpeg1Stereo, static_cast<int64_t>(Length), 2);
    TBitWriter A(Two, 8 * 4);
    A.Put(9, 0)
        .Put(3, 0)
        .Put(8, 0)
        .Put(12, static_cast<uint64_t>(8 * MainBytes))
        .Put(9, OutOfRange ? 400 : 0);
    TBitWriter B(Two, 8 * (Length + 4));
    B.Put(9, 10).Put(3, 0).Put(8, 0).Put(12, 8);
    Check.Reset();
    const TLayer3Verdict Taking = Check.Frame(H, Two.data(), Two.size(), false, false);
    EXPECT_EQ(Taking.BadField != TLayer3Field::None, OutOfRange);
    EXPECT_FALSE(Taking.Overflow);
    const TLayer3Verdict Next = Check.Frame(H, Two.data() + Length, Length, true, false);
    EXPECT_EQ(Next.Overlap, !OutOfRange);
    EXPECT_EQ(Next.Overlapped, OutOfRange ? 0 : 10);
  }
}

}  // namespace
}  // namespace velorin
