#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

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

// The progress line for a terminal of Columns columns, at most Columns - 1 wide so that it never
// wraps: a bar and the percentage of the bytes, files done of the total, MB/s, the time left at
// that rate and the current name, cut with "..." where the line ends. Names are shown as
// PrintableName, so no escape sequence of a name reaches the terminal.
std::string ProgressLine(const TProgress& Progress, int Columns);

// A progress bar on a terminal: redrawn in place at most every 100 ms, cleared at the end.
class TProgressBar {
 public:
  // Out is a terminal; its width is asked for once.
  explicit TProgressBar(std::FILE* Out);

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

  std::FILE* FOut;
  int FColumns;
  TProgress FProgress;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FLastShown{};
  // Something is on the line; the bar is.
  bool FShown = false;
  bool FBarShown = false;
};

}  // namespace velorin
