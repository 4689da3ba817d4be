#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ProgressBar.h"
#include "RunWindow.h"
#include "SortOrder.h"

namespace velorin {

// The run's window for the command line: keeps the rows, sorts them like the files list and
// moves a progress bar, when there is one, with each file and name.
class TTestRun;

class THeadlessWindow final : public IRunWindow {
 public:
  THeadlessWindow(std::string Directory, TSortOrder Sort, TProgressBar* Progress);

  std::string DirectoryText() const override { return FDirectory; }
  void SetControlEnabled(TRunControl, bool) override {}
  void SetExecuteCaption(const std::string&) override {}
  void SetStatusText(const std::string& Text) override;
  void ResetDetailCaptions() override {}
  void ClearFiles() override {
    FRows.clear();
    FStarted = true;
  }
  void AddFileRow(TResultRow Row) override;
  int FileRowCount() const override { return static_cast<int>(FRows.size()); }
  void SetFilesSorted(bool Sorted) override;
  // A large tree's rows grown one by one would be moved to fresh arrays again and again.
  void ExpectFileRows(std::size_t Count) override { FRows.reserve(FRows.size() + Count); }
  void ClearSynchroErrors() override {}
  void Repaint() override {}
  void FocusFiles() override {}
  void SetBusyCursor(bool) override {}
  void ShowMessage(const std::string& Text) override;
  void ProcessMessages() override;
  void Close() override {}

  // Asked between files: true stops Run, as Stop does in the window.
  void SetStopCheck(std::function<bool()> StopWanted, TTestRun* Run) {
    FStopWanted = std::move(StopWanted);
    FRun = Run;
  }

  const std::vector<TResultRow>& Rows() const { return FRows; }
  std::vector<TResultRow> TakeRows() { return std::move(FRows); }
  // A run that cannot begin (no such directory) says why by a message before it clears the list.
  const std::optional<std::string>& StartFailure() const { return FStartFailure; }
  // Any other message the run showed.
  const std::vector<std::string>& Messages() const { return FMessages; }

 private:
  std::string FDirectory;
  TSortOrder FSort;
  TProgressBar* FProgress;
  std::vector<TResultRow> FRows;
  bool FStarted = false;
  std::optional<std::string> FStartFailure;
  std::vector<std::string> FMessages;
  std::function<bool()> FStopWanted;
  TTestRun* FRun = nullptr;
};

}  // namespace velorin
