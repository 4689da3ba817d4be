// The synchronisation error list parser and the detail labels on any text; the sizes and the
// playing time of the rows the labels read come from the entries' fields.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Details.h"
#include "FuzzCheck.h"
#include "Report.h"
#include "ResultRow.h"

using namespace velorin;

namespace {

// The parser's own split, pinned down by two properties that together allow only one result: no
// part holds the separator, and the parts joined with it give the text back.
std::vector<std::string> CheckedSplit(const std::string& Text, char Separator) {
  const std::vector<std::string> Parts = SplitAtSeparators(Text, Separator);
  FUZZ_CHECK(!Parts.empty());
  std::string Joined;
  for (std::size_t I = 0; I < Parts.size(); ++I) {
    FUZZ_CHECK(Parts[I].find(Separator) == std::string::npos);
    if (I > 0) Joined += Separator;
    Joined += Parts[I];
  }
  FUZZ_CHECK(Joined == Text);
  return Parts;
}

bool HexDigits(const std::string& Text, const char* Digits = "0123456789ABCDEF") {
  return !Text.empty() && Text.find_first_not_of(Digits) == std::string::npos;
}

// A position as the walk writes it, and short enough for any arithmetic on two of them.
bool PlainPosition(const std::string& Text) {
  return Text.size() <= 15 && HexDigits(Text, "0123456789abcdefABCDEF");
}

std::string NoBreak(const std::string& Text) {
  std::string Out;
  for (const char C : Text) Out += C == ' ' ? std::string("\u00A0") : std::string(1, C);
  return Out;
}

TResultRow RowWith(const std::string& Calculated, const std::string& Real, const std::string& PlayingTime) {
  TResultRow Row;
  Row.SubItems.resize(kSubItemCount);
  Row.SubItems[siCalculatedSize] = Calculated;
  Row.SubItems[siPhysicalSize] = Real;
  Row.SubItems[siPlayingTime] = PlayingTime;
  return Row;
}

void CheckSizeLabels(const TResultRow& Row) {
  for (const TDisplayUnit Unit : {TDisplayUnit::Decimal, TDisplayUnit::Hexadecimal, TDisplayUnit::Time}) {
    const TSizeLabels L = SizeLabels(Row, Unit);
    FUZZ_CHECK(!L.CalculatedSize.empty());
    const bool Shown = Unit != TDisplayUnit::Time || DecimalValue(Row.SubItem(siCalculatedSize)) != 0;
    FUZZ_CHECK(L.RealSize.empty() != Shown && L.Difference.empty() != Shown);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  const std::vector<TSyncErrorRow> Rows = ParseSyncErrorList(Text);
  if (Text.empty()) {
    FUZZ_CHECK(Rows.empty());
    return 0;
  }
  // One row per entry; its fields are the entry's first four, the time without its first character.
  const std::vector<std::string> Entries = CheckedSplit(Text, '#');
  FUZZ_CHECK(Rows.size() == Entries.size());
  for (std::size_t I = 0; I < Rows.size(); ++I) {
    const TSyncErrorRow& Row = Rows[I];
    std::vector<std::string> Fields = CheckedSplit(Entries[I], '/');
    Fields.resize(4);
    FUZZ_CHECK(Row.Caption == (Fields[0].empty() ? "" : Fields[0].substr(1)));
    FUZZ_CHECK(Row.Last == Fields[1] && Row.Expected == Fields[2] && Row.Found == Fields[3]);

    // A label's value keeps its text, its blanks as no-break spaces.
    const TSyncErrorLabels L = SyncErrorLabels(Row);
    FUZZ_CHECK(L.Last.ends_with(NoBreak(Row.Last)) && L.Expected.ends_with(NoBreak(Row.Expected)) &&
               L.Found.ends_with(NoBreak(Row.Found)));
    // A distance for two positions, none when either is no number at all.
    if (PlainPosition(Row.Expected) && PlainPosition(Row.Found)) FUZZ_CHECK(!L.Difference.empty());
    if (!HexNumber(Row.Expected).has_value() && !HexDigits(Row.Expected, "0123456789abcdefABCDEF"))
      FUZZ_CHECK(L.Difference.empty());
    if (!L.Difference.empty()) FUZZ_CHECK(HexDigits(L.Difference.substr(L.Difference.rfind(' ') + 1)));

    // Any text as a file's name and directory keeps the report line's fields and its one line end.
    const TResultRow Named = MakeResultRow(TFileEntry{Fields[0], Row.Last, 0, 0}, 0, TTestResult{}, false);
    for (const bool AllFields : {false, true}) {
      const std::string Line = ReportLine(Named, AllFields);
      FUZZ_CHECK(std::count(Line.begin(), Line.end(), '\t') == (AllFields ? 10 : 8));
      FUZZ_CHECK(Line.find_first_of("\r\n") == Line.size() - 2 && Line.ends_with("\r\n"));
    }

    // Every order of the three positions as calculated size, real size and playing time.
    std::vector<std::string> Values = {Row.Last, Row.Expected, Row.Found};
    std::sort(Values.begin(), Values.end());
    do {
      CheckSizeLabels(RowWith(Values[0], Values[1], Values[2]));
    } while (std::next_permutation(Values.begin(), Values.end()));
  }
  return 0;
}
