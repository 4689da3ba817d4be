// The scan on real directory trees: which entries are tested, the relative paths and status line,
// the order of rows, and the rows that real files get.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "Details.h"
#include "RunFixtures.h"
#include "TestRun.h"

using namespace velorin;
using namespace velorin::fixtures;

namespace fs = std::filesystem;

namespace {

// Count whole frames of 417 bytes. Frame(kMpeg1L3, N) for a smaller N is the first N bytes of one.
TBytes Chain(int Count) { return Frames(kMpeg1L3, kMpeg1L3Length, Count); }

// One ID3v1 block shared by the tests that append a tag; tagonly.mp3 is this block alone.
const TBytes kId3v1 = ID3v1Block("Title", 0x0C);

// Runs one whole scan of Root the way the execute button does and returns the window's rows once
// the run ends. A caller that passes a window can also read its statuses and appended names
// afterwards; otherwise a local window is used.
std::vector<TResultRow> ScanTree(const std::string& Root, int Threads = 1,
                                 TSortOrder Sort = TSortOrder::ByName, TFakeWindow* Window = nullptr) {
  TFakeWindow Own(Root);
  TFakeWindow& W = Window ? *Window : Own;
  W.DirectoryName = Root;
  W.Sort = Sort;
  TTestRun TestRun(W, Threads);
  TestRun.btn_ExecuteClick();
  return W.Rows;
}

// Keys each row as directory, a bar, then caption, so an empty directory part marks the root:
// "|r.mp3" sits at the root and "A/B|ab.mp3" two levels down.
std::vector<std::string> DirsAndCaptions(const std::vector<TResultRow>& Rows) {
  std::vector<std::string> Keys;
  for (const TResultRow& Row : Rows) Keys.push_back(Row.SubItem(siDirectory) + "|" + Row.Caption);
  return Keys;
}

// Fails the test instead of letting it hang when an entry that must not be opened blocks.
class TWatchdog {
 public:
  // SIGALRM ends the process by default, so a blocking open kills the run after Seconds instead of
  // hanging it. The destructor cancels the pending alarm once the guarded scope is left.
  explicit TWatchdog(unsigned Seconds) { ::alarm(Seconds); }
  ~TWatchdog() { ::alarm(0); }
};

// The only rows expected are for these files: any case of the .mp3 extension, at least eight
// bytes, not hidden and not inside a hidden directory. A directory named e.mp3 is entered rather
// than tested. Only a link to a regular file counts as a file.
TEST(Scan, TestsVisibleMp3FilesOfAtLeastEightBytesOnly) {
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  const TBytes Intact = Chain(3);
  WriteFileBytes(Root + "/A.MP3", Intact);
  WriteFileBytes(Root + "/b.Mp3", Intact);
  WriteFileBytes(Root + "/c.mp3.bak", Intact);
  WriteFileBytes(Root + "/d.mp3x", Intact);
  WriteFileBytes(Root + "/mp3", Intact);
  WriteFileBytes(Root + "/seven.mp3", Frame(kMpeg1L3, 7));
  WriteFileBytes(Root + "/eight.mp3", Frame(kMpeg1L3, 8));
  WriteFileBytes(Root + "/.hidden.mp3", Intact);
  WriteFileBytes(Root + "/.hiddendir/h.mp3", Intact);
  WriteFileBytes(Root + "/e.mp3/in_e.mp3", Intact);
  WriteFileBytes(Dir.File("outside/target.mp3"), Chain(4));
  // Opening a FIFO for reading blocks until a writer appears, so a scan that opened it would hang
  // without the watchdog.
  ASSERT_EQ(::mkfifo((Root + "/x.mp3").c_str(), 0644), 0);
  fs::create_directory(Root + "/sub");
  // Directory links: up and self would loop, dirlink.mp3 carries the tested extension, and linked
  // leads outside the root. No row comes from any of them, so directory links are not followed.
  fs::create_directory_symlink("..", Root + "/sub/up");
  fs::create_directory_symlink(".", Root + "/self");
  fs::create_directory_symlink("sub", Root + "/dirlink.mp3");
  fs::create_directory_symlink(Dir.File("outside"), Root + "/linked");
  fs::create_symlink(Dir.File("outside/target.mp3"), Root + "/link.mp3");
  fs::create_symlink(Dir.File("nowhere.mp3"), Root + "/dangling.mp3");

  // Any open of the FIFO shows as an event here.
  const int Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(Notify, 0);
  // The watch reports any open or read of the FIFO, including one that blocked before the alarm
  // fired.
  ASSERT_GE(::inotify_add_watch(Notify, (Root + "/x.mp3").c_str(), IN_OPEN | IN_ACCESS), 0);

  std::vector<TResultRow> Rows;
  TRunTotals Totals;
  {
    // The guard covers both the scan and the counting pass, and its alarm is cancelled before the
    // checks run.
    const TWatchdog Guard(60);
    Rows = ScanTree(Root);
    Totals = CountRunFiles(Root);
  }
  char Events[4096];
  // On the non-blocking descriptor an empty queue makes read return -1 with EAGAIN. errno is saved
  // at once because close may overwrite it.
  const ssize_t Got = ::read(Notify, Events, sizeof Events);
  const int ReadError = errno;
  ::close(Notify);
  EXPECT_EQ(Got, -1) << "the FIFO was opened";
  EXPECT_EQ(ReadError, EAGAIN);

  // Rows come back sorted by caption, not by directory, which is why in_e.mp3 falls between
  // eight.mp3 and link.mp3.
  EXPECT_EQ(DirsAndCaptions(Rows),
            (std::vector<std::string>{"|A.MP3", "|b.Mp3", "|eight.mp3", "e.mp3|in_e.mp3", "|link.mp3"}));
  // A link to a file is tested as that file.
  const TResultRow* Link = FindRow(Rows, "link.mp3");
  ASSERT_NE(Link, nullptr);
  // 1668 is 4 × 417, the size of the link's target, not the size of the link itself.
  EXPECT_EQ(Link->SubItem(siPhysicalSize), "1668");
  EXPECT_EQ(Link->StateIndex, 0);
  // Counting ahead of a run, by the same rules, gives its files and bytes.
  int64_t Bytes = 0;
  // The counting pass must agree with the rows' progress bytes, so a progress bar sized from it
  // ends at exactly 100%.
  for (const TResultRow& Row : Rows) Bytes += Row.ProgressBytes;
  EXPECT_EQ(Totals.Files, static_cast<int64_t>(Rows.size()));
  EXPECT_EQ(Totals.Bytes, Bytes);
}

class ScanRoot : public ::testing::TestWithParam<bool> {};

// A root typed with a trailing "/" gives the same relative paths.
TEST_P(ScanRoot, RelativePathsInRowsAndStatusLine) {
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  WriteFileBytes(Root + "/r.mp3", Chain(3));
  WriteFileBytes(Root + "/A/a.mp3", Chain(3));
  WriteFileBytes(Root + "/A/B/ab.mp3", Chain(3));
  fs::create_directories(Root + "/A/B/C");
  // A true parameter types the root with a trailing slash.
  const std::string Typed = GetParam() ? Root + "/" : Root;

  TFakeWindow W;
  const auto Rows = ScanTree(Typed, 1, TSortOrder::ByName, &W);
  EXPECT_EQ(DirsAndCaptions(Rows), (std::vector<std::string>{"A|a.mp3", "A/B|ab.mp3", "|r.mp3"}));
  // While a file is tested the status line shows its path relative to the root.
  EXPECT_EQ(W.RepaintStatuses, (std::vector<std::string>{"r.mp3", "A/a.mp3", "A/B/ab.mp3"}));
  // Each directory's full path first, its files, then its subdirectories.
  ASSERT_EQ(W.Statuses.size(), 8u);
  // The root status is the text exactly as typed. Later directory statuses are compared after
  // normalising, since joining them onto "root/" may double the slash.
  EXPECT_EQ(W.Statuses[0], Typed);
  EXPECT_EQ(W.Statuses[1], "r.mp3");
  EXPECT_EQ(fs::path(W.Statuses[2]).lexically_normal(), fs::path(Root + "/A"));
  EXPECT_EQ(W.Statuses[3], "A/a.mp3");
  EXPECT_EQ(fs::path(W.Statuses[4]).lexically_normal(), fs::path(Root + "/A/B"));
  EXPECT_EQ(W.Statuses[5], "A/B/ab.mp3");
  EXPECT_EQ(fs::path(W.Statuses[6]).lexically_normal(), fs::path(Root + "/A/B/C"));
  EXPECT_EQ(W.Statuses[7], "Finished");
}

INSTANTIATE_TEST_SUITE_P(TrailingSlash, ScanRoot, ::testing::Bool());

// Relative paths are kept whole however long: a cut one would no longer name the file.
TEST(Scan, LongRelativePathsAreKept) {
  TTempDir Dir;
  const std::string Part(60, 'd');
  // Five components of 61 characters joined by four slashes: 5 × 61 + 4 = 309 characters.
  const std::string Relative = Part + "1/" + Part + "2/" + Part + "3/" + Part + "4/" + Part + "5";
  WriteFileBytes(Dir.File(Relative + "/deep.mp3"), Chain(3));
  TFakeWindow W;
  const auto Rows = ScanTree(Dir.Path(), 1, TSortOrder::ByName, &W);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].SubItem(siDirectory), Relative);
  // 1251 is 3 × 417, the three whole frames.
  EXPECT_EQ(Rows[0].SubItem(siCalculatedSize), "1251");
  EXPECT_EQ(Rows[0].StateIndex, 0);
  EXPECT_EQ(W.RepaintStatuses, std::vector<std::string>{Relative + "/deep.mp3"});
}

