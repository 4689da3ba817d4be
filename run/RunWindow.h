#pragma once

#include <cstddef>
#include <string>

#include "ResultRow.h"

namespace velorin {

// Controls that a run disables while it goes on, or enables by what it found.
enum class TRunControl { Browse, Save, Directory, DirectoryLabel, Unit, Sort };

// What a test run needs of the window it runs in. The desktop window implements it with its
// controls; the command-line checker with a headless stand-in.
class IRunWindow {
 public:
  virtual ~IRunWindow() = default;
  virtual std::string DirectoryText() const = 0;
  virtual void SetControlEnabled(TRunControl Control, bool Enabled) = 0;
  virtual void SetExecuteCaption(const std::string& Caption) = 0;
  virtual void SetStatusText(const std::string& Text) = 0;
  virtual void ResetDetailCaptions() = 0;
  // The files list.
  virtual void ClearFiles() = 0;
  virtual void AddFileRow(TResultRow Row) = 0;
  virtual int FileRowCount() const = 0;
  // About Count rows are coming: a window that keeps them may make room for all of them at once.
  virtual void ExpectFileRows(std::size_t /*Count*/) {}
  // Unsorted: rows stay in the order they are appended. Sorted: sorted now with the list's
  // comparison and order.
  virtual void SetFilesSorted(bool Sorted) = 0;
  virtual void ClearSynchroErrors() = 0;
  virtual void Repaint() = 0;
  virtual void FocusFiles() = 0;
  virtual void SetBusyCursor(bool Busy) = 0;
  virtual void ShowMessage(const std::string& Text) = 0;
  // Handles whatever the user did meanwhile (Stop, Quit, selections); may re-enter the run's
  // handlers.
  virtual void ProcessMessages() = 0;
  virtual void Close() = 0;
};

}  // namespace velorin
