// The catalogue of audio checksums: the digest taken on the walk's reads, the verdicts on files
// changed by real tools, runs that test only what changed, catalogues that are damaged, of a later
// version or in use, paths that are not UTF-8, and a collection that moved.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Catalogue.h"
#include "CatalogueReport.h"
#include "FindingKinds.h"
#include "JsonReport.h"
#include "LameEncode.h"
#include "RunFixtures.h"
#include "TestRun.h"
#include "mpeg/AudioTest.h"

#ifndef VELORIN_CHECK
#error "VELORIN_CHECK must name the velorin-check binary"
#endif

using namespace velorin;
using namespace velorin::fixtures;

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& Command) {
  const int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

struct TRun {
  int Exit;
  std::string Out;
  std::string Err;
};

int64_t Now() {
  return static_cast<int64_t>(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
}

// The modification time of Path, to the nanosecond, so that an edit can put it back.
timespec Modified(const std::string& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0) throw std::runtime_error("stat " + Path);
  return St.st_mtim;
}

void FlipBit(const std::string& Path, std::size_t Offset, uint8_t Bit) {
  TBytes B = ReadFileBytes(Path);
  B.at(Offset) ^= Bit;
  WriteFileBytes(Path, B);
}

// The catalogue's codes among a findings listing's lines for Name, in order.
std::vector<std::string> CatalogueCodes(const std::string& Findings, const std::string& Name) {
  std::vector<std::string> Codes;
  std::size_t Start = 0;
  for (std::size_t End; (End = Findings.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
    const std::string Line = Findings.substr(Start, End - Start);
    if (Line.find("\t" + Name + "\t") == std::string::npos) continue;
    for (const char* Code : {"tags-changed", "audio-changed", "audio-rewritten", "audio-gain-changed"})
      if (Line.find(std::string("\t") + Code + "\t") != std::string::npos) Codes.push_back(Code);
  }
  return Codes;
}

// Encoded once: one file without a LAME tag (so without a music CRC) and one with ID3 tags at
// both ends.
class Catalogue : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Clips = std::make_unique<TTempDir>();
    EncodeError = EncodeClip(*Clips, 2,
                             {{"plain.mp3", "-t -b 128"},
                              {"tagged.mp3", "-b 128 --tt Title --ta Artist --add-id3v2"},
                              {"other.mp3", "-b 160"}});
  }
  static void TearDownTestSuite() { Clips.reset(); }

  void SetUp() override {
    ASSERT_TRUE(EncodeError.empty()) << "lame could not encode the test files: " << EncodeError;
    CatalogueFile = Dir.File("catalogue.sqlite");
  }

  // The clip Name as Target in the test's directory.
  std::string Place(const std::string& Name, const std::string& Target) const {
    const std::string Path = Dir.File(Target);
    fs::create_directories(fs::path(Path).parent_path());
    fs::copy_file(Clips->File(Name), Path, fs::copy_options::overwrite_existing);
    return Path;
  }

  TRun Check(const std::vector<std::string>& Args) const {
    std::string Command = "LC_ALL=C " + ShellQuote(VELORIN_CHECK);
    for (const std::string& A : Args) Command += " " + ShellQuote(A);
    const int Exit =
        Shell(Command + " </dev/null >" + ShellQuote(Dir.File("out")) + " 2>" + ShellQuote(Dir.File("err")));
    return {Exit, ReadFileText(Dir.File("out")), ReadFileText(Dir.File("err"))};
  }

  // A run of the engine over Root with the catalogue, as the window makes one.
  std::vector<TResultRow> Run(const std::string& Root, TCatalogue& Cat, bool ChangedOnly, int Threads = 1,
                              int64_t* Tested = nullptr, int64_t* Unchanged = nullptr) const {
    TFakeWindow Window(Root);
    TTestRun R(Window, Threads);
    R.SetCatalogue(&Cat, ChangedOnly);
    R.btn_ExecuteClick();
    if (Tested != nullptr) *Tested = R.FilesTested();
    if (Unchanged != nullptr) *Unchanged = R.FilesUnchanged();
    return Window.Rows;
  }

  static inline std::unique_ptr<TTempDir> Clips;
  static inline std::string EncodeError;
  TTempDir Dir;
  std::string CatalogueFile;
};

