// Repaired copies: each kind of damage a copy mends, on real encodes, checked again by the engine
// and decoded by mpg123; the originals never written; the folder's refusals.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "LameEncode.h"
#include "Repair.h"
#include "mpeg/AudioTest.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/VbrHeader.h"

using namespace velorin;
namespace fs = std::filesystem;

namespace {

inline constexpr TTool kMpg123{"mpg123", "mpg123"};

struct TFrameAt {
  std::size_t Pos;
  std::size_t Length;
};

// The frames of an MPEG-1 Layer III file that begins with its first frame.
std::vector<TFrameAt> FramesOf(const TBytes& Bytes) {
  std::vector<TFrameAt> Frames;
  for (std::size_t Pos = 0; Pos + 4 <= Bytes.size();) {
    TMpegFrameHdr H;
    if (!H.Decode(Bytes.data() + Pos, 4) || Pos + static_cast<std::size_t>(H.FrameLength()) > Bytes.size())
      break;
    Frames.push_back({Pos, static_cast<std::size_t>(H.FrameLength())});
    Pos += static_cast<std::size_t>(H.FrameLength());
  }
  return Frames;
}

// A frame at or after frame From with the first frame's padding bit: a search for the first
// frame's pattern after a gap stops exactly there.
std::size_t Boundary(const TBytes& Bytes, std::size_t From) {
  const std::vector<TFrameAt> Frames = FramesOf(Bytes);
  for (std::size_t I = From; I < Frames.size(); ++I)
    if ((Bytes[Frames[I].Pos + 2] & 2) == (Bytes[2] & 2)) return Frames[I].Pos;
  throw std::runtime_error("no frame boundary");
}

TBytes Insert(const TBytes& B, std::size_t At, const TBytes& Part) {
  TBytes R(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(At));
  R.insert(R.end(), Part.begin(), Part.end());
  R.insert(R.end(), B.begin() + static_cast<std::ptrdiff_t>(At), B.end());
  return R;
}

// Where the Xing header's frame and byte counts and the LAME tag's CRC lie in the first frame.
std::set<std::size_t> CountBytes(const TBytes& B) {
  TMpegFrameHdr H;
  H.Decode(B.data(), 4);
  const TVbrHeader V = ReadVbrHeader(H, B.data(), B.size());
  const auto X = static_cast<std::size_t>(XingOffset(H));
  std::set<std::size_t> At;
  for (std::size_t I = 0; I < 8; ++I) At.insert(X + 8 + I);  // frames, bytes: LAME sets both
  if (V.HasLameTag)
    At.insert({static_cast<std::size_t>(V.LameTagPos) + 34, static_cast<std::size_t>(V.LameTagPos) + 35});
  return At;
}

std::vector<TFinding> Problems(const std::string& Path) {
  TAudioTester Tester;
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = true, .Deep = false});
  TTestResult R;
  Tester.TestFile(Path, R);
  std::vector<TFinding> P;
  for (const TFinding& F : R.Findings)
    if (IsProblem(F)) P.push_back(F);
  if (R.SyncErrorCount > 0) P.push_back({});  // any finding, to be seen
  return P;
}

// What mpg123 says of a file beyond the progress lines: skipped bytes, illegal headers, errors.
std::string Mpg123Complaints(const std::string& Path) {
  const std::string Command = "mpg123 -t " + ShellQuote(Path) + " 2>&1";
  std::FILE* P = ::popen(Command.c_str(), "r");
  std::string Out;
  char Buffer[4096];
  while (std::size_t N = std::fread(Buffer, 1, sizeof Buffer, P)) Out.append(Buffer, N);
  const int Status = ::pclose(P);
  std::string Complaints;
  std::size_t Start = 0;
  while (Start < Out.size()) {
    std::size_t End = Out.find('\n', Start);
    if (End == std::string::npos) End = Out.size();
    const std::string Line = Out.substr(Start, End - Start);
    for (const char* Word : {"Note:", "Warning", "rror", "Illegal", "Skipped"})
      if (Line.find(Word) != std::string::npos) {
        Complaints += Line + "\n";
        break;
      }
    Start = End + 1;
  }
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) Complaints += "mpg123 failed\n";
  return Complaints;
}

