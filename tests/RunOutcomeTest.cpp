// How a run's outcome reads in the status line: files counted once by their worst finding, the
// one and many forms, and the locale's thousands separator.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "RunOutcome.h"

using namespace velorin;

namespace {

TResultRow Row(int StateIndex, std::vector<TSeverity> Severities = {}) {
  TResultRow R;
  R.StateIndex = StateIndex;
  for (const TSeverity S : Severities) {
    TFinding F;
    F.Severity = S;
    R.Findings.push_back(F);
  }
  return R;
}

}  // namespace

TEST(RunOutcome, CountsEachFileByItsWorstProblem) {
  struct TCase {
    const char* Name;
    TResultRow Row;
    TRunCounts Expected;
  };
  const TCase Cases[] = {
      {"intact", Row(0, {TSeverity::Info}), {1, 0, 0}},
      {"picture shows a fault", Row(2), {1, 1, 0}},
      {"warning only", Row(0, {TSeverity::Warning, TSeverity::Info}), {1, 0, 1}},
      {"warning and error findings", Row(0, {TSeverity::Warning, TSeverity::Error}), {1, 1, 0}},
      // A warning that tells the fault (unknown data after the last frame): the file is a warning.
      {"fault a warning tells", Row(1, {TSeverity::Warning}), {1, 0, 1}},
      // A fault no finding names: findings were not asked for.
      {"fault and info only", Row(1, {TSeverity::Info}), {1, 1, 0}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TRunCounts Counts;
    Counts.Add(C.Row);
    EXPECT_EQ(Counts.Files, C.Expected.Files);
    EXPECT_EQ(Counts.Errors, C.Expected.Errors);
    EXPECT_EQ(Counts.Warnings, C.Expected.Warnings);
  }
}

TEST(RunOutcome, Texts) {
  struct TCase {
    TRunCounts Counts;
    const char* Outcome;
  };
  const TCase Cases[] = {
      {{0, 0, 0}, "Finished: 0 files, no problems"},
      {{1, 0, 0}, "Finished: 1 file, no problems"},
      {{5, 1, 0}, "Finished: 5 files, 1 with problems (1 error)"},
      {{5, 0, 2}, "Finished: 5 files, 2 with problems (2 warnings)"},
      {{5, 2, 1}, "Finished: 5 files, 3 with problems (2 errors, 1 warning)"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(OutcomeText("Finished", C.Counts), C.Outcome);
  EXPECT_EQ(ProgressText({1, 0, 0}, "a/b.mp3"), "1 file done: a/b.mp3");
}

// Large counts are grouped as the rows' sizes are, in the locale's way.
TEST(RunOutcome, ThousandsSeparators) {
  if (!std::setlocale(LC_ALL, "en_US.UTF-8"))
    GTEST_SKIP() << "needs the en_US.UTF-8 locale: install the Debian package locales-all (./test.sh does)";
  EXPECT_EQ(OutcomeText("Aborted", {5000, 1, 2}),
            "Aborted: 5,000 files, 3 with problems (1 error, 2 warnings)");
  EXPECT_EQ(ProgressText({12345, 0, 0}, "x.mp3"), "12,345 files done: x.mp3");
  // Against the totals: the time left at the rate so far, unknown before a byte is done.
  EXPECT_EQ(ProgressOfText(
                {.FilesDone = 12345, .Files = 40000, .BytesDone = 100, .Bytes = 400, .Seconds = 30}, "x.mp3"),
            "12,345 of 40,000 files, 1:30 left \u2014 x.mp3");
  EXPECT_EQ(ProgressOfText({.FilesDone = 0, .Files = 40000, .Bytes = 400}, "x.mp3"),
            "0 of 40,000 files, --:-- left \u2014 x.mp3");
  EXPECT_EQ(OutcomeFromCatalogueText("Finished: 5,000 files, no problems", 12, 4988),
            "Finished: 5,000 files, no problems; 12 read, 4,988 unchanged taken from the catalogue");
  std::setlocale(LC_ALL, "C");
}

// Durations as the progress shows them; more files done than counted (files added meanwhile)
// are the total.
TEST(RunOutcome, TimeLeft) {
  EXPECT_EQ(DurationText(0), "0:00");
  EXPECT_EQ(DurationText(59.6), "1:00");
  EXPECT_EQ(DurationText(3600), "1:00:00");
  EXPECT_EQ(DurationText(7325), "2:02:05");
  EXPECT_LT(SecondsLeft({.FilesDone = 1, .Files = 2}), 0);
  EXPECT_DOUBLE_EQ(SecondsLeft({.FilesDone = 3, .Files = 2, .BytesDone = 50, .Bytes = 40, .Seconds = 5}), 0);
  EXPECT_EQ(NothingFoundText("Finished", "MP3, FLAC", "/music"), "Finished: no MP3, FLAC files in /music");
}
