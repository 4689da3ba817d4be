// The findings beyond the row on real encodes (lame, twolame, mp3gain, Layer I frames built here)
// and their damaged copies, and on small byte fixtures for the VBR header and LAME tag variants and
// the bytes before the first frame.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "BitWriter.h"
#include "Crc16.h"
#include "FindingText.h"
#include "LameEncode.h"
#include "Layer12Frames.h"
#include "Layer3Walk.h"
#include "Mp3Bytes.h"
#include "TestRun.h"
#include "TwolameEncode.h"
#include "mpeg/AudioTest.h"
#include "mpeg/VbrHeader.h"
#include "mpeg/layer3/Layer3SideInfo.h"

namespace velorin {
namespace {

int Shell(const std::string& Command) { return std::system(Command.c_str()); }

// Where each frame of an intact file begins, from the first one on.
std::vector<std::size_t> FrameStarts(const TBytes& Bytes) {
  TAudioInfo Info;
  TMemoryStream Stream(Bytes);
  Info.AnalyseStream(Stream, static_cast<int64_t>(Bytes.size()));
  std::vector<std::size_t> Starts;
  auto Pos = static_cast<std::size_t>(Info.FirstFramePos());
  TMpegFrameHdr H;
  while (Pos + 4 <= Bytes.size() && H.Decode(Bytes.data() + Pos, 4)) {
    Starts.push_back(Pos);
    Pos += static_cast<std::size_t>(H.FrameLength());
  }
  return Starts;
}

// The findings of the file at Path, the audio data checked too unless Deep is false; each must
// come with the severity its kind is reported with.
std::vector<TFinding> FindingsOf(const std::string& Path, bool MusicCrc = true, bool Deep = true) {
  TAudioTester Tester;
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = MusicCrc, .Deep = Deep});
  std::vector<TFinding> Findings = TestToRow(Tester, Path, TFileEntry{"x.mp3", "", 0, 0}).Findings;
  for (const TFinding& F : Findings)
    EXPECT_EQ(F.Severity, FindingKind(F.Id).Severity) << FindingCode(F.Id) << ": " << FindingText(F);
  return Findings;
}

std::string Describe(const std::vector<TFinding>& Findings) {
  std::string Text;
  for (const TFinding& F : Findings)
    Text += std::string(SeverityName(F.Severity)) + " " + FindingCode(F.Id) + ": " + FindingText(F) + "\n";
  return Text;
}

std::vector<TFinding> Problems(const std::vector<TFinding>& Findings) {
  std::vector<TFinding> P;
  std::copy_if(Findings.begin(), Findings.end(), std::back_inserter(P), IsProblem);
  return P;
}

// What Findings are, sorted.
std::vector<TFindingId> Ids(const std::vector<TFinding>& Findings) {
  std::vector<TFindingId> Out;
  for (const TFinding& F : Findings) Out.push_back(F.Id);
  std::sort(Out.begin(), Out.end());
  return Out;
}

const TFinding* Find(const std::vector<TFinding>& Findings, TFindingId Id) {
  const auto It =
      std::find_if(Findings.begin(), Findings.end(), [&](const TFinding& F) { return F.Id == Id; });
  return It == Findings.end() ? nullptr : &*It;
}

// Layer I, 44.1 kHz, 384 kbit/s, stereo: 416-byte frames of 384 samples, 8.707 ms each.
constexpr THeaderBytes kLayer1Stereo44 = {0xFF, 0xFF, 0xC0, 0x00};
constexpr int kLayer1Frames = 60;

// The encodes, made once for the suite.
class Encoded : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new TTempDir;
    Failure = EncodeClip(*Dir, 3,
                         {{"cbr-p.mp3", "-b 128 -p"},
                          {"mono-p.mp3", "-m m -b 64 -p"},
                          {"mpeg2-p.mp3", "--resample 22.05 -b 64 -p"},
                          {"mpeg25-p.mp3", "--resample 8 -b 32 -p"},
                          {"vbr.mp3", "-V 2"},
                          {"vbr-p.mp3", "-V 4 -p"},
                          {"abr.mp3", "--abr 160"},
                          {"noinfo.mp3", "-b 192 -t"},
                          {"tagged.mp3", "-b 160 --add-id3v2 --pad-id3v2-size 300 --tt Title"},
                          {"gain.mp3", "-V 2"},
                          {"joint.mp3", "-m j -b 128"},
                          {"mono-t.mp3", "-m m -b 96 -t"},
                          {"mono-vbr.mp3", "-m m -V 5"},
                          {"mpeg2-vbr.mp3", "--resample 16 -V 6"},
                          {"mpeg25-t.mp3", "--resample 11.025 -b 24 -t"},
                          // 64 kbit/s at 44.1 kHz: a frame's main data is less than the reservoir's reach.
                          {"cbr64-t.mp3", "--resample 44.1 -b 64 -t"}});
    if (!Failure.empty()) return;
    // Attacks make lame switch to short blocks.
    Failure = EncodeWav(*Dir, "transient.wav", TransientWav(3),
                        {{"transient.mp3", "-b 160"}, {"transient-t.mp3", "-b 128 -t"}});
    if (!Failure.empty()) return;
    for (const auto& [Name, Options] :
         std::map<std::string, std::string>{{"layer2-p.mp2", "-b 192 -p"},
                                            {"layer2-mono-p.mp2", "-m m -b 48 -p"},
                                            {"layer2-joint.mp2", "-m j -b 128"},
                                            {"layer2-384.mp2", "-m s -b 384"}}) {
      if (Shell("twolame --quiet " + Options + " " + ShellQuote(Dir->File("clip.wav")) + " " +
                ShellQuote(Dir->File(Name))) != 0)
        Failure = "twolame failed for " + Name;
    }
    // Digital silence in the second half of the clip: twolame writes scale factor index 63 for
    // its subbands, which decoders take for silence.
    TBytes Silence = ToneWav(44100, 2, 3);
    constexpr std::size_t kWavHeader = 44;
    std::fill(
        Silence.begin() + static_cast<std::ptrdiff_t>(kWavHeader + (Silence.size() - kWavHeader) / 8 * 4),
        Silence.end(), 0);
    Dir->Write("silence.wav", Silence);
    if (Failure.empty() && Shell("twolame --quiet -b 192 " + ShellQuote(Dir->File("silence.wav")) + " " +
                                 ShellQuote(Dir->File("layer2-silence.mp2"))) != 0)
      Failure = "twolame failed for layer2-silence.mp2";
    // The low sampling rates of MPEG-2 Layer II.
    for (const auto& [Name, Rate, Channels, Options] :
         {std::tuple<const char*, uint32_t, uint16_t, const char*>{"layer2-24k", 24000, 2, "-m j -b 96"},
          {"layer2-16k-mono", 16000, 1, "-m m -b 32 -p"}}) {
      if (Failure.empty()) Failure = EncodeTwolame(*Dir, Name, Rate, Channels, 3, Options);
    }
    Dir->Write("layer1.mp1", ToneLayer1(kLayer1Stereo44, kLayer1Frames, 5));
    if (Shell("mp3gain -q -r -c " + ShellQuote(Dir->File("gain.mp3")) + " >/dev/null 2>&1") != 0)
      Failure = "mp3gain failed";
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kLame, kTwolame, kMp3gain);
    if (!Failure.empty()) FAIL() << Failure;
  }
  static TBytes Bytes(const std::string& Name) { return ReadFileBytes(Dir->File(Name)); }
  // A damaged copy of Name made by Edit.
  static std::string Copy(const std::string& Name, const std::function<void(TBytes&)>& Edit) {
    TBytes B = Bytes(Name);
    Edit(B);
    return Dir->Write("damaged-" + Name, B);
  }

  static TTempDir* Dir;
  static std::string Failure;
};
TTempDir* Encoded::Dir = nullptr;
std::string Encoded::Failure;

