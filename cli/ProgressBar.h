#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace velorin {

// Where a run stands, as the progress bar shows it.
struct TProgress {
  int64_t FilesDone = 0;
  int64_t Files = 0;  // counted before the run
  int64_t BytesDone = 0;
  int64_t Bytes = 0;
  double Seconds = 0;  // since the files began
  std::string Current;
};

// Columns Text takes on a terminal in the current locale's character set (LC_CTYPE): wide
// characters two, combining ones none; a byte that is no character of it, or a character that
// is not printable, one (the "?" that TerminalText shows for it).
int TerminalColumns(std::string_view Text);
// Text as the terminal is sent it: each byte that is no character of the locale's set and each
// character that is not printable (control characters, C1 ones included) replaced by "?", so that
// every character takes the columns TerminalColumns counts and none starts an escape sequence.
std::string TerminalText(std::string_view Text);

// The progress line for a terminal of Columns columns, at most Columns - 1 wide so that it never
// wraps and "\r" with a clear to the line's end erases it whole: a bar and the percentage of the
// bytes, files done of the total, MB/s, the time left at that rate and the current name, cut with
// "..." where the line ends. Narrower terminals get fewer figures; below 30 columns the
// percentage and the files without the name, then the percentage alone, then nothing. Names are
// shown as PrintableName and TerminalText, so no escape sequence of a name reaches the terminal.
std::string ProgressLine(const TProgress& Progress, int Columns);

// A progress bar on a terminal: redrawn in place at most every 100 ms, cleared at the end. The
// terminal's width is asked for again after it changed (SIGWINCH), at the next drawing, which
// then comes at once.
class TProgressBar {
 public:
  // Out is a terminal. Handles SIGWINCH while it lives.
  explicit TProgressBar(std::FILE* Out);
  ~TProgressBar();
  TProgressBar(const TProgressBar&) = delete;
  TProgressBar& operator=(const TProgressBar&) = delete;

  // Shown while the files are counted.
  void ShowCounting();
  // The totals; the clock for MB/s starts here.
  void SetTotals(int64_t Files, int64_t Bytes);
  void SetCurrent(const std::string& Name);
  void FileDone(int64_t Bytes);
  // Clears the line so the next output starts on a clean line.
  void End();

 private:
  void Show();
  // Asks the terminal for its width where it has changed since it was last asked; true if so.
  bool UpdateColumns();
  // Replaces the line with Text.
  void Draw(const std::string& Text);

  std::FILE* FOut;
  int FColumns;
  TProgress FProgress;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FLastShown{};
  // Something is on the line; the bar is.
  bool FShown = false;
  bool FBarShown = false;
  struct sigaction FPreviousWinch {};
};

}  // namespace velorin
