// The progress line of velorin-check on a terminal: the bar and its figures, and how a long name
// is cut to the terminal's width.

#include "ProgressBar.h"

#include <gtest/gtest.h>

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

TEST(ProgressBar, ShowsFilesPercentRateAndTimeLeft) {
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
TEST(ProgressBar, LongNamesKeepTheirEnd) {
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
  // Narrower than the figures: they are cut, the name is left out.
  EXPECT_EQ(Characters(ProgressLine({2, 9, 10, 100, 1, Name}, 30)), 29u);
}

}  // namespace