// Byte order puts "C" (0x43) before "a" and "A" (0x41) before "_b" and "b". Both sorted views
// instead give "C" after "b", and "_b" after "b".
TEST(Scan, AppendsInByteOrderAndSortsByEitherKey) {
  TTempDir Dir;
  for (const char* Name : {"b.mp3", "C.mp3", "a.mp3", "A/x.mp3", "_b/z.mp3", "b/w.mp3"})
    WriteFileBytes(Dir.File(Name), Chain(2));

  TFakeWindow ByName;
  ScanTree(Dir.Path(), 1, TSortOrder::ByName, &ByName);
  // Files of a directory in byte order of their names, then its subdirectories, depth first.
  EXPECT_EQ(ByName.Appended,
            (std::vector<std::string>{"C.mp3", "a.mp3", "b.mp3", "x.mp3", "z.mp3", "w.mp3"}));
  EXPECT_EQ(Captions(ByName.Rows),
            (std::vector<std::string>{"a.mp3", "b.mp3", "C.mp3", "w.mp3", "x.mp3", "z.mp3"}));

  TFakeWindow ByDirectory;
  ScanTree(Dir.Path(), 1, TSortOrder::ByDirectory, &ByDirectory);
  EXPECT_EQ(DirsAndCaptions(ByDirectory.Rows),
            (std::vector<std::string>{"|a.mp3", "|b.mp3", "|C.mp3", "A|x.mp3", "b|w.mp3", "_b|z.mp3"}));
}

