// The catalogue of audio checksums: the digest taken on the walk's reads, the verdicts on files
// changed by real tools, runs that test only what changed, catalogues that are damaged, of a later
// version or in use, paths that are not UTF-8, and a collection that moved.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>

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
    VELORIN_SKIP_WITHOUT(kLame);
    ASSERT_TRUE(EncodeError.empty()) << "lame could not encode the test files: " << EncodeError;
    CatalogueFile = Dir.File("catalogue.sqlite");
  }

  // The clip Name as Target in the test's directory, modified an hour ago as a collection's files
  // are: a file modified within the time stamps' tick of its check is read again by the next one.
  std::string Place(const std::string& Name, const std::string& Target) const {
    const std::string Path = Dir.File(Target);
    fs::create_directories(fs::path(Path).parent_path());
    fs::copy_file(Clips->File(Name), Path, fs::copy_options::overwrite_existing);
    SetModified(Path, Now() - 3600, 123'456'789);
    return Path;
  }

  // Prefix: a command velorin-check runs under ("setpriv ...").
  TRun Check(const std::vector<std::string>& Args, const std::string& Prefix = {}) const {
    std::string Command = "LC_ALL=C " + Prefix + ShellQuote(VELORIN_CHECK);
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
    R.SetFindingOptions(RunFindings);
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
  // The findings the engine's runs make.
  TFindingOptions RunFindings;

  // Another process holds the catalogue's write lock for Seconds, then lets go; the file it
  // makes then, which Await waits for.
  std::string HoldLock(const char* Seconds) const {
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
  }
  static void Await(const std::string& Done) {
    for (int I = 0; I < 1000 && !fs::exists(Done); ++I)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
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
  VELORIN_SKIP_WITHOUT(kMid3v2, kMp3gain);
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

// Audio cut or lengthened with the modification time put back is no edit a tool owns up to: damage,
// the audio as catalogued staying the reference on every check until the file is put right.
TEST_F(Catalogue, CutOrLengthenedBehindAnUnchangedTimeStaysAnError) {
  const std::string Root = Dir.File("music");
  const std::string Cut = Place("plain.mp3", "music/cut.mp3");
  const std::string Longer = Place("plain.mp3", "music/longer.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;
  ASSERT_EQ(Check({Use, Root}).Exit, 0);
  const TBytes Intact = ReadFileBytes(Cut);
  const timespec Was = Modified(Cut);
  WriteFileBytes(Cut, TBytes(Intact.begin(), Intact.end() - 10000));
  TBytes Appended = Intact;
  Appended.insert(Appended.end(), Intact.begin(), Intact.begin() + 10000);
  WriteFileBytes(Longer, Appended);
  for (const std::string& Path : {Cut, Longer}) SetModified(Path, Was.tv_sec, Was.tv_nsec);

  for (const char* Run : {"second", "third", "fourth"}) {
    SCOPED_TRACE(Run);
    const TRun R = Check({Use, "--findings", Root});
    EXPECT_EQ(R.Exit, 1);
    for (const char* Name : {"cut.mp3", "longer.mp3"})
      EXPECT_EQ(CatalogueCodes(R.Out, Name), std::vector<std::string>{"audio-changed"}) << Name << "\n"
                                                                                        << R.Out;
  }
  // Put right, the files are as catalogued again.
  for (const std::string& Path : {Cut, Longer}) {
    WriteFileBytes(Path, Intact);
    SetModified(Path, Was.tv_sec, Was.tv_nsec);
  }
  const TRun Restored = Check({Use, "--findings", Root});
  EXPECT_EQ(Restored.Exit, 0) << Restored.Out;
}

// With ChangedOnly a file whose size, modification time, device and inode are as catalogued is not
// read: its stored row stands for it, even when its bytes changed in place behind the times.
// New and modified files are tested; a full run still finds what the shortcut skipped.
TEST_F(Catalogue, ChangedOnlyTestsOnlyWhatChanged) {
  // As velorin-check --findings makes them.
  RunFindings = {.Enabled = true, .MusicCrc = true};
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

// Nine frames whose side information is out of range: the walk passes them, the findings do not
// ("l3-side-info").
TBytes BadSideInfo() {
  TBytes Frame = {0xFF, 0xFB, 0x90, 0x64};
  Frame.resize(417, 0x03);
  TBytes Bytes;
  for (int I = 0; I < 9; ++I) Bytes.insert(Bytes.end(), Frame.begin(), Frame.end());
  return Bytes;
}

// A stored row stands in for its file only in a run that asks for no more checks than it was made
// with, by this version: a plain run's row does not hide from --findings what they find, nor a row
// of another version; one made with more shows only what the run asks for.
TEST_F(Catalogue, ChangedRetestsRowsMadeWithFewerChecks) {
  const std::string Root = Dir.File("music");
  const std::string Bad = Dir.Write("music/bad.mp3", BadSideInfo());
  SetModified(Bad, Now() - 3600);
  const std::string Use = "--catalogue=" + CatalogueFile;
  ASSERT_NE(Check({"--findings", Root}).Out.find("	l3-side-info	"), std::string::npos);

  EXPECT_EQ(Check({Use, Root}).Exit, 0);
  const TRun Findings = Check({Use, "--changed", "--findings", Root});
  EXPECT_EQ(Findings.Exit, 1);
  EXPECT_NE(Findings.Out.find("bad.mp3\terror\tl3-side-info\t"), std::string::npos) << Findings.Out;
  // Made with the findings and the music CRC: served to a run that asks for less, as that run sees it.
  const TRun Served = Check({Use, "--changed", "--findings", "--no-music-crc", Root});
  EXPECT_EQ(Served.Out, Findings.Out);
  const TRun Plain = Check({Use, "--changed", "--json", Root});
  EXPECT_EQ(Plain.Exit, 0) << Plain.Out;
  EXPECT_EQ(TJson::parse(Plain.Out)["problem"], false);
  EXPECT_EQ(Check({Use, "--changed", "--findings", "--deep", Root}).Exit, 1);

  int64_t Tested = 0;
  {
    TCatalogue Cat(CatalogueFile);
    RunFindings = {.Enabled = true, .MusicCrc = true, .Deep = true};
    Run(Root, Cat, true, 1, &Tested);
    EXPECT_EQ(Tested, 0) << "made with --deep by the run before";
  }
  // Another version's rows are read again.
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(CatalogueFile.c_str(), &Db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Db, "UPDATE files SET version = '0.1'", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(Db);
  TCatalogue Cat(CatalogueFile);
  Run(Root, Cat, true, 1, &Tested);
  EXPECT_EQ(Tested, 1);
}

// A catalogue of the schema before (no record of the checks a row was made with) is upgraded
// after a backup, by a report as by a check, keeps its rows and their checksums, and --changed
// reads its files again.
TEST_F(Catalogue, CatalogueOfTheVersionBeforeIsUpgraded) {
  const std::string Root = Dir.File("music");
  const std::string A = Place("plain.mp3", "music/a.mp3");
  {
    TCatalogue Cat(CatalogueFile);
    Run(Root, Cat, false);
  }
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(CatalogueFile.c_str(), &Db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(Db,
                         "ALTER TABLE files DROP COLUMN checks; ALTER TABLE files DROP COLUMN version;"
                         " ALTER TABLE files DROP COLUMN unverified; PRAGMA user_version = 1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(Db);
  // The first use after the program's upgrade may be a report: it upgrades the catalogue too
  // where it may write it, rather than refusing to read it.
  const TRun Report = Check({"--catalogue=" + CatalogueFile, "--catalogue-report"});
  EXPECT_EQ(Report.Exit, 0) << Report.Err;
  EXPECT_TRUE(fs::exists(CatalogueFile + ".v1.bak"));
  const timespec Was = Modified(A);
  FlipBit(A, 20000, 0x10);
  SetModified(A, Was.tv_sec, Was.tv_nsec);

  const TRun Changed = Check({"--catalogue=" + CatalogueFile, "--changed", "--findings", Root});
  EXPECT_EQ(Changed.Exit, 1) << Changed.Err;
  EXPECT_EQ(CatalogueCodes(Changed.Out, "a.mp3"), std::vector<std::string>{"audio-changed"}) << Changed.Out;
  EXPECT_TRUE(fs::exists(CatalogueFile + ".v1.bak"));
}

// "problem" in the JSON lines is true exactly for the rows that make the exit status 1: audio that
// rotted counts without --findings too, in a run and in the catalogue's report.
TEST_F(Catalogue, ProblemIsWhatCountsTowardTheExitStatus) {
  const std::string Root = Dir.File("music");
  const std::string A = Place("plain.mp3", "music/a.mp3");
  Place("other.mp3", "music/b.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;
  ASSERT_EQ(Check({Use, Root}).Exit, 0);
  const timespec Was = Modified(A);
  FlipBit(A, 20000, 0x10);
  SetModified(A, Was.tv_sec, Was.tv_nsec);

  for (const std::vector<std::string>& Args : {std::vector<std::string>{Use, "--json", Root},
                                               {Use, "--changed", "--json", Root},
                                               {Use, "--catalogue-report", "--json"}}) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    const TRun R = Check(Args);
    EXPECT_EQ(R.Exit, 1) << R.Err;
    std::istringstream Lines(R.Out);
    int Problems = 0;
    for (std::string Line; std::getline(Lines, Line);) {
      const TJson Object = TJson::parse(Line);
      EXPECT_EQ(Object["problem"], Object["name"] == "a.mp3") << Line;
      Problems += Object["problem"] == true;
    }
    EXPECT_EQ(Problems, 1) << R.Out;
  }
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

// One page of the index of paths copied over another passes a check of the pages alone: the
// catalogue would drop and repeat files and record second entries of them. It is refused as
// damaged before anything is written.
TEST_F(Catalogue, DamagedIndexIsRefusedBeforeAnythingIsWritten) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  {
    TCatalogue Cat(CatalogueFile);
    TAudioTester Tester;
    Tester.SetChecksums(true);
    const TResultRow Row = TestToRow(Tester, Dir.File("music/a.mp3"), TFileEntry{"a.mp3", "", 0, 0});
    for (int I = 0; I < 400; ++I) {
      TResultRow R = Row;
      Cat.Record("/collection/" + std::to_string(1000 + I) + ".mp3", R, Now());
    }
  }
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(CatalogueFile.c_str(), &Db), SQLITE_OK);
  sqlite3_stmt* Pages = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(Db,
                         "SELECT pageno, (SELECT page_size FROM pragma_page_size) FROM dbstat"
                         " WHERE name = 'sqlite_autoindex_files_1' AND pagetype = 'leaf' ORDER BY pageno",
                         -1, &Pages, nullptr),
      SQLITE_OK);
  std::vector<int64_t> Leaves;
  int64_t PageSize = 0;
  while (sqlite3_step(Pages) == SQLITE_ROW) {
    Leaves.push_back(sqlite3_column_int64(Pages, 0));
    PageSize = sqlite3_column_int64(Pages, 1);
  }
  sqlite3_finalize(Pages);
  sqlite3_close(Db);
  ASSERT_GE(Leaves.size(), 2u);
  TBytes Bytes = ReadFileBytes(CatalogueFile);
  const auto Page = [&](int64_t Number) { return Bytes.begin() + (Number - 1) * PageSize; };
  std::copy(Page(Leaves[1]), Page(Leaves[1]) + PageSize, Page(Leaves[0]));
  WriteFileBytes(CatalogueFile, Bytes);

  EXPECT_THROW(
      try { TCatalogue Cat(CatalogueFile); } catch (const ECatalogueError& E) {
        EXPECT_NE(std::string(E.what()).find("damaged"), std::string::npos) << E.what();
        throw;
      },
      ECatalogueError);
  for (const bool Changed : {false, true}) {
    std::vector<std::string> Args = {"--catalogue=" + CatalogueFile, Root};
    if (Changed) Args.insert(Args.begin(), "--changed");
    const TRun R = Check(Args);
    EXPECT_EQ(R.Exit, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_NE(R.Err.find("damaged"), std::string::npos) << R.Err;
  }
  EXPECT_EQ(ReadFileBytes(CatalogueFile), Bytes) << "the catalogue was changed";
}

// Where velorin-check may run as another user (setpriv), or nothing. Uids of no account: only
// their own rights.
constexpr int kOwner = 61'234;
constexpr int kReader = 61'235;
std::string RunAs(int Uid) {
  return "setpriv --reuid=" + std::to_string(Uid) + " --regid=" + std::to_string(Uid) + " --clear-groups ";
}
bool CanRunAsOthers() { return ::geteuid() == 0 && Shell("command -v setpriv >/dev/null 2>&1") == 0; }

std::vector<std::string> Names(const std::string& Directory) {
  std::vector<std::string> All;
  for (const auto& E : fs::directory_iterator(Directory)) All.push_back(E.path().filename().string());
  std::sort(All.begin(), All.end());
  return All;
}

// Root's nightly catalogue read by users: a reader who may not write the catalogue's directory
// gets the report and a comparison, and a reader who may write it leaves no file of its own
// there, so that the owner's next check writes as ever.
TEST_F(Catalogue, ReadersMayNotWriteAndLeaveNothingBehind) {
  if (!CanRunAsOthers()) GTEST_SKIP() << "needs root and setpriv to run velorin-check as another user";
  fs::permissions(Dir.Path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  TBytes Cut = ReadFileBytes(Clips->File("other.mp3"));
  Cut.resize(Cut.size() - 100);
  SetModified(Dir.Write("music/cut.mp3", Cut), Now() - 3600);
  const std::string Store = Dir.File("store");
  fs::create_directories(Store);
  const std::string File = Store + "/catalogue.sqlite";
  const std::string Use = "--catalogue=" + File;
  ASSERT_EQ(Check({Use, Root}).Exit, 1);
  const std::vector<std::string> Kept = Names(Store);
  ASSERT_EQ(Kept, std::vector<std::string>{"catalogue.sqlite"});

  // The directory is root's.
  const TRun Report = Check({Use, "--catalogue-report"}, RunAs(kReader));
  EXPECT_EQ(Report.Exit, 1) << Report.Err;
  EXPECT_NE(Report.Out.find("cut.mp3\t"), std::string::npos) << Report.Out;
  const TRun Compared = Check({Use, "--findings", Root}, RunAs(kReader));
  EXPECT_EQ(Compared.Exit, 1) << Compared.Err;
  EXPECT_NE(Compared.Err.find("nothing is recorded"), std::string::npos) << Compared.Err;
  EXPECT_EQ(Names(Store), Kept);

  // The directory and the catalogue are the owner's, the directory open to all.
  ASSERT_EQ(Shell("chown -R " + std::to_string(kOwner) + " " + ShellQuote(Store) + " && chmod 0777 " +
                  ShellQuote(Store)),
            0);
  EXPECT_EQ(Check({Use, Root}, RunAs(kOwner)).Exit, 1);
  EXPECT_EQ(Names(Store), Kept);
  EXPECT_EQ(Check({Use, "--catalogue-report"}, RunAs(kReader)).Exit, 1);
  EXPECT_EQ(Check({Use, Root}, RunAs(kReader)).Exit, 1);
  EXPECT_EQ(Names(Store), Kept);
  const TRun Owner = Check({Use, "--findings", Root}, RunAs(kOwner));
  EXPECT_EQ(Owner.Exit, 1) << Owner.Err;
  EXPECT_EQ(Owner.Err, "");

  // A log's index left by another user's check of before: the owner is told which file keeps
  // the catalogue from being written.
  sqlite3* Db = nullptr;
  ASSERT_EQ(sqlite3_open(File.c_str(), &Db), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(Db, "PRAGMA journal_mode=WAL; SELECT count(*) FROM files", nullptr, nullptr, nullptr),
      SQLITE_OK);
  ASSERT_EQ(Shell("cp " + ShellQuote(File + "-shm") + " " + ShellQuote(Store + "/kept-shm")), 0);
  sqlite3_close(Db);
  ASSERT_EQ(Shell("cp " + ShellQuote(Store + "/kept-shm") + " " + ShellQuote(File + "-shm") + " && chown " +
                  std::to_string(kReader) + " " + ShellQuote(File + "-shm") + " && chmod 0644 " +
                  ShellQuote(File + "-shm")),
            0);
  const TRun Blocked = Check({Use, Root}, RunAs(kOwner));
  EXPECT_EQ(Blocked.Exit, 2);
  EXPECT_NE(Blocked.Err.find(File + "-shm belongs to another user"), std::string::npos) << Blocked.Err;
}

// A catalogue that fails during a run (here: busy past the wait) stops recording, not the run:
// every file gets its row, and the catalogue's error is shown after them.
TEST_F(Catalogue, CatalogueFaultKeepsTheRunsRows) {
  if (Shell("python3 -c 'import sqlite3' 2>/dev/null") != 0) GTEST_SKIP() << "python3 is not installed";
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  Place("tagged.mp3", "music/b.mp3");
  Place("other.mp3", "music/sub/c.mp3");
  for (const int Threads : {1, 3}) {
    SCOPED_TRACE(std::to_string(Threads) + " threads");
    fs::remove(CatalogueFile);
    TCatalogue Cat(CatalogueFile, false, 200);
    const std::string Done = HoldLock("2");
    TFakeWindow Window(Root);
    TTestRun R(Window, Threads);
    R.SetCatalogue(&Cat, false);
    try {
      R.btn_ExecuteClick();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "the run failed: " << E.what();
    }
    EXPECT_EQ(Captions(Window.Rows), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    const auto Shown = std::find_if(Window.Calls.begin(), Window.Calls.end(),
                                    [](const std::string& C) { return C.starts_with("ShowMessage "); });
    ASSERT_NE(Shown, Window.Calls.end());
    EXPECT_NE(Shown->find(CatalogueFile + ": "), std::string::npos) << *Shown;
    EXPECT_NE(Shown->find("in use by another check"), std::string::npos) << *Shown;
    EXPECT_LT(Window.Index("AddFileRow c.mp3"), static_cast<std::size_t>(Shown - Window.Calls.begin()));
    Await(Done);
  }
}

// While a file is under test no transaction of the catalogue stays open past its second: another
// check can write it.
TEST_F(Catalogue, NoLockIsHeldAcrossASlowTest) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  Place("other.mp3", "music/b.mp3");
  TCatalogue Cat(CatalogueFile);
  sqlite3* Other = nullptr;
  ASSERT_EQ(sqlite3_open(CatalogueFile.c_str(), &Other), SQLITE_OK);
  TFakeWindow Window(Root);
  bool Slept = false;
  bool Written = false;
  // b.mp3 under test: a's row is in.
  Window.OnProcessMessages = [&] {
    if (Window.Rows.size() != 1 || Window.Status != "b.mp3") return;
    if (!Slept) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1100));
      Slept = true;
      return;
    }
    if (!Written && sqlite3_exec(Other, "BEGIN IMMEDIATE; ROLLBACK", nullptr, nullptr, nullptr) == SQLITE_OK)
      Written = true;
    else
      sqlite3_exec(Other, "ROLLBACK", nullptr, nullptr, nullptr);
  };
  TTestRun R(Window, 1);
  R.SetCatalogue(&Cat, false);
  R.btn_ExecuteClick();
  sqlite3_close(Other);
  EXPECT_TRUE(Slept);
  EXPECT_TRUE(Written) << "the catalogue stayed locked while b.mp3 was tested";
  EXPECT_EQ(Window.Rows.size(), 2u);
}

// A file rewritten within the time stamps' tick of the check that recorded it keeps its time: the
// catalogue holds it as unverified, --changed reads it again, and the difference is a rewrite,
// not damage on the disk.
TEST_F(Catalogue, FileModifiedAtItsCheckIsReadAgain) {
  const std::string Root = Dir.File("music");
  const std::string A = Place("plain.mp3", "music/a.mp3");
  SetModified(A, Now());
  const std::string Use = "--catalogue=" + CatalogueFile;
  ASSERT_EQ(Check({Use, "--findings", Root}).Exit, 0);
  const timespec Was = Modified(A);
  FlipBit(A, 20000, 0x10);
  SetModified(A, Was.tv_sec, Was.tv_nsec);

  const TRun Changed = Check({Use, "--changed", "--findings", Root});
  EXPECT_EQ(Changed.Exit, 1);
  EXPECT_EQ(CatalogueCodes(Changed.Out, "a.mp3"), std::vector<std::string>{"audio-rewritten"}) << Changed.Out;
  const TRun Again = Check({Use, "--findings", Root});
  EXPECT_EQ(Again.Exit, 0) << Again.Out;
}

// A damaged copy renamed over a file with its size and time kept (cp -p, rsync -t) is another file
// (inode), which rot never makes: a rewrite, not damage on the disk.
TEST_F(Catalogue, ReplacedFileIsARewrite) {
  const std::string Root = Dir.File("music");
  const std::string A = Place("plain.mp3", "music/a.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;
  ASSERT_EQ(Check({Use, Root}).Exit, 0);
  const std::string Copy = Dir.File("a.copy");
  fs::copy_file(A, Copy);
  FlipBit(Copy, 20000, 0x10);
  const timespec Was = Modified(A);
  SetModified(Copy, Was.tv_sec, Was.tv_nsec);
  fs::rename(Copy, A);

  const TRun R = Check({Use, "--findings", Root});
  EXPECT_EQ(R.Exit, 1);
  EXPECT_EQ(CatalogueCodes(R.Out, "a.mp3"), std::vector<std::string>{"audio-rewritten"}) << R.Out;
  EXPECT_EQ(Check({Use, "--findings", Root}).Exit, 0) << "the new audio is recorded";
}

// The catalogue's edges: an empty rebase path, the root as either side, a catalogue that is no
// regular file, a gone file whose path is too long to look at, a relative name that reads as a
// URI, an empty --catalogue=, no home for the default place, and a catalogue named like an MP3
// inside the checked tree.
TEST_F(Catalogue, EdgesOfItsPathsAndNames) {
  const std::string Root = Dir.File("music");
  Place("plain.mp3", "music/a.mp3");
  const std::string Use = "--catalogue=" + CatalogueFile;
  for (const std::vector<std::string>& Args : {std::vector<std::string>{Use, "--catalogue-rebase", "", Root},
                                               {Use, "--catalogue-rebase", Root, ""},
                                               {"--catalogue=", Root}}) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    const TRun R = Check(Args);
    EXPECT_EQ(R.Exit, 2);
    EXPECT_NE(R.Err.find("Usage"), std::string::npos) << R.Err;
  }

  // To the root and back.
  ASSERT_EQ(Check({Use, Root}).Exit, 0);
  const std::string Absolute = fs::canonical(Root).string();
  const TRun ToRoot = Check({Use, "--catalogue-rebase", Root, "/"});
  EXPECT_EQ(ToRoot.Out, "1 file moved from " + Absolute + " to /\n") << ToRoot.Err;
  {
    TCatalogue Cat(CatalogueFile, true);
    EXPECT_TRUE(Cat.Find("/a.mp3"));
  }
  const TRun FromRoot = Check({Use, "--catalogue-rebase", "/", Root});
  EXPECT_EQ(FromRoot.Out, "1 file moved from / to " + Absolute + "\n") << FromRoot.Err;
  {
    TCatalogue Cat(CatalogueFile, true);
    EXPECT_TRUE(Cat.Find(Absolute + "/a.mp3"));
  }

  // A FIFO would block the open for ever.
  const std::string Fifo = Dir.File("fifo.sqlite");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  const TRun FromFifo = Check({"--catalogue=" + Fifo, "--catalogue-report"}, "timeout 20 ");
  EXPECT_EQ(FromFifo.Exit, 2);
  EXPECT_NE(FromFifo.Err.find("not a regular file"), std::string::npos) << FromFifo.Err;

  {
    TCatalogue Cat(CatalogueFile);
    TAudioTester Tester;
    Tester.SetChecksums(true);
    TResultRow Row = TestToRow(Tester, Dir.File("music/a.mp3"), TFileEntry{"a.mp3", "", 0, 0});
    std::string Long;
    while (Long.size() < PATH_MAX + 100) Long += "/" + std::string(200, 'd');
    Cat.Record(Long + "/gone.mp3", Row, Now());
  }
  const TRun Report = Check({Use, "--catalogue-report"});
  EXPECT_EQ(Report.Exit, 1);
  EXPECT_NE(Report.Out.find("gone.mp3\t"), std::string::npos) << Report.Out;
  EXPECT_NE(Report.Out.find("Cannot be checked: File name too long"), std::string::npos) << Report.Out;

  // Relative: a file of that name in the working directory.
  const std::string Here = "cd " + ShellQuote(Dir.File("music")) + " && ";
  const TRun Uri = Check({"--catalogue=file:x?mode=memory", "."}, Here);
  EXPECT_EQ(Uri.Exit, 0) << Uri.Err;
  EXPECT_TRUE(fs::is_regular_file(Dir.File("music/file:x?mode=memory")));
  fs::remove(Dir.File("music/file:x?mode=memory"));

  const bool AtTheRoot = fs::exists("/.local/share/velorin");
  const TRun NoHome = Check({"--catalogue", Root}, "env -u HOME -u XDG_DATA_HOME ");
  EXPECT_EQ(NoHome.Exit, 2);
  EXPECT_NE(NoHome.Err.find("--catalogue=FILE"), std::string::npos) << NoHome.Err;
  EXPECT_EQ(fs::exists("/.local/share/velorin"), AtTheRoot);

  // Named like an MP3, in the tree and named alone.
  const std::string Inside = Dir.File("music/catalogue.mp3");
  for (int Run = 0; Run < 2; ++Run) {
    const TRun R = Check({"--catalogue=" + Inside, Root, Inside});
    EXPECT_EQ(R.Exit, 0) << R.Out << R.Err;
    EXPECT_EQ(R.Out.find("catalogue.mp3"), std::string::npos) << R.Out;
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
  VELORIN_SKIP_WITHOUT(kPython3);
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
  std::string Done = HoldLock("3");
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

  Done = HoldLock("0.5");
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
