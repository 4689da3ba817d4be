// The report: its bytes per row, and saving it so that a failed save keeps the old report.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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

namespace fs = std::filesystem;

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

// Names and relative directories come from the disk: their control characters are shown as "?"
// so that they can neither end a line or field nor reach a terminal; every other byte stays.
TEST(Report, ControlCharactersOfNamesAndDirectoriesShowAsQuestionMarks) {
  struct TCase {
    std::string Name;
    std::string Shown;
  };
  const TCase Cases[] = {
      {"tab\there.mp3", "tab?here.mp3"},
      {"cr\rlf\n.mp3", "cr?lf?.mp3"},
      {"\x1B]0;title\x07\x1B[2J.mp3", "?]0;title??[2J.mp3"},
      {"del\x7F.mp3", "del?.mp3"},
      {std::string("\x01\x1F\x20\x7E\x80", 5) + ".mp3", "?? ~\x80.mp3"},
      // Not UTF-8, Latin-1 and UTF-8 bytes alike are kept, C1 controls included.
      {"caf\xE9 \xFF \xC3\xA9 \xC2\x9B.mp3", "caf\xE9 \xFF \xC3\xA9 \xC2\x9B.mp3"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(C.Name));
    EXPECT_EQ(PrintableName(C.Name), C.Shown);
    TResultRow R = FullRow();
    R.Caption = C.Name;
    R.SubItems[siDirectory] = "A/" + C.Name;
    const std::string Expected = C.Shown +
                                 "\t1668\t1768\tEnds with Id3v1 tag\tLast frame invalid\t1 / 417\t"
                                 "00:00:00/000000/0001A1/000342\tA/" +
                                 C.Shown + "\t07/15/21 13:45:30";
    EXPECT_EQ(ReportLine(R), Expected + "\r\n");
    EXPECT_EQ(ReportLine(R, true), Expected + "\tBrava tag found\t130\r\n");
    // The row itself keeps the real name: the window shows it.
    EXPECT_EQ(R.Caption, C.Name);
  }
}

// A name built to look like the end of its row and a clean row after it stays one row.
TEST(Report, ACraftedNameCannotForgeARow) {
  const std::string Forged = "x.mp3\t2085\t2085\t\t\t\t\t\t07/15/21\r\nclean.mp3";
  const std::vector<TResultRow> Rows = {
      Row(Forged, {"1668", "1768", "", "Last frame invalid", "", "", "", "07/15/21", "", "130"}),
      Row("bare\r\nforged.mp3", {})};
  std::ostringstream Out;
  WriteReport(Out, Rows);
  EXPECT_EQ(Out.str(),
            "x.mp3?2085?2085??????07/15/21??clean.mp3\t1668\t1768\t\tLast frame invalid\t\t\t\t07/15/21\r\n"
            "bare??forged.mp3\r\n");

  TTempDir Dir;
  SaveReport(Dir.File("report.txt"), Rows);
  EXPECT_EQ(ReadFileText(Dir.File("report.txt")), Out.str());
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

// Names as the save finds them, and what it must leave: links stay links and lead to the new text;
// names at the file system's limit save as any other.
struct TLinkCase {
  const char* Name;
  std::function<void(const TTempDir& Dir)> Make;
  const char* SaveAs;
  const char* Written;             // the file that holds the new text
  std::vector<std::string> Links;  // names that must still be symbolic links
  std::vector<std::string> Names;  // the directory's names afterwards
};

void PrintTo(const TLinkCase& C, std::ostream* Out) { *Out << C.Name; }

class SaveNames : public ::testing::TestWithParam<TLinkCase> {};

TEST_P(SaveNames, LinksStayAndLeadToTheNewText) {
  const TLinkCase& C = GetParam();
  TTempDir Dir;
  C.Make(Dir);
  const std::vector<TResultRow> Rows = {FullRow()};
  SaveReport(Dir.File(C.SaveAs), Rows);
  EXPECT_EQ(ReadFileText(Dir.File(C.Written)), ReportLine(Rows[0]));
  for (const std::string& Link : C.Links) EXPECT_TRUE(fs::is_symlink(Dir.File(Link))) << Link;
  std::vector<std::string> Names;
  for (const auto& Entry : fs::recursive_directory_iterator(Dir.Path()))
    Names.push_back(Entry.path().lexically_relative(Dir.Path()).string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, C.Names);
}

const std::string kLongName = std::string(246, 'r') + ".txt";

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveNames,
    ::testing::Values(TLinkCase{"Link",
                                [](const TTempDir& D) {
                                  WriteFileBytes(D.File("real.txt"), Text("old"));
                                  fs::create_symlink("real.txt", D.File("link.txt"));
                                },
                                "link.txt",
                                "real.txt",
                                {"link.txt"},
                                {"link.txt", "real.txt"}},
                      TLinkCase{"LinkToALinkInAnotherDirectory",
                                [](const TTempDir& D) {
                                  WriteFileBytes(D.File("sub/real.txt"), Text("old"));
                                  fs::create_symlink("real.txt", D.File("sub/inner"));
                                  fs::create_symlink("sub/inner", D.File("outer"));
                                },
                                "outer",
                                "sub/real.txt",
                                {"outer", "sub/inner"},
                                {"outer", "sub", "sub/inner", "sub/real.txt"}},
                      TLinkCase{"LinkToNoFileYet",
                                [](const TTempDir& D) { fs::create_symlink("new.txt", D.File("link.txt")); },
                                "link.txt",
                                "new.txt",
                                {"link.txt"},
                                {"link.txt", "new.txt"}},
                      TLinkCase{"NameAtTheLimit",
                                [](const TTempDir& D) { WriteFileBytes(D.File(kLongName), Text("old")); },
                                kLongName.c_str(),
                                kLongName.c_str(),
                                {},
                                {kLongName}}),
    [](const ::testing::TestParamInfo<TLinkCase>& Info) { return std::string(Info.param.Name); });

// Replacing one name of a file with hard links would leave the others with the old text: the save
// is refused with a reason the window shows, and nothing changes.
TEST(Report, SaveRefusesToSplitHardLinks) {
  TTempDir Dir;
  WriteFileBytes(Dir.File("a.txt"), Text("old"));
  ASSERT_EQ(::link(Dir.File("a.txt").c_str(), Dir.File("b.txt").c_str()), 0);
  std::string What;
  try {
    SaveReport(Dir.File("a.txt"), {FullRow()});
  } catch (const EStreamError& E) {
    What = E.what();
  }
  EXPECT_NE(What.find("a.txt"), std::string::npos) << What;
  EXPECT_NE(What.find("hard links"), std::string::npos) << What;
  EXPECT_EQ(ReadFileText(Dir.File("a.txt")), "old");
  EXPECT_EQ(fs::hard_link_count(Dir.File("b.txt")), 2u);
  EXPECT_EQ(DirectoryNames(Dir.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
}

}  // namespace
