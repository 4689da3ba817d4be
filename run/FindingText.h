#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "FindingKinds.h"
#include "Findings.h"
#include "ResultRow.h"

namespace velorin {

// The finding's text from the message table, its values filled in: positions as six-digit
// hexadecimal like the synchronisation error list, times as m:ss.sss.
std::string FindingText(const TFinding& Finding);

// The text of the row's worst finding, as its list of findings shows it: the first error, else
// the first warning; empty when it has neither. For a column of the files list.
std::string FirstProblemText(const TResultRow& Row);

// The finding lines of a row: directory, file name, severity, code and text, TAB-separated, each
// ending in CR LF; info findings only with All. Names and the text (from a message file, with
// values from the file) are written as PrintableName, so neither adds a field or a line.
std::string FindingLines(const TResultRow& Row, bool All = false);

// The errors and warnings of a row for a person to read, a line each: "PATH: error: TEXT".
std::string ReadableFindings(const std::string& Path, const TResultRow& Row);
// Whether a row has a finding that FindingLines writes.
bool HasListedFinding(const TResultRow& Row, bool All = false);

// The finding lines of all rows in their order. Throws std::ios_base::failure when the stream
// fails.
void WriteFindings(std::ostream& Out, const std::vector<TResultRow>& Rows, bool All = false);

// Writes them to FileName as SaveReport writes a report. Throws EStreamError.
void SaveFindings(const std::string& FileName, const std::vector<TResultRow>& Rows, bool All = false);

}  // namespace velorin
