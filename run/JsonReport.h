#pragma once

#include <nlohmann/json_fwd.hpp>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Findings.h"
#include "ResultRow.h"

namespace velorin {

// The rows as JSON Lines: one object per row with its fields as typed values, for tools that
// would otherwise split the report's lines and read its localised texts.

// Objects keep their members in the order they are set, so every line reads in the same order.
using TJson = nlohmann::ordered_json;

// What a row's object holds beyond its fields.
struct TJsonOptions {
  // A "findings" array: errors and warnings, and info findings too with FindingsAll.
  bool Findings = false;
  bool FindingsAll = false;
  // The directory the rows' directory fields are relative to, to make each file's "path" from;
  // empty when the directory fields are paths themselves.
  std::string Root;
};

// Sets Object[Key] to Name. JSON strings are Unicode, so a name that is not valid UTF-8 is
// written there with U+FFFD for each byte that cannot be read, and Object[Key + "_bytes"] holds
// it exactly: printable ASCII as itself, the backslash as "\\" and every other byte as "\xHH".
void SetJsonName(TJson& Object, const std::string& Key, std::string_view Name);

// The name as SetJsonName's "_bytes" field writes it.
std::string EscapedBytes(std::string_view Name);

// A finding: severity, code, its values by name and its text.
TJson FindingJson(const TFinding& Finding);

// The findings the "findings" array lists: errors and warnings, info findings too with All.
TJson FindingsJson(const std::vector<TFinding>& Findings, bool All);

// A row's object (see docs/velorin-check.md for its fields).
TJson RowJson(const TResultRow& Row, const TJsonOptions& Options);

// A row's object on one line, ending in LF.
std::string JsonLine(const TResultRow& Row, const TJsonOptions& Options);

// All rows in their order. Throws std::ios_base::failure when the stream fails.
void WriteJsonLines(std::ostream& Out, const std::vector<TResultRow>& Rows, const TJsonOptions& Options);

// Writes all rows to FileName as SaveReport writes a report. Throws EStreamError.
void SaveJsonLines(const std::string& FileName, const std::vector<TResultRow>& Rows,
                   const TJsonOptions& Options);

// A modification time in local time as ISO 8601 with the offset from UTC:
// "2026-12-15T18:40:06+01:00"; empty when it cannot be converted.
std::string IsoDateText(std::time_t Time);

}  // namespace velorin
