#include "Watch.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "CheckPaths.h"
#include "DirectoryListing.h"
#include "HeadlessWindow.h"
#include "ProgressBar.h"
#include "Report.h"
#include "RowOutput.h"
#include "RunOutcome.h"
#include "TestRun.h"

namespace velorin {

namespace {

using TClock = std::chrono::steady_clock;

constexpr int kExitClean = 0;
constexpr int kExitProblems = 1;
constexpr int kExitFailure = 2;

// What a watched directory reports: files finished (closed after writing, or moved in) and
// directories that appear or leave. A file's IN_CREATE is of no use, but a directory's is needed.
constexpr uint32_t kWatchedEvents =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_MOVED_FROM | IN_ONLYDIR | IN_EXCL_UNLINK;
// Files a run skips as too small to hold a frame; an empty file just created is one.
constexpr int64_t kMinimumFileSize = 8;
// Files checked in one go before the events are read again, so that results keep coming during a
// burst and the event queue is emptied meanwhile.
constexpr std::size_t kFilesPerRound = 256;
constexpr char kWatchLimit[] = "/proc/sys/fs/inotify/max_user_watches";

void Diagnose(const std::string& Text) { std::cerr << "velorin-check: " << PrintableName(Text) << "\n"; }

std::string LimitText() {
  std::ifstream In(kWatchLimit);
  long Limit = 0;
  if (In >> Limit) return " (" + std::to_string(Limit) + " now)";
  return {};
}

// A file as it was when last looked at: which one, its size and its modification time.
struct TFileState {
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileState&) const = default;
};

struct TFileKey {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  bool operator==(const TFileKey&) const = default;
};
struct TFileKeyHash {
  std::size_t operator()(const TFileKey& K) const { return std::hash<uint64_t>()(K.Inode * 31 + K.Device); }
};

int64_t ModifiedNs(const struct stat& St) {
  return static_cast<int64_t>(St.st_mtim.tv_sec) * 1'000'000'000 + St.st_mtim.tv_nsec;
}

class TWatcher {
 public:
  TWatcher(const TCheckOptions& Options, TCatalogue* Catalogue)
      : FOptions(Options), FCatalogue(Catalogue), FWindow({}, Options.Sort, nullptr) {}
  ~TWatcher() {
    if (FInotify >= 0) ::close(FInotify);
    if (FSignals >= 0) ::close(FSignals);
  }
  TWatcher(const TWatcher&) = delete;
  TWatcher& operator=(const TWatcher&) = delete;

  int Run();

 private:
  bool StopWanted() const;
  bool Start();
  // Watches Directory and every directory below it; its files are recorded as known, or, with
  // Arrived, become pending as having just arrived.
  bool WatchTree(const std::string& Directory, bool Arrived);
  bool AddWatch(const std::string& Directory);
  void Forget(const std::string& Directory);
  void ReadEvents();
  void FileEvent(const std::string& Path);
  void Rescan();
  void CheckDue();
  void Test(std::vector<TTestRun::TNamedFile> Files);
  void Show(const std::vector<TResultRow>& Rows);
  std::optional<int> MillisecondsToNextDue() const;

