#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ResultRow.h"

namespace velorin {

// How the details show sizes.
enum class TDisplayUnit { Decimal = 0, Hexadecimal = 1, Time = 2 };

// Each label below is a caption, a blank and a value whose own blanks are no-break spaces: a
// line too narrow for both wraps before the value, never inside it.

// The three size labels of a selected row: calculated size, real size and their difference
// (real - calculated, held at the int64 limits), each with its caption. In the Time unit the
// real playing time is the calculated one scaled by real / calculated size; with a calculated
// size of 0 the real and difference labels are empty.
struct TSizeLabels {
  std::string CalculatedSize;
  std::string RealSize;
  std::string Difference;
};
TSizeLabels SizeLabels(const TResultRow& Row, TDisplayUnit Unit);

// The synchronisation summary label: caption and sub-item 4, or empty for a file without errors.
std::string SynchroErrorsLabel(const TResultRow& Row);

// The file's relative directory and name, or the name alone for a file directly in the root.
std::string FileFullName(const TResultRow& Row);

// One row of the synchronisation error list: the entry's time without its first character as
// caption, then the last correct, expected and found positions as stored (hexadecimal).
struct TSyncErrorRow {
  std::string Caption;
  std::string Last;
  std::string Expected;
  std::string Found;
};

// The texts between the Separator characters of Text, empty ones included: one more than Text
// has separators, and joined with Separator they give Text back.
std::vector<std::string> SplitAtSeparators(const std::string& Text, char Separator);

// Splits a synchronisation error list text into rows: entries are separated by "#", their four
// fields by "/", so any width of time or position reads right.
std::vector<TSyncErrorRow> ParseSyncErrorList(const std::string& Text);

// The rows of a result row's synchronisation error list, as ParseSyncErrorList gives them from its
// text, each caption with its milliseconds (ClockTextMs) where the row holds the entries' times:
// errors a fraction of a second apart read apart.
std::vector<TSyncErrorRow> SyncErrorRows(const TResultRow& Row);

// The captions the error list can show in the current locale's time format, milliseconds
// included, one per hour of the day at its last second: the widest of them sets the list's width.
std::vector<std::string> SyncErrorCaptionSamples();

// The labels of a selected synchronisation error, each with its caption: last correct frame,
// expected and found position, and the distance between expected and found in hexadecimal
// (empty when a position is not a hexadecimal number).
struct TSyncErrorLabels {
  std::string Last;
  std::string Expected;
  std::string Found;
  std::string Difference;
};
TSyncErrorLabels SyncErrorLabels(const TSyncErrorRow& Error);

// A decimal sub-item as a number; 0 when it is not one.
int64_t DecimalValue(const std::string& Text);

}  // namespace velorin
