#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>

#include "Exceptions.h"
#include "Mp3Bytes.h"
#include "mpeg/AudioTest.h"

namespace velorin {
namespace {

constexpr int64_t F = kMpeg1L3Length;

// What holds for any file: a calculated size inside the file, and a count, gap and list that
// agree with each other.
void ExpectConsistent(const TTestResult& R, int64_t FileSize) {
  EXPECT_GE(R.CalculatedSize, 0);
  EXPECT_LE(R.CalculatedSize, FileSize);
  EXPECT_GE(R.LargestGap, 0);
  if (R.SyncErrorCount == 0) {
    EXPECT_EQ(R.SyncErrorList, "");
    EXPECT_EQ(R.LargestGap, 0);
    return;
  }
  EXPECT_EQ(std::count(R.SyncErrorList.begin(), R.SyncErrorList.end(), '#') + 1, R.SyncErrorCount);
  EXPECT_EQ(std::count(R.SyncErrorList.begin(), R.SyncErrorList.end(), '/'), 3 * R.SyncErrorCount);
}

class Robustness : public ::testing::Test {
 protected:
  TTempDir FDir;
};

TEST_F(Robustness, EmptyFile) {
  TAudioTester Tester;
  TTestResult R;
  Tester.TestFile(FDir.Write("empty.mp3", {}), R);
  EXPECT_EQ(R.CalculatedSize, 0);
  EXPECT_FALSE(R.LastFrameComplete);
  EXPECT_EQ(Tester.FileSize(), 0);
  EXPECT_EQ(Tester.FirstFramePos(), -1);
}

TEST_F(Robustness, RandomBytes) {
  std::mt19937 Random(20240601);
  int Walked = 0;
  int WithErrors = 0;
  for (int I = 0; I < 40; ++I) {
    const int64_t Size = std::uniform_int_distribution<int64_t>(0, 60000)(Random);
    TBytes B(static_cast<std::size_t>(Size));
    for (uint8_t& Byte : B) Byte = static_cast<uint8_t>(Random());
    // Every other file is sown with short runs of headers a frame apart, so that walks, gaps and
    // searches begin.
    if (I % 2 == 1) {
      int64_t At = std::uniform_int_distribution<int64_t>(0, 500)(Random);
      while (At + 4 <= Size) {
        for (int Run = std::uniform_int_distribution<int>(1, 6)(Random); Run > 0 && At + 4 <= Size; --Run) {
          Put(B, At, TBytes(kMpeg1L3.begin(), kMpeg1L3.end()));
          At += F;
        }
        At += std::uniform_int_distribution<int64_t>(0, 900)(Random);
      }
    }
    SCOPED_TRACE("file " + std::to_string(I) + ", " + std::to_string(Size) + " bytes");
    TAudioTester Tester(I % 4 < 2 ? 4096 : TAudioTester::kDefaultReadWindow);
    TTestResult R;
    ASSERT_NO_THROW(Tester.TestFile(FDir.Write("random.mp3", B), R));
    ExpectConsistent(R, Size);
    Walked += R.CalculatedSize > 0;
    WithErrors += R.SyncErrorCount > 0;
  }
  // The sown files must have made the walk and its search run.
  EXPECT_GE(Walked, 10);
  EXPECT_GE(WithErrors, 10);
}

// A sound stream damaged at random: flipped bytes, cut-out and inserted stretches.
TEST_F(Robustness, DamagedStreams) {
  std::mt19937 Random(777);
  int WithErrors = 0;
  for (int I = 0; I < 40; ++I) {
    TBytes B = Cat({ID3v2Tag(Fill(30)), Frames(kMpeg1L3, F, 300, 0x55), ID3v1Block()});
    for (int Damage = 0; Damage < 8; ++Damage) {
      const std::size_t At = std::uniform_int_distribution<std::size_t>(0, B.size() - 1)(Random);
      switch (Random() % 3) {
        case 0:
          B[At] = static_cast<uint8_t>(Random());
          break;
        case 1:
          B.erase(B.begin() + At, B.begin() + std::min(B.size(), At + Random() % 3000));
          break;
        default: {
          TBytes Insert(Random() % 3000);
          for (uint8_t& Byte : Insert) Byte = static_cast<uint8_t>(Random() % 4 == 0 ? 0xFF : Random());
          B.insert(B.begin() + At, Insert.begin(), Insert.end());
        }
      }
      if (B.empty()) break;
    }
    SCOPED_TRACE("file " + std::to_string(I));
    TAudioTester Tester(I % 2 == 0 ? 4096 : TAudioTester::kDefaultReadWindow);
    TTestResult R;
    ASSERT_NO_THROW(Tester.TestFile(FDir.Write("damaged.mp3", B), R));
    ExpectConsistent(R, static_cast<int64_t>(B.size()));
    WithErrors += R.SyncErrorCount > 0;
  }
  EXPECT_GE(WithErrors, 10);
}

// Tag and Xing values that claim far more than the file holds.
TEST_F(Robustness, ExcessiveDeclaredSizes) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int64_t FirstFramePos;
    int64_t CalculatedSize;
  };
  const TBytes Chain = Frames(kMpeg1L3, F, 10);
  const TBytes HugeFrame = ID3v2Tag(
      Cat({ID3v2Frame("TIT2", Text("\x01T")), Text("APIC"), BigEndian32(0x80000000), Fill(2), Fill(40)}));
  const TBytes LargestFrame = ID3v2Tag(Cat({Text("PRIV"), BigEndian32(0xFFFFFFFF), Fill(2), Fill(40)}));
  const int64_t HugeSize = static_cast<int64_t>(HugeFrame.size());
  const int64_t LargestSize = static_cast<int64_t>(LargestFrame.size());
  const std::vector<TCase> Cases = {
      {"ID3v2SizeFarPastTheEnd", Cat({ID3v2Header(4, 0, 0, {0x7F, 0x7F, 0x7F, 0x7F}), Chain}), 10,
       10 + 10 * F},
      {"ID3v2FrameOf2GiB", Cat({HugeFrame, Chain}), HugeSize, HugeSize + 10 * F},
      {"ID3v2FrameOf4GiB", Cat({LargestFrame, Chain}), LargestSize, LargestSize + 10 * F},
      {"XingCountsOf2GiB", Cat({XingFrame(kMpeg1L3, F, 36, {3, 0x7FFFFFFF, 0x7FFFFFFF}), Chain}), 0, 11 * F},
      {"XingCountsNegative", Cat({XingFrame(kMpeg1L3, F, 36, {3, 0x80000000, 0x80000000}), Chain}), 0,
       11 * F},
      {"XingFramesNegativeBytesLargest",
       Cat({XingFrame(kMpeg1L3, F, 36, {3, 0x80000000, 0x7FFFFFFF}), Chain}), 0, 11 * F},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAudioTester Tester;
    TTestResult R;
    ASSERT_NO_THROW(Tester.TestFile(FDir.Write("big.mp3", C.Bytes), R));
    EXPECT_EQ(Tester.FirstFramePos(), C.FirstFramePos);
    EXPECT_EQ(R.CalculatedSize, C.CalculatedSize);
    EXPECT_TRUE(R.LastFrameComplete);
    EXPECT_EQ(R.SyncErrorCount, 0);
  }
}

