// Result rows built from test results, the files list's order, and the detail texts read back
// from a row.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Details.h"
#include "FindingKinds.h"
#include "FindingText.h"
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
  EXPECT_EQ(Samples[0], "0:59:59.999");
  EXPECT_EQ(Samples[12], "2:59:59.999");
  EXPECT_EQ(Samples[23], "3:59:59.999");
}

// Errors a fraction of a second apart read apart: the captions take the entries' milliseconds
// from the row's numbers; the stored text (and the report) keeps its whole seconds.
TEST(Details, SyncErrorRowsShowMilliseconds) {
  TResultRow Row = Named("x.mp3");
  Row.SubItems[siSynchroList] = "00:00:02/0001A0/0001B4/0001C8#00:00:02/0002F0/000300/0002F8";
  Row.Values.SyncErrors = {{2351, 0x1A0, 0x1B4, 0x1C8}, {2402, 0x2F0, 0x300, 0x2F8}};
  const std::vector<TSyncErrorRow> Rows = SyncErrorRows(Row);
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[0].Caption, "0:00:02.351");
  EXPECT_EQ(Rows[0].Found, "0001C8");
  EXPECT_EQ(Rows[1].Caption, "0:00:02.402");
  EXPECT_EQ(Rows[1].Expected, "000300");
  // Numbers that are not the text's entries: the text as it is.
  Row.Values.SyncErrors.pop_back();
  EXPECT_EQ(SyncErrorRows(Row)[0].Caption, "0:00:02");
  EXPECT_TRUE(SyncErrorRows(Named("y.mp3")).empty());
}

TFinding Finding(TFindingId Id, int64_t Count = 0) {
  TFinding F;
  F.Id = Id;
  F.Severity = FindingKind(Id).Severity;
  F.Count = Count;
  return F;
}

std::vector<std::string> Codes(const std::vector<TFinding>& Findings) {
  std::vector<std::string> Codes;
  for (const TFinding& F : Findings) Codes.push_back(FindingCode(F.Id));
  return Codes;
}

// What a row's fields show becomes a finding where none says it already, and the row then counts
// by its findings alone.
TEST(RowFindings, FaultsOfTheFieldsAreFindings) {
  using enum TFindingId;
  TTestResult Gap = Result(2085, true, 2, 1000);
  Gap.SyncErrors = {{1234, 0, 417, 1417}, {2000, 1417, 1834, 1840}};
  struct TCase {
    const char* Name;
    TTestResult Result;
    int64_t FileSize;
    TFormat Format;
    std::vector<TFinding> Found;  // what the walk's findings were
    std::vector<std::string> Codes;
    TRowSeverity Severity;
  };
  const TCase Cases[] = {
      {"intact", Result(2085, true), 2085, TFormat::Mp3, {Finding(EndTag)}, {"end-tag"}, TRowSeverity::Fine},
      {"cut: its finding says it",
       Result(1668, false),
       1768,
       TFormat::Mp3,
       {Finding(EndCut)},
       {"end-cut"},
       TRowSeverity::Error},
      // Unknown data after the last frame is a warning, whatever the last frame's field says.
      {"junk after the frames",
       Result(1668, false),
       1768,
       TFormat::Mp3,
       {Finding(EndJunk)},
       {"end-junk"},
       TRowSeverity::Warning},
      {"sync errors", Gap, 2085, TFormat::Mp3, {Finding(EndTag)}, {"sync", "end-tag"}, TRowSeverity::Error},
      {"sync errors a FLAC finding tells",
       Gap,
       2085,
       TFormat::Flac,
       {Finding(FlacLost)},
       {"flac-lost"},
       TRowSeverity::Error},
      {"sync errors no FLAC finding tells",
       Gap,
       2085,
       TFormat::Flac,
       {Finding(FlacOk)},
       {"sync", "flac-ok"},
       TRowSeverity::Error},
      {"no frames",
       Result(0, false),
       1000,
       TFormat::Mp3,
       {Finding(JunkStart)},
       {"no-frames", "junk-start"},
       TRowSeverity::Error},
      {"empty", Result(0, false), 0, TFormat::Mp3, {}, {"no-frames"}, TRowSeverity::Error},
      // A Brava tag, say.
      {"last frame nothing explains",
       Result(1668, true),
       1768,
       TFormat::Mp3,
       {Finding(EndTag)},
       {"last-frame", "end-tag"},
       TRowSeverity::Error},
      // The walk ends where the VBR header's byte count says; the header is what is wrong.
      {"VBR header's byte count",
       Result(1668, true),
       1768,
       TFormat::Mp3,
       {Finding(VbrBytes)},
       {"vbr-bytes"},
       TRowSeverity::Warning},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TTestResult R = C.Result;
    R.PlayingTime = C.Result.CalculatedSize == 0 ? 0 : 130;
    R.Findings = C.Found;
    TResultRow Row = MakeResultRow({"x.mp3", "", C.FileSize, 0}, C.FileSize, R, false);
    Row.Format = C.Format;
    AddRowFindings(Row);
    EXPECT_EQ(Codes(Row.Findings), C.Codes);
    EXPECT_EQ(RowSeverity(Row), C.Severity);
    // Once is enough: a row read back from a catalogue is completed again.
    const std::vector<TFinding> Once = Row.Findings;
    AddRowFindings(Row);
    EXPECT_EQ(Row.Findings, Once);
  }

  TTestResult R = Gap;
  TResultRow Row = MakeResultRow({"x.mp3", "", 2085, 0}, 2085, R, false);
  AddRowFindings(Row);
  ASSERT_EQ(Row.Findings.size(), 1u);
  EXPECT_EQ(
      FindingText(Row.Findings[0]),
      "Synchronization errors: 2, the largest gap 1000 bytes (at 0001A1 (0:01.234), 00072A (0:02.000))");
  Row = MakeResultRow({"x.mp3", "", 1768, 0}, 1768, Result(1668, true), false);
  AddRowFindings(Row);
  EXPECT_EQ(FindingText(Row.Findings.at(0)),
            "The last frame does not end where the audio does (1768 bytes): the frames end at 000684");
  // A row whose findings were not asked for: the fault of its fields is an error.
  EXPECT_EQ(RowSeverity(MakeResultRow({"x.mp3", "", 1768, 0}, 1768, Result(1668, true), false)),
            TRowSeverity::Error);
}