// Every encode the suite makes, each with what the deep check walks: its frames less a VBR
// header's own.
const std::vector<std::string> kIntact = {
    "cbr-p.mp3",         "mono-p.mp3",     "mpeg2-p.mp3",     "mpeg25-p.mp3",        "vbr.mp3",
    "vbr-p.mp3",         "abr.mp3",        "noinfo.mp3",      "tagged.mp3",          "gain.mp3",
    "joint.mp3",         "mono-t.mp3",     "mono-vbr.mp3",    "mpeg2-vbr.mp3",       "mpeg25-t.mp3",
    "cbr64-t.mp3",       "transient.mp3",  "transient-t.mp3", "layer2-p.mp2",        "layer2-mono-p.mp2",
    "layer2-joint.mp2",  "layer2-384.mp2", "layer2-24k.mp2",  "layer2-16k-mono.mp2", "layer1.mp1",
    "layer2-silence.mp2"};

TEST_F(Encoded, IntactFilesHaveNoErrorOrWarning) {
  for (const std::string& Name : kIntact) {
    SCOPED_TRACE(Name);
    const std::vector<TFinding> Findings = FindingsOf(Dir->File(Name));
    EXPECT_TRUE(Problems(Findings).empty()) << Describe(Findings);
    // The audio data of every frame was walked, the VBR header's frame left out.
    const TFinding* Audio = Find(Findings, TFindingId::AudioOk);
    ASSERT_NE(Audio, nullptr) << Describe(Findings);
    const auto Frames = static_cast<int64_t>(FrameStarts(Bytes(Name)).size());
    const bool HeaderFrame = Find(Findings, TFindingId::VbrOk) != nullptr;
    EXPECT_EQ(Audio->Count, Frames - (HeaderFrame ? 1 : 0)) << Describe(Findings);
    // Without --deep the side information and the reservoir are still checked, and say nothing.
    const std::vector<TFinding> Shallow = FindingsOf(Dir->File(Name), true, false);
    EXPECT_TRUE(Problems(Shallow).empty()) << Describe(Shallow);
    EXPECT_EQ(Find(Shallow, TFindingId::AudioOk), nullptr);
  }
  // And the checks did run: every frame's CRC, the counts and both LAME CRCs.
  const std::vector<TFinding> Protected = FindingsOf(Dir->File("mpeg25-p.mp3"));
  const TFinding* Crc = Find(Protected, TFindingId::FrameCrcOk);
  ASSERT_NE(Crc, nullptr) << Describe(Protected);
  EXPECT_EQ(Crc->Count, static_cast<int64_t>(FrameStarts(Bytes("mpeg25-p.mp3")).size()));
  for (const TFindingId Id : {TFindingId::VbrOk, TFindingId::LameTagCrcOk, TFindingId::MusicCrcOk})
    EXPECT_NE(Find(Protected, Id), nullptr) << FindingCode(Id) << "\n" << Describe(Protected);
  EXPECT_NE(Find(FindingsOf(Dir->File("layer2-p.mp2")), TFindingId::FrameCrcOk), nullptr);
}

// A gain tool rewrites every frame's gain: the music CRC no longer applies, and says so.
TEST_F(Encoded, GainChangedAudioIsNotAMusicCrcError) {
  const std::vector<TFinding> Findings = FindingsOf(Dir->File("gain.mp3"));
  EXPECT_NE(Find(Findings, TFindingId::MusicCrcGain), nullptr) << Describe(Findings);
  EXPECT_EQ(Find(Findings, TFindingId::MusicCrc), nullptr);
  const TFinding* Ape = Find(Findings, TFindingId::EndTag);
  ASSERT_NE(Ape, nullptr);
  EXPECT_EQ(Ape->Kind, "APEv2");
}

struct TDamage {
  const char* Name;
  const char* File;
  std::function<void(TBytes&, const std::vector<std::size_t>&)> Edit;
  std::vector<TFindingId> Expected;  // the errors and warnings, in any order
};

std::ostream& operator<<(std::ostream& Out, const TDamage& D) { return Out << D.Name; }

class Damaged : public Encoded, public ::testing::WithParamInterface<TDamage> {};