// The digest's audio checksum is that of the bytes from the first frame to the tags after the
// audio, whatever window the walk reads through, with the findings pass reading along or not, and
// where the walk loses the stream or the file ends inside a frame; the tags' checksum is that
// of the rest.
TEST_F(Catalogue, DigestIsTheChecksumOfTheAudioBytesOnAnyWindow) {
  const std::string Tagged = Place("tagged.mp3", "tagged.mp3");
  TBytes Gap = ReadFileBytes(Tagged);
  Gap.insert(Gap.begin() + 20000, 1000, 0x55);
  const std::string Damaged = Dir.Write("gap.mp3", Gap);
  TBytes Cut = ReadFileBytes(Place("plain.mp3", "plain.mp3"));
  Cut.resize(Cut.size() - 100);
  const std::string Short = Dir.Write("cut.mp3", Cut);

  for (const std::string& File : {Tagged, Damaged, Short}) {
    const TBytes Bytes = ReadFileBytes(File);
    for (const std::size_t Window :
         {std::size_t{4096}, std::size_t{5000}, std::size_t{65536}, TAudioTester::kDefaultReadWindow}) {
      for (const bool Findings : {false, true}) {
        SCOPED_TRACE(File + " window " + std::to_string(Window) + (Findings ? " with findings" : ""));
        TAudioTester Tester(Window);
        Tester.SetFindingOptions({.Enabled = Findings, .MusicCrc = Findings, .Deep = Findings});
        Tester.SetChecksums(true);
        TTestResult Result;
        Tester.TestFile(File, Result);
        ASSERT_TRUE(Result.Digest);
        const TFileDigest& D = *Result.Digest;
        EXPECT_EQ(D.AudioBegin, Tester.FirstFramePos());
        EXPECT_EQ(D.AudioEnd, Tester.AudioEnd());
        EXPECT_EQ(D.Size, static_cast<int64_t>(Bytes.size()));
        EXPECT_EQ(D.AudioChecksum, ChecksumOf(Bytes.data() + D.AudioBegin,
                                              static_cast<std::size_t>(D.AudioEnd - D.AudioBegin)));
        const uint64_t Parts[2] = {ChecksumOf(Bytes.data(), static_cast<std::size_t>(D.AudioBegin)),
                                   ChecksumOf(Bytes.data() + D.AudioEnd, Bytes.size() - D.AudioEnd)};
        EXPECT_EQ(D.TagsChecksum, ChecksumOf(Parts, sizeof Parts));
      }
    }
  }
  // The tagged file has tags at both ends, which the audio leaves out.
  TAudioTester Tester;
  Tester.SetChecksums(true);
  TTestResult Result;
  Tester.TestFile(Tagged, Result);
  EXPECT_GT(Result.Digest->AudioBegin, 0);
  EXPECT_LT(Result.Digest->AudioEnd, Result.Digest->Size);

  // Off, there is no digest.
  Tester.SetChecksums(false);
  Tester.TestFile(Tagged, Result);
  EXPECT_FALSE(Result.Digest);
}

