// The run against a window that records what it is told: controls and captions, Stop, Quit, the
// close query, files that vanish under the scan, a missing directory and the final sort.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Globals.h"
#include "RunFixtures.h"
#include "TestRun.h"

using namespace velorin;
using namespace velorin::fixtures;

namespace fs = std::filesystem;

namespace {

constexpr TRunControl kDisabledDuringRun[] = {TRunControl::Browse, TRunControl::Save, TRunControl::Directory,
                                              TRunControl::DirectoryLabel};
constexpr TRunControl kEnabledByRows[] = {TRunControl::Save, TRunControl::Unit, TRunControl::Sort};

// Three files of several frames each, so that the walk pumps messages while a file is tested.
void WriteThreeFiles(const TTempDir& Dir) {
  for (const char* Name : {"a.mp3", "b.mp3", "c.mp3"})
    WriteFileBytes(Dir.File(Name), Frames(kMpeg1L3, kMpeg1L3Length, 6));
}

struct TRunState {
  std::string Caption;
  std::map<TRunControl, bool> Enabled;
  bool Busy;
  bool Running;
};

TEST(RunWindow, ControlsBeforeDuringAndAfterRuns) {
  TTempDir Dir;
  WriteThreeFiles(Dir);
  fs::create_directory(Dir.File("empty"));
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  std::vector<TRunState> During;
  W.OnProcessMessages = [&] { During.push_back({W.ExecuteCaption, W.Enabled, W.Busy, Run.Running()}); };

  Run.btn_ExecuteClick();
  ASSERT_FALSE(During.empty());
  for (const TRunState& S : During) {
    EXPECT_EQ(S.Caption, "Stop");
    for (TRunControl C : kDisabledDuringRun) EXPECT_FALSE(S.Enabled.at(C));
    // Unit and Sort keep what they had: nothing to act on before the first run.
    EXPECT_FALSE(S.Enabled.at(TRunControl::Unit));
    EXPECT_FALSE(S.Enabled.at(TRunControl::Sort));
    EXPECT_TRUE(S.Busy);
    EXPECT_TRUE(S.Running);
  }
  EXPECT_EQ(W.ExecuteCaption, "&Execute");
  EXPECT_EQ(W.Status, "Finished");
  for (TRunControl C : {TRunControl::Browse, TRunControl::Directory, TRunControl::DirectoryLabel})
    EXPECT_TRUE(W.IsEnabled(C));
  for (TRunControl C : kEnabledByRows) EXPECT_TRUE(W.IsEnabled(C));
  EXPECT_FALSE(W.Busy);
  EXPECT_FALSE(Run.Running());
  EXPECT_EQ(W.Rows.size(), 3u);
  // Rows are appended to the unsorted list and sorted once at the end, before the focus moves.
  EXPECT_LT(W.Index("ResetDetailCaptions"), W.Index("Sorted off"));
  EXPECT_LT(W.Index("ClearFiles"), W.Index("AddFileRow a.mp3"));
  EXPECT_LT(W.Index("ClearSynchroErrors"), W.Index("AddFileRow a.mp3"));
  EXPECT_LT(W.Index("Sorted off"), W.Index("AddFileRow a.mp3"));
  EXPECT_GT(W.LastIndex("Sorted on"), W.LastIndex("AddFileRow c.mp3"));
  EXPECT_LT(W.LastIndex("Sorted on"), W.LastIndex("FocusFiles"));

  // A second run keeps Unit and Sort enabled while it goes on, since the first left rows.
  During.clear();
  Run.btn_ExecuteClick();
  ASSERT_FALSE(During.empty());
  for (const TRunState& S : During) {
    EXPECT_TRUE(S.Enabled.at(TRunControl::Unit));
    EXPECT_TRUE(S.Enabled.at(TRunControl::Sort));
    EXPECT_FALSE(S.Enabled.at(TRunControl::Save));
  }
  EXPECT_EQ(W.Rows.size(), 3u);

  // A tree without MP3 files: no rows, and nothing for Save, Unit and Sort.
  W.DirectoryName = Dir.File("empty");
  Run.btn_ExecuteClick();
  EXPECT_TRUE(W.Rows.empty());
  EXPECT_EQ(W.Status, "Finished");
  for (TRunControl C : kEnabledByRows) EXPECT_FALSE(W.IsEnabled(C));
  EXPECT_EQ(W.ExecuteCaption, "&Execute");
}

TEST(RunWindow, MissingDirectoryOnlyShowsAMessage) {
  TTempDir Dir;
  WriteThreeFiles(Dir);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  Run.btn_ExecuteClick();
  const std::size_t Before = W.Calls.size();
  const auto EnabledBefore = W.Enabled;

  W.DirectoryName = Dir.File("missing");
  Run.btn_ExecuteClick();
  EXPECT_EQ(W.CallsSince(Before), std::vector<std::string>{"ShowMessage Directory not found"});
  EXPECT_EQ(W.Rows.size(), 3u);
  EXPECT_EQ(W.Status, "Finished");
  EXPECT_EQ(W.Enabled, EnabledBefore);
  EXPECT_FALSE(Run.Running());

  // A regular file is no directory either.
  W.DirectoryName = Dir.File("a.mp3");
  Run.btn_ExecuteClick();
  EXPECT_EQ(W.Calls.back(), "ShowMessage Directory not found");
  EXPECT_EQ(W.Rows.size(), 3u);
}

struct TStopCase {
  const char* Name;
  // Whether the request comes while a.mp3 is tested, or in the pump after its row is in.
  bool AfterRow;
  bool CloseQuery;
  std::vector<std::string> Rows;
};

void PrintTo(const TStopCase& C, std::ostream* Out) { *Out << C.Name; }

class RunStop : public ::testing::TestWithParam<TStopCase> {};

TEST_P(RunStop, EndsAfterTheEntryInHandThenTheNextRunFinishes) {
  const TStopCase& C = GetParam();
  TTempDir Dir;
  WriteThreeFiles(Dir);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  bool Asked = false;
  W.OnProcessMessages = [&] {
    const bool AfterRow = W.Rows.size() == 1;
    if (Asked || W.Status != "a.mp3" || AfterRow != C.AfterRow) return;
    Asked = true;
    if (C.CloseQuery) {
      bool CanClose = false;
      Run.FormCloseQuery(CanClose);
      EXPECT_TRUE(CanClose);
    } else {
      Run.btn_ExecuteClick();  // Execute reads "Stop" now
    }
    EXPECT_TRUE(Run.Running());
  };
  Run.btn_ExecuteClick();
  EXPECT_TRUE(Asked);
  EXPECT_EQ(Captions(W.Rows), C.Rows);
  EXPECT_EQ(W.Status, "Aborted");
  EXPECT_FALSE(Run.StopRequested());
  EXPECT_EQ(W.ExecuteCaption, "&Execute");
  EXPECT_TRUE(W.IsEnabled(TRunControl::Save));

  W.OnProcessMessages = nullptr;
  Run.btn_ExecuteClick();
  EXPECT_EQ(Captions(W.Rows), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_EQ(W.Status, "Finished");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, RunStop,
    ::testing::Values(TStopCase{"StopDuringFile", false, false, {"a.mp3"}},
                      // A stop in the pump after an entry takes effect after the next entry.
                      TStopCase{"StopAfterRow", true, false, {"a.mp3", "b.mp3"}},
                      TStopCase{"CloseQueryDuringFile", false, true, {"a.mp3"}}),
    [](const ::testing::TestParamInfo<TStopCase>& Info) { return std::string(Info.param.Name); });

TEST(RunWindow, QuitDuringAFileLeavesItWithoutRow) {
  TTempDir Dir;
  WriteThreeFiles(Dir);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  int Closes = 0;
  // Closing the window asks its close query, as the real window does.
  W.OnClose = [&] {
    ++Closes;
    bool CanClose = false;
    Run.FormCloseQuery(CanClose);
  };

  // Idle, Quit only closes the window.
  Run.btn_QuitClick();
  EXPECT_FALSE(QuitRequested);
  EXPECT_EQ(Closes, 1);

  W.OnProcessMessages = [&] {
    if (W.Status == "b.mp3" && !QuitRequested) Run.btn_QuitClick();
  };
  Run.btn_ExecuteClick();
  const bool Quit = QuitRequested;
  QuitRequested = false;
  EXPECT_TRUE(Quit);
  EXPECT_EQ(Closes, 2);
  EXPECT_EQ(Captions(W.Rows), std::vector<std::string>{"a.mp3"});
  EXPECT_EQ(W.Status, "Aborted");
  EXPECT_FALSE(Run.Running());
  EXPECT_EQ(W.ExecuteCaption, "&Execute");
}

TEST(RunWindow, CloseQueryWhileIdleDoesNotAbortTheNextRun) {
  TTempDir Dir;
  WriteThreeFiles(Dir);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W);
  bool CanClose = false;
  Run.FormCloseQuery(CanClose);
  EXPECT_TRUE(CanClose);
  Run.btn_ExecuteClick();
  EXPECT_EQ(W.Rows.size(), 3u);
  EXPECT_EQ(W.Status, "Finished");
}

class RunVanished : public ::testing::TestWithParam<int> {};

// A file listed but gone when its turn comes gets a row that says why, and the scan goes on.
TEST_P(RunVanished, FileThatCannotBeOpenedGetsAnErrorRow) {
  TTempDir Dir;
  for (const char* Name : {"S/a.mp3", "S/b.mp3", "S/c.mp3", "T/d.mp3"})
    WriteFileBytes(Dir.File(Name), Frames(kMpeg1L3, kMpeg1L3Length, 5));
  const std::time_t Modified = LocalTime(2021, 7, 15, 13, 45, 31);
  SetModified(Dir.File("S/b.mp3"), Modified);
  TFakeWindow W(Dir.Path());
  TTestRun Run(W, GetParam());
  W.OnProcessMessages = [&] {
    if (W.Status == "S/a.mp3" && fs::exists(Dir.File("S/b.mp3"))) fs::remove(Dir.File("S/b.mp3"));
  };
  Run.btn_ExecuteClick();

  EXPECT_EQ(Captions(W.Rows), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
  const TResultRow* Row = FindRow(W.Rows, "b.mp3");
  ASSERT_NE(Row, nullptr);
  const std::vector<std::string> Expected = {
      "0", "2085", "", "No such file or directory", "", "", "S", "07/15/21 13:45:30", "", "0"};
  EXPECT_EQ(Row->SubItems, Expected);
  EXPECT_EQ(Row->StateIndex, 1);
  EXPECT_EQ(FindRow(W.Rows, "c.mp3")->StateIndex, 0);
  EXPECT_EQ(W.Status, "Finished");
}

INSTANTIATE_TEST_SUITE_P(Threads, RunVanished, ::testing::Values(1, 2));

}  // namespace