// Each damage is caught by its own finding, and by nothing else that is an error or warning.
TEST_P(Damaged, IsCaughtByItsFinding) {
  const TDamage& D = GetParam();
  const std::string Path = Copy(D.File, [&](TBytes& B) { D.Edit(B, FrameStarts(B)); });
  const std::vector<TFinding> Found = Problems(FindingsOf(Path));
  std::vector<TFindingId> Expected = D.Expected;
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Ids(Found), Expected) << Describe(Found);
  // Without --deep: the same, less what only the walk through the audio data finds.
  std::erase_if(Expected, [](TFindingId Id) {
    return Id == TFindingId::Layer3Huffman || Id == TFindingId::Layer12Samples;
  });
  EXPECT_EQ(Ids(Problems(FindingsOf(Path, true, false))), Expected);
}

using TFrames = const std::vector<std::size_t>&;
void EraseFrames(TBytes& B, TFrames S, std::size_t I, std::size_t Count = 1) {
  B.erase(B.begin() + static_cast<std::ptrdiff_t>(S[I]),
          B.begin() + static_cast<std::ptrdiff_t>(S[I + Count]));
}

// Bits of an MPEG-1 Layer III frame without CRC word, from the header's first bit:
// main_data_begin, then (after the private bits and scfsi of two channels) granule 0 of channel 0.
constexpr int kMainDataBegin = 32;  // 9 bits
constexpr int kStereoGranule = 52;
constexpr int kPart23Length = kStereoGranule;          // 12 bits
constexpr int kBigValues = kStereoGranule + 12;        // 9 bits
constexpr int kWindowSwitching = kStereoGranule + 33;  // 1 bit, then block_type in 2
// The channel mode in the top two bits of the header's last byte: 11 is mono.
constexpr uint8_t kModeMask = 0xC0;
constexpr uint8_t kDualMode = 0x80;

void SetFrameBits(TBytes& B, std::size_t Frame, int Bit, int Width, uint32_t Value) {
  SetBits(B, static_cast<int64_t>(Frame) * 8 + Bit, Width, Value);
}

