// velorin-check end to end: real lame encodes, intact and damaged, and the command's usage.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BitWriter.h"
#include "Details.h"
#include "LameEncode.h"
#include "Layer12Frames.h"
#include "RunFixtures.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideInfo.h"

#if !defined(VELORIN_CHECK) || !defined(VELORIN_VERSION) || !defined(VELORIN_JSON_CHECK)
#error "VELORIN_CHECK must name the velorin-check binary, VELORIN_JSON_CHECK tests/json_lines_check.py"
#endif

using namespace velorin;
using namespace velorin::fixtures;

namespace fs = std::filesystem;

namespace {

int Shell(const std::string& Command) {
  const int Status = std::system(Command.c_str());
  return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

// Where a frame at or after frame number From begins in an MPEG-1 Layer III file at 44.1 kHz
// that has the padding bit of the first frame, so that a search for the first frame's pattern
// after a gap stops exactly there.
std::size_t FrameBoundary(const TBytes& Bytes, int From) {
  std::size_t Pos = 0;
  for (int I = 0;; ++I) {
    TMpegFrameHdr Frame;
    if (Pos + 4 > Bytes.size() || !Frame.Decode(Bytes.data() + Pos, 4) || Frame.Version() != 1 ||
        Frame.Layer() != 3 || Frame.SampleRate() != 44100)
      throw std::runtime_error("no MPEG-1 Layer III frame at " + std::to_string(Pos));
    if (I >= From && (Bytes[Pos + 2] & 2) == (Bytes[2] & 2)) return Pos;
    Pos += static_cast<std::size_t>(Frame.FrameLength());
  }
}

struct TRun {
  int Exit;
  std::string Out;
  std::string Err;
};

std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::size_t Start = 0;
  for (std::size_t At; (At = Text.find("\r\n", Start)) != std::string::npos; Start = At + 2)
    L.push_back(Text.substr(Start, At - Start));
  EXPECT_EQ(Start, Text.size()) << "text after the last CR LF";
  return L;
}

std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> F;
  std::size_t Start = 0;
  for (std::size_t At; (At = Line.find('\t', Start)) != std::string::npos; Start = At + 1)
    F.push_back(Line.substr(Start, At - Start));
  F.push_back(Line.substr(Start));
  return F;
}

class CheckCli : public ::testing::Test {
 protected:
  // Encoded once: a CBR file, a VBR file with an ID3v2 tag and an MPEG-2 mono file with an ID3v1
  // tag, in a tree; and a copy with one file cut in its last frame and one with a gap.
  static void SetUpTestSuite() {
    Dir = std::make_unique<TTempDir>();
    EncodeError = EncodeClip(*Dir, 2,
                             {{"intact/A/one.mp3", "-b 128"},
                              {"intact/B/two.mp3", "-V 4 --tt Two --id3v2-only"},
                              {"intact/three.mp3", "-b 32 --resample 22.05 -m m --tt Three --id3v1-only"}});
    if (!EncodeError.empty()) return;
    fs::copy(Dir->File("intact"), Dir->File("damaged"), fs::copy_options::recursive);
    TBytes One = ReadFileBytes(Dir->File("damaged/A/one.mp3"));
    One.insert(One.begin() + static_cast<std::ptrdiff_t>(FrameBoundary(One, 10)), 1000, 0);
    WriteFileBytes(Dir->File("damaged/A/one.mp3"), One);
    const TBytes Two = ReadFileBytes(Dir->File("damaged/B/two.mp3"));
    WriteFileBytes(Dir->File("damaged/B/two.mp3"), TBytes(Two.begin(), Two.end() - 50));
    MakeAudioDamage();
  }

  // A tree whose damage only the walk through the audio data sees: in one.mp3 a granule's
  // part2_3_length cut down to its scale factors, so that its Huffman data runs past its end; a
  // Layer I file with an allocation no table has. Headers, side-information ranges and the
  // reservoir stay intact.
  static void MakeAudioDamage() {
    fs::create_directories(Dir->File("deep"));
    TBytes One = ReadFileBytes(Dir->File("intact/A/one.mp3"));
    // MPEG-1 joint stereo without CRC word: granule 0 of channel 0 from bit 52, part2_3_length
    // first, big_values after it.
    constexpr int kGranule = 52;
    for (std::size_t Pos = FrameBoundary(One, 30);;) {
      TMpegFrameHdr H;
      TLayer3SideInfo Side;
      if (!H.Decode(One.data() + Pos, 4) ||
          !DecodeLayer3SideInfo(H, One.data() + Pos, One.size() - Pos, Side))
        throw std::runtime_error("no side information at " + std::to_string(Pos));
      if (Side.Granule[0][0].BigValues >= 2) {
        SetBits(One, static_cast<int64_t>(Pos) * 8 + kGranule, 12,
                static_cast<uint32_t>(Layer3Part2Bits(Side, 0, 0)));
        break;
      }
      Pos += static_cast<std::size_t>(H.FrameLength());
    }
    WriteFileBytes(Dir->File("deep/one.mp3"), One);
    // Layer I, 44.1 kHz, 384 kbit/s, stereo: 416-byte frames; subband 0 of the left channel in
    // the top four bits after the header.
    TBytes Layer1 = ToneLayer1({0xFF, 0xFF, 0xC0, 0x00}, 40, 5);
    Layer1[20 * 416 + 4] |= 0xF0;
    WriteFileBytes(Dir->File("deep/layer1.mp3"), Layer1);
  }
  static void TearDownTestSuite() { Dir.reset(); }

  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kLame);
    ASSERT_TRUE(EncodeError.empty()) << "lame could not encode the test files: " << EncodeError;
  }

  // WorkDir: where it runs, when not here.
  static std::string Command(const std::vector<std::string>& Args, const std::string& WorkDir = {}) {
    std::string Text = (WorkDir.empty() ? "" : "cd " + ShellQuote(WorkDir) + " && ") + "LC_ALL=C " +
                       ShellQuote(VELORIN_CHECK);
    for (const std::string& A : Args) Text += " " + ShellQuote(A);
    return Text + " </dev/null";
  }

  // Stdout is a shell redirection of standard output; by default it goes to a file read back as Out.
  static TRun Check(const std::vector<std::string>& Args, const std::string& Stdout = {},
                    const std::string& WorkDir = {}) {
    WriteFileBytes(Dir->File("out"), {});
    const int Exit =
        Shell(Command(Args, WorkDir) + " " + (Stdout.empty() ? ">" + ShellQuote(Dir->File("out")) : Stdout) +
              " 2>" + ShellQuote(Dir->File("err")));
    return {Exit, ReadFileText(Dir->File("out")), ReadFileText(Dir->File("err"))};
  }

  static inline std::unique_ptr<TTempDir> Dir;
  static inline std::string EncodeError;
};

