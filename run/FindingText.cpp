/*
 * Turns findings into text. Each finding's message from the message table is filled with the
 * values that its kind's Values bits name. The row functions then build TAB-separated lines, lines
 * for a person or a column's text from those messages. FindingText computes only the placeholders
 * its kind shows and hands them to Fill. FindingLines, ReadableFindings and HasListedFinding
 * choose findings through Listed. WriteFindings and SaveFindings join the FindingLines of each row
 * in the rows' order.
 */
#include "FindingText.h"

#include <cstdio>
#include <utility>

#include "MessageTable.h"
#include "Report.h"
#include "TextFormats.h"

namespace velorin {

namespace {

using TValues = std::vector<std::pair<const char*, std::string>>;

// Replaces each "{name}" of Values in Text; other braces stay as they are.
std::string Fill(const std::string& Text, const TValues& Values) {
  std::string Out;
  // Scans left to right: at each '{' it tries the names in Values' order, writes the first value
  // whose "{name}" starts there, and jumps past it; otherwise it copies one character. Inserted
  // values are never rescanned, so a value holding "{pos}" stays literal. Example: "at {pos}" with
  // pos "0012A4" gives "at 0012A4", while "{x}" with no x stays "{x}".
  for (std::size_t I = 0; I < Text.size();) {
    bool Replaced = false;
    if (Text[I] == '{') {
      for (const auto& [Name, Value] : Values) {
        const std::string Key = std::string("{") + Name + "}";
        // compare clamps the length at the end of Text, so a key that would run past the end
        // simply fails to match.
        if (Text.compare(I, Key.size(), Key) == 0) {
          Out += Value;
          I += Key.size();
          Replaced = true;
          break;
        }
      }
    }
    if (!Replaced) Out += Text[I++];
  }
  return Out;
}

// m:ss.sss
std::string MinutesText(int64_t Milliseconds) {
  char Buffer[32];
  // Example: 61234 ms gives 61234/60000 = 1 minute, 61234/1000 % 60 = 1 second and 61234 % 1000 =
  // 234, so "1:01.234". Minutes have no upper bound.
  std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld.%03lld", static_cast<long long>(Milliseconds / 60000),
                static_cast<long long>(Milliseconds / 1000 % 60),
                static_cast<long long>(Milliseconds % 1000));
  return Buffer;
}

std::string PositionsText(const std::vector<int64_t>& Positions) {
  std::string Text;
  // At most kListedPositions positions, comma-separated, and ", ..." only when more exist.
  for (std::size_t I = 0; I < Positions.size() && I < kListedPositions; ++I) {
    if (I > 0) Text += ", ";
    Text += HexText(Positions[I]);
  }
  if (Positions.size() > kListedPositions) Text += ", ...";
  return Text;
}

// Each position with its playing time: "0012A4 (0:01.234)".
std::string PlacesText(const TFinding& F) {
  std::string Text;
  for (std::size_t I = 0; I < F.Positions.size() && I < kListedPositions; ++I) {
    if (I > 0) Text += ", ";
    Text += HexText(F.Positions[I]);
    // Times may be shorter than Positions; a position with no time of its own is written bare.
    if (I < F.Times.size()) Text += " (" + MinutesText(F.Times[I]) + ")";
  }
  if (F.Positions.size() > kListedPositions) Text += ", ...";
  return Text;
}

std::string ReasonText(const TFinding& F) {
  // Only Version fills a value, its {version} from Part. PastEnd, None and any value outside the
  // enumerators fall through to the past-end message.
  switch (F.Reason) {
    case TId3v2Reason::Version:
      return Fill(Msg(msgReasonVersion), {{"version", std::to_string(F.Part)}});
    case TId3v2Reason::VersionFF:
      return Msg(msgReasonVersionFF);
    case TId3v2Reason::SizeByte:
      return Msg(msgReasonSizeByte);
    case TId3v2Reason::PastEnd:
    case TId3v2Reason::None:
      break;
  }
  return Msg(msgReasonPastEnd);
}

// Findings that IsProblem accepts are always listed; any other finding is listed only with All.
bool Listed(const TFinding& F, bool All) { return All || IsProblem(F); }

}  // namespace

