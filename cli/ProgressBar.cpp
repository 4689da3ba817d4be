#include "ProgressBar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "Report.h"

namespace velorin {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The width assumed when the terminal does not tell its own.
constexpr int kDefaultColumns = 80;
// Cells of the bar between its brackets.
constexpr int kBarCells = 20;

// Minutes and seconds, or hours too: "0:42", "1:02:05".
std::string DurationText(double Seconds) {
  const auto Whole = static_cast<long long>(Seconds + 0.5);
  char Buffer[32];
  if (Whole >= 3600)
    std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60, Whole % 60);
  else
    std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld", Whole / 60, Whole % 60);
  return Buffer;
}

// How many characters Text holds, counting each UTF-8 sequence as one: a continuation byte
// (10xxxxxx) belongs to the character before it.
std::size_t Characters(std::string_view Text) {
  return static_cast<std::size_t>(std::count_if(
      Text.begin(), Text.end(), [](char C) { return (static_cast<unsigned char>(C) & 0xC0) != 0x80; }));
}

// The last Count characters of Text.
std::string_view Tail(std::string_view Text, std::size_t Count) {
  std::size_t Start = Text.size();
  for (std::size_t Seen = 0; Start > 0 && Seen < Count;)
    if ((static_cast<unsigned char>(Text[--Start]) & 0xC0) != 0x80) ++Seen;
  return Text.substr(Start);
}

}  // namespace

std::string ProgressLine(const TProgress& P, int Columns) {
  const int64_t Files = std::max(P.Files, P.FilesDone);
  const int64_t Bytes = std::max(P.Bytes, P.BytesDone);
  // By bytes, as a large file takes longer than a small one; by files when there are no bytes.
  const double Done = Bytes > 0   ? static_cast<double>(P.BytesDone) / static_cast<double>(Bytes)
                      : Files > 0 ? static_cast<double>(P.FilesDone) / static_cast<double>(Files)
                                  : 1.0;
  const int Filled = static_cast<int>(Done * kBarCells);
  const double Rate = P.Seconds > 0 ? static_cast<double>(P.BytesDone) / P.Seconds : 0;
  const std::string Left =
      Rate > 0 ? DurationText(static_cast<double>(Bytes - P.BytesDone) / Rate) : std::string("--:--");
  char Head[160];
  std::snprintf(Head, sizeof Head, "[%s%s] %3d%% %lld/%lld files %.0f MB/s %s left  ",
                std::string(static_cast<std::size_t>(Filled), '#').c_str(),
                std::string(static_cast<std::size_t>(kBarCells - Filled), '-').c_str(),
                static_cast<int>(Done * 100), static_cast<long long>(P.FilesDone),
                static_cast<long long>(Files), Rate / 1e6, Left.c_str());
  // A name too long for the rest of the line keeps its end, where the file's own name is.
  const std::size_t Width = static_cast<std::size_t>(std::max(Columns, 20) - 1);
  const std::size_t Room = Width - std::min(Width, Characters(Head));
  const std::string Name = PrintableName(P.Current);
  if (Characters(Name) <= Room) return Head + Name;
  return Room > 3 ? std::string(Head) + "..." + std::string(Tail(Name, Room - 3))
                  : std::string(Head).substr(0, Width);
}

TProgressBar::TProgressBar(std::FILE* Out) : FOut(Out), FColumns(kDefaultColumns) {
  winsize Size{};
  if (::ioctl(::fileno(Out), TIOCGWINSZ, &Size) == 0 && Size.ws_col > 0) FColumns = Size.ws_col;
}

void TProgressBar::ShowCounting() {
  std::fputs("\r\033[KCounting files...", FOut);
  std::fflush(FOut);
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
  if (FBarShown && Now - FLastShown < kProgressInterval) return;
  FLastShown = Now;
  FShown = FBarShown = true;
  FProgress.Seconds = std::chrono::duration<double>(Now - FStart).count();
  std::fprintf(FOut, "\r\033[K%s", ProgressLine(FProgress, FColumns).c_str());
  std::fflush(FOut);
}

void TProgressBar::End() {
  if (!FShown) return;
  std::fprintf(FOut, "\r\033[K");
  std::fflush(FOut);
}

}  // namespace velorin
