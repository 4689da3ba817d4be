#include "JsonReport.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "FindingKinds.h"
#include "FindingText.h"
#include "Report.h"
#include "RunOutcome.h"
#include "Utf8.h"

namespace velorin {

namespace {

using json = TJson;

// The words for why a leading ID3v2 tag could not be read.
const char* ReasonWord(TId3v2Reason Reason) {
  switch (Reason) {
    case TId3v2Reason::Version:
      return "version";
    case TId3v2Reason::VersionFF:
      return "version-ff";
    case TId3v2Reason::SizeByte:
      return "size-byte";
    case TId3v2Reason::PastEnd:
    case TId3v2Reason::None:
      break;
  }
  return "past-end";
}

// The positions a finding lists, as its text does: the first kListedPositions of them.
json ListedPositions(const TFinding& F) {
  json Positions = json::array();
  for (std::size_t I = 0; I < F.Positions.size() && I < kListedPositions; ++I)
    Positions.push_back(F.Positions[I]);
  return Positions;
}

json ListedPlaces(const TFinding& F) {
  json Places = json::array();
  for (std::size_t I = 0; I < F.Positions.size() && I < kListedPositions; ++I) {
    json Place = {{"pos", F.Positions[I]}};
    if (I < F.Times.size()) Place["time_ms"] = F.Times[I];
    Places.push_back(std::move(Place));
  }
  return Places;
}

// Name with each byte that does not begin strict UTF-8 as U+FFFD.
std::string Utf8OrReplaced(std::string_view Name) {
  std::string Text;
  while (!Name.empty()) {
    if (const auto C = DecodeUtf8(Name)) {
      Text.append(Name.substr(0, C->Length));
      Name.remove_prefix(C->Length);
    } else {
      AppendUtf8(Text, kReplacementCharacter);
      Name.remove_prefix(1);
    }
  }
  return Text;
}

// Directory and name joined as a path, without a second "/" after a directory that ends in one.
std::string JoinPath(const std::string& Directory, const std::string& Name) {
  if (Directory.empty()) return Name;
  if (Name.empty()) return Directory;
  return Directory.back() == '/' ? Directory + Name : Directory + "/" + Name;
}

// A time as IsoDateText writes it; null when it cannot be told as a date.
json DateJson(std::time_t Time) {
  const std::string Text = IsoDateText(Time);
  return Text.empty() ? json(nullptr) : json(Text);
}

// The texts from the message table are the program's own, but a message file could hold bytes
// that are not UTF-8; they are replaced rather than failing the output.
constexpr auto kDumpErrors = json::error_handler_t::replace;

}  // namespace

std::string EscapedBytes(std::string_view Name) {
  std::string Text;
  for (const char C : Name) {
    const auto Byte = static_cast<unsigned char>(C);
    if (C == '\\') {
      Text += "\\\\";
    } else if (Byte >= 0x20 && Byte < 0x7F) {
      Text += C;
    } else {
      char Escape[5];
      std::snprintf(Escape, sizeof Escape, "\\x%02X", Byte);
      Text += Escape;
    }
  }
  return Text;
}

void SetJsonName(TJson& Object, const std::string& Key, std::string_view Name) {
  if (IsValidUtf8(Name)) {
    Object[Key] = std::string(Name);
    return;
  }
  Object[Key] = Utf8OrReplaced(Name);
  Object[Key + "_bytes"] = EscapedBytes(Name);
}

std::string IsoDateText(std::time_t Time) {
  std::tm Tm{};
  if (localtime_r(&Time, &Tm) == nullptr) return {};
  char Buffer[64];
  // %z gives "+0100"; ISO 8601's extended format, like the date and time before it, has "+01:00".
  const std::size_t N = std::strftime(Buffer, sizeof Buffer, "%Y-%m-%dT%H:%M:%S%z", &Tm);
  if (N < 5) return {};
  std::string Text(Buffer, N);
  Text.insert(Text.size() - 2, ":");
  return Text;
}

TJson FindingJson(const TFinding& F) {
  const TFindingKind& Kind = FindingKind(F.Id);
  const auto Shows = [&](TFindingValue Value) { return (Kind.Values & Value) != 0; };
  // The values the finding's text shows, under the names of its placeholders; times in
  // milliseconds and positions as numbers.
  json Values = json::object();
  if (Shows(fvKind)) Values["kind"] = KindWord(F);
  if (Shows(fvPos)) Values["pos"] = F.Pos;
  if (Shows(fvCount)) Values["count"] = F.Count;
  if (Shows(fvPart)) Values["part"] = F.Part;
  if (Shows(fvStated)) Values["stated"] = F.Stated;
  if (Shows(fvStatedTime)) Values["stated_time_ms"] = F.StatedTime;
  if (Shows(fvCountTime)) Values["count_time_ms"] = F.CountTime;
  if (Shows(fvPositions)) Values["positions"] = ListedPositions(F);
  if (Shows(fvReason)) Values["reason"] = ReasonWord(F.Reason);
  // The tag's version, which its text shows with that reason.
  if (Shows(fvReason) && F.Reason == TId3v2Reason::Version) Values["version"] = F.Part;
  if (Shows(fvError)) Values["error"] = F.SystemText;
  if (Shows(fvPlaces)) Values["places"] = ListedPlaces(F);
  if (Shows(fvDate)) Values["date"] = DateJson(static_cast<std::time_t>(F.Stated));
  // "..." in the text: more positions than it lists.
  if ((Shows(fvPositions) || Shows(fvPlaces)) && F.Positions.size() > kListedPositions)
    Values["more_positions"] = true;
  return {{"severity", SeverityName(F.Severity)},
          {"code", FindingCode(F.Id)},
          {"values", std::move(Values)},
          {"text", FindingText(F)}};
}

TJson FindingsJson(const std::vector<TFinding>& Findings, bool All) {
  json Array = json::array();
  for (const TFinding& F : Findings)
    if (All || IsProblem(F)) Array.push_back(FindingJson(F));
  return Array;
}

TJson RowJson(const TResultRow& Row, const TJsonOptions& Options) {
  const TRowValues& V = Row.Values;
  const std::string Directory = Row.SubItems.size() > siDirectory ? Row.SubItem(siDirectory) : "";
  json Object = json::object();
  SetJsonName(Object, "path", JoinPath(JoinPath(Options.Root, Directory), Row.Caption));
  SetJsonName(Object, "directory", Directory);
  SetJsonName(Object, "name", Row.Caption);
  Object["format"] = FormatName(Row.Format);
  // Rows hold only findings that count: those asked for, and the catalogue's.
  Object["problem"] = HasProblem(Row);
  const auto Text = [&](int Index) {
    return Row.SubItems.size() > static_cast<std::size_t>(Index) ? Row.SubItem(Index) : "";
  };
  Object["calculated_size"] = V.CalculatedSize;
  Object["real_size"] = V.RealSize;
  Object["id3v1"] = Text(siId3v1);
  Object["last_frame"] = Text(siLastFrame);
  Object["sync_error_count"] = V.SyncErrorCount;
  Object["largest_gap"] = V.LargestGap;
  json SyncErrors = json::array();
  for (const TSyncError& E : V.SyncErrors)
    SyncErrors.push_back(
        {{"time_ms", E.Time}, {"last", E.Last}, {"expected", E.Expected}, {"found", E.Found}});
  Object["sync_errors"] = std::move(SyncErrors);
  Object["date"] = V.Modified ? DateJson(*V.Modified) : json(nullptr);
  Object["brava"] = Text(siBravaTag);
  Object["playing_time_ms"] = V.PlayingTime;
  if (Options.Findings) Object["findings"] = FindingsJson(Row.Findings, Options.FindingsAll);
  return Object;
}

std::string JsonLine(const TResultRow& Row, const TJsonOptions& Options) {
  return RowJson(Row, Options).dump(-1, ' ', false, kDumpErrors) + "\n";
}

void WriteJsonLines(std::ostream& Out, const std::vector<TResultRow>& Rows, const TJsonOptions& Options) {
  for (const TResultRow& Row : Rows) Out << JsonLine(Row, Options);
  Out.flush();
  if (!Out) throw std::ios_base::failure("The JSON lines could not be written");
}

void SaveJsonLines(const std::string& FileName, const std::vector<TResultRow>& Rows,
                   const TJsonOptions& Options) {
  std::string Text;
  for (const TResultRow& Row : Rows) Text += JsonLine(Row, Options);
  SaveText(FileName, Text);
}

}  // namespace velorin
