#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <vector>

#include "Report.h"
#include "RunOutcome.h"

namespace velorin {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The width assumed when the terminal does not tell its own.
constexpr int kDefaultColumns = 80;
// Cells of the bar between its brackets.
constexpr int kBarCells = 20;
// Narrower terminals get the short form, without the name.
constexpr int kShortFormColumns = 30;
constexpr std::string_view kCounting = "Counting files...";

// Set by the handler of SIGWINCH, taken by the next drawing: nothing else may be done there.
volatile std::sig_atomic_t Resized = 0;

void OnResize(int) { Resized = 1; }

// The terminal's width in columns, or 0 where it does not tell.
int TerminalWidth(std::FILE* Out) {
  winsize Size{};
  return ::ioctl(::fileno(Out), TIOCGWINSZ, &Size) == 0 ? Size.ws_col : 0;
}

// One character of a text as the terminal shows it: its bytes, or "?", and its columns.
struct TShown {
  std::string_view Text;
  int Columns;
};

// Text split into the characters of the locale's character set, each as it is shown (views into
// Text, which must outlive them).
std::vector<TShown> ShownCharacters(std::string_view Text) {
  std::vector<TShown> Shown;
  std::mbstate_t State{};
  for (std::size_t At = 0; At < Text.size();) {
    wchar_t C = 0;
    std::size_t Length = std::mbrtowc(&C, Text.data() + At, Text.size() - At, &State);
    const bool Invalid = Length == static_cast<std::size_t>(-1) || Length == static_cast<std::size_t>(-2);
    if (Invalid) State = {};
    if (Invalid || Length == 0) Length = 1;
    const int Columns = Invalid ? -1 : ::wcwidth(C);
    Shown.push_back(Columns < 0 ? TShown{"?", 1} : TShown{Text.substr(At, Length), Columns});
    At += Length;
  }
  return Shown;
}

}  // namespace

int TerminalColumns(std::string_view Text) {
  int Columns = 0;
  for (const TShown& C : ShownCharacters(Text)) Columns += C.Columns;
  return Columns;
}

std::string TerminalText(std::string_view Text) {
  std::string Shown;
  for (const TShown& C : ShownCharacters(Text)) Shown += C.Text;
  return Shown;
}

std::string ProgressLine(const TProgress& P, int Columns) {
  const int64_t Files = std::max(P.Files, P.FilesDone);
  const int64_t Bytes = std::max(P.Bytes, P.BytesDone);
  // By bytes, as a large file takes longer than a small one; by files when there are no bytes.
  const double Done = Bytes > 0   ? static_cast<double>(P.BytesDone) / static_cast<double>(Bytes)
                      : Files > 0 ? static_cast<double>(P.FilesDone) / static_cast<double>(Files)
                                  : 1.0;
  const int Filled = static_cast<int>(Done * kBarCells);
  const int Percent = static_cast<int>(Done * 100);
  const double Rate = P.Seconds > 0 ? static_cast<double>(P.BytesDone) / P.Seconds : 0;
  const double SecondsToGo = SecondsLeft({P.FilesDone, P.Files, P.BytesDone, P.Bytes, P.Seconds});
  const std::string Left = SecondsToGo < 0 ? std::string("--:--") : DurationText(SecondsToGo);
  const auto Format = [](const char* Pattern, auto... Values) {
    char Buffer[160];
    std::snprintf(Buffer, sizeof Buffer, Pattern, Values...);
    return std::string(Buffer);
  };
  const std::string Bar = std::string(static_cast<std::size_t>(Filled), '#') +
                          std::string(static_cast<std::size_t>(kBarCells - Filled), '-');
  const auto FilesDone = static_cast<long long>(P.FilesDone);
  const auto FilesAll = static_cast<long long>(Files);
  // The figures (ASCII: a byte a column), from the whole line to the least; the first that fits.
  const std::string Heads[] = {
      Format("[%s] %3d%% %lld/%lld files %.0f MB/s %s left  ", Bar.c_str(), Percent, FilesDone, FilesAll,
             Rate / 1e6, Left.c_str()),
      Format("%d%% %lld/%lld files %.0f MB/s %s left  ", Percent, FilesDone, FilesAll, Rate / 1e6,
             Left.c_str()),
      Format("%d%% %lld/%lld files  ", Percent, FilesDone, FilesAll),
      Format("%d%% %lld/%lld", Percent, FilesDone, FilesAll),
      Format("%d%%", Percent),
  };
  constexpr std::size_t kShortForms = 3;
  const std::size_t Width = static_cast<std::size_t>(std::max(Columns - 1, 0));
  const auto Fits = [&](const std::string& Head) { return Head.size() <= Width; };
  const std::size_t First = Columns >= kShortFormColumns ? 0 : kShortForms;
  const auto Head = std::find_if(std::begin(Heads) + First, std::end(Heads), Fits);
  if (Head == std::end(Heads)) return {};
  if (Head - std::begin(Heads) >= static_cast<std::ptrdiff_t>(kShortForms)) return *Head;

  // A name too long for the rest of the line keeps its end, where the file's own name is.
  const std::size_t Room = Width - Head->size();
  const std::string Printable = PrintableName(P.Current);
  const std::vector<TShown> Name = ShownCharacters(Printable);
  std::size_t NameColumns = 0;
  for (const TShown& C : Name) NameColumns += static_cast<std::size_t>(C.Columns);
  std::string Line = *Head;
  auto From = Name.begin();
  if (NameColumns > Room) {
    if (Room <= 3) return Line;
    Line += "...";
    std::size_t Kept = 0;
    for (From = Name.end();
         From != Name.begin() && Kept + static_cast<std::size_t>(From[-1].Columns) <= Room - 3;)
      Kept += static_cast<std::size_t>((--From)->Columns);
  }
  for (; From != Name.end(); ++From) Line += From->Text;
  return Line;
}

