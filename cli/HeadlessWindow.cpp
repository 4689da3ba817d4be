#include "HeadlessWindow.h"

#include "Report.h"

namespace velorin {

namespace {

constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::size_t kProgressWidth = 79;

}  // namespace

THeadlessWindow::THeadlessWindow(std::string Directory, TSortOrder Sort, bool Progress)
    : FDirectory(std::move(Directory)), FSort(Sort), FProgress(Progress) {}

void THeadlessWindow::SetStatusText(const std::string& Text) {
  FStatus = Text;
  ShowProgress(false);
}

void THeadlessWindow::AddFileRow(TResultRow Row) {
  FBytesDone += Row.ProgressBytes;
  FRows.push_back(std::move(Row));
  ShowProgress(false);
}

void THeadlessWindow::ShowMessage(const std::string& Text) {
  if (!FStarted && !FStartFailure)
    FStartFailure = Text;
  else
    FMessages.push_back(Text);
}

void THeadlessWindow::SetFilesSorted(bool Sorted) {
  if (Sorted) SortRows(FRows, FSort);
}

void THeadlessWindow::ShowProgress(bool Force) {
  if (!FProgress) return;
  const auto Now = std::chrono::steady_clock::now();
  if (!Force && FShown && Now - FLastShown < kProgressInterval) return;
  FLastShown = Now;
  FShown = true;
  const double Seconds = std::chrono::duration<double>(Now - FStart).count();
  const double MBps = Seconds > 0 ? static_cast<double>(FBytesDone) / 1e6 / Seconds : 0;
  char Head[64];
  std::snprintf(Head, sizeof Head, "%zu files, %.0f MB/s  ", FRows.size(), MBps);
  std::string Line = Head + PrintableName(FStatus);
  if (Line.size() > kProgressWidth) Line = Line.substr(0, kProgressWidth - 3) + "...";
  std::fprintf(stderr, "\r\033[K%s", Line.c_str());
  std::fflush(stderr);
}

void THeadlessWindow::EndProgress() {
  if (!FProgress || !FShown) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
}

}  // namespace velorin