TEST_F(CheckCli, IntactEncodesExitZeroWithOneCleanLinePerFile) {
  const TRun R = Check({Dir->File("intact")});
  EXPECT_EQ(R.Exit, 0) << R.Out;
  EXPECT_EQ(R.Err, "");
  const auto L = Lines(R.Out);
  ASSERT_EQ(L.size(), 3u) << R.Out;
  const char* const Names[] = {"one.mp3", "three.mp3", "two.mp3"};
  const char* const Dirs[] = {"A", "", "B"};
  for (std::size_t I = 0; I < 3; ++I) {
    SCOPED_TRACE(L[I]);
    const auto F = Fields(L[I]);
    ASSERT_EQ(F.size(), 9u);
    EXPECT_EQ(F[0], Names[I]);
    EXPECT_EQ(F[1], F[2]);  // calculated size equals the real size
    EXPECT_EQ(F[3], I == 1 ? "Ends with Id3v1 tag" : "");
    EXPECT_EQ(F[4] + F[5] + F[6], "");
    EXPECT_EQ(F[7], Dirs[I]);
    EXPECT_FALSE(F[8].empty());
  }
  // The tag is not counted in the real size.
  EXPECT_EQ(std::stoll(Fields(L[1])[2]) + 128,
            static_cast<long long>(fs::file_size(Dir->File("intact/three.mp3"))));

  const TRun All = Check({"--all-fields", Dir->File("intact")});
  EXPECT_EQ(All.Exit, 0);
  for (const std::string& Line : Lines(All.Out)) {
    SCOPED_TRACE(Line);
    const auto F = Fields(Line);
    ASSERT_EQ(F.size(), 11u);
    EXPECT_EQ(F[9], "");                       // no Brava tag
    EXPECT_NEAR(std::stod(F[10]), 2000, 200);  // two seconds of audio
  }
}

TEST_F(CheckCli, DamagedCopyExitsOneAndSaysWhatIsWrong) {
  const TRun Intact = Check({Dir->File("intact")});
  const TRun R = Check({Dir->File("damaged")});
  EXPECT_EQ(R.Exit, 1) << R.Out;
  EXPECT_EQ(R.Err, "");
  const auto L = Lines(R.Out);
  ASSERT_EQ(L.size(), 3u) << R.Out;

  const auto Gap = Fields(L[0]);
  ASSERT_EQ(Gap.size(), 9u);
  EXPECT_EQ(Gap[0], "one.mp3");
  EXPECT_EQ(Gap[4], "");
  EXPECT_EQ(Gap[5], "1 / 1000");
  const auto Errors = ParseSyncErrorList(Gap[6]);
  ASSERT_EQ(Errors.size(), 1u);
  EXPECT_EQ(SyncErrorLabels(Errors[0]).Difference, "Difference 0003E8");

  EXPECT_EQ(L[1], Lines(Intact.Out)[1]);  // three.mp3 is untouched

  const auto Cut = Fields(L[2]);
  ASSERT_EQ(Cut.size(), 9u);
  EXPECT_EQ(Cut[0], "two.mp3");
  EXPECT_EQ(Cut[4], "Last frame invalid");
  EXPECT_LT(std::stoll(Cut[1]), std::stoll(Cut[2]));
  EXPECT_EQ(Cut[2], std::to_string(fs::file_size(Dir->File("damaged/B/two.mp3"))));
  EXPECT_EQ(Cut[5], "");
}

TEST_F(CheckCli, OutputIsTheSameOnAnyNumberOfThreadsAndSortsByDirectory) {
  const TRun One = Check({"-j", "1", Dir->File("damaged")});
  const TRun Two = Check({"-j", "2", "--quiet", Dir->File("damaged")});
  EXPECT_EQ(One.Exit, 1);
  EXPECT_EQ(Two.Exit, 1);
  EXPECT_EQ(Two.Out, One.Out);

  const TRun ByDir = Check({"--sort", "dir", "-j2", Dir->File("damaged")});
  EXPECT_EQ(ByDir.Exit, 1);
  const auto L = Lines(ByDir.Out);
  ASSERT_EQ(L.size(), 3u);
  // A file in the root comes before those of its subdirectories.
  EXPECT_EQ(Fields(L[0])[0], "three.mp3");
  EXPECT_EQ(Fields(L[1])[0], "one.mp3");
  EXPECT_EQ(Fields(L[2])[0], "two.mp3");
  const auto ByName = Lines(One.Out);
  EXPECT_EQ(L[0], ByName[1]);

  // Files named one by one, more than a batch of them: the rows in the order given, whatever
  // the threads.
  std::vector<std::string> Files;
  for (int I = 0; I < 20; ++I)
    for (const char* Name : {"A/one.mp3", "B/two.mp3", "three.mp3"})
      Files.push_back(Dir->File("damaged/") + Name);
  std::vector<std::string> OneThread = {"-j", "1"}, TwoThreads = {"-j", "2"};
  OneThread.insert(OneThread.end(), Files.begin(), Files.end());
  TwoThreads.insert(TwoThreads.end(), Files.begin(), Files.end());
  const TRun FilesOne = Check(OneThread);
  const TRun FilesTwo = Check(TwoThreads);
  EXPECT_EQ(FilesOne.Exit, 1);
  EXPECT_EQ(FilesTwo.Out, FilesOne.Out);
  const auto FileLines = Lines(FilesTwo.Out);
  ASSERT_EQ(FileLines.size(), Files.size());
  for (std::size_t I = 0; I < Files.size(); ++I)
    EXPECT_EQ(Fields(FileLines[I])[7] + "/" + Fields(FileLines[I])[0], Files[I]);
}

