#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ResultRow.h"

namespace velorin {

// Name with each control character (bytes 1-31 and 127) shown as "?", like `ls -q`; every other
// byte, whatever the encoding, stays. A TAB, CR, LF or escape sequence in a file or directory name
// can then neither break a report's lines and fields nor act on a terminal.
std::string PrintableName(std::string_view Name);

// One report line: the caption, then a TAB before each sub-item 0-7 (or 0-9 with AllFields),
// then CR LF. A row without sub-items is its caption alone. The caption and the relative directory
// are written as PrintableName; the other texts are the program's own and are written unchanged.
std::string ReportLine(const TResultRow& Row, bool AllFields = false);

// All rows in their order. Throws std::ios_base::failure when the stream fails.
void WriteReport(std::ostream& Out, const std::vector<TResultRow>& Rows, bool AllFields = false);

// Writes the report to a temporary file beside FileName and renames it over FileName, so a failed
// save leaves an existing report as it was; both are on disk (fsync) before it returns. A symbolic
// link at FileName stays: the file it leads to is replaced. A file with other hard links is
// refused, as replacing it would leave them the old text. Throws EStreamError with the system's
// text (or the refusal's).
void SaveReport(const std::string& FileName, const std::vector<TResultRow>& Rows);
// Text to FileName the same way.
void SaveText(const std::string& FileName, const std::string& Text);

}  // namespace velorin