// A file cut shorter during the walk, beyond the part already read: a read error, not a crash.
TEST_F(Robustness, FileShrinksDuringTheWalk) {
  struct TCase {
    const char* Name;
    TBytes Bytes;
    int TruncateAtCall;
    off_t NewSize;
  };
  const std::vector<TCase> Cases = {
      {"WhileStepping", Frames(kMpeg1L3, F, 1000), 2, 1000},
      {"ToNothing", Frames(kMpeg1L3, F, 1000), 20, 0},
      {"BeforeASearch", Cat({Frames(kMpeg1L3, F, 3), Fill(300000), Frames(kMpeg1L3, F, 3)}), 3, 2000},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Path = FDir.Write("shrinking.mp3", C.Bytes);
    TAudioTester Tester(4096);
    TTestResult R;
    int Calls = 0;
    try {
      Tester.TestFile(Path, R, [&] {
        if (++Calls == C.TruncateAtCall) {
          ASSERT_EQ(::truncate(Path.c_str(), C.NewSize), 0);
        }
      });
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& E) {
      EXPECT_EQ(E.SystemText(), "Unexpected end of file");
      EXPECT_EQ(E.FileName(), Path);
    }
    EXPECT_EQ(R.CalculatedSize, 0);
    EXPECT_GT(R.PlayingTime, 0);
  }
}

TEST_F(Robustness, FilesThatCannotBeRead) {
  TAudioTester Tester;
  TTestResult R;
  R.CalculatedSize = 5;
  const std::string Missing = FDir.File("missing.mp3");
  try {
    Tester.TestFile(Missing, R);
    ADD_FAILURE() << "no exception";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.FileName(), Missing);
    EXPECT_EQ(E.SystemText(), "No such file or directory");
  }
  EXPECT_EQ(R.CalculatedSize, 0);

  // A FIFO without a writer must not block the test.
  const std::string Fifo = FDir.File("fifo.mp3");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  EXPECT_NO_THROW(Tester.TestFile(Fifo, R));
  EXPECT_EQ(R.CalculatedSize, 0);
}

}  // namespace
}  // namespace velorin
