// Hostile files against the memory a test may take: a file of nothing but synchronisation
// errors, an ID3v2 tag of tens of megabytes, negative Xing counts, a file whose test runs out of
// memory, and the detail labels on numbers at the ends of their range.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Details.h"
#include "Exceptions.h"
#include "FileStream.h"
#include "MessageTable.h"
#include "ResultRow.h"
#include "RunFixtures.h"
#include "TestRun.h"
#include "TextFormats.h"

// --- The executable's own allocator: it counts the heap and can refuse one request size ---

namespace {

std::atomic<int64_t> HeapLive{0};
std::atomic<int64_t> HeapPeak{0};
std::atomic<std::size_t> HeapLargestRequest{0};
std::atomic<std::size_t> HeapRefusedSize{0};  // 0: nothing refused

template <typename T>
void RaiseTo(std::atomic<T>& Mark, T Value) {
  T Seen = Mark.load();
  while (Seen < Value && !Mark.compare_exchange_weak(Seen, Value)) {
  }
}

}  // namespace

void* operator new(std::size_t Size) {
  if (Size != 0 && Size == HeapRefusedSize.load()) throw std::bad_alloc();
  void* P = std::malloc(Size == 0 ? 1 : Size);
  if (P == nullptr) throw std::bad_alloc();
  RaiseTo(HeapLargestRequest, Size);
  RaiseTo(HeapPeak, HeapLive += static_cast<int64_t>(malloc_usable_size(P)));
  return P;
}
void* operator new[](std::size_t Size) { return operator new(Size); }
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return operator new(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t&) noexcept {
  return operator new(Size, std::nothrow);
}
void operator delete(void* P) noexcept {
  if (P == nullptr) return;
  HeapLive -= static_cast<int64_t>(malloc_usable_size(P));
  std::free(P);
}
void operator delete[](void* P) noexcept { operator delete(P); }
void operator delete(void* P, std::size_t) noexcept { operator delete(P); }
void operator delete[](void* P, std::size_t) noexcept { operator delete(P); }
void operator delete(void* P, const std::nothrow_t&) noexcept { operator delete(P); }
void operator delete[](void* P, const std::nothrow_t&) noexcept { operator delete(P); }

namespace velorin {
namespace {

using namespace fixtures;

constexpr int64_t F = kMpeg1L3Length;
constexpr int64_t kMiB = 1024 * 1024;

// The heap a piece of work takes beyond what was live before it, and its largest single request.
class THeapWatch {
 public:
  THeapWatch() : FBase(HeapLive.load()) {
    HeapPeak = FBase;
    HeapLargestRequest = 0;
  }
  int64_t Peak() const { return HeapPeak.load() - FBase; }
  std::size_t LargestRequest() const { return HeapLargestRequest.load(); }

