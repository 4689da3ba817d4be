#include "HeadlessWindow.h"

#include "Report.h"
#include "TestRun.h"

namespace velorin {

THeadlessWindow::THeadlessWindow(std::string Directory, TSortOrder Sort, TProgressBar* Progress)
    : FDirectory(std::move(Directory)), FSort(Sort), FProgress(Progress) {}

void THeadlessWindow::SetStatusText(const std::string& Text) {
  if (FProgress) FProgress->SetCurrent(Text);
}

void THeadlessWindow::AddFileRow(TResultRow Row) {
  if (FProgress) FProgress->FileDone(Row.ProgressBytes);
  FRows.push_back(std::move(Row));
}

void THeadlessWindow::ShowMessage(const std::string& Text) {
  if (!FStarted && !FStartFailure)
    FStartFailure = Text;
  else
    FMessages.push_back(Text);
}

void THeadlessWindow::ProcessMessages() {
  if (FRun != nullptr && FRun->Running() && !FRun->StopRequested() && FStopWanted && FStopWanted())
    FRun->btn_ExecuteClick();
}

void THeadlessWindow::SetFilesSorted(bool Sorted) {
  if (Sorted) SortRows(FRows, FSort);
}

}  // namespace velorin