  const TCheckOptions& FOptions;
  TCatalogue* FCatalogue;
  int FInotify = -1;
  int FSignals = -1;
  std::vector<std::string> FRoots;
  std::unordered_map<int, std::string> FWatches;
  // The files checked (or there before the watch, which the first check covers) as they were.
  std::unordered_map<TFileKey, TFileState, TFileKeyHash> FKnown;
  struct TPending {
    TClock::time_point Due;
    TFileState State;
  };
  // Files waiting for their settle time, by path.
  std::map<std::string, TPending> FPending;
  THeadlessWindow FWindow;
  std::unique_ptr<TTestRun> FRun;
  bool FProblemSeen = false;
  bool FOutputFailed = false;
  bool FLimitShown = false;
  std::size_t FMessagesShown = 0;
};

bool TWatcher::StopWanted() const {
  pollfd Fd{FSignals, POLLIN, 0};
  return ::poll(&Fd, 1, 0) > 0;
}

bool TWatcher::AddWatch(const std::string& Directory) {
  const int Wd = ::inotify_add_watch(FInotify, Directory.c_str(), kWatchedEvents);
  if (Wd >= 0) {
    FWatches[Wd] = Directory;
    return true;
  }
  if (errno == ENOSPC) {
    if (!FLimitShown)
      Diagnose(Directory +
               ": cannot be watched: the limit of inotify watches is reached; raise the sysctl "
               "fs.inotify.max_user_watches" +
               LimitText() + ", e.g. sysctl fs.inotify.max_user_watches=524288");
    FLimitShown = true;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    Diagnose(Directory + ": cannot be watched: " + std::strerror(errno));
  }
  return false;
}

bool TWatcher::WatchTree(const std::string& Top, bool Arrived) {
  bool Complete = true;
  std::vector<std::string> Stack{Top};
  const auto Due = TClock::now() + std::chrono::milliseconds(FOptions.SettleMs);
  while (!Stack.empty()) {
    const std::string Directory = std::move(Stack.back());
    Stack.pop_back();
    // The watch comes first: what arrives while the directory is listed is not missed.
    if (!AddWatch(Directory)) {
      Complete = false;
      if (FLimitShown) return false;
      continue;
    }
    int Error = 0;
    const std::shared_ptr<TDirectory> Dir =
        TDirectory::Open(AT_FDCWD, Directory, Directory == Top, false, Error);
    if (!Dir) continue;
    const TDirectoryListing Listing = Dir->List(FOptions.Formats);
    const std::string Prefix = Directory.back() == '/' ? Directory : Directory + "/";
    for (const auto& File : Listing.Files) {
      if (File.Error != 0) continue;
      const TFileState State{File.Size, File.ModifiedNs};
      const TFileKey Key{File.Device, File.Inode};
      if (!Arrived) {
        FKnown[Key] = State;
        continue;
      }
      const auto Known = FKnown.find(Key);
      if (Known != FKnown.end() && Known->second == State) continue;
      FPending[Prefix + File.Name] = {Due, State};
    }
    for (const auto& Sub : Listing.Directories)
      if (Sub.Error == 0) Stack.push_back(Prefix + Sub.Name);
  }
  return Complete;
}

// A directory moved away: its watches and those below it go. Moved within the trees, it is
// watched again under its new name by the event for its arrival.
void TWatcher::Forget(const std::string& Directory) {
  const std::string Below = Directory + "/";
  for (auto It = FWatches.begin(); It != FWatches.end();) {
    if (It->second == Directory || It->second.starts_with(Below)) {
      ::inotify_rm_watch(FInotify, It->first);
      It = FWatches.erase(It);
    } else {
      ++It;
    }
  }
}

bool TWatcher::Start() {
  for (const std::string& Path : FOptions.Paths) {
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) {
      Diagnose(Path + ": " + std::strerror(errno));
      return false;
    }
    if (!S_ISDIR(St.st_mode)) {
      Diagnose(Path + ": not a directory; --watch watches directories");
      return false;
    }
    std::string Root = Path;
    while (Root.size() > 1 && Root.back() == '/') Root.pop_back();
    FRoots.push_back(Root);
  }
  FInotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FInotify < 0) {
    Diagnose(std::string("cannot watch: ") + std::strerror(errno) +
             (errno == EMFILE ? " (the limit is the sysctl fs.inotify.max_user_instances)" : ""));
    return false;
  }
  for (const std::string& Root : FRoots)
    if (!WatchTree(Root, false) && FLimitShown) return false;
  return true;
}

void TWatcher::FileEvent(const std::string& Path) {
  struct stat St {};
  if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_size < kMinimumFileSize) {
    FPending.erase(Path);
    return;
  }
  FPending[Path] = {TClock::now() + std::chrono::milliseconds(FOptions.SettleMs),
                    {St.st_size, ModifiedNs(St)}};
}

