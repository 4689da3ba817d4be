// Result rows built from test results, the files list's order, and the detail texts read back
// from a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Details.h"
#include "MessageTable.h"
#include "ResultRow.h"
#include "RunFixtures.h"
#include "SortOrder.h"

using namespace velorin;
using namespace velorin::fixtures;

namespace {

struct TRowCase {
  const char* Name;
  TTestResult Result;
  int64_t FileSize;
  bool Id3v1;
  // Expected sub-items 0-4 and 8, and the state image.
  const char* Calculated;
  const char* Physical;
  const char* Id3v1Text;
  const char* LastFrame;
  const char* SynchroErrors;
  const char* Brava;
  int State;
};

TTestResult Result(int64_t Calculated, bool Complete, int64_t Errors = 0, int64_t Gap = 0,
                   bool Brava = false) {
  TTestResult R;
  R.CalculatedSize = Calculated;
  R.LastFrameComplete = Complete;
  R.SyncErrorCount = Errors;
  R.LargestGap = Gap;
  R.BravaTagFound = Brava;
  return R;
}

const TRowCase kRowCases[] = {
    {"intact", Result(2085, true), 2085, false, "2085", "2085", "", "", "", "", 0},
    {"equal but incomplete", Result(2085, false), 2085, false, "2085", "2085", "", "a", "", "", 1},
    {"truncated", Result(1668, true), 1768, false, "1668", "1768", "", "Last frame truncated", "", "", 1},
    {"invalid", Result(1668, false), 1768, false, "1668", "1768", "", "Last frame invalid", "", "", 1},
    {"sync errors only", Result(2085, true, 3, 417), 2085, false, "2085", "2085", "", "", "3 / 417", "", 2},
    {"both", Result(2085, false, 3, 417), 2085, false, "2085", "2085", "", "a", "3 / 417", "", 3},
    {"ID3v1 taken off", Result(2085, true), 2213, true, "2085", "2085", "Ends with Id3v1 tag", "", "", "", 0},
    {"only an ID3v1 tag", Result(0, false), 128, true, "0", "0", "Ends with Id3v1 tag", "a", "", "", 1},
    {"no frame at all", Result(0, false), 1000, false, "0", "1000", "", "Last frame invalid", "", "", 1},
    {"Brava tag", Result(1668, true, 0, 0, true), 1800, false, "1668", "1800", "", "Last frame truncated", "",
     "Brava tag found", 1},
};

TEST(ResultRow, SubItemsAndStateImageFollowTheTestResult) {
  for (const TRowCase& C : kRowCases) {
    SCOPED_TRACE(C.Name);
    TTestResult R = C.Result;
    R.PlayingTime = 130;
    if (R.SyncErrorCount != 0) R.SyncErrorList = "00:00:00/000000/0001A1/000342";
    if (C.Id3v1) R.EndTagsSize = TID3v1Tag::kSize;
    const TFileEntry Entry{"x.mp3", "A/B", C.FileSize, LocalTime(2021, 7, 15, 13, 45, 31)};
    const TResultRow Row = MakeResultRow(Entry, C.FileSize, R, C.Id3v1);
    EXPECT_EQ(Row.Caption, "x.mp3");
    ASSERT_EQ(Row.SubItems.size(), 10u);
    EXPECT_EQ(Row.SubItem(siCalculatedSize), C.Calculated);
    EXPECT_EQ(Row.SubItem(siPhysicalSize), C.Physical);
    EXPECT_EQ(Row.SubItem(siId3v1), C.Id3v1Text);
    EXPECT_EQ(Row.SubItem(siLastFrame), C.LastFrame);
    EXPECT_EQ(Row.SubItem(siSynchroErrors), C.SynchroErrors);
    EXPECT_EQ(Row.SubItem(siSynchroList), R.SyncErrorList);
    EXPECT_EQ(Row.SubItem(siDirectory), "A/B");
    EXPECT_EQ(Row.SubItem(siFileDate), "07/15/21 13:45:30");
    EXPECT_EQ(Row.SubItem(siBravaTag), C.Brava);
    EXPECT_EQ(Row.SubItem(siPlayingTime), "130");
    EXPECT_EQ(Row.StateIndex, C.State);
  }
}

TEST(ResultRow, TakesMessagesFromTheTableWhenBuilt) {
  const std::string Saved = MessageTable[msgLastFrameInvalid];
  MessageTable[msgLastFrameInvalid] = "Letzter Frame ungueltig";
  const TResultRow Row = MakeResultRow({"x.mp3", "", 1000, 0}, 1000, Result(0, false), false);
  MessageTable[msgLastFrameInvalid] = Saved;
  EXPECT_EQ(Row.SubItem(siLastFrame), "Letzter Frame ungueltig");
}

TResultRow Named(const std::string& Caption, const std::string& Dir = "") {
  TResultRow Row;
  Row.Caption = Caption;
  Row.SubItems.resize(kSubItemCount);
  Row.SubItems[siDirectory] = Dir;
  return Row;
}

int Sign(int V) { return (V > 0) - (V < 0); }

struct TCompareCase {
  TSortOrder Order;
  const char* DirA;
  const char* NameA;
  const char* DirB;
  const char* NameB;
  int Expected;  // sign
};

const TCompareCase kCompareCases[] = {
    {TSortOrder::ByName, "", "b.mp3", "", "A.mp3", 1},
    {TSortOrder::ByName, "", "abc.mp3", "", "ABC.mp3", 0},
    {TSortOrder::ByName, "", "abc", "", "abc.mp3", -1},  // a key that begins the other sorts first
    // Lower case is taken as upper case, not the other way round: "Z" (90) sorts before "_" (95).
    {TSortOrder::ByName, "", "xz.mp3", "", "x_.mp3", -1},
    {TSortOrder::ByName, "", "x[.mp3", "", "xz.mp3", 1},
    // Bytes beyond ASCII compare by their code and are not case-folded.
    {TSortOrder::ByName, "", "\xC3\xA9.mp3", "", "f.mp3", 1},
    {TSortOrder::ByName, "", "\xC3\x89.mp3", "", "\xC3\xA9.mp3", -1},
    // The name order ignores the directory.
    {TSortOrder::ByName, "Z", "a.mp3", "A", "b.mp3", -1},
    // By directory a file directly in the root ("/y.mp3") comes before "A/x.mp3" and "_b/z.mp3".
    {TSortOrder::ByDirectory, "", "y.mp3", "A", "x.mp3", -1},
    {TSortOrder::ByDirectory, "A", "x.mp3", "_b", "z.mp3", -1},
    {TSortOrder::ByDirectory, "", "y.mp3", "_b", "z.mp3", -1},
    {TSortOrder::ByDirectory, "a/b", "X.mp3", "A/B", "x.mp3", 0},
    // The whole key counts, not the directory first: "A/Z.MP3" after "A/B/A.MP3".
    {TSortOrder::ByDirectory, "A", "z.mp3", "A/B", "a.mp3", 1},
    {TSortOrder::ByDirectory, "AB", "a.mp3", "A", "z.mp3", 1},
};

TEST(SortOrder, ComparesKeysCaseInsensitivelyInAToZOnly) {
  for (const TCompareCase& C : kCompareCases) {
    SCOPED_TRACE(std::string(C.DirA) + "|" + C.NameA + " vs " + C.DirB + "|" + C.NameB);
    const TResultRow A = Named(C.NameA, C.DirA);
    const TResultRow B = Named(C.NameB, C.DirB);
    EXPECT_EQ(Sign(lv_FilesCompare(A, B, C.Order)), C.Expected);
    EXPECT_EQ(Sign(lv_FilesCompare(B, A, C.Order)), -C.Expected);
    EXPECT_EQ(Sign(FoldedSortKey(A, C.Order).compare(FoldedSortKey(B, C.Order))), C.Expected);
  }
}

TEST(SortOrder, SortRowsOrdersByEitherKey) {
  std::vector<TResultRow> Rows = {Named("z.mp3", "_b"), Named("w.mp3", "b"), Named("x.mp3", "A"),
                                  Named("y.mp3", "")};
  SortRows(Rows, TSortOrder::ByName);
  EXPECT_EQ(Captions(Rows), (std::vector<std::string>{"w.mp3", "x.mp3", "y.mp3", "z.mp3"}));
  SortRows(Rows, TSortOrder::ByDirectory);
  EXPECT_EQ(Captions(Rows), (std::vector<std::string>{"y.mp3", "x.mp3", "w.mp3", "z.mp3"}));
  // Equal keys keep their order.
  Rows = {Named("b.mp3", "2"), Named("A.mp3", "1"), Named("a.mp3", "3"), Named("B.mp3", "4")};
  SortRows(Rows, TSortOrder::ByName);
  EXPECT_EQ(Captions(Rows), (std::vector<std::string>{"A.mp3", "a.mp3", "b.mp3", "B.mp3"}));
  // Rows moved along orders of many cycles, long and short, and with equal keys, end as a stable
  // sort by the comparison puts them.
  for (const std::size_t Stride : {1u, 3u, 7u, 11u, 50u}) {
    SCOPED_TRACE(Stride);
    Rows.clear();
    for (std::size_t I = 0; I < 101; ++I) {
      Rows.push_back(Named(std::to_string((I * Stride) % 101 % 37) + ".mp3", std::to_string(I % 5)));
      Rows.back().ProgressBytes = static_cast<int64_t>(I);  // tells rows of equal keys apart
    }
    for (const TSortOrder Order : {TSortOrder::ByName, TSortOrder::ByDirectory}) {
      std::vector<TResultRow> Expected = Rows;
      std::stable_sort(Expected.begin(), Expected.end(), [Order](const TResultRow& A, const TResultRow& B) {
        return lv_FilesCompare(A, B, Order) < 0;
      });
      SortRows(Rows, Order);
      ASSERT_EQ(Rows.size(), Expected.size());
      for (std::size_t I = 0; I < Rows.size(); ++I)
        EXPECT_EQ(Rows[I].ProgressBytes, Expected[I].ProgressBytes) << I;
    }
  }
}

TEST(Details, SyncErrorListParsesIntoRowsWithTheirDifference) {
  const auto Rows = ParseSyncErrorList("00:01:23/0001A0/0001B4/0001C8#00:02:00/0002F0/000300/0002F8");
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].Caption, "0:01:23");
  EXPECT_EQ(Rows[0].Last, "0001A0");
  EXPECT_EQ(Rows[0].Expected, "0001B4");
  EXPECT_EQ(Rows[0].Found, "0001C8");
  EXPECT_EQ(Rows[1].Caption, "0:02:00");
  EXPECT_EQ(Rows[1].Found, "0002F8");

  const TSyncErrorLabels First = SyncErrorLabels(Rows[0]);
  EXPECT_EQ(First.Last, "Last ok frame found 0001A0");
  EXPECT_EQ(First.Expected, "Next expected frame 0001B4");
  EXPECT_EQ(First.Found, "Next frame found 0001C8");
  EXPECT_EQ(First.Difference, "Difference 000014");                     // found after expected
  EXPECT_EQ(SyncErrorLabels(Rows[1]).Difference, "Difference 000008");  // found before expected
}