TEST(Scan, RowsOfRealFiles) {
  TTempDir Dir;
  // 417 filler bytes, one frame's length, so each gap shifts the frame grid by a whole frame.
  const TBytes Gap = Fill(kMpeg1L3Length);
  WriteFileBytes(Dir.File("intact.mp3"), Chain(5));
  WriteFileBytes(Dir.File("tagged.mp3"), Cat({Chain(5), kId3v1}));
  WriteFileBytes(Dir.File("tagonly.mp3"), kId3v1);
  WriteFileBytes(Dir.File("text.mp3"), Fill(1000, 't'));
  WriteFileBytes(Dir.File("cut.mp3"), Cat({Chain(4), Frame(kMpeg1L3, 100)}));
  WriteFileBytes(Dir.File("gaps.mp3"), Cat({Chain(2), Gap, Chain(2), Gap, Chain(2)}));
  const auto Rows = ScanTree(Dir.Path());

  // Expected text of one row's columns, with State as the row's picture index.
  struct TCase {
    const char* Caption;
    const char* Calculated;
    const char* Physical;
    const char* Id3v1;
    const char* LastFrame;
    const char* SynchroErrors;
    int State;
  };
  // From these cases: a tag adds nothing to the calculated size, text yields no frames, a 100-byte
  // tail is counted only physically (4 × 417 = 1668 plus 100 = 1768), and gaps give state 2. For
  // gaps.mp3, six frames plus two gaps make 8 × 417 = 3336.
  const TCase Cases[] = {
      {"intact.mp3", "2085", "2085", "", "", "", 0},
      {"tagged.mp3", "2085", "2085", "Ends with Id3v1 tag", "", "", 0},
      {"tagonly.mp3", "0", "0", "Ends with Id3v1 tag", "a", "", 1},
      {"text.mp3", "0", "1000", "", "Last frame invalid", "", 1},
      {"cut.mp3", "1668", "1768", "", "Last frame invalid", "", 1},
      {"gaps.mp3", "3336", "3336", "", "", "2 / 417", 2},
  };
  ASSERT_EQ(Rows.size(), std::size(Cases));
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Caption);
    const TResultRow* Row = FindRow(Rows, C.Caption);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->SubItem(siCalculatedSize), C.Calculated);
    EXPECT_EQ(Row->SubItem(siPhysicalSize), C.Physical);
    EXPECT_EQ(Row->SubItem(siId3v1), C.Id3v1);
    EXPECT_EQ(Row->SubItem(siLastFrame), C.LastFrame);
    EXPECT_EQ(Row->SubItem(siSynchroErrors), C.SynchroErrors);
    EXPECT_EQ(Row->SubItem(siDirectory), "");
    EXPECT_EQ(Row->SubItem(siBravaTag), "");
    EXPECT_EQ(Row->StateIndex, C.State);
  }
  EXPECT_EQ(FindRow(Rows, "intact.mp3")->SubItem(siPlayingTime), "130");
  // The stored error list reads back as one row per gap of one frame.
  const auto Errors = ParseSyncErrorList(FindRow(Rows, "gaps.mp3")->SubItem(siSynchroList));
  // 0001A1 is 417 in hex, one gap's length, padded to six digits.
  ASSERT_EQ(Errors.size(), 2u);
  for (const TSyncErrorRow& E : Errors) EXPECT_EQ(SyncErrorLabels(E).Difference, "Difference 0001A1");
}