void TWatcher::ReadEvents() {
  alignas(inotify_event) char Buffer[64 * 1024];
  for (;;) {
    const ssize_t Count = ::read(FInotify, Buffer, sizeof Buffer);
    if (Count <= 0) return;
    for (const char* At = Buffer; At < Buffer + Count;) {
      const auto* Event = reinterpret_cast<const inotify_event*>(At);
      At += sizeof(inotify_event) + Event->len;
      if (Event->mask & IN_Q_OVERFLOW) {
        // Events were lost: the trees are looked at again, and what changed is checked.
        Rescan();
        continue;
      }
      const auto Watch = FWatches.find(Event->wd);
      if (Event->mask & IN_IGNORED) {
        if (Watch != FWatches.end()) FWatches.erase(Watch);
        continue;
      }
      if (Watch == FWatches.end() || Event->len == 0) continue;
      const std::string Name = Event->name;
      // Hidden names are left out as a run leaves them out; so are names a download or a copy
      // has while it is written (".part", ".crdownload", a hidden temporary): they stand for no
      // format, and the file is seen when it is renamed.
      if (Name.empty() || Name[0] == '.') continue;
      const std::string Path = Watch->second + (Watch->second.back() == '/' ? "" : "/") + Name;
      if (Event->mask & IN_ISDIR) {
        if (Event->mask & IN_MOVED_FROM)
          Forget(Path);
        else if (Event->mask & (IN_CREATE | IN_MOVED_TO))
          WatchTree(Path, true);
        continue;
      }
      if (!(Event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO))) continue;
      const std::optional<TFormat> Format = FormatOfName(Name);
      if (Format && FOptions.Formats.Has(*Format)) FileEvent(Path);
    }
  }
}

void TWatcher::Rescan() {
  for (const std::string& Root : FRoots) WatchTree(Root, true);
}

std::optional<int> TWatcher::MillisecondsToNextDue() const {
  if (FPending.empty()) return std::nullopt;
  TClock::time_point Next = TClock::time_point::max();
  for (const auto& [Path, Pending] : FPending) Next = std::min(Next, Pending.Due);
  const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Next - TClock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(Left, 0, INT_MAX));
}

// Files whose settle time is over: unchanged since, they are checked (once per state); changed,
// they wait again.
void TWatcher::CheckDue() {
  const auto Now = TClock::now();
  std::vector<TTestRun::TNamedFile> Files;
  for (auto It = FPending.begin(); It != FPending.end() && Files.size() < kFilesPerRound;) {
    if (It->second.Due > Now) {
      ++It;
      continue;
    }
    const std::string& Path = It->first;
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) {
      It = FPending.erase(It);
      continue;
    }
    const TFileState State{St.st_size, ModifiedNs(St)};
    if (State != It->second.State) {
      It->second = {Now + std::chrono::milliseconds(FOptions.SettleMs), State};
      ++It;
      continue;
    }
    TFileState& Known = FKnown[{St.st_dev, St.st_ino}];
    if (Known != State) {
      Known = State;
      const TPathParts Parts = SplitPath(Path);
      TTestRun::TNamedFile File{Path, {Parts.Name, Parts.Directory, St.st_size, St.st_mtime}, {}};
      if (FCatalogue != nullptr) {
        char Resolved[PATH_MAX];
        if (::realpath(Path.c_str(), Resolved) != nullptr) File.CataloguePath = Resolved;
      }
      Files.push_back(std::move(File));
    }
    It = FPending.erase(It);
  }
  if (!Files.empty()) Test(std::move(Files));
}

void TWatcher::Test(std::vector<TTestRun::TNamedFile> Files) {
  FRun->TestFiles(Files);
  const std::vector<std::string>& Messages = FWindow.Messages();
  for (; FMessagesShown < Messages.size(); ++FMessagesShown) Diagnose(Messages[FMessagesShown]);
  std::vector<TResultRow> Rows = FWindow.TakeRows();
  FWindow.ClearFiles();
  Show(Rows);
}

