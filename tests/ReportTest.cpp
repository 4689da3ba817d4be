// The report: its bytes per row, and saving it so that a failed save keeps the old report.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Report.h"
#include "RunFixtures.h"

using namespace velorin;
using namespace velorin::fixtures;

namespace {

TResultRow Row(const std::string& Caption, std::vector<std::string> SubItems) {
  TResultRow R;
  R.Caption = Caption;
  R.SubItems = std::move(SubItems);
  return R;
}

TResultRow FullRow() {
  return Row("caf\xC3\xA9 \xFF.mp3",
             {"1668", "1768", "Ends with Id3v1 tag", "Last frame invalid", "1 / 417",
              "00:00:00/000000/0001A1/000342", "A/B", "07/15/21 13:45:30", "Brava tag found", "130"});
}

TEST(Report, LineHoldsCaptionAndSubItemsUpToTheDate) {
  // Names are written as their bytes, whatever the encoding.
  EXPECT_EQ(ReportLine(FullRow()),
            "caf\xC3\xA9 \xFF.mp3\t1668\t1768\tEnds with Id3v1 tag\tLast frame invalid\t1 / 417\t"
            "00:00:00/000000/0001A1/000342\tA/B\t07/15/21 13:45:30\r\n");
  EXPECT_EQ(ReportLine(FullRow(), true),
            "caf\xC3\xA9 \xFF.mp3\t1668\t1768\tEnds with Id3v1 tag\tLast frame invalid\t1 / 417\t"
            "00:00:00/000000/0001A1/000342\tA/B\t07/15/21 13:45:30\tBrava tag found\t130\r\n");
  // A file in the root without findings: five empty fields, then an empty directory.
  EXPECT_EQ(ReportLine(Row("n.mp3", {"2085", "2085", "", "", "", "", "", "07/15/21", "", "130"})),
            "n.mp3\t2085\t2085\t\t\t\t\t\t07/15/21\r\n");
  EXPECT_EQ(ReportLine(Row("bare.mp3", {})), "bare.mp3\r\n");
  EXPECT_EQ(ReportLine(Row("bare.mp3", {}), true), "bare.mp3\r\n");
}

TEST(Report, WriteReportKeepsTheRowOrderAndReportsAFailedStream) {
  const std::vector<TResultRow> Rows = {Row("b.mp3", {"1", "1", "", "", "", "", "", "d", "", "0"}),
                                        Row("a.mp3", {"2", "2", "", "", "", "", "S", "d", "", "0"})};
  std::ostringstream Out;
  WriteReport(Out, Rows);
  EXPECT_EQ(Out.str(), "b.mp3\t1\t1\t\t\t\t\t\td\r\na.mp3\t2\t2\t\t\t\t\tS\td\r\n");

  std::ostringstream Broken;
  Broken.setstate(std::ios_base::badbit);
  EXPECT_THROW(WriteReport(Broken, Rows), std::ios_base::failure);
}

std::vector<std::string> DirectoryNames(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

TEST(Report, SaveReplacesAnExistingReport) {
  TTempDir Dir;
  const std::string Target = Dir.File("report.txt");
  WriteFileBytes(Target, Fill(5000, 'x'));
  const std::vector<TResultRow> Rows = {FullRow(), Row("bare.mp3", {})};
  SaveReport(Target, Rows);
  EXPECT_EQ(ReadFileText(Target), ReportLine(Rows[0]) + "bare.mp3\r\n");
  EXPECT_EQ(DirectoryNames(Dir.Path()), std::vector<std::string>{"report.txt"});
}

TEST(Report, FailedSaveThrowsAndLeavesNothingBehind) {
  TTempDir Dir;
  const std::vector<TResultRow> Rows = {FullRow()};
  EXPECT_THROW(SaveReport(Dir.File("missing/report.txt"), Rows), EStreamError);
  EXPECT_TRUE(DirectoryNames(Dir.Path()).empty());
}

// A write that fails half way (here: over the file size limit) must not touch the report that was
// there before.
TEST(Report, SaveFailingWhileWritingKeepsTheOldReport) {
  TTempDir Dir;
  const std::string Target = Dir.File("report.txt");
  const std::string Old = "old.mp3\t1\t1\t\t\t\t\t\td\r\n";
  WriteFileBytes(Target, Text(Old));
  std::vector<TResultRow> Rows(50, FullRow());

  rlimit Saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &Saved), 0);
  const auto SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit Small = Saved;
  Small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &Small), 0);
  std::string Reason;
  try {
    SaveReport(Target, Rows);
  } catch (const EStreamError& E) {
    Reason = E.SystemText();
  }
  ::setrlimit(RLIMIT_FSIZE, &Saved);
  std::signal(SIGXFSZ, SavedHandler);

  EXPECT_EQ(Reason, "File too large");
  EXPECT_EQ(ReadFileText(Target), Old);
  EXPECT_EQ(DirectoryNames(Dir.Path()), std::vector<std::string>{"report.txt"});
}

}  // namespace