TEST_F(CheckCli, BadUsageExitsTwoWithTheSynopsis) {
  const std::vector<std::vector<std::string>> Bad = {{"--bogus", Dir->File("intact")},
                                                     {},
                                                     {"--sort", "foo", Dir->File("intact")},
                                                     {"-j", "0", Dir->File("intact")},
                                                     {Dir->File("intact"), "-j"},
                                                     {"--findings=some", Dir->File("intact")},
                                                     {"--json=yes", Dir->File("intact")},
                                                     {"--deep", Dir->File("intact")},
                                                     {"--deep", "--all-fields", Dir->File("intact")}};
  for (const auto& Args : Bad) {
    SCOPED_TRACE(::testing::PrintToString(Args));
    const TRun U = Check(Args);
    EXPECT_EQ(U.Exit, 2);
    EXPECT_EQ(U.Out, "");
    EXPECT_NE(U.Err.find("Usage: velorin-check"), std::string::npos) << U.Err;
    EXPECT_NE(U.Err.find("Try 'velorin-check --help'"), std::string::npos) << U.Err;
  }
}

// Files, directories and paths that do not exist, in the order given: one directory alone is
// listed relative to itself; otherwise each row's directory is the path as given. A path that
// cannot be tested is a row with the system's error, said on standard error too, and exit 1.
TEST_F(CheckCli, PathsAreListedInTheOrderGiven) {
  const std::string Intact = Dir->File("intact");
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    int Exit;
    std::vector<std::string> Rows;  // name TAB directory TAB last-frame text of each line
  };
  const std::vector<TCase> Cases = {
      {"one directory", {Intact}, 0, {"one.mp3\tA\t", "three.mp3\t\t", "two.mp3\tB\t"}},
      {"a file", {Intact + "/A/one.mp3"}, 0, {"one.mp3\t" + Intact + "/A\t"}},
      {"a file here", {"one.mp3"}, 0, {"one.mp3\t\t"}},
      {"a file of any name", {Dir->File("renamed.dat")}, 0, {"renamed.dat\t" + Dir->Path().string() + "\t"}},
      {"two directories",
       {Intact + "/B/", Intact + "/A"},
       0,
       {"two.mp3\t" + Intact + "/B\t", "one.mp3\t" + Intact + "/A\t"}},
      {"a missing path among them",
       {Intact + "/B", "nothing/here.mp3", Intact + "/three.mp3"},
       1,
       {"two.mp3\t" + Intact + "/B\t", "here.mp3\tnothing\tNo such file or directory",
        "three.mp3\t" + Intact + "\t"}},
      {"a missing directory alone",
       {Dir->File("missing") + "/"},
       1,
       {"missing\t" + Dir->Path().string() + "\tNo such file or directory"}},
  };
  fs::copy_file(Dir->File("intact/A/one.mp3"), Dir->File("renamed.dat"),
                fs::copy_options::overwrite_existing);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TRun R = Check(C.Args, {}, Intact + "/A");
    EXPECT_EQ(R.Exit, C.Exit) << R.Err;
    std::vector<std::string> Rows;
    for (const std::string& Line : Lines(R.Out)) {
      const auto F = Fields(Line);
      ASSERT_EQ(F.size(), 9u) << Line;
      Rows.push_back(F[0] + "\t" + F[7] + "\t" + F[4]);
    }
    EXPECT_EQ(Rows, C.Rows);
    if (C.Exit == 0) {
      EXPECT_EQ(R.Err, "");
    }
    for (const std::string& Row : C.Rows)
      if (Row.ends_with("No such file or directory")) {
        const auto F = Fields(Row);
        EXPECT_NE(R.Err.find(": No such file or directory\n"), std::string::npos) << R.Err;
        EXPECT_NE(R.Err.find("velorin-check: " + (F[1].empty() ? "" : F[1] + "/") + F[0]), std::string::npos)
            << R.Err;
      }
  }
}

// Names from a hostile tree: control characters show as "?" so every file keeps exactly one line of
// nine fields under its own name, and no name can pass for a clean row of its own.
TEST_F(CheckCli, NamesWithControlCharactersKeepTheirLineAndFields) {
  const TRun Intact = Check({Dir->File("intact")});
  const auto Clean = Fields(Lines(Intact.Out).at(0));
  ASSERT_EQ(Clean.size(), 9u);
  // After its own name, the rest of a clean line and a second name: unchecked, the damaged file
  // would read as a clean "forged.mp3" and its damage would be charged to "victim.mp3".
  // A name holds no "/": the date's slashes are forged with a look-alike (U+2215).
  std::string Date;
  for (const char C : Clean[8]) Date += C == '/' ? std::string("\xE2\x88\x95") : std::string(1, C);
  std::string Forgery = "forged.mp3";
  for (std::size_t I = 1; I < 8; ++I) Forgery += "\t" + (I == 7 ? std::string() : Clean[I]);
  Forgery += "\t" + Date + "\r\nvictim.mp3";

  struct TCase {
    std::string Directory;  // below the tree's root
    std::string Name;
    std::string ShownDirectory;
    std::string ShownName;
    bool Damaged;
  };
  const std::vector<TCase> Cases = {
      {"", "tab\there.mp3", "", "tab?here.mp3", false},
      {"", "cr\rlf\n.mp3", "", "cr?lf?.mp3", false},
      {"", "esc\x1B[2J\x1B]0;title\x07.mp3", "", "esc?[2J?]0;title?.mp3", false},
      {"", "del\x7F.mp3", "", "del?.mp3", false},
      {"", "latin\xE9\xFF.mp3", "", "latin\xE9\xFF.mp3", false},
      {"sub\tdir\n", "in.mp3", "sub?dir?", "in.mp3", false},
      {"sub\tdir\n/x\x1B", "deep.mp3", "sub?dir?/x?", "deep.mp3", false},
      {"", Forgery, "", "forged.mp3?" + Clean[1] + "?" + Clean[2] + "??????" + Date + "??victim.mp3", true},
  };
  const fs::path Root = Dir->File("hostile");
  fs::remove_all(Root);
  for (const TCase& C : Cases) {
    fs::create_directories(Root / C.Directory);
    fs::copy_file(Dir->File(C.Damaged ? "damaged/A/one.mp3" : "intact/A/one.mp3"),
                  Root / C.Directory / C.Name);
  }

  for (const char* Sort : {"name", "dir"}) {
    SCOPED_TRACE(Sort);
    const TRun R = Check({"--sort", Sort, "-j", "2", Root.string()});
    EXPECT_EQ(R.Exit, 1);
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(R.Out.find('\x1B'), std::string::npos);
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), Cases.size()) << R.Out;
    for (const TCase& C : Cases) {
      SCOPED_TRACE(::testing::PrintToString(C.Name));
      const auto Line = std::find_if(L.begin(), L.end(), [&](const std::string& Text) {
        const auto F = Fields(Text);
        return F[0] == C.ShownName && F.size() == 9 && F[7] == C.ShownDirectory;
      });
      ASSERT_NE(Line, L.end()) << R.Out;
      const auto F = Fields(*Line);
      EXPECT_EQ(F[5], C.Damaged ? "1 / 1000" : "");
      EXPECT_EQ(F[2], std::to_string(fs::file_size(Root / C.Directory / C.Name)));
    }
  }
}