void TWatcher::Show(const std::vector<TResultRow>& Rows) {
  if (Rows.empty()) return;
  FProblemSeen = FProblemSeen || std::any_of(Rows.begin(), Rows.end(), HasProblem);
  errno = 0;
  try {
    WriteRows(FOptions, Rows, {}, true);
  } catch (const std::ios_base::failure&) {
    Diagnose(std::string("cannot write the results: ") + (errno != 0 ? std::strerror(errno) : "write error"));
    FOutputFailed = true;
  }
  if (FOptions.Notify) NotifyProblems(Rows);
}

int TWatcher::Run() {
  // The signals that end the watch are read from a descriptor, so they must reach no thread
  // first: blocked before any worker starts, which inherits the mask.
  sigset_t Signals;
  sigemptyset(&Signals);
  sigaddset(&Signals, SIGINT);
  sigaddset(&Signals, SIGTERM);
  if (::pthread_sigmask(SIG_BLOCK, &Signals, nullptr) != 0 ||
      (FSignals = ::signalfd(-1, &Signals, SFD_NONBLOCK | SFD_CLOEXEC)) < 0) {
    Diagnose(std::string("cannot wait for signals: ") + std::strerror(errno));
    return kExitFailure;
  }
  if (!Start()) return kExitFailure;
  if (!FOptions.WatchNewOnly) {
    std::optional<TProgressBar> Bar;
    if (!FOptions.Quiet && ::isatty(STDERR_FILENO)) Bar.emplace(stderr);
    TPathsOutcome Outcome;
    try {
      Outcome = CheckPaths(FOptions, Bar ? &*Bar : nullptr, FCatalogue, [this] { return StopWanted(); });
    } catch (const std::exception& E) {
      if (Bar) Bar->End();
      Diagnose(E.what());
      return kExitFailure;
    }
    if (Bar) Bar->End();
    for (const std::string& Text : Outcome.Unreachable) Diagnose(Text);
    // Every line names its file's directory in full, as the lines of the files that arrive later.
    if (!Outcome.Root.empty())
      for (TResultRow& Row : Outcome.Rows)
        if (Row.SubItems.size() > siDirectory)
          Row.SubItems[siDirectory] = JoinedDirectory(Outcome.Root, Row.SubItem(siDirectory));
    Show(Outcome.Rows);
    for (const std::string& Message : Outcome.Messages) Diagnose(Message);
  }
  FRun = std::make_unique<TTestRun>(FWindow, FOptions.Threads);
  FRun->SetFindingOptions(FindingOptions(FOptions));
  FRun->SetCatalogue(FCatalogue);
  FWindow.ClearFiles();
  // The sign, for a journal or a person, that whatever arrives from now on is seen.
  if (!FOptions.Quiet)
    std::cerr << "velorin-check: watching " << FWatches.size()
              << (FWatches.size() == 1 ? " directory" : " directories") << "\n"
              << std::flush;
  while (!FOutputFailed) {
    const std::optional<int> Wait = MillisecondsToNextDue();
    pollfd Fds[2] = {{FSignals, POLLIN, 0}, {FInotify, POLLIN, 0}};
    if (::poll(Fds, 2, Wait ? *Wait : -1) < 0) {
      if (errno == EINTR) continue;
      Diagnose(std::string("cannot wait for files: ") + std::strerror(errno));
      return kExitFailure;
    }
    if (Fds[0].revents & POLLIN) break;
    if (Fds[1].revents & POLLIN) ReadEvents();
    CheckDue();
  }
  if (FOutputFailed) return kExitFailure;
  return FProblemSeen ? kExitProblems : kExitClean;
}

}  // namespace

int WatchPaths(const TCheckOptions& Options, TCatalogue* Catalogue) {
  TWatcher Watcher(Options, Catalogue);
  return Watcher.Run();
}

}  // namespace velorin
