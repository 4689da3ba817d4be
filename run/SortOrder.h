#pragma once

#include <string>
#include <vector>

#include "ResultRow.h"

namespace velorin {

// The files list's order: by file name; by relative directory and file name; or problems first
// (files with errors, then with warnings, then the rest: RowSeverity), each by file name.
enum class TSortOrder { ByName = 0, ByDirectory = 1, ByProblems = 2 };

// Compares byte by byte with a-z taken as A-Z, the shorter key first when one begins the other.
// Negative when A sorts first, 0 when the keys are equal, positive otherwise.
int lv_FilesCompare(const TResultRow& A, const TResultRow& B, TSortOrder Order);

// The key lv_FilesCompare compares, with a-z taken as A-Z: two keys in std::string's order are in
// the order lv_FilesCompare gives their rows. A sort of many rows makes each key once.
std::string FoldedSortKey(const TResultRow& Row, TSortOrder Order);

// Sorts rows in place; rows with equal keys keep their order, so a run sorts the same every time.
void SortRows(std::vector<TResultRow>& Rows, TSortOrder Order);

}  // namespace velorin
