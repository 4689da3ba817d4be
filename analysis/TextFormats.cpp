#include "TextFormats.h"

#include <langinfo.h>

#include <locale.h>
#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace velorin {

namespace {

constexpr double kMsPerDay = 86'400'000.0;

std::string FormatTm(const char* Format, const std::tm& Tm) {
  char Buffer[128];
  const std::size_t N = std::strftime(Buffer, sizeof Buffer, Format, &Tm);
  return std::string(Buffer, N);
}

}  // namespace

int64_t RoundToInt64(double Value) {
  if (std::isnan(Value)) return 0;
  // 2^63 is exactly representable; anything at or beyond it does not fit.
  constexpr double kLimit = 9223372036854775808.0;
  if (Value >= kLimit) return INT64_MAX;
  if (Value < -kLimit) return INT64_MIN;
  return static_cast<int64_t>(std::nearbyint(Value));
}

namespace {

// Milliseconds as ClockText takes them: rounded, the sign ignored, within the day.
int64_t DayMilliseconds(double Milliseconds) {
  if (!std::isfinite(Milliseconds)) Milliseconds = 0;
  return RoundToInt64(std::fmod(std::fabs(Milliseconds), kMsPerDay)) % 86'400'000;
}

std::tm ClockTm(int64_t Ms) {
  const int64_t Seconds = Ms / 1000;
  std::tm Tm{};
  Tm.tm_year = 70;
  Tm.tm_mday = 1;
  Tm.tm_hour = static_cast<int>(Seconds / 3600);
  Tm.tm_min = static_cast<int>(Seconds / 60 % 60);
  Tm.tm_sec = static_cast<int>(Seconds % 60);
  return Tm;
}

// Format with Fraction written right after its seconds (%S, %T, or within %r), or at its end when
// it has none.
std::string WithFraction(const char* Format, const std::string& Fraction) {
  std::string Out;
  bool Placed = false;
  for (const char* P = Format; *P != 0; ++P) {
    if (*P != '%' || P[1] == 0) {
      Out += *P;
      continue;
    }
    const char Conversion = *++P;
    if (Conversion == 'S' || Conversion == 'T') {
      Out += Conversion == 'S' ? "%S" : "%H:%M:%S";
      Out += Fraction;
      Placed = true;
    } else if (Conversion == 'r' && !Placed) {
      const std::string AmPm = WithFraction(nl_langinfo(T_FMT_AMPM), Fraction);
      Out += AmPm;
      Placed = AmPm.find(Fraction) != std::string::npos;
    } else {
      Out += '%';
      Out += Conversion;
    }
  }
  return Placed ? Out : Out + Fraction;
}

}  // namespace

std::string ClockText(double Milliseconds) {
  return FormatTm(nl_langinfo(T_FMT), ClockTm(DayMilliseconds(Milliseconds)));
}

std::string ClockTextMs(double Milliseconds) {
  const int64_t Ms = DayMilliseconds(Milliseconds);
  char Fraction[8];
  std::snprintf(Fraction, sizeof Fraction, ".%03d", static_cast<int>(Ms % 1000));
  return FormatTm(WithFraction(nl_langinfo(T_FMT), Fraction).c_str(), ClockTm(Ms));
}

std::string HexText(int64_t Value) {
  char Buffer[24];
  // A negative value is its 32-bit two's complement in all 8 digits, also when its low 32 bits
  // are small (values below -2^32).
  if (Value < 0)
    std::snprintf(Buffer, sizeof Buffer, "%08" PRIX32, static_cast<uint32_t>(Value));
  else
    std::snprintf(Buffer, sizeof Buffer, "%06" PRIX64, static_cast<uint64_t>(Value));
  return Buffer;
}

std::string GroupedDecimal(int64_t Value) {
  const std::string Digits = std::to_string(Value < 0 ? -static_cast<uint64_t>(Value) : Value);
  const std::string Separator = localeconv()->thousands_sep;
  std::string Text = Value < 0 ? "-" : "";
  for (std::size_t I = 0; I < Digits.size(); ++I) {
    if (I > 0 && (Digits.size() - I) % 3 == 0) Text += Separator;
    Text += Digits[I];
  }
  return Text;
}

std::string DateText(std::time_t Time) {
  std::tm Tm{};
  if (localtime_r(&Time, &Tm) == nullptr) return {};
  Tm.tm_sec -= Tm.tm_sec % 2;
  std::string Text = FormatTm(nl_langinfo(D_FMT), Tm);
  if (Tm.tm_hour != 0 || Tm.tm_min != 0 || Tm.tm_sec != 0) Text += " " + FormatTm(nl_langinfo(T_FMT), Tm);
  return Text;
}

int64_t DosDateTime(std::time_t Time) {
  std::tm Tm{};
  if (localtime_r(&Time, &Tm) == nullptr) return -1;
  const int Year = Tm.tm_year + 1900;
  if (Year < 1980 || Year > 2107) return -1;
  const int64_t Date = ((Year - 1980) << 9) | ((Tm.tm_mon + 1) << 5) | Tm.tm_mday;
  const int64_t Clock = (Tm.tm_hour << 11) | (Tm.tm_min << 5) | (Tm.tm_sec / 2);
  return (Date << 16) | Clock;
}

}  // namespace velorin