INSTANTIATE_TEST_SUITE_P(
    Copies, Damaged,
    ::testing::Values(
        // A bit of the side information (after header and CRC word) of a middle frame.
        TDamage{"SideInfoBit",
                "cbr-p.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 8] ^= 0x10; },
                {TFindingId::FrameCrc, TFindingId::MusicCrc}},
        // Here part2_3_length, 64 bits longer: the next frame's main data begins inside it.
        TDamage{"SideInfoBitMpeg25",
                "mpeg25-p.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 7] ^= 0x01; },
                {TFindingId::FrameCrc, TFindingId::MusicCrc, TFindingId::Layer3Overlap}},
        TDamage{"Layer2AllocationBit",
                "layer2-p.mp2",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 6] ^= 0x40; },
                {TFindingId::FrameCrc, TFindingId::Layer12Samples}},
        // Whole frames gone or doubled leave no gap for the walk to see. A doubled frame begins its
        // main data in bytes its own granules took; after the deleted one the deep walk reads
        // count1 quadruples across the end of granules that otherwise all end exactly.
        TDamage{
            "FrameDeleted",
            "vbr.mp3",
            [](TBytes& B, TFrames S) { EraseFrames(B, S, S.size() / 2); },
            {TFindingId::VbrFrames, TFindingId::VbrBytes, TFindingId::MusicShort, TFindingId::Layer3Huffman}},
        TDamage{
            "FrameDoubled",
            "vbr.mp3",
            [](TBytes& B, TFrames S) {
              const std::size_t I = S.size() / 2;
              const TBytes Copy(B.begin() + static_cast<std::ptrdiff_t>(S[I]),
                                B.begin() + static_cast<std::ptrdiff_t>(S[I + 1]));
              B.insert(B.begin() + static_cast<std::ptrdiff_t>(S[I + 1]), Copy.begin(), Copy.end());
            },
            {TFindingId::VbrFrames, TFindingId::VbrBytes, TFindingId::MusicCrc, TFindingId::Layer3Overlap}},
        TDamage{"CutAtAFrameBoundary",
                "cbr-p.mp3",
                [](TBytes& B, TFrames S) { B.resize(S[S.size() - 5]); },
                {TFindingId::VbrFrames, TFindingId::VbrBytes, TFindingId::MusicShort}},
        // Changed audio with intact headers and side information.
        TDamage{"MainDataByte",
                "cbr-p.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 200] ^= 0x55; },
                {TFindingId::MusicCrc}},
        TDamage{"LameTagByte",
                "vbr.mp3",
                [](TBytes& B, TFrames S) { B[S[0] + 36 + 120 + 10] ^= 0x01; },
                {TFindingId::LameTagCrc}},
        TDamage{"JunkBeforeTheFirstFrame",
                "tagged.mp3",
                [](TBytes& B, TFrames S) {
                  const TBytes Junk = Garbage(100, 3);
                  B.insert(B.begin() + static_cast<std::ptrdiff_t>(S[0]), Junk.begin(), Junk.end());
                },
                {TFindingId::JunkStart}},
        TDamage{"RiffHeaderBeforeTheFirstFrame",
                "noinfo.mp3",
                [](TBytes& B, TFrames) {
                  const TBytes Riff = Cat({Text("RIFF"), Fill(4, 1), Text("WAVEfmt "), Fill(30, 2)});
                  B.insert(B.begin(), Riff.begin(), Riff.end());
                },
                {TFindingId::RiffStart}},
        TDamage{"SecondID3v2Tag",
                "tagged.mp3",
                [](TBytes& B, TFrames S) {
                  const TBytes Tag = ID3v2Tag(ID3v2Frame("TIT2", Text("\x03Two")));
                  B.insert(B.begin() + static_cast<std::ptrdiff_t>(S[0]), Tag.begin(), Tag.end());
                },
                {TFindingId::Id3v2Second}},
        TDamage{"JunkBeforeTheID3v2Tag",
                "tagged.mp3",
                [](TBytes& B, TFrames) {
                  const TBytes Junk = Garbage(64, 5);
                  B.insert(B.begin(), Junk.begin(), Junk.end());
                },
                {TFindingId::Id3v2NotFirst}},
        TDamage{"ID3v2OfAnUnknownVersion",
                "tagged.mp3",
                [](TBytes& B, TFrames) { B[3] = 5; },
                {TFindingId::Id3v2Unread}},
        // Layer III side information out of range, the frames' CRC words and music CRC left out.
        TDamage{"BigValuesOutOfRange",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { SetFrameBits(B, S[S.size() / 2], kBigValues, 9, 289); },
                {TFindingId::Layer3SideInfo}},
        TDamage{"ReservedBlockType",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { SetFrameBits(B, S[S.size() / 2], kWindowSwitching, 3, 0b100); },
                {TFindingId::Layer3SideInfo}},
        TDamage{"Part23LengthPastTheFrame",
                "cbr64-t.mp3",
                [](TBytes& B, TFrames S) { SetFrameBits(B, S[S.size() / 2], kPart23Length, 12, 4095); },
                {TFindingId::Layer3Overflow}},
        // The second frame may reach back only into the first one's main data.
        TDamage{"MainDataBeginBeforeTheStream",
                "cbr64-t.mp3",
                [](TBytes& B, TFrames S) { SetFrameBits(B, S[1], kMainDataBegin, 9, 511); },
                {TFindingId::Layer3Reservoir}},
        // Mono and stereo frames have the same length: the walk goes on, and the frame's side
        // information, read with the other layout, has fields out of range (in these frames). The
        // mono frame after the one read as stereo finds its reservoir's last bytes misplaced, and
        // its walk runs across a granule's end.
        TDamage{"StereoFrameSaysMono",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 3] |= kModeMask; },
                {TFindingId::ModeSwitch, TFindingId::Layer3SideInfo}},
        TDamage{"MonoFrameSaysStereo",
                "mono-t.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 3] &= static_cast<uint8_t>(~kModeMask); },
                {TFindingId::ModeSwitch, TFindingId::Layer3SideInfo, TFindingId::Layer3Overflow,
                 TFindingId::Layer3Huffman}},
        // Stereo and joint stereo code two channels alike; dual channel carries two programmes.
        TDamage{"JointStereoFrameSaysDual",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) {
                  uint8_t& Mode = B[S[S.size() / 2] + 3];
                  Mode = static_cast<uint8_t>((Mode & ~kModeMask) | kDualMode);
                },
                {TFindingId::DualChannelSwitch}},
        TDamage{"JointStereoFrameSaysStereo",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 3] &= static_cast<uint8_t>(~kModeMask); },
                {}},
        // A chunk cut out: the frame after the cut begins its main data in bytes the granules before
        // it took, and the deep walk reads its granules astray. Flips the deep walk catches (most are
        // not: see the rates below).
        TDamage{"FramesCutOut",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { EraseFrames(B, S, 36, 5); },
                {TFindingId::Layer3Overlap, TFindingId::Layer3Huffman}},
        TDamage{"MainDataBitFlipped",
                "noinfo.mp3",
                [](TBytes& B, TFrames S) { B[S[52] + 75] ^= 0x10; },
                {TFindingId::Layer3Huffman}},
        // All ones is no sample code of a quantiser; the middle of a frame holds samples.
        TDamage{"Layer2SampleCodes",
                "layer2-joint.mp2",
                [](TBytes& B, TFrames S) {
                  const std::size_t Middle = (S[20] + S[21]) / 2;
                  std::fill_n(B.begin() + static_cast<std::ptrdiff_t>(Middle), 8, 0xFF);
                },
                {TFindingId::Layer12Samples}},
        // Allocation 15 in subband 0 of the left channel: no Layer I table has it.
        TDamage{"Layer1Allocation",
                "layer1.mp1",
                [](TBytes& B, TFrames S) { B[S[25] + 4] |= 0xF0; },
                {TFindingId::Layer12Samples}},
        TDamage{"JunkAfterTheLastFrame",
                "vbr.mp3",
                [](TBytes& B, TFrames) {
                  const TBytes Junk = Garbage(500, 9);
                  B.insert(B.end(), Junk.begin(), Junk.end());
                },
                {TFindingId::EndJunk}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// MPEG-1 Layer III mono frames at 128 kbit/s, 44.1 kHz (417 bytes, 396 of main data), each
// granule's data in its own frame: no scale factors, no big values, count1 book A, whose quadruple
// 0000 is the one bit 1. Kinds[I] shapes granule I (two to a frame): 'e' ends exactly (100 ones),
// 'l' has bits left after the last line (200 ones: 144 quadruples fill the 576 lines), 's'
// straddles its end (99 ones, then a 0 that begins a quadruple of 4 bits or more).
TBytes Count1Frames(const std::string& Kinds) {
  constexpr int64_t kLength = 417;
  constexpr int kSideBits = 8 * 4;
  constexpr int kMainBit = 8 * (4 + 17);
  constexpr int kGranuleBits = 59;
  TBytes File;
  for (std::size_t First = 0; First < Kinds.size(); First += 2) {
    TBytes F = Frame(kMpeg1L3Mono, kLength);
    TBitWriter Main(F, kMainBit);
    for (std::size_t Gr = 0; Gr < 2 && First + Gr < Kinds.size(); ++Gr) {
      const char Kind = Kinds[First + Gr];
      const int Length = Kind == 'l' ? 200 : 100;
      // main_data_begin 0, private bits, scfsi, then part2_3_length; every other field 0.
      SetBits(F, kSideBits + 18 + static_cast<int>(Gr) * kGranuleBits, 12, static_cast<uint64_t>(Length));
      for (int Bit = 1; Bit < Length; ++Bit) Main.Put(1, 1);
      Main.Put(1, Kind == 's' ? 0 : 1);
    }
    File = Cat({File, F});
  }
  return File;
}

// A count1 quadruple that crosses part2_3_length is damage where the other granules end exactly:
// at most max(2, 1 %) granules of the file, straddles and granules with bits left after the last
// line together. Encoders that write straddles (ffmpeg's libshine) write them thinly among many
// more granules with bits left over; bits left over alone are never damage.
TEST(Findings, Count1QuadruplesAcrossTheGranuleEnd) {
  struct TCase {
    const char* Name;
    std::vector<std::size_t> Straddles;  // granules of 400
    std::size_t LeftEvery;               // every so many granules have bits left over; 0: none
    int64_t Flagged;                     // granules in the finding; 0: none
  };
  const TCase Cases[] = {
      {"one straddle among exact granules", {151}, 0, 1},
      {"four straddles, 1 % of the granules", {3, 100, 201, 399}, 0, 4},
      {"five straddles, more than 1 %", {3, 100, 201, 300, 399}, 0, 0},
      {"three straddles among granules with bits left over, as libshine writes them", {13, 150, 286}, 4, 0},
      {"two straddles and two granules with bits left over", {13, 150}, 200, 2},
      {"two straddles and three granules with bits left over", {13, 150}, 133, 0},
      {"bits left over alone", {}, 3, 0},
      {"bits left over in one granule", {}, 399, 0},
  };
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    std::string Kinds(400, 'e');
    if (C.LeftEvery > 0)
      for (std::size_t I = C.LeftEvery - 1; I < Kinds.size(); I += C.LeftEvery) Kinds[I] = 'l';
    for (const std::size_t I : C.Straddles) Kinds[I] = 's';
    const std::string Path = Dir.Write("count1.mp3", Count1Frames(Kinds));
    const std::vector<TFinding> Findings = FindingsOf(Path, false);
    const TFinding* Huffman = Find(Findings, TFindingId::Layer3Huffman);
    if (C.Flagged == 0) {
      EXPECT_TRUE(Problems(Findings).empty()) << Describe(Findings);
      EXPECT_NE(Find(Findings, TFindingId::AudioOk), nullptr) << Describe(Findings);
      continue;
    }
    ASSERT_NE(Huffman, nullptr) << Describe(Findings);
    EXPECT_EQ(Ids(Problems(Findings)), std::vector<TFindingId>{TFindingId::Layer3Huffman});
    EXPECT_EQ(Huffman->Part, C.Flagged);
    EXPECT_EQ(Huffman->Count, 400);
    // The frames of the straddles, in order.
    std::vector<int64_t> Frames;
    for (const std::size_t I : C.Straddles) Frames.push_back(static_cast<int64_t>(I / 2) * 417);
    Frames.resize(std::min(Frames.size(), kListedPositions + 1));
    EXPECT_EQ(Huffman->Positions, Frames);
    // Only the deep walk sees it.
    EXPECT_TRUE(Problems(FindingsOf(Path, false, false)).empty());
  }
}