 private:
  int64_t FBase;
};

// A file of Size bytes (holes where nothing is written) with Parts written at their offsets.
void WriteSparse(const std::string& Path, int64_t Size,
                 const std::vector<std::pair<int64_t, TBytes>>& Parts) {
  const int Handle = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(Handle, 0);
  ASSERT_EQ(::ftruncate(Handle, Size), 0);
  for (const auto& [Offset, Bytes] : Parts)
    ASSERT_EQ(::pwrite(Handle, Bytes.data(), Bytes.size(), Offset), static_cast<ssize_t>(Bytes.size()));
  ::close(Handle);
}

TFileEntry EntryOf(const std::string& Path) {
  return {std::filesystem::path(Path).filename().string(), "",
          static_cast<int64_t>(std::filesystem::file_size(Path)), 1'700'000'000};
}

// --- Synchronisation errors ---

// 16 MiB of one header repeated: the first frame is confirmed nowhere (a frame later is never a
// header), so the search stops at its last block's candidate, 82 blocks of 124 bytes on. From
// there every frame is found again 4 bytes after the last one, 413 bytes before where it was
// expected: one error per 4 bytes up to the last frame whose successor header still fits.
TEST(Bounds, SyncErrorListKeepsItsFirstThousandEntries) {
  TTempDir Dir;
  constexpr int64_t kSize = 16 * kMiB;
  const std::string Path = Dir.File("damage.mp3");
  {
    TBytes Block;
    for (int I = 0; I < 16384; ++I) Block.insert(Block.end(), kMpeg1L3.begin(), kMpeg1L3.end());
    std::ofstream Out(Path, std::ios::binary);
    for (int64_t At = 0; At < kSize; At += static_cast<int64_t>(Block.size()))
      Out.write(reinterpret_cast<const char*>(Block.data()), static_cast<std::streamsize>(Block.size()));
    ASSERT_TRUE(Out.flush());
  }

  constexpr int64_t kFirst = 124 * 82;
  constexpr int64_t kErrors = (kSize - 424 - kFirst) / 4 + 1;
  ASSERT_EQ(kErrors, 4191657);

  TAudioTester Tester;
  const THeapWatch Heap;
  const TResultRow Row = TestToRow(Tester, Path, EntryOf(Path));
  EXPECT_LT(Heap.Peak(), kMiB);
  EXPECT_EQ(Tester.FirstFramePos(), kFirst);

  EXPECT_EQ(Row.SubItem(siSynchroErrors), std::to_string(kErrors) + " / 413");
  // The walk ends 3 bytes before the end, where a header no longer fits.
  EXPECT_EQ(Row.SubItem(siCalculatedSize), std::to_string(kSize - 3));
  EXPECT_EQ(Row.SubItem(siLastFrame), Msg(msgLastFrameInvalid));
  // 26.0625 ms per frame: the first, and the one found again after each error.
  EXPECT_EQ(Row.SubItem(siPlayingTime), "109245087");
  EXPECT_EQ(Row.StateIndex, 3);

  const std::vector<TSyncErrorRow> List = ParseSyncErrorList(Row.SubItem(siSynchroList));
  ASSERT_EQ(List.size(), 1000u);
  EXPECT_EQ(Row.SubItem(siSynchroList).substr(0, 30), "00:00:00/0027B8/002959/0027BC#");
  EXPECT_EQ(List.back().Caption, "0:00:26");
  EXPECT_EQ(List.back().Last, "003754");
  EXPECT_EQ(List.back().Expected, "0038F5");
  EXPECT_EQ(List.back().Found, "003758");
}

// --- ID3v2 tags ---

// A 64 MiB tag whose first 2 MiB are empty frames (the rest a hole of zeros, which end the frame
// list), 20 frames and an ID3v1 tag; and a tag of the largest size a header can claim. The rows
// are those of any tagged file: the tag only moves the audio.
TEST(Bounds, LargeID3v2TagIsSkippedAndParsedFromItsFirstMiB) {
  struct TCase {
    const char* Name;
    int64_t TagBody;
    int64_t FramesBytes;  // bytes of empty frames at the start of the body
  };
  const TCase Cases[] = {{"EmptyFrames64MiB", 64 * kMiB, 2 * kMiB}, {"Largest", (int64_t{1} << 28) - 1, 0}};
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBytes Empty;
    for (int64_t At = 0; At + 10 <= C.FramesBytes; At += 10) {
      const TBytes Frame = ID3v2Frame("PRIV", {});
      Empty.insert(Empty.end(), Frame.begin(), Frame.end());
    }
    const int64_t Audio = 10 + C.TagBody;
    const int64_t Size = Audio + 20 * F + 128;
    const std::string Path = Dir.File("tag.mp3");
    WriteSparse(Path, Size,
                {{0, ID3v2Header(3, 0, 0, Synchsafe(static_cast<uint32_t>(C.TagBody)))},
                 {10, Empty},
                 {Audio, Cat({Frames(kMpeg1L3, F, 20), ID3v1Block("Title")})}});
    Empty = {};

    {
      TFileStream Stream(Path);
      TID3v2Tag Tag;
      const THeapWatch Heap;
      Tag.ReadFromStream(Stream, Stream.Size());
      EXPECT_LE(Heap.LargestRequest(), static_cast<std::size_t>(kMiB));
      EXPECT_LT(Heap.Peak(), 16 * kMiB);
      EXPECT_TRUE(Tag.Exists());
      EXPECT_EQ(Tag.TotalSize(), Audio);
      EXPECT_EQ(Stream.Position(), Audio);
      // Whole 10-byte frames in the first MiB.
      EXPECT_EQ(Tag.Frames.Count(), C.FramesBytes == 0 ? 0u : static_cast<std::size_t>(kMiB / 10));
    }

    TAudioTester Tester;
    const THeapWatch Heap;
    const TFileEntry Entry = EntryOf(Path);
    const TResultRow Row = TestToRow(Tester, Path, Entry);
    EXPECT_LE(Heap.LargestRequest(), static_cast<std::size_t>(kMiB));
    EXPECT_LT(Heap.Peak(), 16 * kMiB);
    EXPECT_EQ(Tester.FirstFramePos(), Audio);

    EXPECT_EQ(Row.Caption, "tag.mp3");
    EXPECT_EQ(Row.StateIndex, 0);
    EXPECT_EQ(Row.ProgressBytes, Size);
    const std::vector<std::string> Expected = {std::to_string(Size - 128),
                                               std::to_string(Size - 128),
                                               Msg(msgEndsWithId3v1),
                                               "",
                                               "",
                                               "",
                                               "",
                                               DateText(Entry.Modified),
                                               "",
                                               "521"};
    EXPECT_EQ(Row.SubItems, Expected);
  }
}

// --- Xing counts ---

// A Xing count with bit 31 set reads as if its field were absent: each file is compared with the
// file that lacks the field, whose other fields then sit 4 bytes earlier.
TEST(Bounds, NegativeXingCountsReadAsAbsentFields) {
  struct TCase {
    const char* Name;
    TXingFields Negative;
    TXingFields Absent;
  };
  const TCase Cases[] = {
      {"NegativeFrames", {3, 0x80000000, 5000}, {2, 0, 5000}},
      {"NegativeBytes", {3, 100, 0xFFFFFFFF}, {1, 100}},
      {"BothNegative", {3, 0x80000000, 0x80000000}, {0}},
      {"TocAndQualityStillInPlace", {15, 0xFFFFFFFF, 0x80000000, 9, 55}, {12, 0, 0, 9, 55}},
  };
  TTempDir Dir;
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TAudioTester Negative;
    TAudioTester Absent;
    TTestResult N;
    TTestResult A;
    Negative.TestFile(
        Dir.Write("n.mp3", Cat({XingFrame(kMpeg1L3, F, 36, C.Negative), Frames(kMpeg1L3, F, 10)})), N);
    Absent.TestFile(Dir.Write("a.mp3", Cat({XingFrame(kMpeg1L3, F, 36, C.Absent), Frames(kMpeg1L3, F, 10)})),
                    A);
    EXPECT_TRUE(Negative.XingFound());
    EXPECT_EQ(Negative.XingFrames(), Absent.XingFrames());
    EXPECT_EQ(Negative.XingBytes(), Absent.XingBytes());
    EXPECT_EQ(Negative.XingQuality(), Absent.XingQuality());
    EXPECT_EQ(Negative.XingToc(), Absent.XingToc());
    EXPECT_EQ(Negative.FrameCount(), Absent.FrameCount());
    EXPECT_EQ(Negative.AudioSize(), Absent.AudioSize());
    EXPECT_EQ(Negative.AvgBitrate(), Absent.AvgBitrate());
    EXPECT_EQ(Negative.Duration(), Absent.Duration());
    EXPECT_GE(Negative.Duration(), 0);
    EXPECT_GE(Negative.AvgBitrate(), 0);
    EXPECT_EQ(N.PlayingTime, A.PlayingTime);
    EXPECT_GE(N.PlayingTime, 0);
    EXPECT_EQ(N.CalculatedSize, 11 * F);
    EXPECT_EQ(N.CalculatedSize, A.CalculatedSize);
    EXPECT_EQ(N.LastFrameComplete, A.LastFrameComplete);
  }
}

// --- A file whose test fails ---

// The tag of b.mp3 needs a buffer of a size nothing else asks for, and the allocator refuses it:
// b.mp3 gets an error row and the files after it are tested as usual, on one thread or more.
TEST(Bounds, OutOfMemoryInOneFileGivesItsRowAndTheRunGoesOn) {
  constexpr uint32_t kRefusedTag = 0x5A5A5;
  TTempDir Dir;
  Dir.Write("a.mp3", Frames(kMpeg1L3, F, 6));
  const TBytes Tagged = Cat({ID3v2Tag(Fill(kRefusedTag)), Frames(kMpeg1L3, F, 6)});
  Dir.Write("b.mp3", Tagged);
  Dir.Write("c.mp3", Frames(kMpeg1L3, F, 6));
  for (const int Threads : {1, 2}) {
    SCOPED_TRACE(Threads);
    TFakeWindow W(Dir.Path());
    TTestRun Run(W, Threads);
    HeapRefusedSize = kRefusedTag;
    Run.btn_ExecuteClick();
    HeapRefusedSize = 0;
    EXPECT_EQ(W.Status, "Finished");
    ASSERT_EQ(Captions(W.Rows), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    const TResultRow& B = W.Rows[1];
    EXPECT_EQ(B.SubItem(siLastFrame), "Cannot allocate memory");
    EXPECT_EQ(B.SubItem(siCalculatedSize), "0");
    EXPECT_EQ(B.SubItem(siPhysicalSize), std::to_string(Tagged.size()));
    EXPECT_EQ(B.StateIndex, 1);
    for (const TResultRow* Good : {&W.Rows[0], &W.Rows[2]}) {
      EXPECT_EQ(Good->SubItem(siCalculatedSize), std::to_string(6 * F));
      EXPECT_EQ(Good->SubItem(siLastFrame), "");
    }
  }
}

// Whatever a file's test throws becomes its row, with the failure's text; only the abort passes.
TEST(Bounds, FailuresOfOneFileBecomeItsRow) {
  TTempDir Dir;
  const std::string Path = Dir.Write("x.mp3", Frames(kMpeg1L3, F, 6));
  TAudioTester Tester;
  const std::vector<std::pair<std::function<void()>, std::string>> Cases = {
      {[] { throw std::bad_alloc(); }, "Cannot allocate memory"},
      {[] { throw std::length_error("vector::_M_default_append"); }, "vector::_M_default_append"},
      {[] { throw std::runtime_error("Disk on fire"); }, "Disk on fire"},
  };
  for (const auto& [Throw, Text] : Cases) {
    SCOPED_TRACE(Text);
    const TResultRow Row = TestToRow(Tester, Path, EntryOf(Path), Throw);
    EXPECT_EQ(Row.SubItem(siLastFrame), Text);
    EXPECT_EQ(Row.SubItem(siCalculatedSize), "0");
    EXPECT_EQ(Row.SubItem(siPhysicalSize), std::to_string(6 * F));
    EXPECT_EQ(Row.StateIndex, 1);
  }
  EXPECT_THROW(TestToRow(Tester, Path, EntryOf(Path), [] { throw EAbort(); }), EAbort);
  // The tester is whole again for the next file.
  EXPECT_EQ(TestToRow(Tester, Path, EntryOf(Path)).SubItem(siCalculatedSize), std::to_string(6 * F));
}

// --- Detail labels at the ends of the range ---

TResultRow SizesRow(const std::string& Calculated, const std::string& Real, const std::string& Time = "0") {
  TResultRow Row;
  Row.SubItems.resize(kSubItemCount);
  Row.SubItems[siCalculatedSize] = Calculated;
  Row.SubItems[siPhysicalSize] = Real;
  Row.SubItems[siPlayingTime] = Time;
  return Row;
}

// Real - calculated stops at the int64 limits; inside them it is what it always was.
TEST(Bounds, SizeDifferenceOfExtremeSubItems) {
  const std::string Max = std::to_string(std::numeric_limits<int64_t>::max());
  const std::string Min = std::to_string(std::numeric_limits<int64_t>::min());
  struct TCase {
    std::string Calculated;
    std::string Real;
    std::string Decimal;
    std::string Hex;
  };
  const std::vector<TCase> Cases = {
      {"1417", "1000", "-417", "FFFFFE5F"}, {"0", Max, Max, "7FFFFFFFFFFFFFFF"},
      {Min, "-1", Max, "7FFFFFFFFFFFFFFF"}, {"-1", Max, Max, "7FFFFFFFFFFFFFFF"},
      {Min, Max, Max, "7FFFFFFFFFFFFFFF"},  {"1", Min, Min, "00000000"},
      {Max, Min, Min, "00000000"},          {Max, "-2", Min, "00000000"},
      {Max, "-1", Min, "00000000"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Real + " - " + C.Calculated);
    const TResultRow Row = SizesRow(C.Calculated, C.Real, Max);
    EXPECT_EQ(SizeLabels(Row, TDisplayUnit::Decimal).Difference, Msg(msgDifference) + " " + C.Decimal);
    EXPECT_EQ(SizeLabels(Row, TDisplayUnit::Hexadecimal).Difference, Msg(msgDifference) + " " + C.Hex);
    // Scaled playing times of any size are clock texts (none for a calculated size of 0).
    EXPECT_EQ(SizeLabels(Row, TDisplayUnit::Time).Difference.size(),
              C.Calculated == "0" ? 0 : Msg(msgDifference).size() + 9);
  }
}

// The distance between expected and found is taken unsigned: positions at the far ends of the
// int64 range are 2^64 - 1 apart; a position beyond it is no number.
TEST(Bounds, SyncDistanceOfExtremePositions) {
  struct TCase {
    const char* Expected;
    const char* Found;
    const char* Difference;  // empty: no label
  };
  const TCase Cases[] = {
      {"002959", "0027BC", "00019D"},
      {"0027BC", "002959", "00019D"},
      {"7FFFFFFFFFFFFFFF", "-8000000000000000", "FFFFFFFFFFFFFFFF"},
      {"-8000000000000000", "7FFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF"},
      {"-1", "7FFFFFFFFFFFFFFF", "8000000000000000"},
      {"0", "7FFFFFFFFFFFFFFF", "7FFFFFFFFFFFFFFF"},
      {"-8000000000000000", "0", "8000000000000000"},
      {"FFFFFFFFFFFFFFFF", "0", ""},
      {"0", "10000000000000000", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Expected) + " -> " + C.Found);
    const std::string Text = std::string("x00:00:01/000000/") + C.Expected + "/" + C.Found;
    const std::vector<TSyncErrorRow> Rows = ParseSyncErrorList(Text);
    ASSERT_EQ(Rows.size(), 1u);
    const std::string Difference = SyncErrorLabels(Rows[0]).Difference;
    EXPECT_EQ(Difference, *C.Difference ? Msg(msgSynchroDifference) + " " + C.Difference : "");
  }
}

}  // namespace
}  // namespace velorin
