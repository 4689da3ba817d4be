// The scan on hostile and awkward trees: directories that cannot be read, entries swapped between
// listing and opening, trees deeper than any path the system takes, one open per file, access
// times, and batches for the workers.

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "RunFixtures.h"
#include "TestRun.h"

using namespace velorin;
using namespace velorin::fixtures;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
const std::time_t kListedTime = LocalTime(2021, 7, 15, 13, 45, 30);
constexpr char kListedDate[] = "07/15/21 13:45:30";

TBytes Chain(int Count) { return Frames(kMpeg1L3, kMpeg1L3Length, Count); }

// Fails the test instead of letting it hang when an entry that must not be read blocks.
class TWatchdog {
 public:
  explicit TWatchdog(unsigned Seconds) { ::alarm(Seconds); }
  ~TWatchdog() { ::alarm(0); }
};

// A row as one line: caption, the ten sub-items and the state, joined by "|".
std::string RowLine(const TResultRow& Row) {
  std::string Line = Row.Caption;
  for (const std::string& S : Row.SubItems) Line += "|" + S;
  return Line + "|" + std::to_string(Row.StateIndex);
}

// The line of a row for an entry that could not be listed, examined or reached.
std::string UnreachableLine(const std::string& Caption, const std::string& Dir, const std::string& Date,
                            const std::string& Text = "Permission denied") {
  return Caption + "|0|0||" + Text + "|||" + Dir + "|" + Date + "||0|1";
}

// The line of an intact file of five frames.
std::string IntactLine(const std::string& Caption, const std::string& Dir) {
  return Caption + "|2085|2085||||" + "|" + Dir + "|" + kListedDate + "||130|0";
}

struct TRunRecord {
  std::vector<std::string> Messages;
  std::vector<std::string> Appended;  // captions in scan order
  std::vector<std::string> Rows;      // RowLine of each row, sorted
  bool Started = false;               // the run cleared the list
};

TRunRecord RecordRun(const std::string& Root, int Threads) {
  TFakeWindow W(Root);
  TTestRun Run(W, Threads);
  Run.btn_ExecuteClick();
  TRunRecord R;
  for (const std::string& Call : W.Calls) {
    if (Call.rfind("ShowMessage ", 0) == 0) R.Messages.push_back(Call.substr(12));
    if (Call == "ClearFiles") R.Started = true;
  }
  R.Appended = W.Appended;
  for (const TResultRow& Row : W.Rows) R.Rows.push_back(RowLine(Row));
  std::sort(R.Rows.begin(), R.Rows.end());
  return R;
}

std::string Encode(const TRunRecord& R) {
  std::ostringstream Out;
  Out << (R.Started ? 1 : 0) << "\n";
  for (const auto* List : {&R.Messages, &R.Appended, &R.Rows}) {
    Out << List->size() << "\n";
    for (const std::string& Line : *List) Out << Line << "\n";
  }
  return Out.str();
}

TRunRecord Decode(const std::string& Text) {
  std::istringstream In(Text);
  TRunRecord R;
  std::string Line;
  std::getline(In, Line);
  R.Started = Line == "1";
  for (auto* List : {&R.Messages, &R.Appended, &R.Rows}) {
    std::getline(In, Line);
    const int Count = std::stoi(Line);
    for (int I = 0; I < Count && std::getline(In, Line); ++I) List->push_back(Line);
  }
  return R;
}

