// Responsiveness of the desktop window during a run, which tests every file inside the Execute
// click handler on the GUI thread and pumps events from there:
//   1. the longest gap between two turns of the event loop while a run goes on;
//   2. how long Stop (Execute clicked again) takes until the run has ended, clicked at several
//      moments of a run and at the first turn in the largest file;
//   3. the time of a whole window run against velorin-check -j 1 over the same tree (and over an
//      empty directory, its start-up), with the window's paints in a run and what one costs;
//   4. how long closing the window takes with the rows of its last run.
// Warm page cache throughout; --cold adds Stop and gaps with the tree evicted from the cache before
// each run. Prints a table; exit status 0 unless the arguments or the tree are unusable.
//
//   window_bench [--rounds N] [--stops N] [--cold] [--check PATH] DIR
//
// QT_QPA_PLATFORM defaults to offscreen. bench/window-bench.sh writes a suitable tree.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MainForm.h"

extern char** environ;

namespace velorin {
namespace {

constexpr double kGapGoalMs = 50;
constexpr double kStopGoalMs = 100;
constexpr double kRunTimeGoal = 1.15;
constexpr std::size_t kManyFiles = 10000;
constexpr double kManyFilesRunTimeGoal = 1.5;
constexpr double kCloseGoalMs = 300;

struct TOptions {
  int Rounds = 15;
  int Stops = 12;
  bool Cold = false;
  QString Check = QStringLiteral(VELORIN_CHECK_PATH);
  QString Dir;
};

struct TTreeFile {
  QString Relative;
  qint64 Size = 0;
};

// One window run as the user sees it: from the click on Execute to the handler's return.
struct TWindowRun {
  double Ms = 0;
  // CPU time of the GUI thread over the same span.
  double CpuMs = 0;
  // Between the click, every event-loop turn during the run and the return.
  std::vector<double> GapsMs;
  // The status line (the file under test) when the longest gap began and ended.
  QString LongestFrom;
  QString LongestTo;
  // CPU time of the GUI thread in the longest gap: far below the gap when the thread waited for
  // the disk or for a CPU.
  double LongestCpuMs = 0;
  std::optional<double> StopAtMs;
  double StopLatencyMs = 0;
  QString FileInHand;
  int Rows = 0;
  // Paint events the window itself received (each paints the whole window).
  int Paints = 0;
};

// Counts the paint events of one widget.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* Target) : FTarget(Target) { Target->installEventFilter(this); }
  ~TPaintCounter() override { FTarget->removeEventFilter(this); }
  int Count() const { return FCount; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Watched == FTarget && Event->type() == QEvent::Paint) ++FCount;
    return false;
  }

 private:
  QWidget* FTarget;
  int FCount = 0;
};

double Median(std::vector<double> Values) {
  if (Values.empty()) return 0;
  std::sort(Values.begin(), Values.end());
  const std::size_t Mid = Values.size() / 2;
  return Values.size() % 2 ? Values[Mid] : (Values[Mid - 1] + Values[Mid]) / 2;
}

double Max(const std::vector<double>& Values) {
  return Values.empty() ? 0 : *std::max_element(Values.begin(), Values.end());
}

double Min(const std::vector<double>& Values) {
  return Values.empty() ? 0 : *std::min_element(Values.begin(), Values.end());
}

qint64 ThreadCpuNs() {
  timespec Now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
  return static_cast<qint64>(Now.tv_sec) * 1000000000 + Now.tv_nsec;
}

std::vector<TTreeFile> ListTree(const QString& Dir) {
  std::vector<TTreeFile> Files;
  QDirIterator It(Dir, {QStringLiteral("*.mp3")}, QDir::Files, QDirIterator::Subdirectories);
  while (It.hasNext()) {
    It.next();
    Files.push_back({It.filePath().mid(Dir.size() + 1), It.fileInfo().size()});
  }
  return Files;
}