TEST(Scan, DateTextIsTheLocalModificationTimeInTwoSecondSteps) {
  TTempDir Dir;
  struct TCase {
    const char* Name;
    std::time_t Time;
    long Nanoseconds;
    const char* Text;
  };
  // Times shown in two-second steps: 13:45:31.9 shows as 13:45:30. A time that lands on midnight
  // shows the date only, and 00:00:01 rounds down to midnight.
  const TCase Cases[] = {
      {"midnight.mp3", LocalTime(2021, 7, 15, 0, 0, 0), 0, "07/15/21"},
      {"odd.mp3", LocalTime(2021, 7, 15, 13, 45, 31), 900'000'000, "07/15/21 13:45:30"},
      {"even.mp3", LocalTime(2009, 12, 31, 23, 59, 58), 0, "12/31/09 23:59:58"},
      {"one.mp3", LocalTime(2021, 7, 16, 0, 0, 1), 0, "07/16/21"},  // rounds down to midnight
  };
  for (const TCase& C : Cases) {
    WriteFileBytes(Dir.File(C.Name), Chain(2));
    SetModified(Dir.File(C.Name), C.Time, C.Nanoseconds);
  }
  const auto Rows = ScanTree(Dir.Path());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TResultRow* Row = FindRow(Rows, C.Name);
    ASSERT_NE(Row, nullptr);
    EXPECT_EQ(Row->SubItem(siFileDate), C.Text);
  }
}

