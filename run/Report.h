#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "ResultRow.h"

namespace velorin {

// One report line: the caption, then a TAB before each sub-item 0-7 (or 0-9 with AllFields),
// then CR LF. A row without sub-items is its caption alone. Texts are written unchanged.
std::string ReportLine(const TResultRow& Row, bool AllFields = false);

// All rows in their order. Throws std::ios_base::failure when the stream fails.
void WriteReport(std::ostream& Out, const std::vector<TResultRow>& Rows, bool AllFields = false);

// Writes the report to a temporary file beside FileName and renames it over FileName, so a failed
// save leaves an existing report as it was. Throws EStreamError with the system's text.
void SaveReport(const std::string& FileName, const std::vector<TResultRow>& Rows);

}  // namespace velorin
