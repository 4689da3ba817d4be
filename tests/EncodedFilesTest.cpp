#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FindingKinds.h"
#include "LameEncode.h"
#include "Mp3Bytes.h"
#include "mpeg/AudioTest.h"
#include "mpeg/MpegFrameHdr.h"

// Files from a real encoder: lame encodes one synthetic clip in several ways, and damaged copies
// are derived from the good files by byte edits.

namespace velorin {
namespace {

struct TEncoding {
  const char* Name;
  const char* Options;
  int Version;
  bool Xing;  // lame writes "Xing" for VBR, "Info" (which is no Xing header) for CBR
};

std::ostream& operator<<(std::ostream& Out, const TEncoding& E) { return Out << E.Name; }

const std::vector<TEncoding> kEncodings = {
    {"Mpeg1Cbr", "-b 128", 1, false},
    {"Mpeg1Vbr", "-V 4", 1, true},
    {"Mpeg1VbrMono", "-V 4 -m m", 1, true},
    {"Mpeg2Cbr", "--resample 22.05 -b 64", 2, false},
    {"Mpeg2VbrMono", "--resample 22.05 -V 6 -m m", 2, true},
};

// An encoded file and where its frames lie.
struct TEncoded {
  TBytes Bytes;
  std::vector<int64_t> Starts;
  std::vector<int64_t> Lengths;
  int64_t Size() const { return static_cast<int64_t>(Bytes.size()); }
  int64_t LastStart() const { return Starts.back(); }
};

std::string Mp3Name(const TEncoding& E) { return std::string(E.Name) + ".mp3"; }

class EncodedFiles : public ::testing::TestWithParam<TEncoding> {
 protected:
  static void SetUpTestSuite() {
    FDir = std::make_unique<TTempDir>();
    std::vector<TLameOutput> Outputs;
    for (const TEncoding& E : kEncodings) Outputs.push_back({Mp3Name(E), E.Options});
    FSetupError = EncodeClip(*FDir, 3, Outputs);
    if (!FSetupError.empty()) return;
    for (const TEncoding& E : kEncodings) {
      TEncoded Encoded;
      Encoded.Bytes = ReadFileBytes(FDir->File(Mp3Name(E)));
      // The frames as their headers chain them; the encoder writes no tags.
      TMpegFrameHdr H;
      for (int64_t Pos = 0; Pos + 4 <= Encoded.Size() && H.Decode(Encoded.Bytes.data() + Pos, 4);
           Pos += H.FrameLength()) {
        Encoded.Starts.push_back(Pos);
        Encoded.Lengths.push_back(H.FrameLength());
      }
      if (Encoded.Starts.size() < 50 || Encoded.LastStart() + Encoded.Lengths.back() != Encoded.Size()) {
        FSetupError = std::string("unexpected frame layout in the ") + E.Name + " file";
        return;
      }
      FFiles[E.Name] = std::move(Encoded);
    }
  }
  static void TearDownTestSuite() {
    FFiles.clear();
    FDir.reset();
  }
  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kLame);
    if (!FSetupError.empty()) FAIL() << FSetupError;
  }

  const TEncoded& Good() { return FFiles.at(GetParam().Name); }

  TTestResult Check(const TBytes& Bytes, TAudioTester& Tester) {
    TTestResult R;
    Tester.TestFile(FWork.Write("file.mp3", Bytes), R);
    return R;
  }

  static inline std::unique_ptr<TTempDir> FDir;
  static inline std::string FSetupError;
  static inline std::map<std::string, TEncoded> FFiles;
  TTempDir FWork;
};

TEST_P(EncodedFiles, IntactFile) {
  const TEncoded& E = Good();
  TAudioTester Tester;
  const TTestResult R = Check(E.Bytes, Tester);
  EXPECT_EQ(Tester.FirstFramePos(), 0);
  EXPECT_EQ(Tester.Header().Version(), GetParam().Version);
  EXPECT_EQ(Tester.XingFound(), GetParam().Xing);
  if (GetParam().Xing) {
    // The encoder counts the frames after the one that carries the Xing header.
    EXPECT_EQ(Tester.XingFrames(), static_cast<int64_t>(E.Starts.size()) - 1);
    EXPECT_EQ(Tester.XingBytes(), E.Size());
  }
  EXPECT_NEAR(Tester.Duration(), 3000, 150);
  EXPECT_EQ(R.CalculatedSize, E.Size());
  EXPECT_TRUE(R.LastFrameComplete);
  EXPECT_FALSE(R.BravaTagFound);
  EXPECT_EQ(R.SyncErrorCount, 0);
  EXPECT_EQ(R.SyncErrorList, "");
  EXPECT_NEAR(R.PlayingTime, 3000, 150);

  // The findings pass leaves the row as it is and, on an intact encode, finds nothing wrong.
  TAudioTester Finder;
  Finder.SetFindingOptions({.Enabled = true, .MusicCrc = true});
  const TTestResult F = Check(E.Bytes, Finder);
  EXPECT_EQ(F.CalculatedSize, R.CalculatedSize);
  EXPECT_EQ(F.PlayingTime, R.PlayingTime);
  for (const TFinding& Found : F.Findings)
    EXPECT_EQ(Found.Severity, TSeverity::Info) << FindingCode(Found.Id);
  EXPECT_EQ(F.Findings.size(), 3u);  // the header's counts, the LAME tag CRC, the music CRC
}