TProgressBar::TProgressBar(std::FILE* Out) : FOut(Out), FColumns(TerminalWidth(Out)) {
  if (FColumns <= 0) FColumns = kDefaultColumns;
  Resized = 0;
  struct sigaction Action {};
  Action.sa_handler = OnResize;
  Action.sa_flags = SA_RESTART;
  sigemptyset(&Action.sa_mask);
  ::sigaction(SIGWINCH, &Action, &FPreviousWinch);
}

TProgressBar::~TProgressBar() { ::sigaction(SIGWINCH, &FPreviousWinch, nullptr); }

bool TProgressBar::UpdateColumns() {
  if (!Resized) return false;
  Resized = 0;
  if (const int Columns = TerminalWidth(FOut); Columns > 0) FColumns = Columns;
  return true;
}

void TProgressBar::Draw(const std::string& Text) {
  std::fprintf(FOut, "\r\033[K%s", Text.c_str());
  std::fflush(FOut);
}

void TProgressBar::ShowCounting() {
  UpdateColumns();
  Draw(static_cast<int>(kCounting.size()) < FColumns ? std::string(kCounting) : std::string());
  FShown = true;
}

void TProgressBar::SetTotals(int64_t Files, int64_t Bytes) {
  FProgress.Files = Files;
  FProgress.Bytes = Bytes;
  FStart = std::chrono::steady_clock::now();
  // The bar's first drawing comes with the first name.
  FBarShown = false;
}

void TProgressBar::SetCurrent(const std::string& Name) {
  FProgress.Current = Name;
  Show();
}

void TProgressBar::FileDone(int64_t Bytes) {
  ++FProgress.FilesDone;
  FProgress.BytesDone += Bytes;
  Show();
}

void TProgressBar::Show() {
  const auto Now = std::chrono::steady_clock::now();
  // A new width is drawn for at once: the line drawn for the old one may no longer fit.
  if (!UpdateColumns() && FBarShown && Now - FLastShown < kProgressInterval) return;
  FLastShown = Now;
  FShown = FBarShown = true;
  FProgress.Seconds = std::chrono::duration<double>(Now - FStart).count();
  Draw(ProgressLine(FProgress, FColumns));
}

void TProgressBar::End() {
  if (!FShown) return;
  Draw({});
}

}  // namespace velorin
