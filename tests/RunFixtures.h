#pragma once

// Fixtures of the run and command-line tests: file times, and a window that records what a run
// does to it. The bytes, files and temporary directories come from Mp3Bytes.h.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Mp3Bytes.h"
#include "RunWindow.h"
#include "SortOrder.h"

namespace velorin::fixtures {

// The time_t of a local date and time, whatever the time zone.
inline std::time_t LocalTime(int Year, int Month, int Day, int Hour, int Minute, int Second) {
  std::tm Tm{};
  Tm.tm_year = Year - 1900;
  Tm.tm_mon = Month - 1;
  Tm.tm_mday = Day;
  Tm.tm_hour = Hour;
  Tm.tm_min = Minute;
  Tm.tm_sec = Second;
  Tm.tm_isdst = -1;
  return std::mktime(&Tm);
}

inline void SetModified(const std::string& Path, std::time_t Time, long Nanoseconds = 0) {
  const timespec Times[2] = {{Time, Nanoseconds}, {Time, Nanoseconds}};
  if (::utimensat(AT_FDCWD, Path.c_str(), Times, 0) != 0) throw std::runtime_error("utimensat " + Path);
}

inline const TResultRow* FindRow(const std::vector<TResultRow>& Rows, const std::string& Caption) {
  const auto It =
      std::find_if(Rows.begin(), Rows.end(), [&](const TResultRow& R) { return R.Caption == Caption; });
  return It == Rows.end() ? nullptr : &*It;
}

inline std::vector<std::string> Captions(const std::vector<TResultRow>& Rows) {
  std::vector<std::string> Names;
  for (const TResultRow& Row : Rows) Names.push_back(Row.Caption);
  return Names;
}

// A window that keeps the state a run gives it and logs every change in order. ProcessMessages
// runs OnProcessMessages, which stands for whatever the user does meanwhile; Close runs OnClose,
// where a test passes the close on to the run's close query as the window would.
class TFakeWindow final : public IRunWindow {
 public:
  explicit TFakeWindow(std::string Directory = {}) : DirectoryName(std::move(Directory)) {}

  std::string DirectoryText() const override { return DirectoryName; }
  void SetControlEnabled(TRunControl Control, bool On) override {
    Enabled[Control] = On;
    Log("Enable " + std::to_string(static_cast<int>(Control)) + (On ? " on" : " off"));
  }
  void SetExecuteCaption(const std::string& Caption) override {
    ExecuteCaption = Caption;
    Log("Caption " + Caption);
  }
  void SetStatusText(const std::string& Text) override {
    Status = Text;
    Statuses.push_back(Text);
    Log("Status " + Text);
  }
  void ResetDetailCaptions() override { Log("ResetDetailCaptions"); }
  void ClearFiles() override {
    Rows.clear();
    Log("ClearFiles");
  }
  void AddFileRow(TResultRow Row) override {
    Log("AddFileRow " + Row.Caption);
    Appended.push_back(Row.Caption);
    Rows.push_back(std::move(Row));
    if (Sorted) SortRows(Rows, Sort);
  }
  int FileRowCount() const override { return static_cast<int>(Rows.size()); }
  void SetFilesSorted(bool On) override {
    Sorted = On;
    if (On) SortRows(Rows, Sort);
    Log(On ? "Sorted on" : "Sorted off");
  }
  void ClearSynchroErrors() override { Log("ClearSynchroErrors"); }
  void Repaint() override {
    RepaintStatuses.push_back(Status);
    Log("Repaint");
  }
  void FocusFiles() override { Log("FocusFiles"); }
  void SetBusyCursor(bool On) override {
    Busy = On;
    Log(On ? "Busy on" : "Busy off");
  }
  void ShowMessage(const std::string& Text) override { Log("ShowMessage " + Text); }
  void ProcessMessages() override {
    ++PumpCount;
    if (OnProcessMessages) OnProcessMessages();
  }
  void Close() override {
    Log("Close");
    if (OnClose) OnClose();
  }

  bool IsEnabled(TRunControl Control) const { return Enabled.at(Control); }
  std::vector<std::string> CallsSince(std::size_t Start) const {
    return {Calls.begin() + static_cast<std::ptrdiff_t>(Start), Calls.end()};
  }
  std::size_t Index(const std::string& Call) const {
    return static_cast<std::size_t>(std::find(Calls.begin(), Calls.end(), Call) - Calls.begin());
  }
  std::size_t LastIndex(const std::string& Call) const {
    const auto It = std::find(Calls.rbegin(), Calls.rend(), Call);
    return It == Calls.rend() ? Calls.size() : static_cast<std::size_t>(Calls.rend() - It) - 1;
  }

  std::string DirectoryName;
  TSortOrder Sort = TSortOrder::ByName;
  // As before a first run: Save, Unit and Sort have nothing to act on yet.
  std::map<TRunControl, bool> Enabled = {{TRunControl::Browse, true},    {TRunControl::Save, false},
                                         {TRunControl::Directory, true}, {TRunControl::DirectoryLabel, true},
                                         {TRunControl::Unit, false},     {TRunControl::Sort, false}};
  std::string ExecuteCaption = "&Execute";
  std::string Status;
  std::vector<std::string> Statuses;
  std::vector<std::string> RepaintStatuses;  // the status line at each repaint
  std::vector<TResultRow> Rows;
  std::vector<std::string> Appended;  // captions in the order the run appended them
  bool Sorted = true;
  bool Busy = false;
  int PumpCount = 0;
  std::vector<std::string> Calls;
  std::function<void()> OnProcessMessages;
  std::function<void()> OnClose;

 private:
  void Log(const std::string& Call) { Calls.push_back(Call); }
};

}  // namespace velorin::fixtures