// What a run of damaged copies found: how many were caught, and by which errors and warnings.
class TCatchCount {
 public:
  void Add(const std::vector<TFinding>& Found) {
    ++FRuns;
    const std::vector<TFinding> P = Problems(Found);
    FCaught += P.empty() ? 0 : 1;
    std::string Codes;
    for (const TFinding& F : P) Codes += std::string(Codes.empty() ? "" : "+") + FindingCode(F.Id);
    ++FBy[Codes.empty() ? "none" : Codes];
  }
  int Caught() const { return FCaught; }
  std::string Report() const {
    std::string Text = std::to_string(FCaught) + " of " + std::to_string(FRuns) + " caught:";
    for (const auto& [Codes, Count] : FBy) Text += " " + Codes + " " + std::to_string(Count);
    return Text;
  }

 private:
  int FRuns = 0;
  int FCaught = 0;
  std::map<std::string, int> FBy;
};

// One bit flipped at a time inside a granule's scale factors and Huffman data (part2_3_length
// bits), in files without CRC words or music CRC: only the deep walk can see it, and it sees
// only a code no table has or data that runs past part2_3_length, a count1 quadruple across it
// included (lame's granules all end exactly). A flip that turns one code into another, or a scale
// factor into another, leaves a well-formed granule, and the count1 region takes up most shifts to
// the granule's end: 19 and 5 of these 200 flips are caught.
TEST_F(Encoded, MainDataBitFlipsAreCaughtAtSomeRate) {
  for (const char* Name : {"noinfo.mp3", "transient-t.mp3"}) {
    SCOPED_TRACE(Name);
    const TBytes Intact = Bytes(Name);
    const TWalkedFile Walked = WalkGranules(Intact, WalkFrames(Intact));
    std::mt19937 Random(3);
    TCatchCount Count;
    constexpr int kFlips = 200;
    for (int I = 0; I < kFlips; ++I) {
      const TGranuleAt* G = nullptr;
      while (G == nullptr || G->LengthBits == 0)
        G = &Walked
                 .Granules[std::uniform_int_distribution<std::size_t>(0, Walked.Granules.size() - 1)(Random)];
      const int64_t Bit =
          Walked.FileBit(G->MainBit + std::uniform_int_distribution<int64_t>(0, G->LengthBits - 1)(Random));
      const std::string Path = Copy(Name, [&](TBytes& B) {
        B[static_cast<std::size_t>(Bit / 8)] ^= static_cast<uint8_t>(0x80 >> (Bit % 8));
      });
      Count.Add(FindingsOf(Path));
    }
    RecordProperty(Name, Count.Report());
    std::printf("main-data flips in %s: %s\n", Name, Count.Report().c_str());
    EXPECT_GE(Count.Caught(), 1);
  }
}

// Five whole frames cut out of a CBR stream at one place after another: the frames left join
// without a gap and the reservoir's bytes are all there, but the frame after the cut often begins
// its granules in bytes the granules before the cut took, which the reservoir check sees, and the
// deep walk reads them astray. All 46 cuts of the 192 kbit/s file are caught (21 by the reservoir
// check), 25 of the 64 kbit/s file (all by the reservoir check).
TEST_F(Encoded, FrameChunksCutOutAreCaughtAtSomeRate) {
  for (const auto& [Name, Least] : {std::pair{"noinfo.mp3", 40}, std::pair{"cbr64-t.mp3", 20}}) {
    SCOPED_TRACE(Name);
    const std::size_t Frames = FrameStarts(Bytes(Name)).size();
    TCatchCount Count;
    for (std::size_t First = 10; First + 15 < Frames; First += 2)
      Count.Add(FindingsOf(Copy(Name, [&](TBytes& B) { EraseFrames(B, FrameStarts(B), First, 5); })));
    RecordProperty(Name, Count.Report());
    std::printf("cuts in %s: %s\n", Name, Count.Report().c_str());
    EXPECT_GE(Count.Caught(), Least);
  }
}