int Shell(const std::string& Command) {
  const int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Files below Dir, directories left out.
std::vector<std::string> FilesBelow(const fs::path& Dir) {
  std::vector<std::string> Files;
  std::error_code Error;
  for (const auto& E : fs::recursive_directory_iterator(Dir, Error))
    if (!E.is_directory()) Files.push_back(E.path().string());
  return Files;
}

class RepairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::make_unique<TTempDir>();
    Failure = EncodeClip(*Dir, 3, {{"v.mp3", "-V 2"}, {"p.mp3", "-p -b 128"}});
  }
  static void TearDownTestSuite() { Dir.reset(); }
  void SetUp() override {
    if (!Failure.empty()) FAIL() << Failure;
    VELORIN_SKIP_WITHOUT(kMpg123);
    Vbr = ReadFileBytes(Dir->File("v.mp3"));
    Protected = ReadFileBytes(Dir->File("p.mp3"));
  }

  static std::unique_ptr<TTempDir> Dir;
  static std::string Failure;
  TBytes Vbr;
  TBytes Protected;
  TTempDir Work;
};

std::unique_ptr<TTempDir> RepairTest::Dir;
std::string RepairTest::Failure;

struct TCase {
  const char* Name;
  // The damaged file, made from the VBR encode.
  std::function<TBytes(const TBytes&)> Damage;
  // What the copy must be, byte for byte; empty: see Tail.
  std::function<TBytes(const TBytes&)> Copy;
  const char* Change;
};