qint64 TotalSize(const std::vector<TTreeFile>& Files) {
  qint64 Sum = 0;
  for (const TTreeFile& F : Files) Sum += F.Size;
  return Sum;
}

// Reads every file once, so that the runs find it in the page cache.
void WarmCache(const QString& Dir, const std::vector<TTreeFile>& Files) {
  std::vector<char> Buffer(1 << 20);
  for (const TTreeFile& F : Files) {
    QFile File(Dir + QLatin1Char('/') + F.Relative);
    if (!File.open(QIODevice::ReadOnly)) continue;
    while (File.read(Buffer.data(), static_cast<qint64>(Buffer.size())) > 0) {
    }
  }
}

// Drops the tree's pages from the page cache (clean pages only, hence the sync first).
void EvictCache(const QString& Dir, const std::vector<TTreeFile>& Files) {
  for (const TTreeFile& F : Files) {
    const int Fd = ::open(QFile::encodeName(Dir + QLatin1Char('/') + F.Relative).constData(), O_RDONLY);
    if (Fd < 0) continue;
    ::fdatasync(Fd);
    ::posix_fadvise(Fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(Fd);
  }
}

// Clicks Execute from the event loop, as a user's click arrives, and returns when the click
// handler has. With Record, a zero-interval timer stamps every event-loop turn while the run goes
// on; with StopAfterMs, a timer clicks Execute again that long after the first click; with
// StopInFile, the first turn that finds that file under test clicks it.
TWindowRun RunWindow(Tfrm_Main& Main, bool Record, std::optional<int> StopAfterMs,
                     const QString& StopInFile = QString()) {
  TWindowRun Run;
  QElapsedTimer Clock;
  std::vector<qint64> Turns;
  std::vector<qint64> Cpu;
  std::vector<QString> Status;
  Turns.reserve(1 << 16);
  Cpu.reserve(1 << 16);
  Status.reserve(1 << 16);
  qint64 StopNs = -1;
  auto Stop = [&] {
    if (!Main.Running() || StopNs >= 0) return;
    Run.FileInHand = Main.lbl_Status->text();
    StopNs = Clock.nsecsElapsed();
    Main.btn_Execute->click();
  };
  QTimer Ticker;
  Ticker.setTimerType(Qt::PreciseTimer);
  Ticker.setInterval(0);
  QObject::connect(&Ticker, &QTimer::timeout, [&] {
    if (!Main.Running()) return;
    Turns.push_back(Clock.nsecsElapsed());
    Cpu.push_back(ThreadCpuNs());
    Status.push_back(Main.lbl_Status->text());
    if (!StopInFile.isEmpty() && Status.back() == StopInFile) Stop();
  });
  QTimer Stopper;
  Stopper.setTimerType(Qt::PreciseTimer);
  Stopper.setSingleShot(true);
  QObject::connect(&Stopper, &QTimer::timeout, Stop);
  const TPaintCounter Paints(&Main);
  qint64 EndNs = 0;
  QEventLoop Loop;
  QTimer::singleShot(0, Main.btn_Execute, [&] {
    if (Record || !StopInFile.isEmpty()) Ticker.start();
    if (StopAfterMs) Stopper.start(*StopAfterMs);
    Clock.start();
    Turns.push_back(0);
    Cpu.push_back(ThreadCpuNs());
    Status.push_back(QStringLiteral("(click)"));
    Main.btn_Execute->click();
    EndNs = Clock.nsecsElapsed();
    Cpu.push_back(ThreadCpuNs());
    Ticker.stop();
    Stopper.stop();
    Loop.quit();
  });
  Loop.exec();
  Turns.push_back(EndNs);
  Status.push_back(QStringLiteral("(return)"));
  Run.Ms = static_cast<double>(EndNs) / 1e6;
  Run.CpuMs = static_cast<double>(Cpu.back() - Cpu.front()) / 1e6;
  if (Record) {
    for (std::size_t I = 1; I < Turns.size(); ++I)
      Run.GapsMs.push_back(static_cast<double>(Turns[I] - Turns[I - 1]) / 1e6);
    const auto Longest = std::max_element(Run.GapsMs.begin(), Run.GapsMs.end()) - Run.GapsMs.begin();
    Run.LongestFrom = Status[static_cast<std::size_t>(Longest)];
    Run.LongestTo = Status[static_cast<std::size_t>(Longest) + 1];
    Run.LongestCpuMs = static_cast<double>(Cpu[static_cast<std::size_t>(Longest) + 1] -
                                           Cpu[static_cast<std::size_t>(Longest)]) /
                       1e6;
  }
  if (StopNs >= 0) {
    Run.StopAtMs = static_cast<double>(StopNs) / 1e6;
    Run.StopLatencyMs = static_cast<double>(EndNs - StopNs) / 1e6;
  }
  Run.Rows = Main.lv_Files->topLevelItemCount();
  Run.Paints = Paints.Count();
  return Run;
}

struct TCheckRun {
  double Ms = 0;
  // User and system time of the process.
  double CpuMs = 0;
  int Status = -1;
};

// velorin-check -j 1 --quiet DIR with its report discarded.
TCheckRun RunCheck(const QString& Check, const QString& Dir) {
  const QByteArray Program = QFile::encodeName(Check);
  const QByteArray Directory = QFile::encodeName(Dir);
  std::vector<char*> Args = {const_cast<char*>(Program.constData()),
                             const_cast<char*>("-j"),
                             const_cast<char*>("1"),
                             const_cast<char*>("--quiet"),
                             const_cast<char*>(Directory.constData()),
                             nullptr};
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  QElapsedTimer Clock;
  Clock.start();
  pid_t Pid = 0;
  const int Error = posix_spawn(&Pid, Program.constData(), &Actions, nullptr, Args.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Error != 0) {
    std::fprintf(stderr, "window_bench: cannot start %s\n", Program.constData());
    std::exit(2);
  }
  int Status = 0;
  rusage Usage{};
  ::wait4(Pid, &Status, 0, &Usage);
  TCheckRun Run;
  Run.Ms = static_cast<double>(Clock.nsecsElapsed()) / 1e6;
  auto Ms = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) * 1e3 + static_cast<double>(T.tv_usec) / 1e3;
  };
  Run.CpuMs = Ms(Usage.ru_utime) + Ms(Usage.ru_stime);
  Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Run;
}

