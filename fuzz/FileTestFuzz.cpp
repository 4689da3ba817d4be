// The whole test of one file on any bytes: the bytes go into an in-memory file (memfd) that the
// tester opens by its /proc/self/fd path, as it would open a file on disk.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Details.h"
#include "FindingText.h"
#include "FuzzCheck.h"
#include "Report.h"
#include "ResultRow.h"
#include "mpeg/AudioTest.h"

using namespace velorin;

namespace {

// Read windows of the two testers: the smallest a stream allows, and the default.
constexpr std::size_t kSmallWindow = 4096;
constexpr std::size_t kLargeWindow = 1024 * 1024;

bool SameResult(const TTestResult& A, const TTestResult& B) {
  return A.CalculatedSize == B.CalculatedSize && A.PlayingTime == B.PlayingTime &&
         A.LastFrameComplete == B.LastFrameComplete && A.BravaTagFound == B.BravaTagFound &&
         A.SyncErrorCount == B.SyncErrorCount && A.LargestGap == B.LargestGap &&
         A.SyncErrorList == B.SyncErrorList && A.EndTagsSize == B.EndTagsSize;
}

// Findings point into the file, have a text and a code, and the severity of their kind.
void CheckFindings(const std::vector<TFinding>& Findings, int64_t FileSize) {
  for (const TFinding& F : Findings) {
    FUZZ_CHECK(F.Pos >= 0 && F.Pos <= FileSize);
    FUZZ_CHECK(!FindingText(F).empty() && *FindingCode(F.Id) != 0);
    FUZZ_CHECK(F.Severity == FindingKind(F.Id).Severity);
    for (const int64_t P : F.Positions) FUZZ_CHECK(P >= 0 && P < FileSize);
  }
}

// Results lie inside the file, and the error list holds the first errors the count takes in.
void CheckResult(const TTestResult& R, int64_t FileSize) {
  FUZZ_CHECK(R.CalculatedSize >= 0 && R.CalculatedSize <= FileSize);
  FUZZ_CHECK(R.PlayingTime >= 0);
  FUZZ_CHECK(!R.BravaTagFound || R.CalculatedSize < FileSize);
  FUZZ_CHECK(R.SyncErrorCount >= 0 && R.LargestGap >= 0);
  const std::vector<TSyncErrorRow> Entries = ParseSyncErrorList(R.SyncErrorList);
  const auto Listed =
      static_cast<std::size_t>(std::min(R.SyncErrorCount, TAudioTester::kMaxListedSyncErrors));
  FUZZ_CHECK(Entries.size() == Listed);
  int64_t Largest = 0;
  for (const TSyncErrorRow& Entry : Entries) {
    const auto Last = HexNumber(Entry.Last);
    const auto Expected = HexNumber(Entry.Expected);
    const auto Found = HexNumber(Entry.Found);
    FUZZ_CHECK(Last && Expected && Found);
    FUZZ_CHECK(*Last >= 0 && *Last < *Expected && *Expected < FileSize);
    FUZZ_CHECK(*Last < *Found && *Found < FileSize);
    Largest = std::max(Largest, *Found > *Expected ? *Found - *Expected : *Expected - *Found);
    // The labels of a selected error.
    FUZZ_CHECK(!SyncErrorLabels(Entry).Difference.empty());
  }
  FUZZ_CHECK(Largest <= R.LargestGap);
  if (static_cast<int64_t>(Entries.size()) == R.SyncErrorCount) FUZZ_CHECK(Largest == R.LargestGap);
}

std::size_t Tabs(const std::string& Line) {
  return static_cast<std::size_t>(std::count(Line.begin(), Line.end(), '\t'));
}

// The row of the file: 9 report fields, or 11 with all fields, on one CR LF line.
void CheckRow(const TResultRow& Row) {
  FUZZ_CHECK(Row.StateIndex >= 0 && Row.StateIndex <= 3);
  for (const bool AllFields : {false, true}) {
    const std::string Line = ReportLine(Row, AllFields);
    FUZZ_CHECK(Tabs(Line) == (AllFields ? 10u : 8u));
    FUZZ_CHECK(Line.size() >= 2 && Line.find_first_of("\r\n") == Line.size() - 2 && Line.ends_with("\r\n"));
  }
  for (const TDisplayUnit Unit : {TDisplayUnit::Decimal, TDisplayUnit::Hexadecimal, TDisplayUnit::Time})
    FUZZ_CHECK(!SizeLabels(Row, Unit).CalculatedSize.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  static TMemoryFile File;
  // The large window's tester goes from file to file as in a run; the small one starts afresh,
  // so anything left over from the previous file shows as a difference. The small one gathers
  // every finding too, which must leave the row as it is.
  static TAudioTester Kept(kLargeWindow);
  TAudioTester Fresh(kSmallWindow);
  Fresh.SetFindingOptions({.Enabled = true, .MusicCrc = true, .Deep = true});
  File.Write(Data, Size);
  const int64_t FileSize = static_cast<int64_t>(Size);

  TTestResult Large;
  Kept.TestFile(File.Path(), Large);
  TTestResult Small;
  Fresh.TestFile(File.Path(), Small);
  FUZZ_CHECK(SameResult(Large, Small));
  FUZZ_CHECK(Kept.ID3v1().Exists == Fresh.ID3v1().Exists);
  CheckResult(Large, FileSize);
  FUZZ_CHECK(Large.Findings.empty());
  CheckFindings(Small.Findings, FileSize);
  // The findings do not depend on the read window either.
  static TAudioTester KeptFindings(kLargeWindow);
  KeptFindings.SetFindingOptions({.Enabled = true, .MusicCrc = true, .Deep = true});
  TTestResult LargeFindings;
  KeptFindings.TestFile(File.Path(), LargeFindings);
  FUZZ_CHECK(LargeFindings.Findings == Small.Findings);

  const TFileEntry Entry{"fuzz.mp3", "", FileSize, 0};
  const TResultRow Row = MakeResultRow(Entry, FileSize, Large, Kept.ID3v1().Exists);
  CheckRow(Row);
  FUZZ_CHECK(ReportLine(Row, true) ==
             ReportLine(MakeResultRow(Entry, FileSize, Small, Fresh.ID3v1().Exists), true));
  return 0;
}