TEST_F(RepairTest, EachRepairableDamageGivesAVerifiedCopyThatChecksAndDecodesClean) {
  const TBytes Tag = ID3v2Tag(ID3v2Frame("TIT2", Cat({Fill(1), Text("Title")})));
  const auto Same = [](const TBytes& E) { return E; };
  const std::vector<TCase> Cases = {
      {"junk-before",
       [](const TBytes& E) {
         return Cat({Garbage(400, 1), E});
       },
       Same, "data before the first frame removed (400 bytes)"},
      {"junk-between",
       [](const TBytes& E) {
         return Insert(Insert(E, Boundary(E, 30), Garbage(333, 2)), Boundary(E, 10), Garbage(50, 3));
       },
       Same, "data between frames removed (2 places, 383 bytes)"},
      {"second-id3v2",
       [&](const TBytes& E) {
         return Cat({Tag, Tag, E});
       },
       [&](const TBytes& E) {
         return Cat({Tag, E});
       },
       "a second ID3v2 tag removed"},
      {"zeros-after",
       [](const TBytes& E) {
         return Cat({E, Fill(1000)});
       },
       Same, "zeros after the last frame removed (1000 bytes)"},
      {"junk-after-before-id3v1",
       [](const TBytes& E) {
         return Cat({E, Garbage(77, 4), ID3v1Block("t")});
       },
       [](const TBytes& E) {
         return Cat({E, ID3v1Block("t")});
       },
       "data after the last frame removed (77 bytes)"},
      {"wrong-xing-counts",
       [](const TBytes& E) {
         TBytes B = E;
         const auto X = static_cast<std::size_t>(XingOffset([&] {
           TMpegFrameHdr H;
           H.Decode(B.data(), 4);
           return H;
         }()));
         Put(B, static_cast<int64_t>(X + 8), Cat({BigEndian32(1000), BigEndian32(5)}));
         return B;
       },
       Same, "Xing frame count set from 1000 to"},
      {"cut-last-frame", [](const TBytes& E) { return TBytes(E.begin(), E.end() - 100); }, nullptr,
       "cut last frame removed"},
      {"everything-at-once",
       [&](const TBytes& E) {
         return Cat({Tag, Garbage(99, 5), Tag, Insert(E, Boundary(E, 20), Garbage(200, 6)), Fill(64),
                     ID3v1Block("x")});
       },
       [&](const TBytes& E) {
         return Cat({Tag, E, ID3v1Block("x")});
       },
       "data between frames removed (1 place, 200 bytes)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TBytes Damaged = C.Damage(Vbr);
    const std::string Original = Work.Write(std::string("in/") + C.Name + ".mp3", Damaged);
    const fs::file_time_type Time = fs::last_write_time(Original) - std::chrono::hours(50);
    fs::last_write_time(Original, Time);
    const uint64_t Before = ChecksumOf(Damaged.data(), Damaged.size());
    const TRepairOutcome O =
        RepairFile({Original, std::string("sub/") + C.Name + ".mp3"}, Work.File("out"), TRepairOptions{});
    const TBytes After = ReadFileBytes(Original);
    EXPECT_EQ(ChecksumOf(After.data(), After.size()), Before);
    EXPECT_EQ(fs::last_write_time(Original), Time);
    ASSERT_EQ(O.State, TRepairState::Repaired) << O.Reason;
    EXPECT_TRUE(O.Verified);
    EXPECT_EQ(O.Copy, Work.File(std::string("out/sub/") + C.Name + ".mp3"));
    bool Said = false;
    for (const std::string& Change : O.Changes) Said = Said || Change.find(C.Change) != std::string::npos;
    EXPECT_TRUE(Said) << RepairLine(O);
    const TBytes Copy = ReadFileBytes(O.Copy);
    EXPECT_EQ(O.BytesBefore, static_cast<int64_t>(Damaged.size()));
    EXPECT_EQ(O.BytesAfter, static_cast<int64_t>(Copy.size()));
    EXPECT_EQ(fs::last_write_time(O.Copy), Time);
    if (C.Copy) {
      EXPECT_TRUE(Copy == C.Copy(Vbr)) << "the copy is not the encode as it was";
      EXPECT_EQ(O.FramesKept, static_cast<int64_t>(FramesOf(Vbr).size()));
      EXPECT_TRUE(Problems(O.Copy).empty());
      EXPECT_EQ(O.MusicCrc, "matches");
    } else {
      // Cut: every frame but the last one, the header's frame changed only in its counts and CRC.
      const std::vector<TFrameAt> Frames = FramesOf(Vbr);
      const TFrameAt Last = Frames.back();
      ASSERT_EQ(Copy.size(), Last.Pos);
      const std::set<std::size_t> Counts = CountBytes(Vbr);
      for (std::size_t I = 0; I < Last.Pos; ++I)
        if (!Counts.contains(I)) {
          ASSERT_EQ(Copy[I], Vbr[I]) << "at " << I;
        }
      // The audio is shorter than the LAME tag's music length, as it was in the damaged file.
      for (const TFinding& F : Problems(O.Copy)) EXPECT_EQ(F.Id, TFindingId::MusicShort);
    }
    EXPECT_EQ(Mpg123Complaints(O.Copy), "");
  }
  // Nothing but the copies below the folder: no temporary file left.
  EXPECT_EQ(FilesBelow(Work.File("out")).size(), 8u);
}

TEST_F(RepairTest, AWrongVbriCountIsSet) {
  constexpr int kFrames = 20;
  TBytes Header = Frame(kMpeg1L3, kMpeg1L3Length);
  Put(Header, 36, Cat({Text("VBRI"), Fill(6), BigEndian32(12345), BigEndian32(999)}));
  const TBytes File = Cat({Header, Frames(kMpeg1L3, kMpeg1L3Length, kFrames - 1)});
  const std::string Original = Work.Write("vbri.mp3", File);
  const TRepairOutcome O = RepairFile({Original, "vbri.mp3"}, Work.File("out"), {});
  ASSERT_EQ(O.State, TRepairState::Repaired) << O.Reason;
  const TBytes Copy = ReadFileBytes(O.Copy);
  TBytes Expected = File;
  Put(Expected, 36 + 10, Cat({BigEndian32(kFrames * kMpeg1L3Length), BigEndian32(kFrames - 1)}));
  EXPECT_TRUE(Copy == Expected);
  EXPECT_TRUE(ReadFileBytes(Original) == File);
  EXPECT_TRUE(Problems(O.Copy).empty());
  EXPECT_EQ(Mpg123Complaints(O.Copy), "");
}

// A bit flipped under a frame's CRC (in its side information): the audio itself is damaged.
TBytes FlipUnderCrc(const TBytes& E, std::size_t FrameIndex) {
  TBytes B = E;
  B[FramesOf(E)[FrameIndex].Pos + 10] ^= 0x04;
  return B;
}

TEST_F(RepairTest, DamagedAudioIsKeptAsItIsAndAloneGetsNoCopy) {
  const std::string Alone = Work.Write("crc.mp3", FlipUnderCrc(Protected, 40));
  const TRepairOutcome O = RepairFile({Alone, "crc.mp3"}, Work.File("out"), {});
  EXPECT_EQ(O.State, TRepairState::Unrepairable);
  ASSERT_EQ(O.Changes.size(), 1u);
  EXPECT_EQ(O.Changes[0], "cannot be repaired: the audio itself is damaged (1 frame)");
  EXPECT_FALSE(fs::exists(Work.File("out/crc.mp3")));

  // With junk between frames as well: the junk goes, the damaged frame stays.
  const TBytes Both = Insert(FlipUnderCrc(Protected, 40), Boundary(Protected, 60), Garbage(300, 9));
  const std::string Original = Work.Write("both.mp3", Both);
  const TRepairOutcome R = RepairFile({Original, "both.mp3"}, Work.File("out"), {});
  ASSERT_EQ(R.State, TRepairState::Repaired) << R.Reason;
  EXPECT_TRUE(ReadFileBytes(R.Copy) == FlipUnderCrc(Protected, 40));
  const std::vector<TFinding> Left = Problems(R.Copy);
  ASSERT_FALSE(Left.empty());
  for (const TFinding& F : Left) EXPECT_TRUE(F.Id == TFindingId::FrameCrc || F.Id == TFindingId::MusicCrc);
  EXPECT_EQ(R.MusicCrc, "does not match");
  EXPECT_TRUE(ReadFileBytes(Original) == Both);
  EXPECT_EQ(Mpg123Complaints(R.Copy), "");
}

TEST_F(RepairTest, DryRunWritesNothingAndAFileInTheWayIsNeverReplaced) {
  const std::string Original = Work.Write("in/a.mp3", Cat({Vbr, Fill(500)}));
  const TRepairOutcome Dry = RepairFile({Original, "a.mp3"}, Work.File("out"), {.DryRun = true});
  EXPECT_EQ(Dry.State, TRepairState::WouldRepair);
  EXPECT_EQ(Dry.BytesAfter, static_cast<int64_t>(Vbr.size()));
  EXPECT_FALSE(fs::exists(Work.File("out")));

  const std::string InTheWay = Work.Write("out/a.mp3", Text("mine"));
  const TRepairOutcome O = RepairFile({Original, "a.mp3"}, Work.File("out"), {});
  EXPECT_EQ(O.State, TRepairState::Failed);
  EXPECT_NE(O.Reason.find("in the copy's place"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes(InTheWay) == Text("mine"));
  EXPECT_EQ(FilesBelow(Work.File("out")).size(), 1u);
  // The copy of a file of no problem: none.
  const std::string Clean = Work.Write("in/clean.mp3", Vbr);
  EXPECT_EQ(RepairFile({Clean, "clean.mp3"}, Work.File("out"), {}).State, TRepairState::Clean);
  EXPECT_FALSE(fs::exists(Work.File("out/clean.mp3")));
}

// Frames joined across a gap are checked as one stream: a switch from stereo to mono there is a new
// problem, and the copy that shows it is not kept.
TEST_F(RepairTest, ACopyWithANewProblemIsRemoved) {
  const TBytes File =
      Cat({Frames(kMpeg1L3, kMpeg1L3Length, 10), Garbage(100, 5), Frames(kMpeg1L3Mono, kMpeg1L3Length, 10)});
  const std::string Original = Work.Write("in/a.mp3", File);
  const TRepairOutcome O = RepairFile({Original, "a.mp3"}, Work.File("out"), {});
  EXPECT_EQ(O.State, TRepairState::Failed);
  EXPECT_FALSE(O.Verified);
  EXPECT_EQ(O.Reason.substr(0, O.Reason.find('(')), "not verified: new in the copy: mode-switch ");
  EXPECT_TRUE(FilesBelow(Work.File("out")).empty());
  EXPECT_TRUE(ReadFileBytes(Original) == File);

  // A frame whose header is destroyed is left out with the gap; the frame after it took main data
  // from it, which the copy no longer has: it would decode wrong.
  TBytes Broken = Vbr;
  Put(Broken, static_cast<int64_t>(FramesOf(Vbr)[30].Pos), Garbage(4, 6));
  const std::string Damaged = Work.Write("in/b.mp3", Broken);
  const TRepairOutcome B = RepairFile({Damaged, "b.mp3"}, Work.File("out"), {});
  EXPECT_EQ(B.State, TRepairState::Failed);
  EXPECT_NE(B.Reason.find("not verified: new in the copy: l3-"), std::string::npos) << B.Reason;
  EXPECT_TRUE(FilesBelow(Work.File("out")).empty());

  // A frame that lost its last bytes: the next frame is found inside it, and it is cut.
  const TFrameAt Shortened = FramesOf(Vbr)[30];
  TBytes Short(Vbr.begin(), Vbr.begin() + static_cast<std::ptrdiff_t>(Shortened.Pos + Shortened.Length - 60));
  Short.insert(Short.end(), Vbr.begin() + static_cast<std::ptrdiff_t>(Shortened.Pos + Shortened.Length),
               Vbr.end());
  const TRepairOutcome C = RepairFile({Work.Write("in/c.mp3", Short), "c.mp3"}, Work.File("out"), {});
  ASSERT_FALSE(C.Changes.empty());
  EXPECT_EQ(C.Changes[0], "1 cut frame removed before the frame found after it (" +
                              std::to_string(Shortened.Length - 60) + " bytes)");
  EXPECT_EQ(C.State, TRepairState::Failed);
  EXPECT_TRUE(FilesBelow(Work.File("out")).empty());
}

// Where the audio begins is not sure behind a tag that cannot be read: nothing is left out on a guess.
TEST_F(RepairTest, AnUnreadableTagAtTheStartIsDeclined) {
  TBytes Tag = ID3v2Tag(ID3v2Frame("TIT2", Cat({Fill(1), Text("Title")})));
  Tag[3] = 0xFF;  // no version there is
  const TBytes File = Cat({Tag, Garbage(30, 4), Vbr});
  const std::string Original = Work.Write("in/a.mp3", File);
  const TRepairOutcome O = RepairFile({Original, "a.mp3"}, Work.File("out"), {});
  EXPECT_EQ(O.State, TRepairState::Declined);
  EXPECT_NE(O.Reason.find("cannot be read"), std::string::npos);
  EXPECT_TRUE(O.Changes.empty());
  EXPECT_FALSE(fs::exists(Work.File("out")));
  EXPECT_EQ(RepairLine(O).substr(0, 9), "declined\t");
}

// A full disk, provoked unprivileged by a file size limit (writes past it fail with EFBIG once
// SIGXFSZ is ignored), and by a small tmpfs where it can be mounted (as root).
TEST_F(RepairTest, AFullDiskLeavesNoPartialFile) {
  const std::string Original = Work.Write("in/a.mp3", Cat({Garbage(100, 3), Vbr}));
  {
    struct rlimit Old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Old), 0);
    const auto Handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit Small = Old;
    Small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
    const TRepairOutcome O = RepairFile({Original, "a.mp3"}, Work.File("limited"), {});
    ::setrlimit(RLIMIT_FSIZE, &Old);
    std::signal(SIGXFSZ, Handler);
    EXPECT_EQ(O.State, TRepairState::Failed);
    EXPECT_EQ(O.Reason, std::strerror(EFBIG));
    EXPECT_TRUE(FilesBelow(Work.File("limited")).empty());
  }
  fs::create_directories(Work.File("tmpfs"));
  if (::mount("tmpfs", Work.File("tmpfs").c_str(), "tmpfs", 0, "size=12k") != 0)
    GTEST_SKIP()
        << "a tmpfs cannot be mounted here (needs root): the file size limit stood in for a full disk";
  const TRepairOutcome O = RepairFile({Original, "a.mp3"}, Work.File("tmpfs"), {});
  const std::vector<std::string> Left = FilesBelow(Work.File("tmpfs"));
  ::umount(Work.File("tmpfs").c_str());
  EXPECT_EQ(O.State, TRepairState::Failed);
  EXPECT_EQ(O.Reason, std::strerror(ENOSPC));
  EXPECT_TRUE(Left.empty());
}

