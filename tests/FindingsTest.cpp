// The findings beyond the row on real encodes (lame, twolame, mp3gain) and their damaged copies,
// and on small byte fixtures for the VBR header and LAME tag variants and the bytes before the
// first frame.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AudioTest.h"
#include "Crc16.h"
#include "FindingText.h"
#include "LameEncode.h"
#include "Mp3Bytes.h"
#include "TestRun.h"
#include "VbrHeader.h"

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

// The findings of the file at Path; each must come with the severity its kind is reported with.
std::vector<TFinding> FindingsOf(const std::string& Path, bool MusicCrc = true) {
  TAudioTester Tester;
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = MusicCrc});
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

const TFinding* Find(const std::vector<TFinding>& Findings, TFindingId Id) {
  const auto It =
      std::find_if(Findings.begin(), Findings.end(), [&](const TFinding& F) { return F.Id == Id; });
  return It == Findings.end() ? nullptr : &*It;
}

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
                          {"gain.mp3", "-V 2"}});
    if (!Failure.empty()) return;
    for (const auto& [Name, Options] : std::map<std::string, std::string>{
             {"layer2-p.mp2", "-b 192 -p"}, {"layer2-mono-p.mp2", "-m m -b 48 -p"}}) {
      if (Shell("twolame --quiet " + Options + " " + ShellQuote(Dir->File("clip.wav")) + " " +
                ShellQuote(Dir->File(Name))) != 0)
        Failure = "twolame failed for " + Name;
    }
    if (Shell("mp3gain -q -r -c " + ShellQuote(Dir->File("gain.mp3")) + " >/dev/null 2>&1") != 0)
      Failure = "mp3gain failed";
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override {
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

TEST_F(Encoded, IntactFilesHaveNoErrorOrWarning) {
  for (const char* Name :
       {"cbr-p.mp3", "mono-p.mp3", "mpeg2-p.mp3", "mpeg25-p.mp3", "vbr.mp3", "vbr-p.mp3", "abr.mp3",
        "noinfo.mp3", "tagged.mp3", "gain.mp3", "layer2-p.mp2", "layer2-mono-p.mp2"}) {
    SCOPED_TRACE(Name);
    const std::vector<TFinding> Findings = FindingsOf(Dir->File(Name));
    EXPECT_TRUE(Problems(Findings).empty()) << Describe(Findings);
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
  std::vector<TFindingId> Ids;
  for (const TFinding& F : Found) Ids.push_back(F.Id);
  std::vector<TFindingId> Expected = D.Expected;
  std::sort(Ids.begin(), Ids.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Ids, Expected) << Describe(Found);
}

using TFrames = const std::vector<std::size_t>&;
void EraseFrame(TBytes& B, TFrames S, std::size_t I) {
  B.erase(B.begin() + static_cast<std::ptrdiff_t>(S[I]), B.begin() + static_cast<std::ptrdiff_t>(S[I + 1]));
}

INSTANTIATE_TEST_SUITE_P(
    Copies, Damaged,
    ::testing::Values(
        // A bit of the side information (after header and CRC word) of a middle frame.
        TDamage{"SideInfoBit",
                "cbr-p.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 8] ^= 0x10; },
                {TFindingId::FrameCrc, TFindingId::MusicCrc}},
        TDamage{"SideInfoBitMpeg25",
                "mpeg25-p.mp3",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 7] ^= 0x01; },
                {TFindingId::FrameCrc, TFindingId::MusicCrc}},
        TDamage{"Layer2AllocationBit",
                "layer2-p.mp2",
                [](TBytes& B, TFrames S) { B[S[S.size() / 2] + 6] ^= 0x40; },
                {TFindingId::FrameCrc}},
        // Whole frames gone or doubled leave no gap for the walk to see.
        TDamage{"FrameDeleted",
                "vbr.mp3",
                [](TBytes& B, TFrames S) { EraseFrame(B, S, S.size() / 2); },
                {TFindingId::VbrFrames, TFindingId::VbrBytes, TFindingId::MusicShort}},
        TDamage{"FrameDoubled",
                "vbr.mp3",
                [](TBytes& B, TFrames S) {
                  const std::size_t I = S.size() / 2;
                  const TBytes Copy(B.begin() + static_cast<std::ptrdiff_t>(S[I]),
                                    B.begin() + static_cast<std::ptrdiff_t>(S[I + 1]));
                  B.insert(B.begin() + static_cast<std::ptrdiff_t>(S[I + 1]), Copy.begin(), Copy.end());
                },
                {TFindingId::VbrFrames, TFindingId::VbrBytes, TFindingId::MusicCrc}},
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
        TDamage{"JunkAfterTheLastFrame",
                "vbr.mp3",
                [](TBytes& B, TFrames) {
                  const TBytes Junk = Garbage(500, 9);
                  B.insert(B.end(), Junk.begin(), Junk.end());
                },
                {TFindingId::EndJunk}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// The text a finding gets: positions as six-digit hexadecimal, times as m:ss.sss.
TEST_F(Encoded, TextsFillInTheirValues) {
  const std::string Path = Copy("vbr.mp3", [](TBytes& B) {
    const std::vector<std::size_t> S = FrameStarts(B);
    EraseFrame(B, S, 10);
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
    EXPECT_EQ(V.Kind, TVbrHeader::Xing);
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
