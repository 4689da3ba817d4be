// The progress line of velorin-check on a terminal: the bar and its figures, and how a long name
// is cut to the terminal's width.

#include "ProgressBar.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

using namespace velorin;

namespace {

// Characters as a terminal shows them, each UTF-8 sequence as one.
std::size_t Characters(const std::string& Text) {
  std::size_t N = 0;
  for (const char C : Text) N += (static_cast<unsigned char>(C) & 0xC0) != 0x80;
  return N;
}

// Names measured as a terminal in UTF-8 shows them, as velorin-check measures them.
class ProgressBar : public ::testing::Test {
 protected:
  void SetUp() override {
    Previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  }
  void TearDown() override { std::setlocale(LC_CTYPE, Previous.c_str()); }

 private:
  std::string Previous;
};

TEST_F(ProgressBar, ShowsFilesPercentRateAndTimeLeft) {
  struct TCase {
    const char* Name;
    TProgress Progress;
    std::string Line;
  };
  const std::vector<TCase> Cases = {
      {"before the first file",
       {0, 5, 0, 1'000'000'000, 0, "a"},
       "[--------------------]   0% 0/5 files 0 MB/s --:-- left  a"},
      {"half of the bytes in 5 s",
       {1, 5, 500'000'000, 1'000'000'000, 5, "sub/b.mp3"},
       "[##########----------]  50% 1/5 files 100 MB/s 0:05 left  sub/b.mp3"},
      {"hours left",
       {1, 2, 1'000'000, 10'000'000'000, 1, ""},
       "[--------------------]   0% 1/2 files 1 MB/s 2:46:39 left  "},
      {"more than were counted",
       {7, 5, 3'000, 2'000, 1, ""},
       "[####################] 100% 7/7 files 0 MB/s 0:00 left  "},
      {"files without bytes count by files",
       {1, 4, 0, 0, 1, ""},
       "[#####---------------]  25% 1/4 files 0 MB/s --:-- left  "},
      {"control characters",
       {0, 1, 0, 10, 0, "a\x1B[2J\tb"},
       "[--------------------]   0% 0/1 files 0 MB/s --:-- left  a?[2J?b"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(ProgressLine(C.Progress, 200), C.Line);
  }
}

// The line never reaches the last column, where a terminal would wrap it; a long name keeps its
// end, and a character of several bytes is never cut.
TEST_F(ProgressBar, LongNamesKeepTheirEnd) {
  const std::string Name =
      "Artist \xC3\x84rger/Album (1975)/" + std::string(40, 'x') + "/01 - Title \xE2\x82\xAC.mp3";
  for (const int Columns : {80, 72, 100}) {
    SCOPED_TRACE(Columns);
    const std::string Line = ProgressLine({2, 9, 10, 100, 1, Name}, Columns);
    EXPECT_EQ(Characters(Line), static_cast<std::size_t>(Columns - 1)) << Line;
    EXPECT_TRUE(Line.ends_with(" Title \xE2\x82\xAC.mp3")) << Line;
    EXPECT_NE(Line.find("left  ..."), std::string::npos) << Line;
  }
  EXPECT_EQ(ProgressLine({2, 9, 10, 100, 1, "short.mp3"}, 80),
            "[##------------------]  10% 2/9 files 0 MB/s 0:09 left  short.mp3");
  // Narrower than the figures: fewer of them, and still as much of the name as fits.
  EXPECT_EQ(ProgressLine({2, 9, 10, 100, 1, Name}, 30), "10% 2/9 files  ...Title \xE2\x82\xAC.mp3");
  EXPECT_EQ(ProgressLine({2, 9, 10, 100, 1, Name}, 50),
            "10% 2/9 files 0 MB/s 0:09 left  ... - Title \xE2\x82\xAC.mp3");
}

// Columns as a terminal takes them: East Asian wide characters two, combining marks none; bytes
// that are no UTF-8 and characters that are not printable one each, shown as "?".
TEST_F(ProgressBar, MeasuresColumnsNotCharacters) {
  struct TCase {
    const char* Text;
    int Columns;
    const char* Shown;
  };
  const TCase Cases[] = {
      {"abc.mp3", 7, "abc.mp3"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", 4, "\xE6\x9D\xB1\xE4\xBA\xAC"},  // two wide ideographs
      {"\xEC\x9D\x8C\xEC\x95\x85", 4, "\xEC\x9D\x8C\xEC\x95\x85"},  // Hangul syllables
      {"e\xCC\x81", 1, "e\xCC\x81"},                                // e and a combining accent
      {"a\xFF\xFEz", 4, "a??z"},                                    // not UTF-8
      {"\xE6\x9D", 2, "??"},                                        // a character cut short
      {"\x9B"
       "2J",
       3, "?2J"},  // a lone C1 byte
      {"\xC2\x9B"
       "2J",
       3, "?2J"},  // C1 control as UTF-8
      {"\x1B[2J", 4, "?[2J"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(C.Text)));
    EXPECT_EQ(TerminalColumns(C.Text), C.Columns);
    EXPECT_EQ(TerminalText(C.Text), C.Shown);
  }
}

// A name of wide characters is cut by columns, never inside a character, and the line stays
// narrower than the terminal at every width, also where a wide character would take the last
// column but one.
TEST_F(ProgressBar, WideNamesFitTheLine) {
  // Ten wide characters around a slash, then " 01.mp3".
  const std::string Wide =
      "\xE6\x9D\xB1\xE4\xBA\xAC/\xE6\x9D\xB1\xE4\xBA\xAC\xE3\x81\xAE"
      "\xE5\xA4\x9C\xE3\x81\xAB\xE6\xAD\x8C\xE3\x81\x86\xE5\xA4\x9C "
      "01.mp3";
  ASSERT_EQ(TerminalColumns(Wide), 2 * 10 + 1 + 7);
  for (int Columns = 1; Columns <= 120; ++Columns) {
    SCOPED_TRACE(Columns);
    const std::string Line = ProgressLine({2, 9, 10, 100, 1, Wide}, Columns);
    EXPECT_LT(TerminalColumns(Line), Columns) << Line;
    EXPECT_EQ(TerminalText(Line), Line);
    if (Columns >= 30) {
      const auto Name =
          Line.find("left  ") != std::string::npos ? Line.find("left  ") + 6 : Line.find("files  ") + 7;
      std::string Shown = Line.substr(Name);
      if (Shown.starts_with("...")) {
        Shown.erase(0, 3);
        EXPECT_TRUE(Wide.ends_with(Shown)) << Line;
        // A wide character that does not fit leaves at most one column free.
        EXPECT_GE(TerminalColumns(Line), Columns - 2) << Line;
      } else if (!Shown.empty()) {
        EXPECT_EQ(Shown, Wide) << Line;
      } else {
        // No room for "..." and a character after the figures.
        EXPECT_GE(TerminalColumns(Line), Columns - 4) << Line;
      }
    }
  }
  EXPECT_EQ(ProgressLine({2, 9, 10, 100, 1, Wide}, 200),
            "[##------------------]  10% 2/9 files 0 MB/s 0:09 left  " + Wide);
}

// Below 30 columns: the percentage and the files, then the percentage alone, then nothing.
TEST_F(ProgressBar, NarrowTerminalsGetTheShortForm) {
  const TProgress P{2, 9, 10, 100, 1, "a/long/name.mp3"};
  const std::vector<std::pair<int, std::string>> Cases = {
      {29, "10% 2/9"}, {10, "10% 2/9"}, {8, "10% 2/9"}, {7, "10%"}, {4, "10%"}, {3, ""}, {1, ""}, {0, ""}};
  for (const auto& [Columns, Line] : Cases) {
    SCOPED_TRACE(Columns);
    EXPECT_EQ(ProgressLine(P, Columns), Line);
  }
  EXPECT_EQ(ProgressLine({1234, 5678, 10, 100, 1, ""}, 10), "10%");
}

}  // namespace
