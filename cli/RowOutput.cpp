#include "RowOutput.h"

#include <cstdio>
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
  return Row.SubItems.size() > static_cast<std::size_t>(Index) ? Row.SubItem(Index) : std::string();
}

}  // namespace

std::string RowPath(const TResultRow& Row) {
  const std::string Directory = Field(Row, siDirectory);
  if (Directory.empty()) return Row.Caption;
  return Directory.back() == '/' ? Directory + Row.Caption : Directory + "/" + Row.Caption;
}

std::string ProblemLines(const TResultRow& Row, bool WithPath) {
  const std::string Prefix = WithPath ? PrintableName(RowPath(Row)) + ": " : std::string();
  std::string Lines;
  for (const TFinding& F : Row.Findings) {
    if (!IsProblem(F)) continue;
    Lines += Prefix + SeverityName(F.Severity) + ": " + PrintableName(FindingText(F)) + " (" +
             FindingCode(F.Id) + ")\n";
  }
  // A row's own problems are findings when findings were gathered; a row without any says its
  // breaks in the frame sequence here, in one line.
  if (const TRowValues& V = Row.Values; V.SyncErrorCount > 0 && Row.Findings.empty()) {
    Lines += Prefix + "error: " + std::to_string(V.SyncErrorCount) +
             (V.SyncErrorCount == 1 ? " break" : " breaks") + " in the frame sequence";
    if (!V.SyncErrors.empty()) {
      const int64_t Ms = V.SyncErrors.front().Time;
      char Time[32];
      std::snprintf(Time, sizeof Time, "%lld:%02lld.%03lld", static_cast<long long>(Ms / 60000),
                    static_cast<long long>(Ms / 1000 % 60), static_cast<long long>(Ms % 1000));
      Lines += std::string(V.SyncErrorCount == 1 ? " at " : ", the first at ") + Time;
    }
    Lines += ", the largest gap " + std::to_string(V.LargestGap) + " bytes (sync)\n";
  }
  if (Lines.empty() && HasProblem(Row))
    Lines += Prefix + "error: " + PrintableName(Field(Row, siLastFrame)) + "\n";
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
    for (std::size_t Start = 0, End; Start < Text.size() && Lines < kLinesShown; Start = End + 1, ++Lines) {
      End = Text.find('\n', Start);
      Body += Text.substr(Start, End - Start) + "\n";
    }
  }
  if (Files == 0) return;
  if (!Body.empty()) Body.pop_back();
  NotifyDesktop(Files == 1 ? "Problem found in " + FirstName : std::to_string(Files) + " files with problems",
                Body);
}

void WriteRows(const TCheckOptions& Options, const std::vector<TResultRow>& Rows, const std::string& Root,
               bool WithPath) {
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