// Without the deep walk nearly every Layer III frame takes the quick path; with it every frame
// takes the exact one. Random bytes changed behind the headers of every kind of encode (CRC word,
// side information, main data), and channel modes flipped: the same findings, their texts with
// positions and times included, less those only the deep walk makes.
TEST_F(Encoded, QuickAndExactChecksFindTheSame) {
  const auto Shared = [](std::vector<TFinding> Findings) {
    std::erase_if(Findings, [](const TFinding& F) {
      return F.Id == TFindingId::Layer3Huffman || F.Id == TFindingId::Layer12Samples ||
             F.Id == TFindingId::AudioOk;
    });
    return Describe(Findings);
  };
  std::mt19937 Random(7);
  int Caught = 0;
  for (const char* Name : {"cbr-p.mp3", "mono-p.mp3", "mpeg2-p.mp3", "mpeg25-p.mp3", "vbr-p.mp3", "joint.mp3",
                           "mono-t.mp3", "transient.mp3"}) {
    SCOPED_TRACE(Name);
    for (int Round = 0; Round < 4; ++Round) {
      const std::string Path = Copy(Name, [&](TBytes& B) {
        const std::vector<std::size_t> Starts = FrameStarts(B);
        const auto AnyFrame = [&] {
          return Starts[std::uniform_int_distribution<std::size_t>(2, Starts.size() - 2)(Random)];
        };
        for (int I = 0; I < 12; ++I)
          B[AnyFrame() + std::uniform_int_distribution<std::size_t>(4, 39)(Random)] =
              static_cast<uint8_t>(Random());
        if (Round % 2 == 1) B[AnyFrame() + 3] ^= 0xC0;
      });
      const std::string Quick = Shared(FindingsOf(Path, true, false));
      EXPECT_EQ(Quick, Shared(FindingsOf(Path, true, true))) << "round " << Round;
      Caught += Quick.find("error") != std::string::npos ? 1 : 0;
    }
  }
  // Files without CRC words or music CRC may hide the damage without the deep walk.
  EXPECT_GE(Caught, 24);
}

// A stream cut from the middle of a longer one: its first frame borrows reservoir bytes that
// are not there, which is how such a stream starts, not damage.
TEST_F(Encoded, StreamFromTheMiddleBorrowsFromBeforeItsStart) {
  const TBytes Intact = Bytes("cbr64-t.mp3");
  const std::vector<std::size_t> S = FrameStarts(Intact);
  // The first frame from the middle on whose main data begins in the frame before it.
  std::size_t First = S.size() / 2;
  TLayer3SideInfo Side;
  TMpegFrameHdr H;
  for (;; ++First) {
    ASSERT_LT(First, S.size());
    ASSERT_TRUE(H.Decode(Intact.data() + S[First], 4));
    ASSERT_TRUE(DecodeLayer3SideInfo(H, Intact.data() + S[First], Intact.size() - S[First], Side));
    if (Side.MainDataBegin > 0) break;
  }
  const std::string Path = Copy("cbr64-t.mp3", [&](TBytes& B) {
    B.erase(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(S[First]));
  });
  const std::vector<TFinding> Found = FindingsOf(Path);
  EXPECT_TRUE(Problems(Found).empty()) << Describe(Found);
  const TFinding* Start = Find(Found, TFindingId::Layer3ReservoirStart);
  ASSERT_NE(Start, nullptr) << Describe(Found);
  EXPECT_EQ(Start->Pos, 0);
  EXPECT_EQ(Start->Stated, Side.MainDataBegin);
  EXPECT_NE(Find(Found, TFindingId::AudioOk), nullptr) << Describe(Found);
}

// Places in a file written here, so that they are known to the byte: frames 25 and 40 of the
// Layer I file, 416 bytes and 384 samples at 44.1 kHz each.
TEST_F(Encoded, PlacesGiveEachPositionWithItsTime) {
  const std::string Path = Copy("layer1.mp1", [](TBytes& B) {
    for (const std::size_t Frame : {25u, 40u}) B[Frame * 416 + 4] |= 0xF0;
  });
  const std::vector<TFinding> Found = FindingsOf(Path);
  const TFinding* Samples = Find(Found, TFindingId::Layer12Samples);
  ASSERT_NE(Samples, nullptr) << Describe(Found);
  EXPECT_EQ(FindingText(*Samples),
            "Forbidden code in 2 of 60 frames (at 0028A0 (0:00.217), 004100 (0:00.348)): allocation");
}

// The text a finding gets: positions as six-digit hexadecimal, times as m:ss.sss.
TEST_F(Encoded, TextsFillInTheirValues) {
  const std::string Path = Copy("vbr.mp3", [](TBytes& B) {
    const std::vector<std::size_t> S = FrameStarts(B);
    EraseFrames(B, S, 10);
  });
  const std::vector<TFinding> Found = FindingsOf(Path);
  const TFinding* Frames = Find(Found, TFindingId::VbrFrames);
  ASSERT_NE(Frames, nullptr);
  const int64_t Stated = Frames->Stated;
  // 1152 samples at 44.1 kHz: 26.122... ms a frame.
  const auto Time = [](int64_t N) {
    const auto Ms = static_cast<int64_t>(std::llround(static_cast<double>(N) * 1152 * 1000 / 44100));
    char T[32];
    std::snprintf(T, sizeof T, "%lld:%02lld.%03lld", static_cast<long long>(Ms / 60000),
                  static_cast<long long>(Ms / 1000 % 60), static_cast<long long>(Ms % 1000));
    return std::string(T);
  };
  EXPECT_EQ(FindingText(*Frames), "Xing header says " + std::to_string(Stated) + " frames (" + Time(Stated) +
                                      "); the stream has " + std::to_string(Stated - 1) + " (" +
                                      Time(Stated - 1) + ")");
  TFinding Cut;
  Cut.Id = TFindingId::EndCut;
  Cut.Pos = 0x1A2B;
  Cut.Part = 100;
  Cut.Count = 417;
  EXPECT_EQ(FindingText(Cut), "Last frame at 001A2B cut: 100 of its 417 bytes are there");
  TFinding Crc;
  Crc.Id = TFindingId::FrameCrc;
  Crc.Part = 5;
  Crc.Count = 90;
  Crc.Positions = {0x10, 0x20, 0x30, 0x40};
  EXPECT_EQ(FindingText(Crc), "CRC mismatch in 5 of 90 protected frames (at 000010, 000020, 000030, ...)");
}

