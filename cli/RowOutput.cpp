/*
 * Writes result rows to standard output and builds desktop notices of their problems. WriteRows
 * picks one of four forms from the options. ProblemLines renders a row's error and warning
 * findings, deriving them on a copy when the row carries none. NotifyProblems reuses ProblemLines
 * with paths to fill a notice body capped at four lines across all rows.
 */
#include "RowOutput.h"

#include <iostream>

#include "DesktopNotice.h"
#include "FindingKinds.h"
#include "FindingText.h"
#include "JsonReport.h"
#include "Report.h"
#include "RunOutcome.h"

namespace velorin {

namespace {

// A field of the row; a row without sub-items has none.
std::string Field(const TResultRow& Row, TSubItem Index) {
  // Reading a missing sub-item would be out of range, so short rows yield an empty field.
  return Row.SubItems.size() > static_cast<std::size_t>(Index) ? Row.SubItem(Index) : std::string();
}

}  // namespace

std::string RowPath(const TResultRow& Row) {
  const std::string Directory = Field(Row, siDirectory);
  if (Directory.empty()) return Row.Caption;
  return Directory.back() == '/' ? Directory + Row.Caption : Directory + "/" + Row.Caption;
}

std::string ProblemLines(const TResultRow& Row, bool WithPath) {
  // A row checked without its findings (a plain run with --notify) gets its own problems as
  // findings here, as a check with findings gives them.
  std::vector<TFinding> Gathered;
  if (Row.Findings.empty() && HasProblem(Row)) {
    // The copy keeps Row const; only its derived findings are kept.
    TResultRow WithFindings = Row;
    AddRowFindings(WithFindings);
    Gathered = std::move(WithFindings.Findings);
  }
  const std::string Prefix = WithPath ? PrintableName(RowPath(Row)) + ": " : std::string();
  std::string Lines;
  // If nothing was gathered, the row's own findings are used.
  for (const TFinding& F : Gathered.empty() ? Row.Findings : Gathered) {
    if (!IsProblem(F)) continue;
    Lines += Prefix + SeverityName(F.Severity) + ": " + PrintableName(FindingText(F)) + " (" +
             FindingCode(F.Id) + ")\n";
  }
  return Lines;
}

void NotifyProblems(const std::vector<TResultRow>& Rows) {
  // A burst of damaged files is one notification: how many, and the first few problems.
  constexpr int kLinesShown = 4;
  int Files = 0;
  int Lines = 0;
  std::string Body;
  std::string FirstName;
  for (const TResultRow& Row : Rows) {
    if (!HasProblem(Row)) continue;
    if (++Files == 1) FirstName = PrintableName(Row.Caption);
    const std::string Text = ProblemLines(Row, true);
    // Lines counts across rows: two rows of three problem lines each give three lines from the
    // first and one from the second, while Files still counts both.
    for (std::size_t Start = 0, End; Start < Text.size() && Lines < kLinesShown; Start = End + 1, ++Lines) {
      End = Text.find('\n', Start);
      Body += Text.substr(Start, End - Start) + "\n";
    }
  }
  if (Files == 0) return;
  // Drops the final LF so the body ends on its last line.
  if (!Body.empty()) Body.pop_back();
  NotifyDesktop(Files == 1 ? "Problem found in " + FirstName : std::to_string(Files) + " files with problems",
                Body);
}

void WriteRows(const TCheckOptions& Options, const std::vector<TResultRow>& Rows, const std::string& Root,
               bool WithPath) {
  // Problems takes precedence over Json, Json over Findings, and Findings over the plain report.
  if (Options.Problems) {
    for (const TResultRow& Row : Rows) std::cout << ProblemLines(Row, WithPath);
    std::cout.flush();
    if (!std::cout) throw std::ios_base::failure("The problems could not be written");
  } else if (Options.Json) {
    WriteJsonLines(std::cout, Rows,
                   {.Findings = Options.Findings, .FindingsAll = Options.FindingsAll, .Root = Root});
  } else if (Options.Findings) {
    WriteFindings(std::cout, Rows, Options.FindingsAll);
  } else {
    WriteReport(std::cout, Rows, Options.AllFields);
  }
  std::cout.flush();
  if (!std::cout) throw std::ios_base::failure("The rows could not be written");
}

}  // namespace velorin
