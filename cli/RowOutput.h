#pragma once

#include <string>
#include <vector>

#include "CheckOptions.h"
#include "ResultRow.h"

namespace velorin {

// The rows on standard output in the form the options ask for: the problems, JSON lines, the
// findings or the report; Root is what JSON paths are joined to, and WithPath puts each problem
// line after its file's path. Flushes. Throws std::ios_base::failure.
void WriteRows(const TCheckOptions& Options, const std::vector<TResultRow>& Rows, const std::string& Root,
               bool WithPath);

// The --problems lines of a row: one per error or warning finding, "warning: TEXT (code)", each
// after "PATH: " with WithPath, ending in LF; a row that shows a problem without such a finding
// gets one line from its last-frame and synchronisation fields. Names and texts are written as
// PrintableName.
std::string ProblemLines(const TResultRow& Row, bool WithPath);

// A desktop notification naming the rows with problems and their first problems, if any has one.
void NotifyProblems(const std::vector<TResultRow>& Rows);

// The path of a row's file: its directory field joined with its name.
std::string RowPath(const TResultRow& Row);

}  // namespace velorin