// Pseudo-terminals are there to be had: the tests on a terminal fail rather than skip where one
// cannot be opened.
bool HaveTerminals() { return fs::is_directory("/dev/pts"); }

void SetColumns(int Terminal, int Columns) {
  const winsize Size{
      .ws_row = 25, .ws_col = static_cast<unsigned short>(Columns), .ws_xpixel = 0, .ws_ypixel = 0};
  EXPECT_EQ(::ioctl(Terminal, TIOCSWINSZ, &Size), 0) << std::strerror(errno);
}

// A pseudo-terminal: Master reads what is written to the terminal named Name, which stays open
// (Terminal) so that what was written stays readable after a command ends.
struct TPty {
  int Master = -1;
  int Terminal = -1;
  std::string Name;

  explicit TPty(int Columns) {
    Master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    Name = ::ptsname(Master);
    Terminal = ::open(Name.c_str(), O_RDWR | O_NOCTTY);
    if (Terminal < 0) ADD_FAILURE() << Name << ": " << std::strerror(errno);
    SetColumns(Terminal, Columns);
  }
  ~TPty() {
    if (Terminal >= 0) ::close(Terminal);
    if (Master >= 0) ::close(Master);
  }
  bool Open() const { return Terminal >= 0; }

  // What was written, as far as it arrives within Wait ms; false when nothing did.
  bool Read(std::string& Into, int WaitMs) const {
    pollfd Poll{Master, POLLIN, 0};
    char Buffer[4096];
    ssize_t N = 0;
    if (::poll(&Poll, 1, WaitMs) > 0 && (N = ::read(Master, Buffer, sizeof Buffer)) > 0)
      Into.append(Buffer, static_cast<std::size_t>(N));
    return N > 0;
  }
  // What was written, as far as it arrives within Wait ms of the last of it.
  void Drain(std::string& Into, int WaitMs) const {
    while (Read(Into, WaitMs)) {
    }
  }
};

// Runs Command with standard error on a terminal of its own, Columns wide, and returns what
// reached it.
std::string OnTerminal(const std::string& Command, int Columns = 200) {
  const TPty Pty(Columns);
  if (!Pty.Open()) return {};
  Shell(Command + " 2>" + ShellQuote(Pty.Name));
  std::string Text;
  Pty.Drain(Text, 100);
  return Text;
}