std::string FindingText(const TFinding& F) {
  const TFindingKind& Kind = FindingKind(F.Id);
  // Only the values the text shows: the times, the positions and the reason cost some work.
  const auto Shows = [&](TFindingValue Value) { return (Kind.Values & Value) != 0; };
  TValues Values;
  if (Shows(fvKind)) Values.emplace_back("kind", KindText(F));
  if (Shows(fvPos)) Values.emplace_back("pos", HexText(F.Pos));
  if (Shows(fvCount)) Values.emplace_back("count", std::to_string(F.Count));
  if (Shows(fvPart)) Values.emplace_back("part", std::to_string(F.Part));
  if (Shows(fvStated)) Values.emplace_back("stated", std::to_string(F.Stated));
  if (Shows(fvStatedTime)) Values.emplace_back("stated-time", MinutesText(F.StatedTime));
  if (Shows(fvCountTime)) Values.emplace_back("count-time", MinutesText(F.CountTime));
  if (Shows(fvPositions)) Values.emplace_back("positions", PositionsText(F.Positions));
  if (Shows(fvReason)) Values.emplace_back("reason", ReasonText(F));
  if (Shows(fvError)) Values.emplace_back("error", F.SystemText);
  if (Shows(fvPlaces)) Values.emplace_back("places", PlacesText(F));
  // Stated is read here as seconds since the epoch.
  if (Shows(fvDate)) Values.emplace_back("date", DateText(static_cast<std::time_t>(F.Stated)));
  // A placeholder whose bit is not set in Kind.Values is not in Values, so Fill leaves it in the
  // text as written.
  return Fill(Msg(Kind.Message), Values);
}

bool HasListedFinding(const TResultRow& Row, bool All) {
  for (const TFinding& F : Row.Findings)
    if (Listed(F, All)) return true;
  return false;
}

std::string FirstProblemText(const TResultRow& Row) {
  const TFinding* First = nullptr;
  for (const TFinding& F : Row.Findings) {
    // An error returns at once, but a warning is only remembered. An error anywhere in the list
    // therefore beats any earlier warning, and findings of other severities are never chosen.
    if (F.Severity == TSeverity::Error) return FindingText(F);
    if (First == nullptr && F.Severity == TSeverity::Warning) First = &F;
  }
  return First != nullptr ? FindingText(*First) : std::string();
}

std::string FindingLines(const TResultRow& Row, bool All) {
  std::string Lines;
  for (const TFinding& F : Row.Findings) {
    if (!Listed(F, All)) continue;
    // Rows whose SubItems do not reach siDirectory get an empty directory field rather than
    // failing.
    const std::string Directory = Row.SubItems.size() > siDirectory ? Row.SubItem(siDirectory) : "";
    Lines += PrintableName(Directory) + '\t' + PrintableName(Row.Caption) + '\t' + SeverityName(F.Severity) +
             '\t' + FindingCode(F.Id) + '\t' + PrintableName(FindingText(F)) + "\r\n";
  }
  return Lines;
}

std::string ReadableFindings(const std::string& Path, const TResultRow& Row) {
  std::string Lines;
  for (const TFinding& F : Row.Findings)
    if (Listed(F, false)) Lines += Path + ": " + SeverityName(F.Severity) + ": " + FindingText(F) + '\n';
  return Lines;
}

void WriteFindings(std::ostream& Out, const std::vector<TResultRow>& Rows, bool All) {
  for (const TResultRow& Row : Rows) Out << FindingLines(Row, All);
  Out.flush();
  // Flushing first makes a write failure still held in the stream's buffer show in its state
  // before the check.
  if (!Out) throw std::ios_base::failure("The findings could not be written");
}

void SaveFindings(const std::string& FileName, const std::vector<TResultRow>& Rows, bool All) {
  std::string Text;
  for (const TResultRow& Row : Rows) Text += FindingLines(Row, All);
  // The whole text is built in memory and then handed to SaveText in one call.
  SaveText(FileName, Text);
}

}  // namespace velorin
