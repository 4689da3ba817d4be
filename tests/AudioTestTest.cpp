#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "Exceptions.h"
#include "Globals.h"
#include "Mp3Bytes.h"
#include "mpeg/AudioTest.h"

namespace velorin {
namespace {

constexpr int64_t kAny = INT64_MIN;
constexpr int64_t F = kMpeg1L3Length;

TBytes Chain(int Count) { return Frames(kMpeg1L3, F, Count); }

TBytes Truncated(TBytes B, int64_t Size) {
  B.resize(static_cast<std::size_t>(Size));
  return B;
}

TBytes WithHeader(const TBytes& Part, int64_t At, const THeaderBytes& H) {
  TBytes B = Part;
  Put(B, At, TBytes(H.begin(), H.end()));
  return B;
}

const TBytes kBrava = Text("18273645");

struct TWalkCase {
  const char* Name;
  std::function<TBytes()> Build;
  int64_t CalculatedSize;
  bool Complete;
  bool Brava;
  int64_t ErrorCount;
  int64_t LargestGap;
  std::string ErrorList;
  int64_t PlayingTime;
};

std::ostream& operator<<(std::ostream& Out, const TWalkCase& C) { return Out << C.Name; }

// Frames of 417 bytes at 128 kbit/s: 26.0625 ms each. Positions in the error lists are hexadecimal:
// 0x342 = 834, 0x4E3 = 1251, 0x684 = 1668, 0x825 = 2085.
const std::vector<TWalkCase>& WalkCases() {
  static const std::vector<TWalkCase> Cases = {
      {"WholeFrames", [] { return Chain(10); }, 4170, true, false, 0, 0, "", 261},
      {"WholeFramesAndID3v1",
       [] {
         return Cat({Chain(10), ID3v1Block("T")});
       },
       4170, true, false, 0, 0, "", 261},
      // A frame cut short still counts in the playing time.
      {"CutInsideTheLastFrame", [] { return Truncated(Chain(10), 10 * F - 100); }, 9 * F, false, false, 0, 0,
       "", 261},
      {"CutFiveBytesIntoTheLastFrame", [] { return Truncated(Chain(10), 9 * F + 5); }, 9 * F, false, false, 0,
       0, "", 261},
      // With 4 bytes or fewer left no header is read there.
      {"CutFourBytesIntoTheLastFrame", [] { return Truncated(Chain(10), 9 * F + 4); }, 9 * F, false, false, 0,
       0, "", 235},
      {"CutThreeBytesIntoTheLastFrame", [] { return Truncated(Chain(10), 9 * F + 3); }, 9 * F, false, false,
       0, 0, "", 235},
      {"CutInsideTheLastFrameBeforeID3v1",
       [] {
         return Cat({Truncated(Chain(10), 10 * F - 100), ID3v1Block()});
       },
       9 * F, false, false, 0, 0, "", 261},
      {"ZerosBetweenFrames",
       [] {
         return Cat({Chain(2000), Fill(141), Chain(10)});
       },
       2010 * F + 141, true, false, 1, 141, "00:00:52/0CB82F/0CB9D0/0CBA5D", 52386},
      {"TwoGapsSecondLarger",
       [] {
         return Cat({Chain(3), Fill(141), Chain(3), Garbage(300, 1), Chain(3)});
       },
       9 * F + 441, true, false, 2, 300, "00:00:00/000342/0004E3/000570#00:00:00/0008B2/000A53/000B7F", 235},
      {"TwoGapsSecondSmaller",
       [] {
         return Cat({Chain(3), Garbage(300, 1), Chain(3), Fill(141), Chain(3)});
       },
       9 * F + 441, true, false, 2, 300, "00:00:00/000342/0004E3/00060F#00:00:00/000951/000AF2/000B7F", 235},
      // Padding, copyright and original bits must match the first frame after a gap; the next
      // frame that does is taken.
      {"PaddingBitDiffersAfterAGap",
       [] {
         return Cat({Chain(3), Fill(50), Frame({0xFF, 0xFB, 0x92, 0x64}, 418), Chain(3)});
       },
       6 * F + 468, true, false, 1, 468, "00:00:00/000342/0004E3/0006B7", 156},
      {"CopyrightBitDiffersAfterAGap",
       [] {
         return Cat({Chain(3), Fill(50), Frame({0xFF, 0xFB, 0x90, 0x6C}, F), Chain(3)});
       },
       7 * F + 50, true, false, 1, 467, "00:00:00/000342/0004E3/0006B6", 156},
      {"OriginalBitDiffersAfterAGap",
       [] {
         return Cat({Chain(3), Fill(50), Frame({0xFF, 0xFB, 0x90, 0x60}, F), Chain(3)});
       },
       7 * F + 50, true, false, 1, 467, "00:00:00/000342/0004E3/0006B6", 156},
      // Bit rate and channel mode are not compared. Time runs at the file's average bit rate.
      {"BitrateDiffersAfterAGap",
       [] {
         return Cat({Chain(3), Fill(50), Frame({0xFF, 0xFB, 0xA0, 0x64}, 522), Chain(3)});
       },
       6 * F + 572, true, false, 1, 50, "00:00:00/000342/0004E3/000515", 189},
      {"ChannelModeDiffersAfterAGap",
       [] {
         return Cat({Chain(3), Fill(50), Frame(kMpeg1L3Mono, F), Chain(3)});
       },
       7 * F + 50, true, false, 1, 50, "00:00:00/000342/0004E3/000515", 182},
      // The search starts just after the last valid frame's start: a match in its payload comes
      // before the expected position and the gap is counted backwards.
      {"MatchInsideTheLastValidFrame",
       [] {
         return Cat({Chain(3), WithHeader(Frame(kMpeg1L3, F), 100, kMpeg1L3), Fill(F), Chain(2)});
       },
       7 * F, true, false, 2, 317, "00:00:00/0004E3/000684/000547#00:00:00/000547/0006E8/000825", 182},
      // The search reads 2048 bytes at a time; a match whose bytes lie in two reads is found too.
      {"MatchAcrossTwoSearchBlocks",
       [] {
         return Cat({Chain(3), Fill(1632), Chain(3)});
       },
       6 * F + 1632, true, false, 1, 1632, "00:00:00/000342/0004E3/000B43", 156},
      // ... and so is one in the last four bytes before the end of the audio.
      {"MatchInTheLastFourBytes",
       [] {
         return Cat({Chain(3), Fill(1632), Frame(kMpeg1L3, 4)});
       },
       3 * F + 1632, false, false, 1, 1632, "00:00:00/000342/0004E3/000B43", 104},
      {"NothingMatchesAfterDamage",
       [] {
         return Cat({Chain(5), Garbage(3000, 2)});
       },
       4 * F, false, false, 0, 0, "", 130},
      // The bit-rate index is not compared either, so the header found may be invalid.
      {"MatchFoundIsInvalid",
       [] {
         return Cat({Chain(3), Fill(20), Frame({0xFF, 0xFB, 0xF0, 0x64}, F), Chain(2)});
       },
       2 * F, false, false, 1, 20, "00:00:00/000342/0004E3/0004F7", 78},
      {"BravaWhereTheNextFrameWasExpected",
       [] {
         return Cat({Chain(5), kBrava, Fill(1024)});
       },
       5 * F, true, true, 0, 0, "", 130},
      {"BravaAfterSomeJunk",
       [] {
         return Cat({Chain(5), Fill(10), kBrava, Fill(1024)});
       },
       5 * F + 10, false, true, 0, 0, "", 130},
      // The tag is looked for in the 1024 bytes after the last valid frame's header.
      {"BravaAtTheBlockEnd",
       [] {
         return Cat({Chain(5), Fill(603), kBrava, Fill(1024)});
       },
       5 * F + 603, false, true, 0, 0, "", 130},
      {"BravaBeyondTheBlock",
       [] {
         return Cat({Chain(5), Fill(604), kBrava, Fill(1024)});
       },
       4 * F, false, false, 0, 0, "", 130},
      // ... only when the whole block lies before the end of the audio ...
      {"BravaBlockEndsAtTheEnd",
       [] {
         return Cat({Chain(5), kBrava, Fill(603)});
       },
       5 * F, true, true, 0, 0, "", 130},
      {"BravaBlockBeyondTheEnd",
       [] {
         return Cat({Chain(5), kBrava, Fill(602)});
       },
       4 * F, false, false, 0, 0, "", 130},
      {"BravaBlockReachesIntoID3v1",
       [] {
         return Cat({Chain(5), kBrava, Fill(602), ID3v1Block()});
       },
       4 * F, false, false, 0, 0, "", 130},
      // ... and only within 8584 bytes of that end.
      {"BravaNearEnoughToTheEnd",
       [] {
         return Cat({Chain(5), kBrava, Fill(8576)});
       },
       5 * F, true, true, 0, 0, "", 130},
      {"BravaTooFarFromTheEnd",
       [] {
         return Cat({Chain(5), kBrava, Fill(8577)});
       },
       4 * F, false, false, 0, 0, "", 130},
      {"FreeFormatFramesEndExactly",
       [] {
         return Frames({0xFF, 0xFB, 0x00, 0x64}, 4, 100);
       },
       400, true, false, 0, 0, "", 0},
      {"NoValidFrame", [] { return Garbage(5000, 3); }, 0, false, false, 0, 0, "", 0},
      {"FirstFrameAtTheVeryEnd",
       [] {
         return Cat({Fill(4), TBytes(kMpeg1L3.begin(), kMpeg1L3.end())});
       },
       0, false, false, 0, 0, "", 0},
      // A Xing byte count ends the audio, counted from the first frame.
      {"XingByteCountEndsTheAudio",
       [] {
         return Cat({XingFrame(kMpeg1L3, F, 36, {3, 10, 10 * F}), Chain(9), Garbage(2000, 4)});
       },
       10 * F, true, false, 0, 0, "", 261},
      {"XingByteCountEndsInsideAFrame",
       [] {
         return Cat({XingFrame(kMpeg1L3, F, 36, {3, 10, 10 * F - 100}), Chain(9)});
       },
       9 * F, false, false, 0, 0, "", kAny},
      {"XingByteCountBeyondTheFile",
       [] {
         return Cat({XingFrame(kMpeg1L3, F, 36, {3, 10, 100000}), Chain(9)});
       },
       10 * F, true, false, 0, 0, "", 11},
      {"XingByteCountBeyondID3v1",
       [] {
         return Cat({XingFrame(kMpeg1L3, F, 36, {3, 10, 100000}), Chain(9), ID3v1Block()});
       },
       10 * F, true, false, 0, 0, "", 11},
      {"XingByteCountAfterID3v2",
       [] {
         return Cat(
             {ID3v2Tag(Fill(90)), XingFrame(kMpeg1L3, F, 36, {3, 10, 10 * F}), Chain(9), Garbage(2000, 5)});
       },
       100 + 10 * F, true, false, 0, 0, "", 261},
      // Without a byte count the average bit rate is unknown: no playing time.
      {"XingWithoutByteCount",
       [] {
         return Cat({XingFrame(kMpeg1L3, F, 36, {1, 10}), Chain(9)});
       },
       10 * F, true, false, 0, 0, "", 0},
  };
  return Cases;
}

void ExpectResult(const TTestResult& R, const TWalkCase& C) {
  EXPECT_EQ(R.CalculatedSize, C.CalculatedSize);
  EXPECT_EQ(R.LastFrameComplete, C.Complete);
  EXPECT_EQ(R.BravaTagFound, C.Brava);
  EXPECT_EQ(R.SyncErrorCount, C.ErrorCount);
  EXPECT_EQ(R.LargestGap, C.LargestGap);
  EXPECT_EQ(R.SyncErrorList, C.ErrorList);
  if (C.PlayingTime != kAny) {
    EXPECT_EQ(R.PlayingTime, C.PlayingTime);
  }
}

// The read window decides where reads cross refills; the results must not depend on it.
class Walk : public ::testing::TestWithParam<std::tuple<TWalkCase, std::size_t>> {
 protected:
  TTempDir FDir;
};

TEST_P(Walk, Ending) {
  const auto& [C, Window] = GetParam();
  const std::string Path = FDir.Write("walk.mp3", C.Build());
  TAudioTester Tester(Window);
  TTestResult R;
  Tester.TestFile(Path, R);
  ExpectResult(R, C);
}

INSTANTIATE_TEST_SUITE_P(Files, Walk,
                         ::testing::Combine(::testing::ValuesIn(WalkCases()),
                                            ::testing::Values(std::size_t{4096},
                                                              TAudioTester::kDefaultReadWindow)),
                         [](const auto& Info) {
                           return std::string(std::get<0>(Info.param).Name) + "_Window" +
                                  std::to_string(std::get<1>(Info.param));
                         });

// One tester serves a whole run: each file's results must be its own.
TEST(WalkSequence, ReusedTesterGivesEachFileItsOwnResults) {
  TTempDir Dir;
  TAudioTester Tester;
  for (int Pass = 0; Pass < 2; ++Pass) {
    for (const TWalkCase& C : WalkCases()) {
      SCOPED_TRACE(C.Name);
      TTestResult R;
      Tester.TestFile(Dir.Write("walk.mp3", C.Build()), R);
      ExpectResult(R, C);
    }
  }
}

TEST(WalkSequence, AnalysisResultsStayInTheTester) {
  TTempDir Dir;
  TAudioTester Tester;
  TTestResult R;
  Tester.TestFile(Dir.Write("a.mp3", Cat({Chain(10), ID3v1Block("Kept")})), R);
  EXPECT_TRUE(Tester.ID3v1().Exists);
  EXPECT_EQ(Tester.ID3v1().Title, "Kept");
  EXPECT_EQ(Tester.FileSize(), 10 * F + 128);
  EXPECT_EQ(Tester.AudioSize(), 10 * F);
}

// Entries are appended in order up to the first 1000; the count and the gap take in every error.
TEST(WalkSequence, ThousandsOfSyncErrors) {
  constexpr int kFrames = 1200;
  // Two adjacent frames confirm the first one; from then on every frame is one byte late.
  TBytes B = Chain(2);
  std::vector<int64_t> Starts = {0, F};
  for (int I = 2; I < kFrames; ++I) {
    B.push_back(0);
    Starts.push_back(static_cast<int64_t>(B.size()));
    const TBytes Next = Frame(kMpeg1L3, F);
    B.insert(B.end(), Next.begin(), Next.end());
  }
  TTempDir Dir;
  TAudioTester Tester;
  TTestResult R;
  Tester.TestFile(Dir.Write("many.mp3", B), R);

  std::string Expected;
  std::vector<TSyncError> ExpectedErrors;
  for (int I = 2; I < 2 + 1000; ++I) {
    const int64_t Seconds = static_cast<int64_t>(std::nearbyint(I * 26.0625)) / 1000;
    // The same entry as numbers, its time to the millisecond.
    ExpectedErrors.push_back(
        {static_cast<int64_t>(std::nearbyint(I * 26.0625)), Starts[I - 1], Starts[I - 1] + F, Starts[I]});
    char Entry[40];
    std::snprintf(Entry, sizeof Entry, "%s00:00:%02d/%06X/%06X/%06X", I == 2 ? "" : "#",
                  static_cast<int>(Seconds), static_cast<unsigned>(Starts[I - 1]),
                  static_cast<unsigned>(Starts[I - 1] + F), static_cast<unsigned>(Starts[I]));
    Expected += Entry;
  }
  EXPECT_EQ(R.SyncErrorCount, kFrames - 2);
  EXPECT_EQ(R.LargestGap, 1);
  const auto Diff =
      std::mismatch(R.SyncErrorList.begin(), R.SyncErrorList.end(), Expected.begin(), Expected.end());
  EXPECT_TRUE(R.SyncErrorList == Expected)
      << "lengths " << R.SyncErrorList.size() << " and " << Expected.size() << ", first difference at "
      << (Diff.first - R.SyncErrorList.begin());
  EXPECT_TRUE(R.SyncErrors == ExpectedErrors) << R.SyncErrors.size() << " entries";
  EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(B.size()));
  EXPECT_TRUE(R.LastFrameComplete);
}

// --- Message pump and quitting ---

// QuitRequested is program-wide: never leave it set for the next test.
class Quit : public ::testing::Test {
 protected:
  void TearDown() override { QuitRequested = false; }
  TTempDir FDir;
};

TEST_F(Quit, PumpRunsOncePerStep) {
  struct TCase {
    TBytes Bytes;
    int Calls;
  };
  const std::vector<TCase> Cases = {
      {Chain(10), 10},
      {Truncated(Chain(10), 9 * F + 3), 10},  // the step that finds too few bytes left counts too
      {Cat({Chain(3), Fill(141), Chain(3)}), 6},
      {Garbage(3000, 6), 0},
  };
  TAudioTester Tester;
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(I);
    int Calls = 0;
    TTestResult R;
    Tester.TestFile(FDir.Write("pump.mp3", Cases[I].Bytes), R, [&] { ++Calls; });
    EXPECT_EQ(Calls, Cases[I].Calls);
  }
}