// What reached the terminal of a run of Command (velorin-check with its environment in front) before and
// after the terminal went from Columns to NewColumns: the run is stopped once a progress bar is
// seen, the terminal resized, SIGWINCH sent and the run continued. Running false when the run had
// ended before it could be stopped.
struct TResizedRun {
  std::string Before;
  std::string After;
  bool Running = false;
};
TResizedRun OnResizedTerminal(const std::string& Command, int Columns, int NewColumns) {
  TResizedRun R;
  const TPty Pty(Columns);
  if (!Pty.Open()) return R;
  // env, exec'd in its turn, runs velorin-check in the process stopped and signalled.
  const std::string Exec = "exec env " + Command + " 2>" + ShellQuote(Pty.Name);
  const pid_t Pid = ::fork();
  if (Pid == 0) {
    ::execl("/bin/sh", "sh", "-c", Exec.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int Status = 0;
  const auto Ended = [&] { return ::waitpid(Pid, &Status, WNOHANG) == Pid; };
  bool Done = false;
  for (int Round = 0; Round < 600 && R.Before.find(" files ") == std::string::npos && !(Done = Ended());
       ++Round)
    Pty.Read(R.Before, 50);
  if (!Done) {
    ::kill(Pid, SIGSTOP);
    ::waitpid(Pid, &Status, WUNTRACED);
    R.Running = WIFSTOPPED(Status);
    Done = !R.Running;
  }
  // All that was written before the stop belongs to the old width.
  Pty.Drain(R.Before, 200);
  if (R.Running) {
    SetColumns(Pty.Terminal, NewColumns);
    ::kill(Pid, SIGWINCH);
    ::kill(Pid, SIGCONT);
  }
  while (!Done && !(Done = Ended())) Pty.Read(R.After, 50);
  Pty.Drain(R.After, 200);
  return R;
}

// The lines drawn on a terminal in place, each after a carriage return and a clear to the line's
// end.
std::vector<std::string> DrawnLines(const std::string& Shown) {
  std::vector<std::string> Lines;
  constexpr std::string_view kRedraw = "\r\x1B[K";
  for (std::size_t At = Shown.find(kRedraw); At != std::string::npos;) {
    const std::size_t Next = Shown.find(kRedraw, At + kRedraw.size());
    Lines.push_back(Shown.substr(At + kRedraw.size(), Next - At - kRedraw.size()));
    At = Next;
  }
  return Lines;
}

// What a terminal shows: a screen that wraps a line at its last column and cuts its rows when it
// narrows. Knows carriage return, line feed and the clear to the line's end; a UTF-8 character
// takes a column, East Asian ideographs, kana and Hangul (lead bytes E3-ED) two.
class TScreen {
 public:
  explicit TScreen(int Columns) : FColumns(Columns) {}

  void Resize(int Columns) {
    FColumns = Columns;
    for (std::string& Row : FRows)
      if (Row.size() > static_cast<std::size_t>(Columns)) Row.resize(static_cast<std::size_t>(Columns));
    FColumn = std::min(FColumn, Columns - 1);
    FWrap = false;
  }

  void Show(std::string_view Text) {
    for (std::size_t I = 0; I < Text.size(); ++I) {
      const auto C = static_cast<unsigned char>(Text[I]);
      if (C == '\r') {
        FColumn = 0;
        FWrap = false;
      } else if (C == '\n') {
        NewRow();
      } else if (C == 0x1B && I + 1 < Text.size() && Text[I + 1] == '[') {
        for (I += 2; I < Text.size() && !(Text[I] >= 0x40 && Text[I] <= 0x7E);) ++I;
        if (I < Text.size() && Text[I] == 'K')
          Row().resize(std::min(Row().size(), static_cast<std::size_t>(FColumn)));
      } else if ((C & 0xC0) != 0x80) {
        Put(C >= 0xE3 && C <= 0xED ? 2 : 1, C < 0x80 ? static_cast<char>(C) : '#');
      }
    }
  }

  // The rows with anything on them.
  std::vector<std::string> Visible() const {
    std::vector<std::string> Rows;
    for (const std::string& Row : FRows)
      if (Row.find_first_not_of(' ') != std::string::npos) Rows.push_back(Row);
    return Rows;
  }
  // Rows the cursor went down.
  int CursorRow() const { return FRow; }

 private:
  std::string& Row() { return FRows[static_cast<std::size_t>(FRow)]; }
  void NewRow() {
    ++FRow;
    FColumn = 0;
    FWrap = false;
    if (FRows.size() <= static_cast<std::size_t>(FRow)) FRows.resize(static_cast<std::size_t>(FRow) + 1);
  }
  void Put(int Width, char Shown) {
    if (FWrap || FColumn + Width > FColumns) NewRow();
    std::string& Cells = Row();
    if (Cells.size() < static_cast<std::size_t>(FColumn + Width))
      Cells.resize(static_cast<std::size_t>(FColumn + Width), ' ');
    Cells.replace(static_cast<std::size_t>(FColumn), static_cast<std::size_t>(Width),
                  static_cast<std::size_t>(Width), Shown);
    FColumn += Width;
    // At the last column the cursor stays, and the next character goes on a new row.
    if (FColumn >= FColumns) {
      FColumn = FColumns - 1;
      FWrap = true;
    }
  }

  int FColumns;
  std::vector<std::string> FRows{""};
  int FRow = 0;
  int FColumn = 0;
  bool FWrap = false;
};

TEST_F(CheckCli, ProgressLineShowsNamesWithoutTheirControlCharacters) {
  // The first progress line shows the directory in hand, here the root itself.
  const fs::path Root = Dir->File(
      "t\x1B]0;retitled\x07\x1B[2J\x9B"
      "2J");
  fs::create_directories(Root);
  fs::copy_file(Dir->File("intact/A/one.mp3"), Root / "a\x1B[2Jb.mp3", fs::copy_options::overwrite_existing);
  if (!HaveTerminals()) GTEST_SKIP() << "no /dev/pts: no terminal to write to";
  const std::string Shown = OnTerminal(Command({Root.string()}) + " >" + ShellQuote(Dir->File("out")));
  EXPECT_NE(Shown.find("/1 files "), std::string::npos) << Shown;
  // The lone byte 9B, a control character where a terminal takes it as Latin-1, as well.
  EXPECT_NE(Shown.find("t?]0;retitled??[2J?2J"), std::string::npos) << Shown;
  // Only the line's own clearing sequence, and the bytes that are not control characters.
  std::string Rest = Shown;
  for (std::size_t At; (At = Rest.find("\r\x1B[K")) != std::string::npos;) Rest.erase(At, 4);
  for (const char C : Rest)
    EXPECT_FALSE((C >= 0x01 && C <= 0x1F) || C == 0x7F) << ::testing::PrintToString(Shown);
  EXPECT_EQ(Fields(Lines(ReadFileText(Dir->File("out"))).at(0))[0], "a?[2Jb.mp3");
}

// On a terminal the files are counted first, so the bar starts at none of all of them, every path
// counted; the bar ends cleared. In a pipe or a file, and with --quiet, standard error stays empty.
TEST_F(CheckCli, ProgressBarOnATerminalOnly) {
  const std::vector<std::string> Args = {Dir->File("intact"), Dir->File("damaged/A/one.mp3"),
                                         Dir->File("nothing")};
  if (!HaveTerminals()) GTEST_SKIP() << "no /dev/pts: no terminal to write to";
  const std::string Shown = OnTerminal(Command(Args) + " >/dev/null");
  EXPECT_TRUE(Shown.starts_with("\r\x1B[KCounting files...")) << Shown;
  EXPECT_NE(Shown.find("\r\x1B[K[--------------------]   0% 0/5 files 0 MB/s --:-- left"), std::string::npos)
      << Shown;
  // The missing path is named once the bar is cleared.
  EXPECT_NE(Shown.find("\r\x1B[Kvelorin-check: " + Dir->File("nothing") + ": No such file or directory"),
            std::string::npos)
      << Shown;
  EXPECT_TRUE(OnTerminal(Command({Dir->File("intact")}) + " >/dev/null").ends_with("\r\x1B[K"));
  EXPECT_EQ(OnTerminal(Command({"--quiet", Dir->File("intact")}) + " >/dev/null"), "");

  const std::string Piped = Dir->File("piped");
  EXPECT_EQ(Shell(Command({Dir->File("intact")}) + " 2>&1 >/dev/null | cat >" + ShellQuote(Piped)), 0);
  EXPECT_EQ(ReadFileText(Piped), "");
}

// On a narrow terminal the bar takes a short form, or nothing, and never wraps: the clearing of
// each drawing erases it whole and nothing is left on the screen, East Asian names included.
TEST_F(CheckCli, ProgressBarLeavesNothingOnNarrowTerminals) {
  if (!HaveTerminals()) GTEST_SKIP() << "no /dev/pts: no terminal to write to";
  const fs::path Wide = Dir->File("wide/\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x9C");
  fs::create_directories(Wide);
  for (const char* Name :
       {"\xE6\xAD\x8C\xE3\x81\x86\xE5\xA4\x9C\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE\xE5\xA4\x9C.mp3",
        "\xEC\x9D\x8C\xEC\x95\x85 \xEC\x9D\x8C\xEC\x95\x85 \xEC\x9D\x8C\xEC\x95\x85.mp3"})
    fs::copy_file(Dir->File("intact/A/one.mp3"), Wide / Name, fs::copy_options::overwrite_existing);
  for (const int Columns : {10, 29, 30, 41, 64, 80}) {
    SCOPED_TRACE(Columns);
    const std::string Shown =
        OnTerminal(Command({"-j", "1", Dir->File("intact"), Dir->File("wide")}) + " >/dev/null", Columns);
    const std::vector<std::string> Drawn = DrawnLines(Shown);
    // The first drawing, before the first file is done.
    ASSERT_GE(Drawn.size(), 2u) << ::testing::PrintToString(Shown);
    if (Columns < 30)
      EXPECT_EQ(Drawn[1], "0% 0/5");
    else
      EXPECT_NE(Drawn[1].find("0% 0/5 files "), std::string::npos) << Drawn[1];
    TScreen Screen(Columns);
    Screen.Show(Shown);
    EXPECT_EQ(Screen.CursorRow(), 0) << ::testing::PrintToString(Shown);
    EXPECT_EQ(Screen.Visible(), std::vector<std::string>()) << ::testing::PrintToString(Shown);
  }
}

// A terminal narrowed during a run: the bar is drawn for the new width from then on, and nothing
// is left behind.
TEST_F(CheckCli, ProgressBarFollowsTheTerminalsWidth) {
  if (!HaveTerminals()) GTEST_SKIP() << "no /dev/pts: no terminal to write to";
  // Enough files that the run is still going when it is stopped at its first bar.
  const fs::path Many = Dir->File("many");
  fs::create_directories(Many);
  for (int I = 0; I < 2000; ++I)
    fs::create_hard_link(Dir->File("intact/A/one.mp3"), Many / (std::to_string(I) + ".mp3"));
  const TResizedRun R = OnResizedTerminal(Command({"-j", "1", Many.string()}) + " >/dev/null", 80, 10);
  fs::remove_all(Many);
  ASSERT_TRUE(R.Running) << "the run ended before the terminal was resized: "
                         << ::testing::PrintToString(R.Before);
  for (const std::string& Line : DrawnLines(R.Before)) EXPECT_LT(Line.size(), 80u) << Line;
  const std::vector<std::string> After = DrawnLines(R.After);
  ASSERT_GE(After.size(), 2u) << ::testing::PrintToString(R.After);
  // The line drawn for 80 columns, cut at 10 by the terminal, is erased by the next drawing.
  for (const std::string& Line : After) EXPECT_LE(Line.size(), 9u) << Line;
  EXPECT_NE(After.front().find('%'), std::string::npos) << After.front();
  TScreen Screen(80);
  Screen.Show(R.Before);
  Screen.Resize(10);
  Screen.Show(R.After);
  EXPECT_EQ(Screen.CursorRow(), 0);
  EXPECT_EQ(Screen.Visible(), std::vector<std::string>()) << ::testing::PrintToString(R.After);
}

// --json says in JSON what the report and the findings lines say: json_lines_check.py parses every
// line and holds each member against the TAB fields, for the test encodes, the damaged copies,
// names that are not UTF-8 or hold control characters, and several paths with a missing one.
TEST_F(CheckCli, JsonLinesSayWhatTheReportSays) {
  const fs::path Names = Dir->File("names");
  fs::remove_all(Names);
  fs::create_directories(Names / "dir\xE9\\x");
  for (const char* Name : {"latin\xE9\xFF.mp3", "tab\there \"quoted\".mp3", "utf8 \xC3\xA9\xE2\x82\xAC.mp3",
                           "dir\xE9\\x/esc\x1B[2J.mp3", "back\\slash\x7F.mp3"})
    fs::copy_file(Dir->File("damaged/A/one.mp3"), Names / Name);
  struct TCase {
    const char* Name;
    std::vector<std::string> Paths;
    bool OneRoot;
  };
  const std::vector<TCase> Cases = {
      {"intact", {Dir->File("intact")}, true},
      {"damaged", {Dir->File("damaged")}, true},
      {"deep", {Dir->File("deep")}, true},
      {"names", {Names.string()}, true},
      {"several",
       {Dir->File("damaged/B"), Dir->File("nothing.mp3"), Dir->File("intact/three.mp3"), Names.string()},
       false},
  };
  const std::string Json = Dir->File("out.json"), Report = Dir->File("report"),
                    Findings = Dir->File("findings");
  for (const TCase& C : Cases)
    for (const char* FindingsOption : {"", "--findings", "--findings=all"}) {
      SCOPED_TRACE(std::string(C.Name) + " " + FindingsOption);
      std::vector<std::string> JsonArgs = {"--json"}, ReportArgs = {"--all-fields"},
                               FindingArgs = {FindingsOption};
      if (*FindingsOption) JsonArgs.push_back(FindingsOption);
      for (const std::string& Path : C.Paths) {
        JsonArgs.push_back(Path);
        ReportArgs.push_back(Path);
        FindingArgs.push_back(Path);
      }
      const int JsonExit = Shell(Command(JsonArgs) + " >" + ShellQuote(Json) + " 2>/dev/null");
      // The exit status is the report's, or the findings lines' with findings.
      EXPECT_EQ(JsonExit, Shell(Command(*FindingsOption ? FindingArgs : ReportArgs) + " >/dev/null 2>&1"));
      Shell(Command(ReportArgs) + " >" + ShellQuote(Report) + " 2>/dev/null");
      std::string Checker =
          "python3 " + ShellQuote(VELORIN_JSON_CHECK) + " " + ShellQuote(Json) + " " + ShellQuote(Report);
      if (*FindingsOption) {
        Shell(Command(FindingArgs) + " >" + ShellQuote(Findings) + " 2>/dev/null");
        Checker += " --findings " + ShellQuote(Findings);
      }
      if (C.OneRoot) Checker += " --root " + ShellQuote(C.Paths[0]);
      EXPECT_EQ(Shell(Checker + " >" + ShellQuote(Dir->File("checker")) + " 2>&1"), 0)
          << ReadFileText(Dir->File("checker")) << ReadFileText(Json);
    }
  // How a name that is not UTF-8 reads, and that a control character stays what it is.
  const std::string Text = Check({"--json", Names.string()}).Out;
  for (const char* Member :
       {"\"name\":\"latin\xEF\xBF\xBD\xEF\xBF\xBD.mp3\",\"name_bytes\":\"latin\\\\xE9\\\\xFF.mp3\"",
        R"("name":"tab\there \"quoted\".mp3",)",
        "\"directory\":\"dir\xEF\xBF\xBD\\\\x\",\"directory_bytes\":\"dir\\\\xE9\\\\\\\\x\"",
        R"("name":"esc\u001b[2J.mp3")"})
    EXPECT_NE(Text.find(Member), std::string::npos) << Member << "\n" << Text;
}

// 0 clean, 1 problems found (a path that cannot be tested among them); 2 whenever the report cannot
// be given: bad usage or an output that cannot be written, with the reason on standard error.
TEST_F(CheckCli, ExitStatusFollowsTheCause) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Stdout;
    int Exit;
    std::string Err;  // a text the error output holds
  };
  const std::vector<TCase> Cases = {
      {{Dir->File("intact")}, "", 0, ""},
      {{Dir->File("damaged")}, "", 1, ""},
      {{Dir->File("missing")}, "", 1, "missing: No such file or directory"},
      {{Dir->File("intact/A/one.mp3")}, "", 0, ""},
      {{Dir->File("intact"), Dir->File("damaged")}, "", 1, ""},
      {{"--version"}, ">/dev/full", 2, "No space left on device"},
      {{"--bogus", Dir->File("intact")}, "", 2, "Usage"},
      {{"--help"}, ">/dev/full", 2, "No space left on device"},
      {{"--help"}, ">&-", 2, "standard output"},
      {{Dir->File("intact")}, ">/dev/full", 2, "cannot write the report: No space left on device"},
      {{Dir->File("damaged")}, ">/dev/full", 2, "No space left on device"},
      {{Dir->File("damaged")}, ">&-", 2, "standard output"},
      {{Dir->File("damaged")}, "1</dev/null", 2, "standard output"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Args) + " " + C.Stdout);
    const TRun R = Check(C.Args, C.Stdout);
    EXPECT_EQ(R.Exit, C.Exit) << R.Err;
    if (C.Err.empty())
      EXPECT_EQ(R.Err, "");
    else
      EXPECT_NE(R.Err.find(C.Err), std::string::npos) << R.Err;
  }
}