// --- Byte fixtures: the VBR header's own frame and the LAME tag CRC variants ---

constexpr int64_t F = kMpeg1L3Length;

// An Info frame (MPEG-1 joint stereo) with Frames and Bytes, and a LAME tag when Encoder is set,
// its tag CRC over the first CrcLength bytes.
TBytes InfoFrame(const THeaderBytes& Header, int64_t SideInfo, uint32_t FrameCount, uint32_t ByteCount,
                 const char* Encoder, std::size_t CrcLength) {
  TBytes B = XingFrame(Header, F, 4 + SideInfo, {15, FrameCount, ByteCount, 0, 50}, "Info");
  if (Encoder == nullptr) return B;
  const auto Tag = static_cast<std::size_t>(4 + SideInfo + 120);
  Put(B, static_cast<int64_t>(Tag), Text(Encoder));
  TBytes Covered(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(std::min(CrcLength, B.size())));
  Covered.resize(CrcLength, 0);
  const uint16_t Crc = ArcCrcUpdate(0, Covered.data(), Covered.size());
  B[Tag + 34] = static_cast<uint8_t>(Crc >> 8);
  B[Tag + 35] = static_cast<uint8_t>(Crc);
  return B;
}

std::vector<TFinding> FindingsOfBytes(const TBytes& Bytes) {
  TTempDir Dir;
  return FindingsOf(Dir.Write("f.mp3", Bytes), false);
}

TEST(VbrHeaderFixtures, CountsAndTagCrcVariants) {
  constexpr int kAudioFrames = 20;
  const uint32_t Bytes = (kAudioFrames + 1) * F;
  struct TCase {
    const char* Name;
    TBytes First;
    std::vector<TFindingId> Expected;
  };
  for (const TCase& C : std::initializer_list<TCase>{
           TCase{"LameCountsTheFramesAfterIt",
                 InfoFrame(kMpeg1L3, 32, kAudioFrames, Bytes, "LAME3.100", 190),
                 {}},
           // Without a LAME tag the header frame may count itself.
           TCase{"NoLameTagCountingItsOwnFrame",
                 InfoFrame(kMpeg1L3, 32, kAudioFrames + 1, Bytes, nullptr, 0),
                 {}},
           TCase{"LameTagCountingItsOwnFrame",
                 InfoFrame(kMpeg1L3, 32, kAudioFrames + 1, Bytes, "LAME3.100", 190),
                 {TFindingId::VbrFrames}},
           TCase{"BytesLie",
                 InfoFrame(kMpeg1L3, 32, kAudioFrames, Bytes - 1, nullptr, 0),
                 {TFindingId::VbrBytes}},
           // Mono: the encoder's length is 175 bytes; some muxers always take 190.
           TCase{"MonoTagCrcOverItsLength",
                 InfoFrame(kMpeg1L3Mono, 17, kAudioFrames, Bytes, "LAME3.99r", 175),
                 {}},
           TCase{"MonoTagCrcOver190Bytes",
                 InfoFrame(kMpeg1L3Mono, 17, kAudioFrames, Bytes, "Lavc59.37", 190),
                 {}},
           TCase{"MonoTagCrcOverNeither",
                 InfoFrame(kMpeg1L3Mono, 17, kAudioFrames, Bytes, "Lavc59.37", 180),
                 {TFindingId::LameTagCrc}},
       }) {
    SCOPED_TRACE(C.Name);
    const THeaderBytes Header = {C.First[0], C.First[1], C.First[2], C.First[3]};
    const std::vector<TFinding> Found =
        Problems(FindingsOfBytes(Cat({C.First, Frames(Header, F, kAudioFrames)})));
    std::vector<TFindingId> Ids;
    for (const TFinding& Fd : Found) Ids.push_back(Fd.Id);
    EXPECT_EQ(Ids, C.Expected) << Describe(Found);
  }
}

// Each count sits where the flags before it put it; one the frame is too short for is left out.
TEST(VbrHeaderFixtures, CountsFollowTheirFlags) {
  constexpr std::size_t kXing = 36;  // MPEG-1 stereo: header and side information
  struct TCase {
    const char* Name;
    uint32_t Flags;
    std::size_t Available;
    bool HasFrames;
    bool HasBytes;
  };
  for (const TCase& C : std::initializer_list<TCase>{
           {"FramesAndBytes", 3, F, true, true},
           {"BytesRightAfterTheFlags", 2, F, false, true},
           {"FramesOnly", 1, F, true, false},
           {"TocAndQualityAfterTheCounts", 15, F, true, true},
           {"NoFlags", 0, F, false, false},
           {"FrameEndsAfterTheFrameCount", 3, kXing + 12, true, false},
           {"FrameEndsInTheFrameCount", 3, kXing + 11, false, false},
       }) {
    SCOPED_TRACE(C.Name);
    const TBytes B = XingFrame(kMpeg1L3, F, kXing, {C.Flags, 1234, 567890, 0, 50}, "Xing");
    TMpegFrameHdr Header;
    ASSERT_TRUE(Header.Decode(B.data(), 4));
    const TVbrHeader V = ReadVbrHeader(Header, B.data(), C.Available);
    EXPECT_EQ(V.Kind, TVbrHeader::TKind::Xing);
    EXPECT_EQ(V.HasFrames, C.HasFrames);
    EXPECT_EQ(V.HasBytes, C.HasBytes);
    EXPECT_EQ(V.Frames, C.HasFrames ? 1234 : 0);
    EXPECT_EQ(V.Bytes, C.HasBytes ? 567890 : 0);
  }
}