// Runs the scan where file permissions apply: as root (which reads every directory whatever its
// mode) in a child process that gives up root's privileges first. Nothing when it cannot.
std::optional<TRunRecord> RunUnprivileged(const std::string& Root, int Threads) {
  if (::geteuid() != 0) return RecordRun(Root, Threads);
  int Pipe[2];
  if (::pipe(Pipe) != 0) return std::nullopt;
  const pid_t Child = ::fork();
  if (Child < 0) return std::nullopt;
  if (Child == 0) {
    ::close(Pipe[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    try {
      const std::string Out = Encode(RecordRun(Root, Threads));
      for (std::size_t Done = 0; Done < Out.size();) {
        const ssize_t N = ::write(Pipe[1], Out.data() + Done, Out.size() - Done);
        if (N <= 0) ::_exit(4);
        Done += static_cast<std::size_t>(N);
      }
    } catch (...) {
      ::_exit(4);
    }
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Text;
  char Buffer[4096];
  ssize_t N;
  while ((N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0) Text.append(Buffer, static_cast<std::size_t>(N));
  ::close(Pipe[0]);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  if (WIFEXITED(Status) && WEXITSTATUS(Status) == 3) return std::nullopt;
  if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
    ADD_FAILURE() << "the unprivileged run failed, status " << Status;
    return TRunRecord{};
  }
  return Decode(Text);
}

// Modes are set last and put back before the directory is removed, so that any user can clean up.
class TModes {
 public:
  ~TModes() {
    for (auto It = FPaths.rbegin(); It != FPaths.rend(); ++It) ::chmod(It->c_str(), 0755);
  }
  void Set(const std::string& Path, mode_t Mode) {
    FPaths.push_back(Path);
    if (::chmod(Path.c_str(), Mode) != 0) throw std::runtime_error("chmod " + Path);
  }

 private:
  std::vector<std::string> FPaths;
};

class ScanSafetyThreads : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Threads, ScanSafetyThreads, ::testing::Values(1, 2));

// No directory is skipped in silence: each one that cannot be opened or read, and each entry that
// cannot be examined, gets a row saying why, and the scan goes on past it.
TEST_P(ScanSafetyThreads, UnreadableDirectoriesAndEntriesGetRows) {
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  for (const char* Name :
       {"ok.mp3", "none/x.mp3", "ronly/a.mp3", "ronly/sub/s.mp3", "xonly/b.mp3", "zok/z.mp3"})
    WriteFileBytes(Root + "/" + Name, Chain(5));
  WriteFileBytes(Root + "/ronly/cover.jpg", Text("not tested, so not named either"));
  for (const char* Name : {"ok.mp3", "none", "xonly", "zok/z.mp3"})
    SetModified(Root + "/" + Name, kListedTime);
  TModes Modes;
  Modes.Set(Dir.Path(), 0755);
  Modes.Set(Root + "/none", 0);
  Modes.Set(Root + "/ronly", 0444);
  Modes.Set(Root + "/xonly", 0111);

  const auto Run = RunUnprivileged(Root, GetParam());
  if (!Run) GTEST_SKIP() << "cannot drop root's privileges here";
  EXPECT_TRUE(Run->Messages.empty());
  EXPECT_EQ(Run->Appended, (std::vector<std::string>{"ok.mp3", "none", "a.mp3", "sub", "xonly", "z.mp3"}));
  std::vector<std::string> Expected = {
      IntactLine("ok.mp3", ""),
      UnreachableLine("none", "", kListedDate),
      // Entries of a directory that can be read but not searched: not even their dates are known.
      UnreachableLine("a.mp3", "ronly", ""),
      UnreachableLine("sub", "ronly", ""),
      UnreachableLine("xonly", "", kListedDate),
      IntactLine("z.mp3", "zok"),
  };
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Run->Rows, Expected);
}

struct TRootCase {
  const char* Name;
  mode_t Mode;
  std::vector<std::string> Messages;
  std::vector<std::string> Rows;
};

void PrintTo(const TRootCase& C, std::ostream* Out) { *Out << C.Name; }

class ScanRootPermissions : public ::testing::TestWithParam<TRootCase> {};

// A root that cannot be read is no empty tree: the run does not begin, and the message says why.
TEST_P(ScanRootPermissions, UnreadableRootShowsTheReason) {
  const TRootCase& C = GetParam();
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  WriteFileBytes(Root + "/a.mp3", Chain(5));
  TModes Modes;
  Modes.Set(Dir.Path(), 0755);
  Modes.Set(Root, C.Mode);

  const auto Run = RunUnprivileged(Root, 1);
  if (!Run) GTEST_SKIP() << "cannot drop root's privileges here";
  EXPECT_EQ(Run->Messages, C.Messages);
  EXPECT_EQ(Run->Rows, C.Rows);
  EXPECT_EQ(Run->Started, C.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ScanRootPermissions,
    ::testing::Values(TRootCase{"NoAccess", 0, {"Permission denied"}, {}},
                      TRootCase{"SearchOnly", 0111, {"Permission denied"}, {}},
                      TRootCase{"ReadOnly", 0444, {}, {UnreachableLine("a.mp3", "", "")}}),
    [](const ::testing::TestParamInfo<TRootCase>& Info) { return std::string(Info.param.Name); });

struct TSwapCase {
  const char* Name;
  bool ListedAsLink;
  // Puts something else in the entry's place, given the FIFO that holds unread bytes.
  std::function<void(const std::string& Entry, const std::string& Fifo)> Swap;
  const char* Text;
};

// Between the listing and the opening an entry is swapped for something that is no regular file:
// it is never read (a link where the listing saw a file is not even followed), and its row says so.
TEST(ScanSafety, EntriesSwappedAfterTheListingAreNeverRead) {
  const TSwapCase Cases[] = {
      {"devlink.mp3", false,
       [](const std::string& E, const std::string&) { fs::create_symlink("/dev/zero", E); },
       "Too many levels of symbolic links"},
      {"fifolink.mp3", false, [](const std::string& E, const std::string& F) { fs::create_symlink(F, E); },
       "Too many levels of symbolic links"},
      {"fifo.mp3", false,
       [](const std::string& E, const std::string&) { ASSERT_EQ(::mkfifo(E.c_str(), 0644), 0); },
       "Not a regular file"},
      {"dir.mp3", false, [](const std::string& E, const std::string&) { fs::create_directory(E); },
       "Not a regular file"},
      // A link the listing saw is followed, and what it leads to now is checked after opening.
      {"link-dev.mp3", true,
       [](const std::string& E, const std::string&) { fs::create_symlink("/dev/zero", E); },
       "Not a regular file"},
      {"link-fifo.mp3", true, [](const std::string& E, const std::string& F) { fs::create_symlink(F, E); },
       "Not a regular file"},
  };
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  const std::string Target = Dir.Write("target.mp3", Chain(5));
  const std::string Fifo = Dir.File("fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // Both ends open: the FIFO never blocks, and bytes read from it would be gone.
  const int FifoEnd = ::open(Fifo.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(FifoEnd, 0);
  ASSERT_EQ(::write(FifoEnd, "unread", 6), 6);
  for (const TSwapCase& C : Cases) {
    if (C.ListedAsLink)
      fs::create_symlink(Target, Root + "/" + C.Name);
    else
      WriteFileBytes(Root + "/" + C.Name, Chain(5));
  }

  int Error = 0;
  const auto Listed = TDirectory::Open(AT_FDCWD, Root, true, true, Error);
  ASSERT_NE(Listed, nullptr) << std::strerror(Error);
  const TDirectoryListing Listing = Listed->List();
  ASSERT_EQ(Listing.Files.size(), std::size(Cases));
  for (const TSwapCase& C : Cases) {
    fs::remove(Root + "/" + C.Name);
    C.Swap(Root + "/" + C.Name, Fifo);
  }

  // Opening a FIFO or a device is already an act on it (a writer waiting for a reader goes on, a
  // tape rewinds): what is swapped in is looked at, never opened.
  const int Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(Notify, 0);
  ASSERT_GE(::inotify_add_watch(Notify, Dir.Path().c_str(), IN_OPEN), 0);
  TAudioTester Tester;
  const TWatchdog Guard(60);
  for (const TDirectoryListing::TFile& File : Listing.Files) {
    SCOPED_TRACE(File.Name);
    const auto Case = std::find_if(std::begin(Cases), std::end(Cases),
                                   [&](const TSwapCase& C) { return File.Name == C.Name; });
    ASSERT_NE(Case, std::end(Cases));
    EXPECT_EQ(File.Link, Case->ListedAsLink);
    const TFileEntry Entry{File.Name, "", File.Size, File.Modified};
    const TResultRow Row =
        TestToRow(Tester, TFileAt{Listed->Handle(), File.Name, File.Link, File.NoAtimeAllowed},
                  Root + "/" + File.Name, Entry);
    EXPECT_EQ(Row.SubItem(siLastFrame), Case->Text);
    EXPECT_EQ(Row.SubItem(siCalculatedSize), "0");
    EXPECT_EQ(Row.SubItem(siPhysicalSize), "2085");  // as listed
    EXPECT_EQ(Row.StateIndex, 1);
  }
  alignas(inotify_event) char Events[4096];
  const ssize_t Got = ::read(Notify, Events, sizeof Events);
  for (const char* P = Events; Got > 0 && P < Events + Got;) {
    const auto* E = reinterpret_cast<const inotify_event*>(P);
    EXPECT_STRNE(E->len > 0 ? E->name : "", "fifo") << "the FIFO was opened";
    P += sizeof(inotify_event) + E->len;
  }
  ::close(Notify);
  char Left[16] = {};
  EXPECT_EQ(::read(FifoEnd, Left, sizeof Left), 6);
  EXPECT_STREQ(Left, "unread");
  ::close(FifoEnd);
}

// Removes Name below the directory open as Parent, however deep: by handles, never by paths.
void RemoveTreeAt(int Parent, const char* Name) {
  struct stat St {};
  if (::fstatat(Parent, Name, &St, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(St.st_mode)) {
    const int Handle = ::openat(Parent, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Handle < 0) return;
    DIR* D = ::fdopendir(Handle);
    if (D == nullptr) {
      ::close(Handle);
      return;
    }
    std::vector<std::string> Names;
    while (const dirent* E = ::readdir(D))
      if (std::strcmp(E->d_name, ".") != 0 && std::strcmp(E->d_name, "..") != 0) Names.push_back(E->d_name);
    for (const std::string& Child : Names) RemoveTreeAt(::dirfd(D), Child.c_str());
    ::closedir(D);
    ::unlinkat(Parent, Name, AT_REMOVEDIR);
  } else {
    ::unlinkat(Parent, Name, 0);
  }
}

void WriteAt(int DirHandle, const char* Name, const TBytes& Bytes) {
  const int Handle = ::openat(DirHandle, Name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (Handle < 0) throw std::runtime_error(std::string("openat ") + Name);
  const bool Written = ::write(Handle, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
  ::close(Handle);
  if (!Written) throw std::runtime_error(std::string("write ") + Name);
}

// Files below a path longer than the system takes are tested like any other.
TEST_P(ScanSafetyThreads, TreeDeeperThanAnyPathIsTestedWhole) {
  TTempDir Dir;
  constexpr int kLevels = 40;
  const std::string Part(120, 'd');
  int Handle = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Handle, 0);
  std::string Relative;
  std::vector<std::string> Expected;
  for (int Level = 1; Level <= kLevels; ++Level) {
    const std::string Name = Part + std::to_string(Level);
    ASSERT_EQ(::mkdirat(Handle, Name.c_str(), 0755), 0);
    const int Next = ::openat(Handle, Name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(Handle);
    ASSERT_GE(Next, 0);
    Handle = Next;
    Relative += (Relative.empty() ? "" : "/") + Name;
    if (Level == 1 || Level == 36 || Level == kLevels) {
      const std::string File = "level" + std::to_string(Level) + ".mp3";
      WriteAt(Handle, File.c_str(), Chain(5));
      Expected.push_back(Relative + "|" + File);
    }
  }
  ::close(Handle);
  ASSERT_GT(Dir.Path().string().size() + 1 + Relative.size(), static_cast<std::size_t>(PATH_MAX));

  TFakeWindow W(Dir.Path());
  {
    TTestRun Run(W, GetParam());
    Run.btn_ExecuteClick();
  }
  std::vector<std::string> Found;
  for (const TResultRow& Row : W.Rows) {
    Found.push_back(Row.SubItem(siDirectory) + "|" + Row.Caption);
    EXPECT_EQ(Row.SubItem(siCalculatedSize), "2085") << Row.Caption;
    EXPECT_EQ(Row.StateIndex, 0) << Row.Caption << ": " << Row.SubItem(siLastFrame);
  }
  std::sort(Found.begin(), Found.end());
  std::sort(Expected.begin(), Expected.end());
  EXPECT_EQ(Found, Expected);
  EXPECT_EQ(W.Status, "Finished");

  const int Top = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveTreeAt(Top, (Part + "1").c_str());
  ::close(Top);
}

std::size_t OpenHandleCount() {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : fs::directory_iterator("/proc/self/fd")) ++Count;
  return Count;
}

// A long chain of directories keeps no handle per level open: only a directory with a
// subdirectory still to open stays open, so depth is limited neither by the handles a process may
// have nor by the stack. Rows come in the order of the listing, files before subdirectories.
TEST_P(ScanSafetyThreads, LongChainKeepsFewDirectoriesOpen) {
  TTempDir Dir;
  constexpr int kLevels = 1500;
  int Handle = ::open(Dir.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(Handle, 0);
  std::vector<std::string> Expected;
  for (int Level = 1; Level <= kLevels; ++Level) {
    if (Level % 500 == 0 || Level == 1) {
      WriteAt(Handle, "a.mp3", Chain(3));
      WriteAt(Handle, "b.mp3", Chain(3));
      Expected.insert(Expected.end(), {"a.mp3", "b.mp3"});
    }
    // A sibling after the chain, whose directory then stays open while the chain is walked.
    if (Level == 1000) {
      ASSERT_EQ(::mkdirat(Handle, "e", 0755), 0);
    }
    ASSERT_EQ(::mkdirat(Handle, "d", 0755), 0);
    const int Next = ::openat(Handle, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(Handle);
    ASSERT_GE(Next, 0);
    Handle = Next;
  }
  WriteAt(Handle, "deepest.mp3", Chain(3));
  Expected.push_back("deepest.mp3");
  ::close(Handle);

  const std::size_t Before = OpenHandleCount();
  std::size_t Most = 0;
  TFakeWindow W(Dir.Path());
  W.OnProcessMessages = [&] { Most = std::max(Most, OpenHandleCount()); };
  {
    TTestRun Run(W, GetParam());
    Run.btn_ExecuteClick();
  }
  EXPECT_EQ(W.Status, "Finished");
  EXPECT_EQ(W.Appended, Expected);
  for (const TResultRow& Row : W.Rows)
    EXPECT_EQ(Row.StateIndex, 0) << Row.Caption << ": " << Row.SubItem(siLastFrame);
  // The directories open at the deepest file: the root's handle, the one directory with a
  // subdirectory still to open, and those the workers' batches hold.
  EXPECT_LE(Most, Before + (GetParam() == 1 ? 4u : 40u));
  EXPECT_EQ(OpenHandleCount(), Before);
}

// Below the depth limit a directory is not entered: it gets a row, and its siblings and the rest
// of the tree are scanned as ever.
TEST(ScanSafety, DirectoriesBelowTheDepthLimitGetARow) {
  TTempDir Dir;
  for (const char* Name : {"a/b/c/in.mp3", "a/b/c/d/out.mp3", "a/b/x/in2.mp3", "z/in3.mp3"})
    WriteFileBytes(Dir.File(Name), Chain(3));
  SetModified(Dir.File("a/b/c/d"), kListedTime);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  Run.SetMaxDepth(3);
  Run.btn_ExecuteClick();
  EXPECT_EQ(W.Appended, (std::vector<std::string>{"in.mp3", "d", "in2.mp3", "in3.mp3"}));
  const TResultRow* Row = FindRow(W.Rows, "d");
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(RowLine(*Row), UnreachableLine("d", "a/b/c", kListedDate, "Nested too deeply"));
  ASSERT_EQ(Row->Findings.size(), 1u);
  EXPECT_EQ(Row->Findings[0].Id, TFindingId::Unreadable);
}

// Each tested file is opened once (the analysis and the walk share the open file); a file too
// small to test is not opened at all, and no handle outlives the run.
TEST_P(ScanSafetyThreads, EachFileIsOpenedOnceAndNothingStaysOpen) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("a.mp3"), Chain(5));
  WriteFileBytes(Dir.File("b.mp3"), Cat({Chain(3), Fill(300), Chain(3), ID3v1Block("b")}));
  WriteFileBytes(Dir.File("c.mp3"), Garbage(3000, 1));
  WriteFileBytes(Dir.File("big.mp3"), Chain(6000));  // more than the read window
  WriteFileBytes(Dir.File("tiny.mp3"), Frame(kMpeg1L3, 7));
  WriteFileBytes(Dir.File("sub/d.mp3"), Chain(5));

  const std::size_t HandlesBefore = OpenHandleCount();
  const int Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(Notify, 0);
  ASSERT_GE(::inotify_add_watch(Notify, Dir.Path().c_str(), IN_OPEN), 0);
  ASSERT_GE(::inotify_add_watch(Notify, Dir.File("sub").c_str(), IN_OPEN), 0);
  TFakeWindow W(Dir.Path());
  {
    TTestRun Run(W, GetParam());
    Run.btn_ExecuteClick();
  }
  ASSERT_EQ(W.Rows.size(), 5u);

  std::map<std::string, int> Opens;
  alignas(inotify_event) char Events[16384];
  ssize_t Got;
  while ((Got = ::read(Notify, Events, sizeof Events)) > 0) {
    for (const char* P = Events; P < Events + Got;) {
      const auto* E = reinterpret_cast<const inotify_event*>(P);
      if (E->len > 0 && !(E->mask & IN_ISDIR)) ++Opens[E->name];
      P += sizeof(inotify_event) + E->len;
    }
  }
  ::close(Notify);
  EXPECT_EQ(Opens, (std::map<std::string, int>{
                       {"a.mp3", 1}, {"b.mp3", 1}, {"big.mp3", 1}, {"c.mp3", 1}, {"d.mp3", 1}}));
  EXPECT_EQ(OpenHandleCount(), HandlesBefore);
}

void SetTimes(const std::string& Path, std::time_t Accessed, std::time_t Modified) {
  const timespec Times[2] = {{Accessed, 0}, {Modified, 0}};
  if (::utimensat(AT_FDCWD, Path.c_str(), Times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("utimensat " + Path);
}

std::time_t AccessTime(const std::string& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0) throw std::runtime_error("stat " + Path);
  return St.st_atime;
}

// A check leaves the access times of the files and directories it reads as they were.
TEST_P(ScanSafetyThreads, AccessTimesAreLeftAlone) {
  TTempDir Dir;
  const std::string Root = Dir.File("root");
  const std::vector<std::string> Paths = {Dir.Write("root/a.mp3", Chain(5)),
                                          Dir.Write("root/sub/b.mp3", Chain(8)), Root + "/sub", Root};
  const std::string Control = Dir.Write("control.mp3", Chain(5));
  const std::time_t Accessed = LocalTime(2001, 1, 2, 3, 4, 6);
  // Accessed before the last change: a plain read now updates the access time, even on relatime.
  for (const std::string& P : Paths) SetTimes(P, Accessed, kListedTime);
  SetTimes(Control, Accessed, kListedTime);
  ReadFileBytes(Control);
  if (AccessTime(Control) == Accessed) GTEST_SKIP() << "this file system does not update access times";

  TFakeWindow W(Root);
  {
    TTestRun Run(W, GetParam());
    Run.btn_ExecuteClick();
  }
  ASSERT_EQ(W.Rows.size(), 2u);
  for (const std::string& P : Paths) EXPECT_EQ(AccessTime(P), Accessed) << P;
}

// Many small files go to the workers in batches; rows, their order and the rows of entries that
// cannot be reached stay those of one thread.
TEST(ScanSafety, BatchesGiveTheRowsOfOneThread) {
  TTempDir Dir;
  const TBytes Gap = Fill(100);
  for (int I = 0; I < 150; ++I) {
    char Name[32];
    std::snprintf(Name, sizeof Name, "%s/f%03d.mp3", I < 90 ? "." : (I < 120 ? "one" : "one/two"), I);
    const int Kind = I % 4;
    WriteFileBytes(Dir.File(Name), Kind == 0   ? Chain(3 + I % 7)
                                   : Kind == 1 ? Cat({Chain(2), Gap, Chain(2)})
                                   : Kind == 2 ? Cat({Chain(4), ID3v1Block("t")})
                                               : Garbage(500 + I, static_cast<uint32_t>(I)));
  }
  // Large files fill a batch on their own.
  for (const char* Name : {"big1.mp3", "one/big2.mp3", "one/big3.mp3"})
    WriteFileBytes(Dir.File(Name), Chain(7000));
  WriteFileBytes(Dir.File("three/t.mp3"), Chain(3));
  const std::string Gone = Dir.File("three/gone");

  std::vector<std::vector<std::string>> Appended;
  std::vector<std::vector<std::string>> Rows;
  for (int Threads : {1, 2, 3}) {
    SCOPED_TRACE(Threads);
    fs::remove_all(Gone);
    WriteFileBytes(Gone + "/x.mp3", Chain(3));
    SetModified(Gone, kListedTime);
    TFakeWindow W(Dir.Path());
    W.Sort = TSortOrder::ByDirectory;
    TTestRun Run(W, Threads);
    // After "three" is listed and before "gone" is opened, "gone" becomes a link, which is not
    // followed: an error row among the batches.
    W.OnProcessMessages = [&] {
      if (W.Status != "three/t.mp3" || fs::is_symlink(Gone)) return;
      fs::remove_all(Gone);
      fs::create_directory_symlink(Dir.File("one"), Gone);
    };
    Run.btn_ExecuteClick();
    EXPECT_EQ(W.Status, "Finished");
    Appended.push_back(W.Appended);
    std::vector<std::string> Lines;
    for (const TResultRow& Row : W.Rows) Lines.push_back(RowLine(Row));
    Rows.push_back(Lines);
  }
  ASSERT_EQ(Rows[0].size(), 155u);
  EXPECT_NE(std::find(Rows[0].begin(), Rows[0].end(),
                      UnreachableLine("gone", "three", kListedDate, "Not a directory")),
            Rows[0].end())
      << "no row for the swapped directory";
  for (std::size_t I = 1; I < Rows.size(); ++I) {
    EXPECT_EQ(Appended[I], Appended[0]);
    EXPECT_EQ(Rows[I], Rows[0]);
  }
}

// A stop with workers keeps, as with one thread, the rows of every entry up to the one in hand:
// the batch still being gathered is tested too.
TEST(ScanSafety, StopWithWorkersKeepsEveryRowUpToTheEntryInHand) {
  TTempDir Dir;
  std::vector<std::string> Names;
  for (int I = 0; I < 100; ++I) {
    char Name[16];
    std::snprintf(Name, sizeof Name, "f%03d.mp3", I);
    Names.push_back(Name);
    WriteFileBytes(Dir.File(Name), Chain(3));
  }
  TFakeWindow W(Dir.Path());
  TTestRun Run(W, 2);
  W.OnProcessMessages = [&] {
    if (W.Status == "f040.mp3" && !Run.StopRequested()) Run.btn_ExecuteClick();
  };
  Run.btn_ExecuteClick();
  EXPECT_EQ(W.Status, "Aborted");
  // The stop in the pump after an entry takes effect after the next one.
  EXPECT_EQ(W.Appended, std::vector<std::string>(Names.begin(), Names.begin() + 42));
}

}  // namespace