TEST_F(CheckCli, HelpDocumentsEveryOption) {
  const TRun R = Check({"--help"});
  EXPECT_EQ(R.Exit, 0);
  for (const char* Text : {"--formats LIST",
                           "flac (.flac, .fla)",
                           "ogg (.ogg, .oga, .opus",
                           "--sort",
                           "name",
                           "dir",
                           "--all-fields",
                           "--findings",
                           "--findings=all",
                           "--music-crc",
                           "--no-music-crc",
                           "--deep",
                           "side information",
                           "bit reservoir",
                           "Huffman data",
                           "-j, --threads N",
                           "--quiet",
                           "--json",
                           "JSON Lines",
                           "--help",
                           "--version",
                           "PATH...",
                           "Control characters",
                           "APEv2",
                           "Lyrics3",
                           "progress bar",
                           "--catalogue[=FILE]",
                           "--changed",
                           "--catalogue-report",
                           "--older-than DAYS",
                           "--catalogue-rebase OLD NEW"})
    EXPECT_NE(R.Out.find(Text), std::string::npos) << Text;
  EXPECT_NE(R.Out.find("Exit status"), std::string::npos);

  const TRun Version = Check({"--version"});
  EXPECT_EQ(Version.Exit, 0);
  EXPECT_EQ(Version.Out, "velorin-check " VELORIN_VERSION "\n");
  // It fits a terminal of 80 columns.
  for (std::size_t Start = 0, End; (End = R.Out.find('\n', Start)) != std::string::npos; Start = End + 1)
    EXPECT_LE(End - Start, 80u) << R.Out.substr(Start, End - Start);
}

