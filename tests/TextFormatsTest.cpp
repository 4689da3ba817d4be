#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "TextFormats.h"

namespace velorin {
namespace {

TEST(TextFormats, RoundToInt64HalvesToEvenAndClamps) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, int64_t>> Cases = {
      {0.5, 0},
      {1.5, 2},
      {2.5, 2},
      {-0.5, 0},
      {-1.5, -2},
      {-2.5, -2},
      {0.49999999999999994, 0},
      {2147483648.0, 2147483648LL},
      {-2147483649.0, -2147483649LL},
      {9223372036854774784.0, 9223372036854774784LL},  // the largest double below 2^63
      {9223372036854775808.0, INT64_MAX},
      {1e300, INT64_MAX},
      {kInf, INT64_MAX},
      {-9223372036854775808.0, INT64_MIN},
      {-1e300, INT64_MIN},
      {-kInf, INT64_MIN},
      {std::nan(""), 0},
  };
  for (const auto& [Value, Expected] : Cases) EXPECT_EQ(RoundToInt64(Value), Expected) << Value;
}

TEST(TextFormats, ClockTextIsATimeOfDay) {
  const std::vector<std::pair<double, std::string>> Cases = {
      {0, "00:00:00"},
      {999.4, "00:00:00"},
      {999.5, "00:00:01"},  // rounded to the millisecond first
      {26000, "00:00:26"},
      {59999.5, "00:01:00"},
      {3723000, "01:02:03"},
      {86399999.4, "23:59:59"},
      {86399999.5, "00:00:00"},
      {86400000, "00:00:00"},
      {90061000, "01:01:01"},
      {2147483648.0, "20:31:23"},
      {1e18, "01:46:40"},
      {-1000, "00:00:01"},
      {-3723000, "01:02:03"},
      {-0.4, "00:00:00"},
      {std::nan(""), "00:00:00"},
      {std::numeric_limits<double>::infinity(), "00:00:00"},
  };
  for (const auto& [Ms, Expected] : Cases) EXPECT_EQ(ClockText(Ms), Expected) << Ms;
  EXPECT_EQ(ClockText(1e300).size(), 8u);
}

// The same with the milliseconds after the seconds, in any locale's time format.
TEST(TextFormats, ClockTextMsKeepsTheMilliseconds) {
  const std::vector<std::pair<double, std::string>> Cases = {
      {0, "00:00:00.000"},        {2351, "00:00:02.351"},    {2351.6, "00:00:02.352"},
      {999.5, "00:00:01.000"},    {3723004, "01:02:03.004"}, {86399999.4, "23:59:59.999"},
      {86400000, "00:00:00.000"}, {-2351, "00:00:02.351"},   {std::nan(""), "00:00:00.000"},
  };
  for (const auto& [Ms, Expected] : Cases) EXPECT_EQ(ClockTextMs(Ms), Expected) << Ms;
  for (const double Ms : {0.0, 2351.0, 86399999.0})
    EXPECT_EQ(ClockTextMs(Ms).substr(0, 8), ClockText(Ms)) << Ms;
  // A twelve-hour format: the fraction after the seconds, not after "AM".
  if (std::setlocale(LC_ALL, "en_US.UTF-8")) {
    const std::string Text = ClockTextMs(3723004);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(Text, "01:02:03.004 AM");
  }
}

TEST(TextFormats, HexTextPadsAndWrapsNegatives) {
  const std::vector<std::pair<int64_t, std::string>> Cases = {
      {0, "000000"},
      {255, "0000FF"},
      {0xFFFFFF, "FFFFFF"},
      {0x1000000, "1000000"},
      {0x80000000LL, "80000000"},
      {0x123456789LL, "123456789"},
      {-1, "FFFFFFFF"},
      {-67, "FFFFFFBD"},
      {INT32_MIN, "80000000"},
      // Negative values are always 8 digits, also where the low 32 bits are small.
      {-4294967295LL, "00000001"},
      {INT64_MIN, "00000000"},
  };
  for (const auto& [Value, Expected] : Cases) EXPECT_EQ(HexText(Value), Expected) << Value;
}

TEST(TextFormats, GroupedDecimalInTheCLocale) {
  const std::vector<std::pair<int64_t, std::string>> Cases = {
      {0, "0"},
      {999, "999"},
      {1234567, "1234567"},
      {-1234567, "-1234567"},
      {INT64_MAX, "9223372036854775807"},
      {INT64_MIN, "-9223372036854775808"},
  };
  for (const auto& [Value, Expected] : Cases) EXPECT_EQ(GroupedDecimal(Value), Expected) << Value;
}

// File dates are local time: pin the zone for the test and restore it afterwards.
class FileDates : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* TZ = std::getenv("TZ")) FSavedTZ = TZ;
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }
  void TearDown() override {
    if (FSavedTZ)
      ::setenv("TZ", FSavedTZ->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  static std::time_t Utc(int Year, int Month, int Day, int Hour, int Minute, int Second) {
    std::tm Tm{};
    Tm.tm_year = Year - 1900;
    Tm.tm_mon = Month - 1;
    Tm.tm_mday = Day;
    Tm.tm_hour = Hour;
    Tm.tm_min = Minute;
    Tm.tm_sec = Second;
    return ::timegm(&Tm);
  }

 private:
  std::optional<std::string> FSavedTZ;
};

TEST_F(FileDates, DateTextAndDosDateTime) {
  struct TCase {
    std::time_t Time;
    std::string Text;
    int64_t Dos;
  };
  const std::vector<TCase> Cases = {
      {Utc(2024, 3, 5, 13, 45, 31), "03/05/24 13:45:30", 0x58656DAF},
      {Utc(2024, 3, 5, 0, 0, 1), "03/05/24", 0x58650000},  // seconds go down to even: midnight
      {Utc(1980, 1, 1, 0, 0, 0), "01/01/80", 0x00210000},
      {Utc(1979, 12, 31, 23, 59, 59), "12/31/79 23:59:58", -1},
      {Utc(2107, 12, 31, 23, 59, 59), "12/31/07 23:59:58", 0xFF9FBF7DLL},
      {Utc(2108, 1, 1, 0, 0, 0), "01/01/08", -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    EXPECT_EQ(DateText(C.Time), C.Text);
    EXPECT_EQ(DosDateTime(C.Time), C.Dos);
  }
}

}  // namespace
}  // namespace velorin