TEST_P(EncodedFiles, CutInsideTheLastFrame) {
  const TEncoded& E = Good();
  for (const int64_t Into : {E.Lengths.back() / 2, int64_t{5}, int64_t{4}, int64_t{3}}) {
    SCOPED_TRACE(Into);
    TAudioTester Tester;
    const TTestResult R = Check(TBytes(E.Bytes.begin(), E.Bytes.begin() + E.LastStart() + Into), Tester);
    EXPECT_EQ(R.CalculatedSize, E.LastStart());
    EXPECT_FALSE(R.LastFrameComplete);
    EXPECT_EQ(R.SyncErrorCount, 0);
  }
}

// Appended data: a walk bounded by the Xing byte count never sees it.
TEST_P(EncodedFiles, DataAfterTheLastFrame) {
  const TEncoded& E = Good();
  const bool Capped = GetParam().Xing;
  struct TCase {
    const char* Name;
    TBytes Tail;
    int64_t CalculatedSize;
    bool Complete;
    bool Brava;
  };
  const std::vector<TCase> Cases = {
      {"ID3v1", ID3v1Block("Clip"), E.Size(), true, false},
      {"Garbage", Garbage(3000, 9), Capped ? E.Size() : E.LastStart(), Capped, false},
      {"BravaTag", Cat({Text("18273645"), Fill(1024)}), E.Size(), true, !Capped},
      {"BravaTagBeforeID3v1", Cat({Text("18273645"), Fill(1024), ID3v1Block()}), E.Size(), true, !Capped},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAudioTester Tester;
    const TTestResult R = Check(Cat({E.Bytes, C.Tail}), Tester);
    EXPECT_EQ(R.CalculatedSize, C.CalculatedSize);
    EXPECT_EQ(R.LastFrameComplete, C.Complete);
    EXPECT_EQ(R.BravaTagFound, C.Brava);
    EXPECT_EQ(R.SyncErrorCount, 0);
  }
}

// Where a walk along an unbroken chain of frames ends when it may not pass Limit: the frame that
// reaches the limit, or the limit itself when a frame ends exactly there.
std::pair<int64_t, bool> ChainEnding(const std::vector<int64_t>& Starts, const std::vector<int64_t>& Lengths,
                                     int64_t Limit) {
  for (std::size_t I = 0; I < Starts.size(); ++I) {
    if (Starts[I] + 4 >= Limit) return {Starts[I], false};
    if (Starts[I] + Lengths[I] == Limit) return {Limit, true};
    if (Starts[I] + Lengths[I] > Limit) return {Starts[I], false};
  }
  return {-1, false};
}

TEST_P(EncodedFiles, BytesInsertedBetweenTwoFrames) {
  const TEncoded& E = Good();
  // Insert before a frame in the middle that the search can recognise: one whose padding,
  // copyright and original bits are those of the first frame.
  const auto Matches = [&](std::size_t I) {
    const uint8_t* A = E.Bytes.data();
    const uint8_t* B = A + E.Starts[I];
    return B[0] == A[0] && B[1] == A[1] && (B[2] & 0x0E) == (A[2] & 0x0E) && (B[3] & 0x0C) == (A[3] & 0x0C);
  };
  std::size_t K = E.Starts.size() / 2;
  while (!Matches(K)) ++K;

  for (const TBytes& Inserted : {Fill(141), Garbage(500, 10)}) {
    const int64_t Gap = static_cast<int64_t>(Inserted.size());
    SCOPED_TRACE(Gap);
    TBytes B = E.Bytes;
    B.insert(B.begin() + E.Starts[K], Inserted.begin(), Inserted.end());
    TAudioTester Tester;
    const TTestResult R = Check(B, Tester);

    int64_t Before = 0;
    for (std::size_t I = 0; I < K; ++I) Before += E.Lengths[I];
    const double Ms = static_cast<double>(Before) * 8000 / static_cast<double>(Tester.AvgBitrate());
    char Entry[64];
    std::snprintf(
        Entry, sizeof Entry, "00:00:%02d/%06llX/%06llX/%06llX", static_cast<int>(std::nearbyint(Ms)) / 1000,
        static_cast<unsigned long long>(E.Starts[K - 1]), static_cast<unsigned long long>(E.Starts[K]),
        static_cast<unsigned long long>(E.Starts[K] + Gap));
    EXPECT_EQ(R.SyncErrorCount, 1);
    EXPECT_EQ(R.LargestGap, Gap);
    EXPECT_EQ(R.SyncErrorList, Entry);
    EXPECT_FALSE(R.BravaTagFound);

    // The Xing byte count still ends the audio where the file ended before the insertion.
    std::vector<int64_t> Starts = E.Starts;
    for (std::size_t I = K; I < Starts.size(); ++I) Starts[I] += Gap;
    const auto [Size, Complete] = ChainEnding(Starts, E.Lengths, GetParam().Xing ? E.Size() : E.Size() + Gap);
    EXPECT_EQ(R.CalculatedSize, Size);
    EXPECT_EQ(R.LastFrameComplete, Complete);
  }
}

INSTANTIATE_TEST_SUITE_P(Lame, EncodedFiles, ::testing::ValuesIn(kEncodings),
                         [](const auto& Info) { return std::string(Info.param.Name); });

}  // namespace
}  // namespace velorin
