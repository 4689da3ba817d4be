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

}  // namespace velorin