TEST_F(RepairTest, FolderRefusals) {
  const std::string Tree = Work.File("tree");
  fs::create_directories(Tree + "/sub");
  for (const std::string& Inside : {Tree, Tree + "/", Tree + "/sub/new", Tree + "/../tree/x"}) {
    const auto Refusal = RepairFolderRefusal(Inside, {Work.File("other"), Tree}, false);
    ASSERT_TRUE(Refusal.has_value()) << Inside;
    EXPECT_NE(Refusal->find("inside the checked tree"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(Tree + "/sub/new"));
  EXPECT_FALSE(RepairFolderRefusal(Work.File("treeish"), {Tree}, true).has_value());
  EXPECT_FALSE(fs::exists(Work.File("treeish")));
  EXPECT_FALSE(RepairFolderRefusal(Work.File("treeish/a/b"), {Tree}, false).has_value());
  EXPECT_TRUE(fs::is_directory(Work.File("treeish/a/b")));
  const std::string File = Work.Write("file", Text("x"));
  EXPECT_EQ(RepairFolderRefusal(File, {}, false), File + ": not a directory");

  // Not writable: a read-only mount stops root too; a mode does for others.
  const std::string ReadOnly = Work.File("ro");
  fs::create_directories(ReadOnly);
  const bool Mounted = ::mount("tmpfs", ReadOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
  if (!Mounted) fs::permissions(ReadOnly, fs::perms::owner_read | fs::perms::owner_exec);
  const bool Applies = Mounted || ::geteuid() != 0;
  const auto Refusal = RepairFolderRefusal(ReadOnly, {}, false);
  if (Mounted) ::umount(ReadOnly.c_str());
  fs::permissions(ReadOnly, fs::perms::owner_all);
  if (!Applies) GTEST_SKIP() << "root writes into any directory, and no read-only tmpfs can be mounted";
  ASSERT_TRUE(Refusal.has_value());
  EXPECT_NE(Refusal->find("cannot be written"), std::string::npos);
}

// velorin-check end to end: the lines, the exit status, and the refusals before the run.
TEST_F(RepairTest, CheckCommand) {
  const std::string Check = VELORIN_CHECK;
  Work.Write("tree/a/junk.mp3", Cat({Vbr, Garbage(90, 8)}));
  Work.Write("tree/clean.mp3", Vbr);
  const std::string Tree = Work.File("tree");
  const std::string Out = Work.File("out");
  const std::string Lines = Work.File("lines");
  const std::string Err = Work.File("err");
  const auto Run = [&](const std::string& Args) {
    return Shell(ShellQuote(Check) + " -q " + Args + " >" + ShellQuote(Lines) + " 2>" + ShellQuote(Err));
  };
  EXPECT_EQ(Run("--repair-into=" + ShellQuote(Tree + "/copies") + " " + ShellQuote(Tree)), 2);
  EXPECT_NE(ReadFileText(Err).find("inside the checked tree"), std::string::npos);
  EXPECT_FALSE(fs::exists(Tree + "/copies"));

  EXPECT_EQ(Run("--dry-run --repair-into " + ShellQuote(Out) + " " + ShellQuote(Tree)), 1);
  EXPECT_NE(ReadFileText(Lines).find("would-repair\t" + Tree + "/a/junk.mp3\t" + Out + "/a/junk.mp3\t"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(Out));

  EXPECT_EQ(Run("--json --repair-into=" + ShellQuote(Out) + " " + ShellQuote(Tree)), 1);
  const std::string Json = ReadFileText(Lines);
  EXPECT_NE(Json.find("{\"repair\":\"repaired\",\"original\":\"" + Tree + "/a/junk.mp3\""),
            std::string::npos);
  EXPECT_NE(Json.find("\"verified\":true"), std::string::npos);
  EXPECT_TRUE(ReadFileBytes(Out + "/a/junk.mp3") == Vbr);
  EXPECT_FALSE(fs::exists(Out + "/clean.mp3"));

  // Again: the copy is in the way, never replaced.
  EXPECT_EQ(Run("--repair-into=" + ShellQuote(Out) + " " + ShellQuote(Tree)), 2);
  EXPECT_NE(ReadFileText(Lines).find("not-repaired\t"), std::string::npos);
  EXPECT_NE(ReadFileText(Err).find("no repaired copy"), std::string::npos);

  EXPECT_EQ(Run("--dry-run " + ShellQuote(Tree)), 2);
  EXPECT_NE(ReadFileText(Err).find("--dry-run goes with --repair-into"), std::string::npos);
}

}  // namespace