// Errors, then warnings, then info, each "more" line after the kind it counts more of.
TEST(RowFindings, SortedWorstFirst) {
  using enum TFindingId;
  std::vector<TFinding> Findings = {Finding(EndTag, 1),   Finding(JunkStart, 2),    Finding(MoreFindings, 3),
                                    Finding(FrameCrc, 4), Finding(MoreFindings, 5), Finding(EndTag, 6),
                                    Finding(EndCut, 7),   Finding(VbrBytes, 8)};
  SortFindings(Findings);
  std::vector<int64_t> Order;
  for (const TFinding& F : Findings) Order.push_back(F.Count);
  EXPECT_EQ(Order, (std::vector<int64_t>{4, 5, 7, 2, 3, 8, 1, 6}));
  SortFindings(Findings);
  Order.clear();
  for (const TFinding& F : Findings) Order.push_back(F.Count);
  EXPECT_EQ(Order, (std::vector<int64_t>{4, 5, 7, 2, 3, 8, 1, 6}));

  TResultRow Row = Named("x.mp3");
  EXPECT_EQ(FirstProblemText(Row), "");
  Row.Findings = {Finding(EndTag, 128)};
  EXPECT_EQ(FirstProblemText(Row), "");
  TFinding Junk = Finding(EndJunk, 300);
  Junk.Pos = 0x1000;
  Row.Findings.push_back(Junk);
  EXPECT_EQ(FirstProblemText(Row), "300 bytes of unknown data after the last frame at 001000");
  Row.Findings.push_back(Finding(NoFrames));
  EXPECT_EQ(FirstProblemText(Row), "No audio frame in the file");
}

// Problems first: errors, then warnings, then the rest, each group by name; the key sorts alike.
TEST(SortOrder, ProblemsFirstThenByName) {
  using enum TFindingId;
  const auto With = [](const char* Name, std::vector<TFinding> Findings, int State = 0) {
    TResultRow Row = Named(Name, "dir");
    Row.Findings = std::move(Findings);
    Row.StateIndex = State;
    return Row;
  };
  std::vector<TResultRow> Rows = {With("a.mp3", {Finding(EndTag)}),
                                  With("b.mp3", {Finding(EndJunk)}, 1),
                                  With("C.mp3", {Finding(EndTag), Finding(EndCut)}, 1),
                                  With("d.mp3", {}),
                                  With("e.mp3", {}, 2),
                                  With("F.mp3", {Finding(JunkStart)}),
                                  With("c.mp3", {Finding(FrameCrc)})};
  for (std::size_t I = 0; I < Rows.size(); ++I)
    for (std::size_t J = 0; J < Rows.size(); ++J)
      EXPECT_EQ(Sign(lv_FilesCompare(Rows[I], Rows[J], TSortOrder::ByProblems)),
                Sign(FoldedSortKey(Rows[I], TSortOrder::ByProblems)
                         .compare(FoldedSortKey(Rows[J], TSortOrder::ByProblems))))
          << I << " " << J;
  SortRows(Rows, TSortOrder::ByProblems);
  EXPECT_EQ(Captions(Rows),
            (std::vector<std::string>{"C.mp3", "c.mp3", "e.mp3", "b.mp3", "F.mp3", "a.mp3", "d.mp3"}));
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