// Rows sorted by directory have a fixed order, so the rows of the two runs can be compared index
// by index.
TEST(Scan, TwoThreadsGiveTheSameRowsAsOne) {
  TTempDir Dir;
  const TBytes Gap = Fill(100);
  int N = 0;
  // N rises 4, 8, 12, 16 across four directories with four files each; one.mp3's text file makes
  // 17 rows.
  for (const std::string Sub : {"", "one/", "one/two/", "three/"}) {
    N += 4;
    WriteFileBytes(Dir.File(Sub + "intact" + std::to_string(N) + ".mp3"), Chain(N));
    WriteFileBytes(Dir.File(Sub + "gap" + std::to_string(N) + ".mp3"), Cat({Chain(2), Gap, Chain(N)}));
    WriteFileBytes(Dir.File(Sub + "tag" + std::to_string(N) + ".mp3"), Cat({Chain(N), kId3v1}));
    WriteFileBytes(Dir.File(Sub + "Cut" + std::to_string(N) + ".mp3"), Cat({Chain(N), Frame(kMpeg1L3, 50)}));
  }
  WriteFileBytes(Dir.File("one/text.mp3"), Text("not audio at all"));

  TFakeWindow One;
  TFakeWindow Two;
  const auto RowsOne = ScanTree(Dir.Path(), 1, TSortOrder::ByDirectory, &One);
  const auto RowsTwo = ScanTree(Dir.Path(), 2, TSortOrder::ByDirectory, &Two);
  ASSERT_EQ(RowsOne.size(), 17u);
  EXPECT_EQ(Two.Appended, One.Appended);
  ASSERT_EQ(RowsTwo.size(), RowsOne.size());
  for (std::size_t I = 0; I < RowsOne.size(); ++I) {
    SCOPED_TRACE(RowsOne[I].Caption);
    EXPECT_EQ(RowsTwo[I].Caption, RowsOne[I].Caption);
    EXPECT_EQ(RowsTwo[I].SubItems, RowsOne[I].SubItems);
    EXPECT_EQ(RowsTwo[I].StateIndex, RowsOne[I].StateIndex);
  }
  EXPECT_EQ(Two.Status, "Finished");
}

// Files named one by one go through the same engine: their rows in the order given, under the
// entry each was named with, the same on three threads as on one, and the window neither
// prepared nor restored.
TEST(Scan, NamedFilesGiveTheirRowsInOrder) {
  // Files f9 down to f1 hold N = 1..9. For N = 3, 6 and 9 they end in a 50-byte cut frame, so
  // Files[2] (f7) is cut and Files[1] (f8) is intact.
  TTempDir Dir;
  std::vector<TTestRun::TNamedFile> Files;
  for (int N = 1; N <= 9; ++N) {
    const std::string Name = "f" + std::to_string(10 - N) + ".mp3";
    const TBytes Bytes = N % 3 == 0 ? Cat({Chain(N), Frame(kMpeg1L3, 50)}) : Chain(N + 1);
    WriteFileBytes(Dir.File(Name), Bytes);
    Files.push_back({Dir.File(Name), {Name, "named", static_cast<int64_t>(Bytes.size()), 0}, {}});
  }
  // A file that does not exist still gets a row, checked below through its last-frame text.
  Files.push_back({Dir.File("missing.mp3"), {"missing.mp3", "named", 0, 0}, {}});
  std::vector<std::vector<TResultRow>> Runs;
  for (const int Threads : {1, 3}) {
    TFakeWindow W;
    // As the checker's window keeps them: in the order they come.
    W.Sorted = false;
    TTestRun Run(W, Threads);
    // Findings are turned on so that their lists, too, can be compared between one thread and
    // three.
    Run.SetFindingOptions({.Enabled = true});
    Run.TestFiles(Files);
    // A second call appends to the rows already shown, so Files[0]'s row appears again at the end.
    Run.TestFiles({Files[0]});
    // Eleven statuses across both calls, as many as files tested.
    EXPECT_EQ(W.Statuses.size(), Files.size() + 1);
    EXPECT_EQ(W.ExecuteCaption, "&Execute");
    Runs.push_back(W.Rows);
  }
  std::vector<std::string> Expected;
  for (const TTestRun::TNamedFile& F : Files) Expected.push_back(F.Entry.Name);
  Expected.push_back(Files[0].Entry.Name);
  for (const std::vector<TResultRow>& Rows : Runs) {
    EXPECT_EQ(Captions(Rows), Expected);
    EXPECT_NE(Rows[2].StateIndex, 0) << "the cut file";
    EXPECT_EQ(Rows[1].StateIndex, 0);
    EXPECT_EQ(Rows[0].SubItem(siDirectory), "named");
    EXPECT_NE(Rows[9].SubItem(siLastFrame), "") << "the missing file says why";
  }
  ASSERT_EQ(Runs[1].size(), Runs[0].size());
  for (std::size_t I = 0; I < Runs[0].size(); ++I) {
    EXPECT_EQ(Runs[1][I].SubItems, Runs[0][I].SubItems);
    EXPECT_EQ(Runs[1][I].Findings, Runs[0][I].Findings);
  }
}

}  // namespace
