#include "Details.h"

#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <limits>
#include <optional>

#include "MessageTable.h"
#include "TextFormats.h"

namespace velorin {

namespace {

constexpr char kNoBreakSpace[] = "\u00A0";

// A caption and its value. The value never breaks across lines (its blanks are no-break spaces),
// so a line too narrow for both wraps between caption and value and the value stays whole.
std::string Label(int Message, const std::string& Value) {
  std::string Text = Msg(Message) + " ";
  for (const char C : Value) {
    if (C == ' ')
      Text += kNoBreakSpace;
    else
      Text += C;
  }
  return Text;
}

std::optional<int64_t> HexValue(const std::string& Text) {
  int64_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value, 16);
  if (Text.empty() || Error != std::errc() || Ptr != End) return std::nullopt;
  return Value;
}

// Real - Calc of two sub-items, which hold any number a text can: beyond the int64 range the
// difference stops at its end.
int64_t SaturatedDifference(int64_t A, int64_t B) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  if (B < 0 && A > kMax + B) return kMax;
  if (B > 0 && A < kMin + B) return kMin;
  return A - B;
}

// The distance between two positions; that of far-apart ones may need all 64 bits unsigned.
std::string HexDistance(int64_t A, int64_t B) {
  const uint64_t Distance = A > B ? static_cast<uint64_t>(A) - static_cast<uint64_t>(B)
                                  : static_cast<uint64_t>(B) - static_cast<uint64_t>(A);
  if (Distance <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return HexText(static_cast<int64_t>(Distance));
  char Buffer[24];
  std::snprintf(Buffer, sizeof Buffer, "%" PRIX64, Distance);
  return Buffer;
}

// An entry's caption: its time without the first character, as the list shows the stored ones.
std::string SyncCaption(const std::string& Time) { return Time.empty() ? Time : Time.substr(1); }

}  // namespace

std::vector<std::string> SplitAtSeparators(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::size_t Start = 0;
  for (std::size_t At; (At = Text.find(Separator, Start)) != std::string::npos; Start = At + 1)
    Parts.push_back(Text.substr(Start, At - Start));
  Parts.push_back(Text.substr(Start));
  return Parts;
}

int64_t DecimalValue(const std::string& Text) {
  int64_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value);
  return Error == std::errc() && Ptr == End ? Value : 0;
}

TSizeLabels SizeLabels(const TResultRow& Row, TDisplayUnit Unit) {
  const int64_t Calc = DecimalValue(Row.SubItem(siCalculatedSize));
  const int64_t Real = DecimalValue(Row.SubItem(siPhysicalSize));
  TSizeLabels L;
  switch (Unit) {
    case TDisplayUnit::Decimal:
      L.CalculatedSize = Label(msgCalculatedSize, GroupedDecimal(Calc));
      L.RealSize = Label(msgRealSize, GroupedDecimal(Real));
      L.Difference = Label(msgDifference, GroupedDecimal(SaturatedDifference(Real, Calc)));
      break;
    case TDisplayUnit::Hexadecimal:
      L.CalculatedSize = Label(msgCalculatedSize, HexText(Calc));
      L.RealSize = Label(msgRealSize, HexText(Real));
      L.Difference = Label(msgDifference, HexText(SaturatedDifference(Real, Calc)));
      break;
    case TDisplayUnit::Time: {
      const double Ms = static_cast<double>(DecimalValue(Row.SubItem(siPlayingTime)));
      L.CalculatedSize = Label(msgCalculatedSize, ClockText(Ms));
      if (Calc != 0) {
        const double RealMs = Ms / static_cast<double>(Calc) * static_cast<double>(Real);
        L.RealSize = Label(msgRealSize, ClockText(RealMs));
        L.Difference = Label(msgDifference, ClockText(RealMs - Ms));
      }
      break;
    }
  }
  return L;
}

std::string SynchroErrorsLabel(const TResultRow& Row) {
  const std::string& Summary = Row.SubItem(siSynchroErrors);
  return Summary.empty() ? std::string() : Label(msgSynchroErrors, Summary);
}

std::string FileFullName(const TResultRow& Row) {
  const std::string& Dir = Row.SubItem(siDirectory);
  return Dir.empty() ? Row.Caption : Dir + "/" + Row.Caption;
}

std::vector<TSyncErrorRow> ParseSyncErrorList(const std::string& Text) {
  std::vector<TSyncErrorRow> Rows;
  if (Text.empty()) return Rows;
  for (const std::string& Entry : SplitAtSeparators(Text, '#')) {
    std::vector<std::string> Fields = SplitAtSeparators(Entry, '/');
    Fields.resize(4);
    Rows.push_back({SyncCaption(Fields[0]), Fields[1], Fields[2], Fields[3]});
  }
  return Rows;
}

std::vector<TSyncErrorRow> SyncErrorRows(const TResultRow& Row) {
  std::vector<TSyncErrorRow> Rows =
      ParseSyncErrorList(Row.SubItems.size() > siSynchroList ? Row.SubItem(siSynchroList) : std::string());
  const std::vector<TSyncError>& Errors = Row.Values.SyncErrors;
  // The entries as numbers are those of the text, one for one; a row that holds no numbers (or
  // other ones) keeps the text's whole seconds.
  if (Errors.size() != Rows.size()) return Rows;
  for (std::size_t I = 0; I < Rows.size(); ++I)
    Rows[I].Caption = SyncCaption(ClockTextMs(static_cast<double>(Errors[I].Time)));
  return Rows;
}

std::vector<std::string> SyncErrorCaptionSamples() {
  std::vector<std::string> Captions;
  for (int Hour = 0; Hour < 24; ++Hour) {
    const double LastMs = (Hour + 1) * 3600.0 * 1000 - 1;
    Captions.push_back(SyncCaption(ClockTextMs(LastMs)));
  }
  return Captions;
}

TSyncErrorLabels SyncErrorLabels(const TSyncErrorRow& Error) {
  TSyncErrorLabels L;
  L.Last = Label(msgSynchroLast, Error.Last);
  L.Expected = Label(msgSynchroExpected, Error.Expected);
  L.Found = Label(msgSynchroFound, Error.Found);
  const auto Expected = HexValue(Error.Expected);
  const auto Found = HexValue(Error.Found);
  if (Expected && Found) L.Difference = Label(msgSynchroDifference, HexDistance(*Found, *Expected));
  return L;
}

}  // namespace velorin
