#pragma once

#include <cstdint>
#include <string>

#include "ResultRow.h"

namespace velorin {

// What a run's rows come to, counted as they are added. A file counts once, by its worst finding
// (RowSeverity): the row's own faults are among its findings, so the counts are those of a list
// of its findings.
struct TRunCounts {
  int64_t Files = 0;
  int64_t Errors = 0;
  int64_t Warnings = 0;

  void Add(const TResultRow& Row);
};

// A file with problems: an error or a warning among its findings (RowSeverity).
bool HasProblem(const TResultRow& Row);

// How a run ended, after Status ("Finished" or "Aborted"): "Finished: 5,000 files, 3 with
// problems (1 error, 2 warnings)", or "..., no problems"; numbers as the rows write them.
std::string OutcomeText(const std::string& Status, const TRunCounts& Counts);

// The file under test during a run beside the number of files done: "1,234 files done: a/b.mp3".
std::string ProgressText(const TRunCounts& Counts, const std::string& Current);

// Where a run stands against the files and bytes counted for it.
struct TRunProgress {
  int64_t FilesDone = 0;
  int64_t Files = 0;
  int64_t BytesDone = 0;
  int64_t Bytes = 0;
  double Seconds = 0;  // since the files began
};
// The time left at the rate of the bytes so far, in seconds; negative before there is a rate.
double SecondsLeft(const TRunProgress& Progress);
// A duration as "m:ss", or "h:mm:ss" from an hour on.
std::string DurationText(double Seconds);
// "12,345 of 40,000 files, 2:10 left — a/b.mp3"; the time left "--:--" before it is known.
std::string ProgressOfText(const TRunProgress& Progress, const std::string& Current);
// The outcome of a run that took unchanged files' rows from the catalogue: how many files it
// read and how many it did not.
std::string OutcomeFromCatalogueText(const std::string& Outcome, int64_t Read, int64_t Unchanged);
// The outcome of a run that found no file to test: "Finished: no MP3, FLAC files in /music".
std::string NothingFoundText(const std::string& Status, const std::string& Formats, const std::string& Path);

}  // namespace velorin