// --findings: one line per error or warning (directory, name, severity, code, text), sorted like
// the report; nothing for intact files; info lines only with =all; exit 1 once a problem is printed.
TEST_F(CheckCli, FindingsListProblemsInsteadOfTheReport) {
  const TRun Intact = Check({"--findings", Dir->File("intact")});
  EXPECT_EQ(Intact.Exit, 0);
  EXPECT_EQ(Intact.Out, "");
  const TRun All = Check({"--findings=all", Dir->File("intact")});
  EXPECT_EQ(All.Exit, 0);
  for (const std::string& Line : Lines(All.Out)) {
    SCOPED_TRACE(Line);
    const auto F = Fields(Line);
    ASSERT_EQ(F.size(), 5u);
    EXPECT_EQ(F[2], "info");
  }
  EXPECT_NE(All.Out.find("three.mp3\tinfo\tend-tag\tID3v1 tag at "), std::string::npos) << All.Out;
  EXPECT_NE(All.Out.find("\tinfo\tmusic-crc\t"), std::string::npos) << All.Out;

  // The gap and the cut each have their finding; the lines follow the report's order.
  const TRun Damaged = Check({"--findings", "--sort", "dir", Dir->File("damaged")});
  EXPECT_EQ(Damaged.Exit, 1);
  const auto L = Lines(Damaged.Out);
  ASSERT_FALSE(L.empty());
  std::vector<std::string> Files, Seen;
  for (const std::string& Line : L) {
    const auto F = Fields(Line);
    ASSERT_EQ(F.size(), 5u) << Line;
    EXPECT_NE(F[2], "info") << Line;
    Files.push_back(F[0] + "/" + F[1]);
    Seen.push_back(F[0] + "/" + F[1] + " " + F[3]);
  }
  EXPECT_TRUE(std::is_sorted(Files.begin(), Files.end())) << Damaged.Out;
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), "B/two.mp3 end-cut"), Seen.end()) << Damaged.Out;
  EXPECT_NE(std::find(Seen.begin(), Seen.end(), "A/one.mp3 vbr-bytes"), Seen.end()) << Damaged.Out;

  // Without --findings the report is what it always was.
  EXPECT_EQ(Check({"--music-crc", Dir->File("damaged")}).Out, Check({Dir->File("damaged")}).Out);
}