QString SizeOf(const std::vector<TTreeFile>& Files, const QString& Relative) {
  for (const TTreeFile& F : Files)
    if (F.Relative == Relative)
      return QStringLiteral("%1 MB").arg(static_cast<double>(F.Size) / 1e6, 0, 'f', 1);
  return QStringLiteral("?");
}

const char* Verdict(bool Met) { return Met ? "met" : "NOT met"; }

// Gaps of a set of runs: per run the longest, the median and the number of turns.
struct TGapSummary {
  std::vector<double> Longest;
  std::vector<double> Typical;
  std::vector<double> Turns;
};

TGapSummary SummariseGaps(const std::vector<TWindowRun>& Runs) {
  TGapSummary S;
  for (const TWindowRun& R : Runs) {
    S.Longest.push_back(Max(R.GapsMs));
    S.Typical.push_back(Median(R.GapsMs));
    S.Turns.push_back(static_cast<double>(R.GapsMs.size() - 1));
  }
  return S;
}

void PrintGaps(const char* Title, const TGapSummary& S) {
  std::printf("%-48s %9.1f %9.1f %9.1f\n", Title, Median(S.Longest), Min(S.Longest), Max(S.Longest));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   median gap in a run [ms]", Median(S.Typical), Min(S.Typical),
              Max(S.Typical));
  std::printf("%-48s %9.0f %9.0f %9.0f\n", "   event-loop turns per run", Median(S.Turns), Min(S.Turns),
              Max(S.Turns));
}