TEST_F(Quit, SetBeforeTheTestAbortsAtTheFirstStep) {
  const std::string Path = FDir.Write("q.mp3", Cat({Chain(3), Fill(141), Chain(3)}));
  TAudioTester Tester;
  TTestResult R;
  R.CalculatedSize = 99;
  int Calls = 0;
  QuitRequested = true;
  EXPECT_THROW(Tester.TestFile(Path, R, [&] { ++Calls; }), EAbort);
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(R.CalculatedSize, 0);
  EXPECT_FALSE(R.LastFrameComplete);
  EXPECT_EQ(R.SyncErrorCount, 0);
  EXPECT_EQ(R.SyncErrorList, "");
  EXPECT_EQ(R.PlayingTime, 0);
  // The analysis ran before the walk began.
  EXPECT_EQ(Tester.FirstFramePos(), 0);
  EXPECT_EQ(Tester.FileSize(), 6 * F + 141);

  // Without a first frame there is no walk and so no abort.
  EXPECT_NO_THROW(Tester.TestFile(FDir.Write("none.mp3", Garbage(3000, 7)), R));
  EXPECT_EQ(R.CalculatedSize, 0);
}

// Set from the pump during the walk: the next step aborts, and what the walk found so far is
// still handed out.
TEST_F(Quit, SetDuringTheWalkKeepsWhatWasFound) {
  const std::string Path = FDir.Write("q.mp3", Cat({Chain(3), Fill(141), Chain(7)}));
  TAudioTester Tester;
  TTestResult R;
  int Calls = 0;
  EXPECT_THROW(Tester.TestFile(Path, R,
                               [&] {
                                 if (++Calls == 5) QuitRequested = true;
                               }),
               EAbort);
  EXPECT_EQ(Calls, 5);
  EXPECT_EQ(R.CalculatedSize, 0);
  EXPECT_FALSE(R.LastFrameComplete);
  EXPECT_EQ(R.SyncErrorCount, 1);
  EXPECT_EQ(R.LargestGap, 141);
  EXPECT_EQ(R.SyncErrorList, "00:00:00/000342/0004E3/000570");
  EXPECT_TRUE(R.SyncErrors == std::vector<TSyncError>({{78, 0x342, 0x4E3, 0x570}}));
  EXPECT_EQ(R.PlayingTime, 130);  // five frames
}

