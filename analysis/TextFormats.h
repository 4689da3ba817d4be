#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace velorin {

// The value formats shared by the frame walk, the result rows and the details view. The locale
// ones follow the C library's current locale (the programs call setlocale(LC_ALL, "") at start).

// Rounds to the nearest integer, halves to even; NaN gives 0 and values outside int64 are clamped.
int64_t RoundToInt64(double Value);

// Milliseconds as a time of day in the locale's time format (nl_langinfo(T_FMT)): rounded to the
// millisecond, milliseconds dropped, the sign ignored, 24 hours and more wrapping within the day.
std::string ClockText(double Milliseconds);

// The same with its milliseconds after the seconds, "00:00:02.351", so that places a fraction of
// a second apart read apart; the separator is always ".", as in the findings' times.
std::string ClockTextMs(double Milliseconds);

// Upper-case hexadecimal with at least 6 digits; a negative value is its 32-bit two's complement.
std::string HexText(int64_t Value);

// Decimal with the locale's thousands separator between groups of three digits.
std::string GroupedDecimal(int64_t Value);

// A file's modification time in local time, held as MS-DOS keeps it (seconds rounded down to
// even): the locale's date, then a blank and its time unless that is 00:00:00.
std::string DateText(std::time_t Time);

// The same time packed as an MS-DOS date (high 16 bits) and time (low 16 bits); -1 when it lies
// outside 1980..2107 or cannot be converted.
int64_t DosDateTime(std::time_t Time);

}  // namespace velorin
