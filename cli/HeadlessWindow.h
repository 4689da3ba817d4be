#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "RunWindow.h"
#include "SortOrder.h"

namespace velorin {

// The run's window for the command line: keeps the rows, sorts them like the files list and,
// when asked to, shows a progress line on standard error. Names in the progress line are written
// as PrintableName, so no escape sequence of a name reaches the terminal.
class THeadlessWindow final : public IRunWindow {
 public:
  THeadlessWindow(std::string Directory, TSortOrder Sort, bool Progress);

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
  void ClearSynchroErrors() override {}
  void Repaint() override {}
  void FocusFiles() override {}
  void SetBusyCursor(bool) override {}
  void ShowMessage(const std::string& Text) override;
  void ProcessMessages() override {}
  void Close() override {}

  const std::vector<TResultRow>& Rows() const { return FRows; }
  // A run that cannot begin (no such directory) says why by a message before it clears the list.
  const std::optional<std::string>& StartFailure() const { return FStartFailure; }
  // Any other message the run showed.
  const std::vector<std::string>& Messages() const { return FMessages; }
  // Clears the progress line so the next output starts on a clean line.
  void EndProgress();

 private:
  void ShowProgress(bool Force);

  std::string FDirectory;
  TSortOrder FSort;
  bool FProgress;
  std::vector<TResultRow> FRows;
  bool FStarted = false;
  std::optional<std::string> FStartFailure;
  std::vector<std::string> FMessages;
  std::string FStatus;
  int64_t FBytesDone = 0;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point FLastShown{};
  bool FShown = false;
};

}  // namespace velorin