// Where each run's longest gap fell: the file under test at the turns before and after it.
void PrintLongestGaps(const std::vector<TWindowRun>& Runs) {
  for (const TWindowRun& R : Runs)
    std::printf("   run of %6.1f ms: longest gap %5.1f ms (%5.1f ms CPU), from %s to %s\n", R.Ms,
                Max(R.GapsMs), R.LongestCpuMs, qPrintable(R.LongestFrom), qPrintable(R.LongestTo));
}

// Stop at evenly spread moments of a run of about RunMs; evicts the cache first when Cold.
std::vector<TWindowRun> Stops(Tfrm_Main& Main, const TOptions& Options, const std::vector<TTreeFile>& Files,
                              double RunMs, int Count, bool Cold) {
  std::vector<TWindowRun> Runs;
  for (int I = 1; I <= Count; ++I) {
    if (Cold)
      EvictCache(Options.Dir, Files);
    else
      WarmCache(Options.Dir, Files);
    const int At = std::max(1, static_cast<int>(RunMs * I / (Count + 1)));
    TWindowRun Run = RunWindow(Main, true, At);
    if (!Run.StopAtMs) {
      std::printf("   stop due at %7d ms: the run had ended (%.1f ms)\n", At, Run.Ms);
      continue;
    }
    std::printf("   stop clicked at %7.1f ms, file in hand %-28s (%9s): ended %7.1f ms later, %2d rows\n",
                *Run.StopAtMs, qPrintable(Run.FileInHand), qPrintable(SizeOf(Files, Run.FileInHand)),
                Run.StopLatencyMs, Run.Rows);
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

// Stop at the first turn of the event loop that finds the largest file under test: the whole file
// but its first few milliseconds remains to be tested.
std::vector<TWindowRun> StopsInLargest(Tfrm_Main& Main, const TOptions& Options,
                                       const std::vector<TTreeFile>& Files, int Count, bool Cold) {
  const auto Largest = std::max_element(
      Files.begin(), Files.end(), [](const TTreeFile& A, const TTreeFile& B) { return A.Size < B.Size; });
  std::vector<TWindowRun> Runs;
  for (int I = 0; I < Count; ++I) {
    if (Cold)
      EvictCache(Options.Dir, Files);
    else
      WarmCache(Options.Dir, Files);
    TWindowRun Run = RunWindow(Main, true, std::nullopt, Largest->Relative);
    if (!Run.StopAtMs) continue;
    std::printf("   stop clicked at %7.1f ms, first turn in %-27s (%9s): ended %7.1f ms later, %2d rows\n",
                *Run.StopAtMs, qPrintable(Run.FileInHand), qPrintable(SizeOf(Files, Run.FileInHand)),
                Run.StopLatencyMs, Run.Rows);
    Runs.push_back(std::move(Run));
  }
  return Runs;
}

std::optional<TOptions> ParseArgs(const QStringList& Args) {
  TOptions Options;
  for (qsizetype I = 1; I < Args.size(); ++I) {
    const QString& A = Args[I];
    bool Ok = true;
    if (A == QLatin1String("--rounds") && I + 1 < Args.size())
      Options.Rounds = Args[++I].toInt(&Ok);
    else if (A == QLatin1String("--stops") && I + 1 < Args.size())
      Options.Stops = Args[++I].toInt(&Ok);
    else if (A == QLatin1String("--check") && I + 1 < Args.size())
      Options.Check = Args[++I];
    else if (A == QLatin1String("--cold"))
      Options.Cold = true;
    else if (!A.startsWith(QLatin1String("--")) && Options.Dir.isEmpty())
      Options.Dir = QDir(A).absolutePath();
    else
      Ok = false;
    if (!Ok) return std::nullopt;
  }
  if (Options.Dir.isEmpty() || Options.Rounds < 1 || Options.Stops < 0) return std::nullopt;
  return Options;
}

int Bench(const TOptions& Options) {
  const std::vector<TTreeFile> Files = ListTree(Options.Dir);
  if (Files.empty()) {
    std::fprintf(stderr, "window_bench: no MP3 files below %s\n", qPrintable(Options.Dir));
    return 2;
  }
  qint64 Largest = 0;
  for (const TTreeFile& F : Files) Largest = std::max(Largest, F.Size);

  auto Form = std::make_unique<Tfrm_Main>();
  Tfrm_Main& Main = *Form;
  Main.SetMessageBox([](QWidget*, const QString& Text) {
    std::fprintf(stderr, "window_bench: the window says: %s\n", qPrintable(Text));
  });
  Main.show();
  Main.ed_Directory->setText(Options.Dir);

  std::printf("Tree %s: %zu files, %.0f MB, largest %.0f MB; platform %s\n", qPrintable(Options.Dir),
              Files.size(), static_cast<double>(TotalSize(Files)) / 1e6, static_cast<double>(Largest) / 1e6,
              qPrintable(QGuiApplication::platformName()));

  // Warm-up: fills the cache, paints the window's first rows and icons once, and checks that
  // both see every file.
  WarmCache(Options.Dir, Files);
  const TWindowRun First = RunWindow(Main, false, std::nullopt);
  const TCheckRun FirstCheck = RunCheck(Options.Check, Options.Dir);
  std::printf("Warm-up: window %.1f ms, %d rows; velorin-check %.1f ms, exit status %d%s\n", First.Ms,
              First.Rows, FirstCheck.Ms, FirstCheck.Status,
              FirstCheck.Status == 0 ? " (every file intact)" : " (NOT all intact)");
  if (First.Rows != static_cast<int>(Files.size()))
    std::printf("warning: the window listed %d of %zu files\n", First.Rows, Files.size());

  // 3. Interleaved rounds, no timers of the benchmark's own in the window's loop.
  std::vector<double> WindowMs;
  std::vector<double> WindowCpuMs;
  std::vector<double> WindowPaints;
  std::vector<double> CheckMs;
  std::vector<double> CheckCpuMs;
  // velorin-check over an empty directory: its start-up and exit, which the window run does not
  // pay (on the development VM even /bin/true takes several milliseconds).
  std::vector<double> StartupMs;
  const QTemporaryDir Empty;
  for (int Round = 0; Round < Options.Rounds; ++Round) {
    WarmCache(Options.Dir, Files);
    const TWindowRun Window = RunWindow(Main, false, std::nullopt);
    WindowMs.push_back(Window.Ms);
    WindowCpuMs.push_back(Window.CpuMs);
    WindowPaints.push_back(Window.Paints);
    const TCheckRun Check = RunCheck(Options.Check, Options.Dir);
    CheckMs.push_back(Check.Ms);
    CheckCpuMs.push_back(Check.CpuMs);
    StartupMs.push_back(RunCheck(Options.Check, Empty.path()).Ms);
  }

  // 1. Gaps over whole runs.
  std::vector<TWindowRun> GapRuns;
  for (int Round = 0; Round < Options.Rounds; ++Round) {
    WarmCache(Options.Dir, Files);
    GapRuns.push_back(RunWindow(Main, true, std::nullopt));
  }
  const TGapSummary Gaps = SummariseGaps(GapRuns);
  std::printf("\nEvent-loop gaps, warm cache:\n");
  PrintLongestGaps(GapRuns);

  // 2. Stop at moments spread over a run.
  std::printf("\nStop, warm cache:\n");
  // The shortest run with the benchmark's timer, so that the last moments still fall into a run.
  std::vector<double> GapRunMs;
  for (const TWindowRun& R : GapRuns) GapRunMs.push_back(R.Ms);
  const std::vector<TWindowRun> StopRuns = Stops(Main, Options, Files, Min(GapRunMs), Options.Stops, false);
  std::vector<double> StopMs;
  for (const TWindowRun& R : StopRuns) StopMs.push_back(R.StopLatencyMs);
  std::vector<double> LargestStopMs;
  for (const TWindowRun& R : StopsInLargest(Main, Options, Files, 3, false))
    LargestStopMs.push_back(R.StopLatencyMs);

  std::vector<TWindowRun> ColdRuns;
  std::vector<double> ColdStopMs;
  std::vector<double> ColdLargestStopMs;
  std::optional<TGapSummary> ColdGaps;
  if (Options.Cold) {
    for (int Round = 0; Round < std::min(Options.Rounds, 3); ++Round) {
      EvictCache(Options.Dir, Files);
      ColdRuns.push_back(RunWindow(Main, true, std::nullopt));
    }
    ColdGaps = SummariseGaps(ColdRuns);
    std::printf("\nEvent-loop gaps, tree evicted from the page cache before each run:\n");
    PrintLongestGaps(ColdRuns);
    std::vector<double> ColdMs;
    for (const TWindowRun& R : ColdRuns) ColdMs.push_back(R.Ms);
    std::printf("\nStop, tree evicted from the page cache before each run (whole cold run %.0f ms):\n",
                Median(ColdMs));
    for (const TWindowRun& R : Stops(Main, Options, Files, Min(ColdMs), std::max(1, Options.Stops / 2), true))
      ColdStopMs.push_back(R.StopLatencyMs);
    for (const TWindowRun& R : StopsInLargest(Main, Options, Files, 3, true))
      ColdLargestStopMs.push_back(R.StopLatencyMs);
  }

  // What the run's Repaint costs (the whole window painted at once), and what painting just the
  // status line, the one control that changes from file to file, would cost.
  auto PaintTimes = [](QWidget* Widget) {
    std::vector<double> Ms;
    for (int I = 0; I < 20; ++I) {
      QElapsedTimer Clock;
      Clock.start();
      Widget->repaint();
      Ms.push_back(static_cast<double>(Clock.nsecsElapsed()) / 1e6);
    }
    return Ms;
  };
  const std::vector<double> PaintMs = PaintTimes(&Main);
  const std::vector<double> StatusPaintMs = PaintTimes(Main.lbl_Status);

  // 4. Closing with the last run's rows: close() and the window's destruction, as when the
  // program ends.
  const int ClosedRows = Main.lv_Files->topLevelItemCount();
  QElapsedTimer CloseClock;
  CloseClock.start();
  Main.close();
  Form.reset();
  const double CloseMs = static_cast<double>(CloseClock.nsecsElapsed()) / 1e6;

  std::printf("\n%-48s %9s %9s %9s\n", "", "median", "min", "max");
  PrintGaps("1. longest event-loop gap in a run [ms]", Gaps);
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "2. Stop: click to end of run [ms]", Median(StopMs), Min(StopMs),
              Max(StopMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   Stop at the start of the largest file [ms]",
              Median(LargestStopMs), Min(LargestStopMs), Max(LargestStopMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "3. window run, click to return [ms]", Median(WindowMs),
              Min(WindowMs), Max(WindowMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   velorin-check -j 1 [ms]", Median(CheckMs), Min(CheckMs),
              Max(CheckMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   velorin-check -j 1 over an empty directory [ms]",
              Median(StartupMs), Min(StartupMs), Max(StartupMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   window run, CPU time of the GUI thread [ms]",
              Median(WindowCpuMs), Min(WindowCpuMs), Max(WindowCpuMs));
  std::printf("%-48s %9.1f %9.1f %9.1f\n", "   velorin-check -j 1, CPU time [ms]", Median(CheckCpuMs),
              Min(CheckCpuMs), Max(CheckCpuMs));
  std::printf("%-48s %9.0f %9.0f %9.0f\n", "   paints of the whole window in a run", Median(WindowPaints),
              Min(WindowPaints), Max(WindowPaints));
  std::printf("%-48s %9.2f %9.2f %9.2f\n", "   one repaint() of the window [ms]", Median(PaintMs),
              Min(PaintMs), Max(PaintMs));
  std::printf("%-48s %9.2f %9.2f %9.2f\n", "   one repaint() of the status line alone [ms]",
              Median(StatusPaintMs), Min(StatusPaintMs), Max(StatusPaintMs));
  if (ColdGaps) {
    PrintGaps("cold: longest event-loop gap in a run [ms]", *ColdGaps);
    std::printf("%-48s %9.1f %9.1f %9.1f\n", "cold: Stop, click to end of run [ms]", Median(ColdStopMs),
                Min(ColdStopMs), Max(ColdStopMs));
    std::printf("%-48s %9.1f %9.1f %9.1f\n", "cold: Stop at the start of the largest file [ms]",
                Median(ColdLargestStopMs), Min(ColdLargestStopMs), Max(ColdLargestStopMs));
  }
  std::printf("%-48s %9.1f\n",
              qPrintable(QStringLiteral("4. closing the window with %1 rows [ms]").arg(ClosedRows)), CloseMs);
  const double Ratio = Median(WindowMs) / Median(CheckMs);
  std::printf(
      "\n%zu runs for the gaps; %d interleaved rounds of window and velorin-check; %zu + %zu stops.\n",
      GapRuns.size(), Options.Rounds, StopMs.size(), LargestStopMs.size());
  std::printf("- longest gap, worst run: %.1f ms (goal < %.0f) %s\n", Max(Gaps.Longest), kGapGoalMs,
              Verdict(Max(Gaps.Longest) < kGapGoalMs));
  const double SlowestStop = std::max(Max(StopMs), Max(LargestStopMs));
  std::printf("- Stop, slowest (warm cache): %.1f ms (goal <= %.0f) %s\n", SlowestStop, kStopGoalMs,
              Verdict(SlowestStop <= kStopGoalMs));
  if (Options.Cold) {
    const double SlowestCold = std::max(Max(ColdStopMs), Max(ColdLargestStopMs));
    std::printf("- Stop, slowest (cache evicted): %.1f ms (goal <= %.0f) %s\n", SlowestCold, kStopGoalMs,
                Verdict(SlowestCold <= kStopGoalMs));
    std::printf("- longest gap, worst run (cache evicted): %.1f ms (goal < %.0f) %s\n",
                Max(ColdGaps->Longest), kGapGoalMs, Verdict(Max(ColdGaps->Longest) < kGapGoalMs));
  }
  // Many small files: the window's work per row weighs more than the walk.
  const double RunTimeGoal = Files.size() >= kManyFiles ? kManyFilesRunTimeGoal : kRunTimeGoal;
  std::printf("- window / velorin-check -j 1, medians: %.3f (goal <= %.2f) %s\n", Ratio, RunTimeGoal,
              Verdict(Ratio <= RunTimeGoal));
  std::printf("- closing the window: %.1f ms (goal <= %.0f) %s\n", CloseMs, kCloseGoalMs,
              Verdict(CloseMs <= kCloseGoalMs));
  std::printf("  (CPU time, medians: %.3f; against velorin-check less its start-up: %.3f)\n",
              Median(WindowCpuMs) / Median(CheckCpuMs),
              Median(WindowMs) / (Median(CheckMs) - Median(StartupMs)));
  return 0;
}

}  // namespace
}  // namespace velorin

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The window starts from its defaults, whatever the user's settings say, and leaves them alone.
  const QTemporaryDir ConfigHome;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(ConfigHome.path()));
  QApplication App(argc, argv);
  const std::optional<velorin::TOptions> Options = velorin::ParseArgs(QCoreApplication::arguments());
  if (!Options) {
    std::fprintf(stderr, "usage: window_bench [--rounds N] [--stops N] [--cold] [--check PATH] DIR\n");
    return 2;
  }
  return velorin::Bench(*Options);
}
