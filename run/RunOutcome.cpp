/*
 * Tallies result rows into run counts and fills message-table templates for a run's outcome and
 * progress lines. TRunCounts::Add counts each row once, by its worst finding. The text functions
 * take a message and replace its {name} placeholders with grouped numbers, the status, a path or a
 * duration. SecondsLeft projects the remaining time from the byte rate so far, and ProgressOfText
 * shows it, or "--:--" while there is no rate yet.
 */
#include "RunOutcome.h"

#include <algorithm>
#include <cstdio>

#include "MessageTable.h"
#include "TextFormats.h"

namespace velorin {

namespace {

// Text with every {Name} in it replaced by Value.
std::string Fill(std::string Text, const std::string& Name, const std::string& Value) {
  const std::string Key = "{" + Name + "}";
  // The search resumes after the inserted Value, so a Value that itself contains the key is not
  // replaced again: filling "{n} of {n}" with "{n}" stops after two replacements.
  for (std::size_t At = Text.find(Key); At != std::string::npos; At = Text.find(Key, At + Value.size()))
    Text.replace(At, Key.size(), Value);
  return Text;
}

// Count with the message for one or for several of a thing.
std::string Counted(int64_t Count, int One, int Several) {
  // Only a count of exactly 1 takes the singular message; 0 takes the plural one.
  return Fill(Msg(Count == 1 ? One : Several), "count", GroupedDecimal(Count));
}

std::string FileCount(const TRunCounts& Counts) { return Counted(Counts.Files, msgCountFile, msgCountFiles); }

}  // namespace

bool HasProblem(const TResultRow& Row) { return RowSeverity(Row) != TRowSeverity::Fine; }

void TRunCounts::Add(const TResultRow& Row) {
  ++Files;
  switch (RowSeverity(Row)) {
    case TRowSeverity::Error:
      ++Errors;
      break;
    case TRowSeverity::Warning:
      ++Warnings;
      break;
    case TRowSeverity::Fine:
      break;
  }
}

std::string OutcomeText(const std::string& Status, const TRunCounts& Counts) {
  const int64_t Problems = Counts.Errors + Counts.Warnings;
  std::string Text = Fill(Msg(Problems == 0 ? msgOutcomeClean : msgOutcomeProblems), "status", Status);
  Text = Fill(Text, "files", FileCount(Counts));
  if (Problems == 0) return Text;
  const std::string Errors = Counted(Counts.Errors, msgCountError, msgCountErrors);
  const std::string Warnings = Counted(Counts.Warnings, msgCountWarning, msgCountWarnings);
  // Problems is above zero here, so at least one of the two counts is too: warnings of 0 leave the
  // errors text alone, errors of 0 leave the warnings text alone, and otherwise both are joined.
  std::string Kinds = Counts.Warnings == 0 ? Errors
                      : Counts.Errors == 0
                          ? Warnings
                          : Fill(Fill(Msg(msgErrorsAndWarnings), "errors", Errors), "warnings", Warnings);
  Text = Fill(Text, "count", GroupedDecimal(Problems));
  return Fill(Text, "kinds", Kinds);
}

std::string ProgressText(const TRunCounts& Counts, const std::string& Current) {
  return Fill(Fill(Msg(msgProgress), "files", FileCount(Counts)), "path", Current);
}

double SecondsLeft(const TRunProgress& P) {
  // A byte total below the bytes done counts as the bytes done, so the time left becomes 0 rather
  // than negative.
  const int64_t Bytes = std::max(P.Bytes, P.BytesDone);
  if (P.Seconds <= 0 || P.BytesDone <= 0) return -1;
  // Example: 50,000,000 bytes done in 10 seconds give 5,000,000 per second; with 100,000,000 in
  // all, 10 seconds are left.
  const double Rate = static_cast<double>(P.BytesDone) / P.Seconds;
  return static_cast<double>(Bytes - P.BytesDone) / Rate;
}

std::string DurationText(double Seconds) {
  // Rounds to the nearest second: 59.6 becomes 60, shown as "1:00"; 3725 shows as "1:02:05".
  const auto Whole = static_cast<long long>(Seconds + 0.5);
  char Buffer[32];
  if (Whole >= 3600)
    std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld:%02lld", Whole / 3600, Whole / 60 % 60, Whole % 60);
  else
    std::snprintf(Buffer, sizeof Buffer, "%lld:%02lld", Whole / 60, Whole % 60);
  return Buffer;
}

std::string ProgressOfText(const TRunProgress& P, const std::string& Current) {
  const double Left = SecondsLeft(P);
  std::string Text = Fill(Msg(msgProgressOf), "done", GroupedDecimal(P.FilesDone));
  // The total never falls below the files done, so the line cannot read "12 of 10".
  Text = Fill(Text, "total", GroupedDecimal(std::max(P.Files, P.FilesDone)));
  Text = Fill(Text, "left", Left < 0 ? std::string("--:--") : DurationText(Left));
  return Fill(Text, "path", Current);
}

std::string OutcomeFromCatalogueText(const std::string& Outcome, int64_t Read, int64_t Unchanged) {
  std::string Text = Fill(Msg(msgOutcomeFromCatalogue), "outcome", Outcome);
  Text = Fill(Text, "read", GroupedDecimal(Read));
  return Fill(Text, "unchanged", GroupedDecimal(Unchanged));
}

std::string NothingFoundText(const std::string& Status, const std::string& Formats, const std::string& Path) {
  std::string Text = Fill(Msg(msgNoFilesFound), "status", Status);
  Text = Fill(Text, "formats", Formats);
  return Fill(Text, "path", Path);
}

}  // namespace velorin