// A file of nothing but repeats lists the first few of a kind and counts the rest in one finding
// in their place; the kinds after them are listed as ever.
TEST(StartFixtures, RepeatedProblemsAreCountedNotListed) {
  TBytes Start;
  for (int I = 0; I < 20; ++I) Start = Cat({Start, ID3v2Header(3, 0, 0, Synchsafe(0))});
  const std::vector<TFinding> Found =
      FindingsOfBytes(Cat({Start, Garbage(100, 5), Frames(kMpeg1L3, F, 10), Garbage(40, 6)}));
  std::vector<std::string> Seen;
  for (const TFinding& Fd : Problems(Found))
    Seen.push_back(std::string(FindingCode(Fd.Id)) +
                   (Fd.Id == TFindingId::MoreFindings ? " " + std::to_string(Fd.Count) : ""));
  const std::vector<std::string> Expected = {"id3v2-second", "id3v2-second", "id3v2-second", "id3v2-second",
                                             "id3v2-second", "more 14",      "junk-start",   "end-junk"};
  EXPECT_EQ(Seen, Expected) << Describe(Found);
}

// A sparse tail is not read byte by byte to tell zeros from junk: its holes are skipped, and data
// after a hole is still found. A tail of 64 GiB read as zeros would take minutes.
TEST(EndFixtures, SparseTailsSkipTheirHoles) {
  constexpr int64_t kHole = int64_t{64} << 30;
  const TBytes Audio = Frames(kMpeg1L3, F, 10);
  for (const bool Junk : {false, true}) {
    SCOPED_TRACE(Junk ? "junk after the hole" : "nothing but a hole");
    TTempDir Dir;
    const std::string Path = Dir.Write("s.mp3", Audio);
    const int Handle = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(Handle, 0);
    const auto End = static_cast<off_t>(static_cast<int64_t>(Audio.size()) + kHole);
    const bool Made = Junk ? ::pwrite(Handle, "x", 1, End) == 1 : ::ftruncate(Handle, End) == 0;
    const bool Sparse = Made && ::lseek(Handle, 0, SEEK_HOLE) < End;
    ::close(Handle);
    if (!Sparse) GTEST_SKIP() << "no sparse files here";
    const auto Start = std::chrono::steady_clock::now();
    const std::vector<TFinding> Found = FindingsOf(Path, false);
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    const TFinding* Tail = Find(Found, Junk ? TFindingId::EndJunk : TFindingId::EndZeros);
    ASSERT_NE(Tail, nullptr) << Describe(Found);
    EXPECT_EQ(Tail->Pos, static_cast<int64_t>(Audio.size()));
    EXPECT_EQ(Tail->Count, kHole + (Junk ? 1 : 0));
  }
}

// Zero padding before the first frame is harmless: an info line, no warning.
TEST(StartFixtures, ZeroPaddingIsInfo) {
  const std::vector<TFinding> Found =
      FindingsOfBytes(Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\x03T"))), Fill(200), Frames(kMpeg1L3, F, 10)}));
  EXPECT_TRUE(Problems(Found).empty()) << Describe(Found);
  const TFinding* Zeros = Find(Found, TFindingId::ZerosStart);
  ASSERT_NE(Zeros, nullptr);
  EXPECT_EQ(Zeros->Count, 200);
}

struct TUnreadableCase {
  const char* Name;
  // Makes the file at Path and tests it into a row, failing part way where the case says.
  std::function<TResultRow(const std::string& Path, const TFileEntry& Entry)> Test;
  const char* Text;
};

void PrintTo(const TUnreadableCase& C, std::ostream* Out) { *Out << C.Name; }

class UnreadableFiles : public ::testing::TestWithParam<TUnreadableCase> {};

// A file that could not be tested says why among its findings as well, so a list of findings
// never passes over a file whose row counts as a problem.
TEST_P(UnreadableFiles, RowSaysWhyAmongItsFindings) {
  const TUnreadableCase& C = GetParam();
  TTempDir Dir;
  const TResultRow Row = C.Test(Dir.File("x.mp3"), TFileEntry{"x.mp3", "sub", 5000, 0});
  EXPECT_EQ(Row.SubItem(siLastFrame), C.Text);
  ASSERT_EQ(Row.Findings.size(), 1u) << Describe(Row.Findings);
  EXPECT_EQ(Row.Findings[0].Id, TFindingId::Unreadable);
  EXPECT_EQ(Row.Findings[0].Severity, FindingKind(TFindingId::Unreadable).Severity);
  EXPECT_TRUE(Row.HasProblemFinding());
  EXPECT_EQ(FindingLines(Row),
            std::string("sub\tx.mp3\terror\tunreadable\tCannot be read: ") + C.Text + "\r\n");
}

TAudioTester& FindingsTester() {
  static TAudioTester Tester(4096);
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = true});
  return Tester;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, UnreadableFiles,
    ::testing::Values(
        TUnreadableCase{"Missing",
                        [](const std::string& Path, const TFileEntry& Entry) {
                          return TestToRow(FindingsTester(), Path, Entry);
                        },
                        "No such file or directory"},
        TUnreadableCase{
            "NotARegularFile",
            [](const std::string& Path, const TFileEntry& Entry) {
              if (::mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
              return TestToRow(FindingsTester(), TFileAt{AT_FDCWD, Path, false, true}, Path, Entry);
            },
            "Not a regular file"},
        // Cut to its first frames while the walk is at the first one: the next read past the
        // tester's window finds the end.
        TUnreadableCase{"CutWhileRead",
                        [](const std::string& Path, const TFileEntry& Entry) {
                          WriteFileBytes(Path, Frames(kMpeg1L3, kMpeg1L3Length, 100));
                          return TestToRow(FindingsTester(), Path, Entry, [&] {
                            if (::truncate(Path.c_str(), 2 * kMpeg1L3Length) != 0)
                              throw std::runtime_error("truncate");
                          });
                        },
                        "Unexpected end of file"}),
    [](const ::testing::TestParamInfo<TUnreadableCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