// --- Files of 2 GiB and more ---

// A sparse file: three frames, zeros, and from just past 2 GiB five frames and an ID3v1 tag.
TEST(LargeFile, PositionsBeyond2GiB) {
  TTempDir Dir;
  const std::string Path = Dir.File("large.mp3");
  constexpr int64_t kFar = 0x80000010;
  const TBytes Tail = Cat({Chain(5), ID3v1Block("Far")});
  {
    const int Handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(Handle, 0);
    const TBytes Head = Chain(3);
    ASSERT_EQ(::pwrite(Handle, Head.data(), Head.size(), 0), static_cast<ssize_t>(Head.size()));
    ASSERT_EQ(::pwrite(Handle, Tail.data(), Tail.size(), kFar), static_cast<ssize_t>(Tail.size()));
    ::close(Handle);
  }
  const int64_t Size = kFar + static_cast<int64_t>(Tail.size());

  TAudioTester Tester;
  TTestResult R;
  Tester.TestFile(Path, R);
  EXPECT_EQ(Tester.FileSize(), Size);
  EXPECT_TRUE(Tester.ID3v1().Exists);
  EXPECT_EQ(Tester.AudioSize(), Size - 128);
  EXPECT_EQ(Tester.FrameCount(), (Size - 128) / F);
  EXPECT_EQ(Tester.Duration(), 134217859);
  EXPECT_EQ(R.CalculatedSize, Size - 128);
  EXPECT_TRUE(R.LastFrameComplete);
  EXPECT_EQ(R.SyncErrorCount, 1);
  EXPECT_EQ(R.LargestGap, kFar - 3 * F);
  EXPECT_EQ(R.SyncErrorList, "00:00:00/000342/0004E3/80000010");
  EXPECT_EQ(R.PlayingTime, 208);  // 8 frames: 208.5 ms, halves to even
}

}  // namespace
}  // namespace velorin