TEST(Details, SyncErrorListReadsAnyWidthOfFields) {
  struct TCase {
    const char* Text;
    TSyncErrorRow Row;
    const char* Difference;
  };
  const TCase Cases[] = {
      {"00:00:07/000000/0001A1/000342", {"0:00:07", "000000", "0001A1", "000342"}, "Difference 0001A1"},
      // Past 16 MiB positions take seven digits.
      {"00:10:00/1000000/10001A1/1000342", {"0:10:00", "1000000", "10001A1", "1000342"}, "Difference 0001A1"},
      // Widths differ: the distance is numeric, not by comparing the texts.
      {"00:00:01/FFFF00/FFFFFF/1000010", {"0:00:01", "FFFF00", "FFFFFF", "1000010"}, "Difference 000011"},
      // A time format of another length.
      {"12:01:23 AM/0001A0/0001B4/0001C8", {"2:01:23 AM", "0001A0", "0001B4", "0001C8"}, "Difference 000014"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    const auto Rows = ParseSyncErrorList(C.Text);
    ASSERT_EQ(Rows.size(), 1u);
    EXPECT_EQ(Rows[0].Caption, C.Row.Caption);
    EXPECT_EQ(Rows[0].Last, C.Row.Last);
    EXPECT_EQ(Rows[0].Expected, C.Row.Expected);
    EXPECT_EQ(Rows[0].Found, C.Row.Found);
    EXPECT_EQ(SyncErrorLabels(Rows[0]).Difference, C.Difference);
  }
  EXPECT_TRUE(ParseSyncErrorList("").empty());
}

// The list's width is taken from these: every hour of the day, as the list shows an entry.
TEST(Details, SyncErrorCaptionSamplesCoverTheDay) {
  const std::vector<std::string> Samples = SyncErrorCaptionSamples();
  ASSERT_EQ(Samples.size(), 24u);
  EXPECT_EQ(Samples[0], "0:59:59");
  EXPECT_EQ(Samples[12], "2:59:59");
  EXPECT_EQ(Samples[23], "3:59:59");
}

TEST(Details, SplitAtSeparatorsKeepsEmptyParts) {
  struct TCase {
    const char* Text;
    std::vector<std::string> Parts;
  };
  const TCase Cases[] = {
      {"", {""}},                          // no separator: the text itself
      {"a/bc/d", {"a", "bc", "d"}},        // plain fields
      {"/a//b/", {"", "a", "", "b", ""}},  // separators at both ends and side by side
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(SplitAtSeparators(C.Text, '/'), C.Parts);
  }
}

TResultRow Sizes(const std::string& Calculated, const std::string& Real, const std::string& Ms) {
  TResultRow Row = Named("x.mp3");
  Row.SubItems[siCalculatedSize] = Calculated;
  Row.SubItems[siPhysicalSize] = Real;
  Row.SubItems[siPlayingTime] = Ms;
  return Row;
}

TEST(Details, SizeLabelsInEveryUnit) {
  const TResultRow Row = Sizes("1234567", "1234500", "0");
  // The C locale has no thousands separator.
  const TSizeLabels Decimal = SizeLabels(Row, TDisplayUnit::Decimal);
  EXPECT_EQ(Decimal.CalculatedSize, "Calculated size 1234567");
  EXPECT_EQ(Decimal.RealSize, "Real size 1234500");
  EXPECT_EQ(Decimal.Difference, "Difference -67");
  const TSizeLabels Hex = SizeLabels(Row, TDisplayUnit::Hexadecimal);
  EXPECT_EQ(Hex.CalculatedSize, "Calculated size 12D687");
  EXPECT_EQ(Hex.RealSize, "Real size 12D644");
  EXPECT_EQ(Hex.Difference, "Difference FFFFFFBD");

  const TSizeLabels Time = SizeLabels(Sizes("3200000", "3240000", "200000"), TDisplayUnit::Time);
  EXPECT_EQ(Time.CalculatedSize, "Calculated size 00:03:20");
  EXPECT_EQ(Time.RealSize, "Real size 00:03:22");  // 202.5 s, the half second dropped
  EXPECT_EQ(Time.Difference, "Difference 00:00:02");
  EXPECT_EQ(SizeLabels(Sizes("3240000", "3200000", "200000"), TDisplayUnit::Time).Difference,
            "Difference 00:00:02");

  const TSizeLabels NoFrames = SizeLabels(Sizes("0", "1000", "200000"), TDisplayUnit::Time);
  EXPECT_EQ(NoFrames.CalculatedSize, "Calculated size 00:03:20");
  EXPECT_EQ(NoFrames.RealSize, "");
  EXPECT_EQ(NoFrames.Difference, "");
}

TEST(Details, SummaryAndFullNameLabels) {
  TResultRow Row = Named("x.mp3", "sub/dir");
  EXPECT_EQ(FileFullName(Row), "sub/dir/x.mp3");
  EXPECT_EQ(SynchroErrorsLabel(Row), "");
  Row.SubItems[siSynchroErrors] = "3 / 417";
  // The value is one unbreakable word after the caption.
  EXPECT_EQ(SynchroErrorsLabel(Row), "Synchronization errors 3\u00A0/\u00A0417");
  EXPECT_EQ(FileFullName(Named("x.mp3")), "x.mp3");
}

}  // namespace