// The walk reads only each frame's header: a window that would start past the tail of a frame
// that straddled the last one starts at the next byte to hash instead, so that the audio is
// hashed on the walk's own reads, never read a second time.
TEST_F(Catalogue, WindowsFollowTheChecksumAcrossFrameTails) {
  const TBytes Bytes = Garbage(600'000, 7);
  const std::string File = Dir.Write("bytes.mp3", Bytes);
  for (const int64_t Step : {417, 4093, 8191}) {
    SCOPED_TRACE(Step);
    TFileStream Stream(File, 4096);
    TRegionChecksum Sum;
    Sum.Begin(100, 590'000);
    Stream.SetChecksum(&Sum);
    uint8_t Header[4];
    for (int64_t Pos = 100; Pos + 4 <= 590'000; Pos += Step) {
      Stream.ReadAt(Pos, Header, sizeof Header);
      ASSERT_EQ(0, std::memcmp(Header, Bytes.data() + Pos, sizeof Header)) << Pos;
    }
    // All but the last window, without a read of its own; a step longer than the window leaves
    // bytes no read went through, and the rest is read at the end.
    if (Step < 4096) {
      EXPECT_GE(Sum.Next(), 590'000 - 4096 - Step);
    }
    Stream.CompleteChecksum(Sum);
    EXPECT_EQ(Sum.Digest(), ChecksumOf(Bytes.data() + 100, 590'000 - 100));
  }
}

// One flipped bit in the audio of a file without a music CRC, its modification time put back;
// a tag rewritten by a real tagger; a re-encode; a gain tool: each gets its own verdict on the
// next check, which the report alone does not show. The damage is reported again on the check
// after; the others are accepted.
TEST_F(Catalogue, RealChangesGetTheirOwnVerdicts) {
  if (Shell("mid3v2 --version >/dev/null 2>&1") != 0)
    GTEST_FAIL() << "mid3v2 (python3-mutagen) is not installed";
  if (Shell("command -v mp3gain >/dev/null") != 0) GTEST_FAIL() << "mp3gain is not installed";
  const std::string Root = Dir.File("music");
  const std::string Plain = Place("plain.mp3", "music/plain.mp3");
  const std::string Tagged = Place("tagged.mp3", "music/tagged.mp3");
  const std::string Rewritten = Place("tagged.mp3", "music/rewritten.mp3");
  const std::string Gain = Place("other.mp3", "music/gain.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;

  const TRun Without = Check({Root});
  const TRun First = Check({Use, Root});
  EXPECT_EQ(First.Exit, 0) << First.Err;
  // The catalogue changes nothing in the report.
  EXPECT_EQ(First.Out, Without.Out);
  EXPECT_EQ(First.Err, "");

  // Past the first frames, inside the audio data: neither the walk nor a frame CRC sees it.
  const timespec Was = Modified(Plain);
  FlipBit(Plain, 20000, 0x10);
  SetModified(Plain, Was.tv_sec, Was.tv_nsec);
  ASSERT_EQ(Shell("mid3v2 -t 'Another title' --TXXX 'note:re-tagged' " + ShellQuote(Tagged) + " >/dev/null"),
            0);
  ASSERT_EQ(Shell("lame --quiet -b 192 " + ShellQuote(Clips->File("clip.wav")) + " " + ShellQuote(Rewritten)),
            0);
  SetModified(Rewritten, Was.tv_sec + 100);
  ASSERT_EQ(Shell("mp3gain -q -c -g 2 " + ShellQuote(Gain) + " >/dev/null 2>&1"), 0);
  EXPECT_EQ(Check({Root}).Exit, 0) << "the check alone sees no damage";

  const TRun Second = Check({Use, "--findings=all", Root});
  EXPECT_EQ(Second.Exit, 1);
  EXPECT_EQ(CatalogueCodes(Second.Out, "plain.mp3"), std::vector<std::string>{"audio-changed"}) << Second.Out;
  EXPECT_EQ(CatalogueCodes(Second.Out, "tagged.mp3"), std::vector<std::string>{"tags-changed"});
  EXPECT_EQ(CatalogueCodes(Second.Out, "rewritten.mp3"), std::vector<std::string>{"audio-rewritten"});
  EXPECT_EQ(CatalogueCodes(Second.Out, "gain.mp3"), std::vector<std::string>{"audio-gain-changed"});
  EXPECT_NE(Second.Out.find("\terror\taudio-changed\tThe audio changed since "), std::string::npos);

  const TRun Third = Check({Use, "--findings", Root});
  EXPECT_EQ(Third.Exit, 1);
  EXPECT_EQ(CatalogueCodes(Third.Out, "plain.mp3"), std::vector<std::string>{"audio-changed"}) << Third.Out;
  for (const char* Name : {"tagged.mp3", "rewritten.mp3", "gain.mp3"})
    EXPECT_TRUE(CatalogueCodes(Third.Out, Name).empty()) << Name;
  // Without --findings the report is as ever; the exit status tells of the damage.
  const TRun Report = Check({Use, Root});
  EXPECT_EQ(Report.Exit, 1);
  EXPECT_EQ(Report.Out, Check({Root}).Out);

  // Put right, the file is as catalogued again.
  FlipBit(Plain, 20000, 0x10);
  SetModified(Plain, Was.tv_sec, Was.tv_nsec);
  EXPECT_EQ(Check({Use, "--findings", Root}).Exit, 0);
}

// With ChangedOnly a file whose size, modification time, device and inode are as catalogued is not
// read: its stored row stands for it, even when its bytes changed in place behind the times.
// New and modified files are tested; a full run still finds what the shortcut skipped.
TEST_F(Catalogue, ChangedOnlyTestsOnlyWhatChanged) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  Place("tagged.mp3", "music/sub/b.mp3");
  const std::string C = Place("other.mp3", "music/sub/c.mp3");
  for (const int Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    fs::remove(CatalogueFile);
    TCatalogue Cat(CatalogueFile);
    int64_t Tested = 0;
    int64_t Unchanged = 0;
    const std::vector<TResultRow> First = Run(Root, Cat, true, Threads, &Tested, &Unchanged);
    EXPECT_EQ(Tested, 3);
    EXPECT_EQ(Unchanged, 0);
    const std::vector<TResultRow> Again = Run(Root, Cat, true, Threads, &Tested, &Unchanged);
    EXPECT_EQ(Tested, 0);
    EXPECT_EQ(Unchanged, 3);
    ASSERT_EQ(Captions(Again), Captions(First));
    for (std::size_t I = 0; I < First.size(); ++I) {
      EXPECT_EQ(Again[I].SubItems, First[I].SubItems) << I;
      EXPECT_EQ(Again[I].StateIndex, First[I].StateIndex);
    }
  }

  // In place, same size, time put back: only a full run reads it.
  const timespec Was = Modified(C);
  TBytes Bytes = ReadFileBytes(C);
  std::fill(Bytes.begin() + 4000, Bytes.begin() + 9000, 0);
  WriteFileBytes(C, Bytes);
  SetModified(C, Was.tv_sec, Was.tv_nsec);
  Place("plain.mp3", "music/new.mp3");
  const std::string A = Dir.File("music/a.mp3");
  SetModified(A, Was.tv_sec + 60);

  const std::string Use = "--catalogue=" + CatalogueFile;
  const TRun Changed = Check({Use, "--changed", "--findings", Root});
  EXPECT_EQ(Changed.Exit, 0) << Changed.Out << Changed.Err;
  EXPECT_EQ(Changed.Out, "");
  {
    TCatalogue Cat(CatalogueFile);
    int64_t Tested = 0;
    int64_t Unchanged = 0;
    Run(Root, Cat, true, 1, &Tested, &Unchanged);
    EXPECT_EQ(Tested, 0);
    EXPECT_EQ(Unchanged, 4);
  }
  const TRun Full = Check({Use, "--findings", Root});
  EXPECT_EQ(Full.Exit, 1);
  EXPECT_EQ(CatalogueCodes(Full.Out, "c.mp3"), std::vector<std::string>{"audio-changed"}) << Full.Out;
  EXPECT_NE(Check({Use, "--changed", Root}).Out.find("c.mp3\t"), std::string::npos);
}

// A catalogue that cannot be used is an error that names it and says why; the file is left byte
// for byte as it was, and velorin-check stops before its run with exit status 2.
TEST_F(Catalogue, UnusableCataloguesAreErrorsAndLoseNothing) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  {
    // Enough entries for many pages.
    TCatalogue Cat(CatalogueFile);
    TAudioTester Tester;
    Tester.SetChecksums(true);
    TResultRow Row = TestToRow(Tester, Dir.File("music/a.mp3"), TFileEntry{"a.mp3", "", 0, 0});
    for (int I = 0; I < 3000; ++I) Cat.Record("/collection/" + std::to_string(I) + ".mp3", Row, Now());
    Cat.Commit();
  }
  const TBytes Good = ReadFileBytes(CatalogueFile);
  ASSERT_GT(Good.size(), 100'000u);

  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Says;
  };
  const auto WithSql = [](const char* Sql) {
    return [Sql](const std::string& File) {
      sqlite3* Db = nullptr;
      ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(Db);
    };
  };
  const TCase Cases[] = {
      {"TruncatedInTheMiddle",
       [&](const std::string& File) {
         WriteFileBytes(File, TBytes(Good.begin(), Good.begin() + Good.size() / 2));
       },
       "damaged"},
      {"OverwrittenInTheMiddle",
       [&](const std::string& File) {
         TBytes B = Good;
         std::fill(B.begin() + B.size() / 2, B.begin() + B.size() / 2 + 8192, 0xA5);
         WriteFileBytes(File, B);
       },
       "damaged"},
      {"FutureVersion", WithSql("PRAGMA user_version=99"), "later version"},
      {"AnotherDatabase",
       [&](const std::string& File) {
         fs::remove(File);
         WithSql("CREATE TABLE songs(title TEXT)")(File);
       },
       "not a catalogue"},
      {"NoDatabase",
       [](const std::string& File) { WriteFileBytes(File, Text("just some text, not a database\n")); },
       "damaged"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string File = Dir.File(std::string(Case.Name) + ".sqlite");
    WriteFileBytes(File, Good);
    Case.Make(File);
    const TBytes Before = ReadFileBytes(File);
    try {
      TCatalogue Cat(File);
      TAudioTester Tester;
      TResultRow Row = TestToRow(Tester, Dir.File("music/a.mp3"), TFileEntry{"a.mp3", "", 0, 0});
      Cat.Record("/collection/new.mp3", Row, Now());
      Cat.Commit();
      ADD_FAILURE() << "opened";
    } catch (const ECatalogueError& E) {
      const std::string Text = E.what();
      EXPECT_EQ(Text.rfind(File + ": ", 0), 0u) << Text;
      EXPECT_NE(Text.find(Case.Says), std::string::npos) << Text;
    }
    const TRun R = Check({"--catalogue=" + File, Root});
    EXPECT_EQ(R.Exit, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find(Case.Says), std::string::npos) << R.Err;
    EXPECT_EQ(ReadFileBytes(File), Before) << "the catalogue was changed";
    EXPECT_FALSE(fs::exists(File + "-wal") && fs::file_size(File + "-wal") > 0);
  }
}

// Lookups step a cursor through the paths in order: whatever order they come in (a listing's, one
// that goes back, one that jumps over a subdirectory's many entries, paths between, before and after
// those held) and with writes between them, each finds what is held of its own path and nothing else.
TEST_F(Catalogue, LookupsInAnyOrderFindTheirOwnEntry) {
  Place("plain.mp3", "music/a.mp3");
  TAudioTester Tester;
  Tester.SetChecksums(true);
  const TResultRow Row = TestToRow(Tester, Dir.File("music/a.mp3"), TFileEntry{"a.mp3", "", 0, 0});
  // "/m/a.mp3" < "/m/a/..." ('.' before '/') < "/m/b.mp3": more entries between two files of /m
  // than a cursor steps over.
  // "/m.mp3" and "/m0.mp3" lie just before and after the paths below "/m" ('.', '/', '0').
  std::vector<std::string> Held = {"/m.mp3",   "/m/a.mp3", "/m/b.mp3", "/m/d.mp3",
                                   "/m/e.mp3", "/m0.mp3",  "/n/a.mp3"};
  for (int I = 0; I < 40; ++I) Held.push_back("/m/a/" + std::to_string(100 + I) + ".mp3");
  std::sort(Held.begin(), Held.end());
  {
    TCatalogue Cat(CatalogueFile);
    for (const std::string& Path : Held) {
      TResultRow R = Row;
      Cat.Record(Path, R, Now());
    }
  }
  {
    // What a run below a directory expects to find there.
    TCatalogue Cat(CatalogueFile);
    const std::pair<const char*, int64_t> Below[] = {{"/m", 44},      {"/m/a", 40}, {"/n", 1},
                                                     {"/m/a.mp3", 0}, {"/x", 0},    {"", 47}};
    for (const auto& [Root, Count] : Below) EXPECT_EQ(Cat.CountBelow(Root), Count) << Root;
  }
  const std::vector<std::string> Absent = {"/",        "/l.mp3",       "/m/a",     "/m/a/099.mp3", "/m/a/1",
                                           "/m/c.mp3", "/m/a/139.mp4", "/m/f.mp3", "/n/a.mp",      "/z"};
  std::vector<std::string> Forward = Held;
  Forward.insert(Forward.end(), Absent.begin(), Absent.end());
  std::sort(Forward.begin(), Forward.end());
  std::vector<std::string> Backward(Forward.rbegin(), Forward.rend());
  // A listing's order: the files of /m, then its subdirectory, then /n.
  const std::vector<std::string> Listing = {"/m/a.mp3", "/m/b.mp3",    "/m/c.mp3",     "/m/d.mp3",
                                            "/m/e.mp3", "/m/f.mp3",    "/m/a/100.mp3", "/m/a/139.mp3",
                                            "/n/a.mp3", "/m/a/120.mp3"};
  std::vector<std::string> Interleaved;
  for (std::size_t I = 0; I < Forward.size(); ++I) Interleaved.push_back(Forward[(I * 7) % Forward.size()]);
  const std::pair<const char*, std::vector<std::string>> Orders[] = {
      {"forward", Forward}, {"backward", Backward}, {"listing", Listing}, {"interleaved", Interleaved}};
  for (const bool Writes : {false, true}) {
    for (const auto& [Name, Order] : Orders) {
      SCOPED_TRACE(std::string(Name) + (Writes ? " with writes" : ""));
      TCatalogue Cat(CatalogueFile);
      for (const std::string& Path : Order) {
        const std::optional<TCatalogueEntry> Entry = Cat.Find(Path);
        const bool IsHeld = std::binary_search(Held.begin(), Held.end(), Path);
        ASSERT_EQ(Entry.has_value(), IsHeld) << Path;
        if (Entry) {
          EXPECT_EQ(Entry->Path, Path);
        }
        // A record between the lookups changes the table under the cursor.
        if (Writes && IsHeld) {
          TResultRow R = Row;
          Cat.Record(Path, R, Now());
        }
      }
    }
  }
}

// Another process writing the catalogue: a check waits for it, and says the catalogue is busy
// when it takes too long; what the catalogue held is still there.
TEST_F(Catalogue, AnotherProcessesLockIsWaitedForOrReported) {
  if (Shell("python3 -c 'import sqlite3' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  Place("plain.mp3", "music/a.mp3");
  const std::string Mp3 = Dir.File("music/a.mp3");
  TAudioTester Tester;
  Tester.SetChecksums(true);
  const TResultRow Row = TestToRow(Tester, Mp3, TFileEntry{"a.mp3", "", 0, 0});
  {
    TCatalogue Cat(CatalogueFile);
    TResultRow R = Row;
    Cat.Record("/kept.mp3", R, Now());
  }
  // Holds the write lock for Seconds, then lets go.
  const auto Lock = [&](const char* Seconds) {
    const std::string Ready = Dir.File("ready");
    const std::string Done = Dir.File("done");
    fs::remove(Ready);
    fs::remove(Done);
    const std::string Script =
        "import sqlite3, sys, time\n"
        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
        "c.execute('BEGIN EXCLUSIVE')\n"
        "open(sys.argv[2], 'w').close()\n"
        "time.sleep(float(sys.argv[4]))\n"
        "c.execute('COMMIT')\n"
        "c.close()\n"
        "open(sys.argv[3], 'w').close()\n";
    Dir.Write("lock.py", Text(Script));
    Shell("python3 " + ShellQuote(Dir.File("lock.py")) + " " + ShellQuote(CatalogueFile) + " " +
          ShellQuote(Ready) + " " + ShellQuote(Done) + " " + Seconds + " &");
    for (int I = 0; I < 1000 && !fs::exists(Ready); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(Ready));
    return Done;
  };
  const auto Await = [](const std::string& Done) {
    for (int I = 0; I < 1000 && !fs::exists(Done); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  };

  std::string Done = Lock("3");
  try {
    TCatalogue Cat(CatalogueFile, false, 200);
    TResultRow R = Row;
    Cat.Record("/new.mp3", R, Now());
    Cat.Commit();
    ADD_FAILURE() << "written while locked";
  } catch (const ECatalogueError& E) {
    EXPECT_NE(std::string(E.what()).find("in use by another check"), std::string::npos) << E.what();
  }
  Await(Done);

  Done = Lock("0.5");
  {
    TCatalogue Cat(CatalogueFile, false, 10'000);
    TResultRow R = Row;
    Cat.Record("/new.mp3", R, Now());
    Cat.Commit();
  }
  Await(Done);
  TCatalogue Cat(CatalogueFile);
  EXPECT_TRUE(Cat.Find("/kept.mp3"));
  EXPECT_TRUE(Cat.Find("/new.mp3"));
}

// Names are bytes: a directory and a file whose names are not UTF-8 are recorded, found again
// unchanged, and reported with their own bytes once gone.
TEST_F(Catalogue, PathsThatAreNotUtf8RoundTrip) {
  const std::string Root = Dir.File("music");
  const std::string Name = "caf\xE9.mp3";
  const std::string Sub = "\xFF\xFE";
  const std::string File = Place("plain.mp3", "music/" + Sub + "/" + Name);
  const std::string Absolute = fs::canonical(File).string();
  TCatalogue Cat(CatalogueFile);
  Run(Root, Cat, false);
  const std::optional<TCatalogueEntry> Entry = Cat.Find(Absolute);
  ASSERT_TRUE(Entry);
  EXPECT_EQ(Entry->Path, Absolute);
  EXPECT_EQ(Entry->Row.Caption, Name);

  int64_t Tested = 0;
  int64_t Unchanged = 0;
  const std::vector<TResultRow> Rows = Run(Root, Cat, true, 1, &Tested, &Unchanged);
  EXPECT_EQ(Unchanged, 1);
  ASSERT_EQ(Rows.size(), 1u);
  EXPECT_EQ(Rows[0].Caption, Name);
  EXPECT_EQ(Rows[0].SubItem(siDirectory), Sub);

  fs::remove(File);
  const std::vector<TResultRow> Report = CatalogueReportRows(Cat, -1, Now());
  ASSERT_EQ(Report.size(), 1u);
  EXPECT_EQ(Report[0].Caption, Name);
  EXPECT_EQ(Report[0].SubItem(siDirectory), fs::path(Absolute).parent_path().string());
  EXPECT_EQ(Report[0].SubItem(siLastFrame), "No such file or directory");
}

// The report lists what a keeper looks after: files whose last check found a problem, files that
// are gone, and with a number of days those not checked for longer.
TEST_F(Catalogue, ReportListsProblemsMissingAndOldFiles) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/fine.mp3");
  Place("tagged.mp3", "music/gone.mp3");
  TBytes Cut = ReadFileBytes(Clips->File("other.mp3"));
  Cut.resize(Cut.size() - 100);
  Dir.Write("music/cut.mp3", Cut);
  {
    TCatalogue Cat(CatalogueFile);
    Run(Root, Cat, false);
    EXPECT_TRUE(CatalogueReportRows(Cat, -1, Now()).size() == 1);
  }
  fs::remove(Dir.File("music/gone.mp3"));
  const TRun Report = Check({"--catalogue=" + CatalogueFile, "--catalogue-report"});
  EXPECT_EQ(Report.Exit, 1);
  EXPECT_NE(Report.Out.find("cut.mp3\t"), std::string::npos) << Report.Out;
  EXPECT_NE(Report.Out.find("gone.mp3\t0\t"), std::string::npos) << Report.Out;
  EXPECT_EQ(Report.Out.find("fine.mp3"), std::string::npos);

  const TRun Findings = Check({"--catalogue=" + CatalogueFile, "--catalogue-report", "--findings"});
  EXPECT_NE(Findings.Out.find("gone.mp3\terror\tunreadable\tCannot be read: No such file or directory"),
            std::string::npos)
      << Findings.Out;

  TCatalogue Cat(CatalogueFile, true);
  const int64_t InTenDays = Now() + 10 * 24 * 3600;
  const std::vector<TResultRow> Old = CatalogueReportRows(Cat, 5, InTenDays);
  ASSERT_EQ(Captions(Old), (std::vector<std::string>{"cut.mp3", "fine.mp3", "gone.mp3"}));
  EXPECT_EQ(FindingCode(Old[1].Findings.back().Id), std::string("not-checked"));
  EXPECT_EQ(CatalogueReportRows(Cat, 20, InTenDays).size(), 2u);
}

// A row the catalogue gives back says in JSON what its check said: the stored rows of --changed
// give the same lines as the check itself, and the report's rows the same members but for where
// the file lies.
TEST_F(Catalogue, StoredRowsKeepTheirJsonValues) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/intact.mp3");
  TBytes Cut = ReadFileBytes(Clips->File("other.mp3"));
  Cut.resize(Cut.size() - 100);
  Dir.Write("music/cut.mp3", Cut);
  TBytes Gap = ReadFileBytes(Clips->File("tagged.mp3"));
  Gap.insert(Gap.begin() + static_cast<std::ptrdiff_t>(Gap.size() / 2), 1000, 0);
  Dir.Write("music/sub/gap.mp3", Gap);

  const std::string Use = "--catalogue=" + CatalogueFile;
  const TRun First = Check({Use, "--json", "--findings=all", Root});
  ASSERT_EQ(First.Exit, 1) << First.Err;
  const TRun Again = Check({Use, "--changed", "--json", "--findings=all", Root});
  EXPECT_EQ(Again.Exit, First.Exit) << Again.Err;
  EXPECT_EQ(Again.Out, First.Out);

  // The check's objects by name, read back.
  std::map<std::string, TJson> Checked;
  std::istringstream Lines(First.Out);
  for (std::string Line; std::getline(Lines, Line);) {
    TJson Object = TJson::parse(Line);
    const std::string Name = Object["name"];
    Checked[Name] = std::move(Object);
  }
  ASSERT_EQ(Checked.size(), 3u) << First.Out;
  EXPECT_GT(Checked["intact.mp3"]["calculated_size"], 0);
  EXPECT_GT(Checked["intact.mp3"]["playing_time_ms"], 0);
  EXPECT_TRUE(Checked["intact.mp3"]["date"].is_string());
  EXPECT_NE(Checked["cut.mp3"]["real_size"], Checked["cut.mp3"]["calculated_size"]);
  EXPECT_GT(Checked["gap.mp3"]["sync_error_count"], 0);
  EXPECT_FALSE(Checked["gap.mp3"]["sync_errors"].empty());

  const TRun Report = Check({Use, "--catalogue-report", "--json", "--findings=all"});
  EXPECT_EQ(Report.Exit, 1) << Report.Err;
  std::istringstream ReportLines(Report.Out);
  std::vector<std::string> Names;
  for (std::string Line; std::getline(ReportLines, Line);) {
    TJson Object = TJson::parse(Line);
    const std::string Name = Object["name"];
    SCOPED_TRACE(Name);
    Names.push_back(Name);
    TJson Expected = Checked[Name];
    for (const char* Member : {"path", "directory"}) {
      Object.erase(Member);
      Expected.erase(Member);
    }
    EXPECT_EQ(Object, Expected);
  }
  EXPECT_EQ(Names, (std::vector<std::string>{"cut.mp3", "gap.mp3"})) << Report.Out;
}

// A collection moved elsewhere: its entries follow with --catalogue-rebase and keep their
// checksums, so that nothing is tested again nor taken for changed; a move onto entries already
// there moves nothing.
TEST_F(Catalogue, RebaseMovesTheEntriesOfACollection) {
  Place("plain.mp3", "old/a.mp3");
  Place("tagged.mp3", "old/sub/b.mp3");
  Place("other.mp3", "older/c.mp3");
  {
    TCatalogue Cat(CatalogueFile);
    Run(Dir.File("old"), Cat, false);
    Run(Dir.File("older"), Cat, false);
  }
  fs::rename(Dir.File("old"), Dir.File("new"));
  const TRun Moved =
      Check({"--catalogue=" + CatalogueFile, "--catalogue-rebase", Dir.File("old/"), Dir.File("new")});
  EXPECT_EQ(Moved.Exit, 0) << Moved.Err;
  EXPECT_EQ(Moved.Out.rfind("2 files moved", 0), 0u) << Moved.Out;

  TCatalogue Cat(CatalogueFile);
  int64_t Tested = 0;
  int64_t Unchanged = 0;
  Run(Dir.File("new"), Cat, true, 1, &Tested, &Unchanged);
  EXPECT_EQ(Tested, 0);
  EXPECT_EQ(Unchanged, 2);
  EXPECT_TRUE(Cat.Find(fs::canonical(Dir.File("older/c.mp3")).string()))
      << "a neighbour with the same prefix stays";

  Place("other.mp3", "new/c.mp3");
  Run(Dir.File("new"), Cat, false);
  EXPECT_THROW(Cat.Rebase(fs::canonical(Dir.File("older")).string(), fs::canonical(Dir.File("new")).string()),
               ECatalogueError);
  EXPECT_TRUE(Cat.Find(fs::canonical(Dir.File("older/c.mp3")).string()));
}

// The catalogue's options where they mean nothing are usage errors, before any catalogue is
// created.
TEST_F(Catalogue, OptionsOutOfPlaceAreUsageErrors) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;
  const std::vector<std::vector<std::string>> Bad = {
      {"--changed", Root},
      {Use, "--older-than", "3", Root},
      {Use, "--catalogue-report", Root},
      {Use, "--catalogue-report", "--older-than", "soon"},
      {Use, "--catalogue-report", "--older-than", "-1"},
      {Use, "--catalogue-rebase", Root},
      {Use, "--catalogue-rebase", Root, Root + "2", Root},
      {Use, "--catalogue-report", "--catalogue-rebase", Root, Root + "2"},
  };
  for (const auto& Args : Bad) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    const TRun R = Check(Args);
    EXPECT_EQ(R.Exit, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find("Usage"), std::string::npos) << R.Err;
    EXPECT_FALSE(fs::exists(CatalogueFile));
  }
  // A report of a catalogue that is not there creates none.
  const TRun Report = Check({Use, "--catalogue-report"});
  EXPECT_EQ(Report.Exit, 2);
  EXPECT_NE(Report.Err.find(CatalogueFile), std::string::npos) << Report.Err;
  EXPECT_FALSE(fs::exists(CatalogueFile));
}

}  // namespace