// A file or directory that cannot be read has a line among the findings, as it counts as a problem
// in the exit status. As root the checker runs as nobody, for whom permissions apply.
TEST_F(CheckCli, FindingsNameWhatCouldNotBeRead) {
  const fs::path Root = Dir->File("locked");
  fs::remove_all(Root);
  fs::create_directories(Root / "shut");
  fs::copy_file(Dir->File("intact/A/one.mp3"), Root / "open.mp3");
  fs::copy_file(Dir->File("intact/A/one.mp3"), Root / "shut/inner.mp3");
  fs::copy_file(Dir->File("intact/A/one.mp3"), Root / "closed.mp3");
  fs::permissions(Dir->Path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(Root / "shut", fs::perms::none);
  fs::permissions(Root / "closed.mp3", fs::perms::none);
  std::string Prefix;
  if (::geteuid() == 0) {
    if (Shell("setpriv --reuid=65534 --regid=65534 --clear-groups true") != 0)
      GTEST_SKIP() << "cannot drop root's privileges here";
    Prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups env ";
  }
  const std::string Out = Dir->File("locked.out");
  const int Exit = Shell(Prefix + Command({"--findings", Root.string()}) + " >" + ShellQuote(Out));
  fs::permissions(Root / "shut", fs::perms::owner_all);
  fs::permissions(Root / "closed.mp3", fs::perms::owner_all);
  EXPECT_EQ(Exit, 1);
  EXPECT_EQ(ReadFileText(Out),
            "\tclosed.mp3\terror\tunreadable\tCannot be read: Permission denied\r\n"
            "\tshut\terror\tunreadable\tCannot be read: Permission denied\r\n");
}

// The music CRC is on with --findings; --no-music-crc takes its line away and nothing else.
TEST_F(CheckCli, MusicCrcIsOnUnlessTurnedOff) {
  const TRun Default = Check({"--findings=all", Dir->File("intact")});
  EXPECT_EQ(Default.Exit, 0);
  const std::string MusicCrc = "\tinfo\tmusic-crc\t";
  EXPECT_NE(Default.Out.find(MusicCrc), std::string::npos) << Default.Out;
  EXPECT_EQ(Check({"--findings=all", "--music-crc", Dir->File("intact")}).Out, Default.Out);
  const TRun Off = Check({"--findings=all", "--no-music-crc", Dir->File("intact")});
  EXPECT_EQ(Off.Exit, 0);
  std::string Expected;
  for (const std::string& Line : Lines(Default.Out))
    if (Line.find(MusicCrc) == std::string::npos) Expected += Line + "\r\n";
  EXPECT_NE(Expected, Default.Out);
  EXPECT_EQ(Off.Out, Expected);
}

// --deep reads the audio data: its damage shows only then, each file's under its own code, and
// an intact tree says that its audio data was checked.
TEST_F(CheckCli, DeepFindingsReadTheAudioData) {
  const auto Codes = [](const TRun& R) {
    std::vector<std::string> C;
    for (const std::string& Line : Lines(R.Out)) {
      const auto F = Fields(Line);
      C.push_back(F.at(1) + " " + F.at(3));
    }
    return C;
  };
  const TRun Shallow = Check({"--findings", "--no-music-crc", Dir->File("deep")});
  EXPECT_EQ(Shallow.Exit, 0) << Shallow.Out;
  EXPECT_EQ(Shallow.Out, "");
  const TRun Deep = Check({"--findings", "--no-music-crc", "--deep", Dir->File("deep")});
  EXPECT_EQ(Deep.Exit, 1);
  EXPECT_EQ(Codes(Deep), (std::vector<std::string>{"layer1.mp3 l12-samples", "one.mp3 l3-huffman"}))
      << Deep.Out;
  EXPECT_NE(Deep.Out.find("layer1.mp3\terror\tl12-samples\tForbidden code in 1 of 40 frames (at 002080 "
                          "(0:00.174)): allocation\r\n"),
            std::string::npos)
      << Deep.Out;

  const TRun Intact = Check({"--findings=all", "--deep", Dir->File("intact")});
  EXPECT_EQ(Intact.Exit, 0);
  for (const char* Name : {"one.mp3", "two.mp3", "three.mp3"})
    EXPECT_NE(Intact.Out.find(std::string(Name) + "\tinfo\taudio-ok\t"), std::string::npos) << Intact.Out;
}

}  // namespace
