// The JSON objects of rows and findings: names that are not UTF-8, dates with their offset, the
// values of findings, and which members a row has.

#include "JsonReport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FindingText.h"
#include "ResultRow.h"

using namespace velorin;

namespace {

TEST(JsonReport, NamesThatAreNotUtf8KeepTheirBytes) {
  struct TCase {
    const char* Name;
    std::string In;
    std::string Text;   // the member itself
    std::string Bytes;  // its "_bytes" member, empty when there is none
  };
  const std::vector<TCase> Cases = {
      {"ascii", "a b.mp3", "a b.mp3", ""},
      {"utf-8 stays", "\xC3\xA9\xE2\x82\xAC.mp3", "\xC3\xA9\xE2\x82\xAC.mp3", ""},
      {"control characters are JSON's to escape", "t\tx\x1B.mp3", "t\tx\x1B.mp3", ""},
      {"latin-1", "caf\xE9.mp3", "caf\xEF\xBF\xBD.mp3", "caf\\xE9.mp3"},
      {"a cut sequence", "\xE2\x82.mp3", "\xEF\xBF\xBD\xEF\xBF\xBD.mp3", "\\xE2\\x82.mp3"},
      {"an overlong slash", "a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD", "a\\xC0\\xAF"},
      {"backslash and controls beside a bad byte", "\\\t\x7F\xFF", "\\\t\x7F\xEF\xBF\xBD",
       "\\\\\\x09\\x7F\\xFF"},
      {"valid utf-8 beside a bad byte is escaped too", "\xC3\xA9\xFF", "\xC3\xA9\xEF\xBF\xBD",
       "\\xC3\\xA9\\xFF"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TJson Object = TJson::object();
    SetJsonName(Object, "name", C.In);
    EXPECT_EQ(Object["name"], C.Text);
    if (C.Bytes.empty())
      EXPECT_FALSE(Object.contains("name_bytes"));
    else
      EXPECT_EQ(Object["name_bytes"], C.Bytes);
    // Whatever the name, the line is JSON that reads back.
    EXPECT_EQ(TJson::parse(Object.dump()), Object);
  }
}

// TZ as POSIX writes it: "UTC-1" is one hour ahead of UTC.
TEST(JsonReport, DatesCarryTheirOffsetFromUtc) {
  const char* Saved = std::getenv("TZ");
  const std::string Kept = Saved ? Saved : "";
  struct TCase {
    const char* Zone;
    std::time_t Time;
    const char* Text;
  };
  const std::vector<TCase> Cases = {
      {"UTC0", 1'781'546'405, "2026-06-15T18:00:05+00:00"},
      {"UTC-1", 0, "1970-01-01T01:00:00+01:00"},
      {"<-0530>5:30", 1'781'546'405, "2026-06-15T12:30:05-05:30"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Zone);
    ::setenv("TZ", C.Zone, 1);
    ::tzset();
    EXPECT_EQ(IsoDateText(C.Time), C.Text);
  }
  if (Saved)
    ::setenv("TZ", Kept.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
}

TEST(JsonReport, FindingsGiveTheValuesTheirTextShows) {
  TFinding Crc;
  Crc.Id = TFindingId::FrameCrc;
  Crc.Severity = TSeverity::Error;
  Crc.Part = 5;
  Crc.Count = 100;
  Crc.Positions = {0x10, 0x20, 0x30, 0x40};
  const TJson CrcJson = FindingJson(Crc);
  EXPECT_EQ(CrcJson["severity"], "error");
  EXPECT_EQ(CrcJson["code"], "frame-crc");
  // The first three positions, as the text lists them, and the "..." after them.
  EXPECT_EQ(CrcJson["values"].dump(),
            R"({"count":100,"part":5,"positions":[16,32,48],"more_positions":true})");
  EXPECT_EQ(CrcJson["text"], FindingText(Crc));

  TFinding Places;
  Places.Id = TFindingId::ModeSwitch;
  Places.Severity = TSeverity::Warning;
  Places.Part = 2;
  Places.Positions = {0x100, 0x200};
  Places.Times = {26, 52};
  EXPECT_EQ(FindingJson(Places)["values"].dump(),
            R"({"part":2,"places":[{"pos":256,"time_ms":26},{"pos":512,"time_ms":52}]})");

  TFinding Unread;
  Unread.Id = TFindingId::Id3v2Unread;
  Unread.Severity = TSeverity::Warning;
  Unread.Reason = TId3v2Reason::Version;
  Unread.Part = 5;
  Unread.Pos = 0x400;
  EXPECT_EQ(FindingJson(Unread)["values"].dump(), R"({"pos":1024,"reason":"version","version":5})");
  Unread.Reason = TId3v2Reason::SizeByte;
  EXPECT_EQ(FindingJson(Unread)["values"].dump(), R"({"pos":1024,"reason":"size-byte"})");

  TFinding Vbr;
  Vbr.Id = TFindingId::VbrFrames;
  Vbr.Severity = TSeverity::Warning;
  Vbr.Kind = "Xing";
  Vbr.Stated = 100;
  Vbr.Count = 90;
  Vbr.StatedTime = 2612;
  Vbr.CountTime = 2351;
  EXPECT_EQ(FindingJson(Vbr)["values"].dump(),
            R"({"kind":"Xing","count":90,"stated":100,"stated_time_ms":2612,"count_time_ms":2351})");
}

TEST(JsonReport, RowsHoldTheirFieldsAsTypedValues) {
  TTestResult Result;
  Result.CalculatedSize = 5000;
  Result.PlayingTime = 1234;
  Result.LastFrameComplete = true;
  Result.SyncErrorCount = 2;
  Result.LargestGap = 300;
  Result.SyncErrors = {{26, 0x100, 0x200, 0x300}, {52, 0x400, 0x500, 0x520}};
  TFinding Info;
  Info.Id = TFindingId::AudioOk;
  Info.Count = 40;
  Result.Findings = {Info};
  const TResultRow Row = MakeResultRow({"a.mp3", "sub", 5128, 1'781'546'405}, 5128, Result, false);
  ::setenv("TZ", "UTC0", 1);
  ::tzset();

  TJsonOptions Options;
  Options.Root = "root/";
  const TJson Plain = RowJson(Row, Options);
  EXPECT_EQ(
      Plain.dump(),
      R"({"path":"root/sub/a.mp3","directory":"sub","name":"a.mp3","format":"mp3","problem":true,)"
      R"("calculated_size":5000,)"
      R"("real_size":5128,"id3v1":"","last_frame":"Last frame truncated","sync_error_count":2,"largest_gap":300,)"
      R"("sync_errors":[{"time_ms":26,"last":256,"expected":512,"found":768},)"
      R"({"time_ms":52,"last":1024,"expected":1280,"found":1312}],"date":"2026-06-15T18:00:05+00:00",)"
      R"("brava":"","playing_time_ms":1234})");
  EXPECT_EQ(JsonLine(Row, {}), RowJson(Row, {}).dump() + "\n");
  // Findings only when asked for, info ones only with all of them.
  Options.Findings = true;
  EXPECT_EQ(RowJson(Row, Options)["findings"].dump(), "[]");
  Options.FindingsAll = true;
  EXPECT_EQ(RowJson(Row, Options)["findings"].size(), 1u);

  // An entry the listing could not examine has no date; a failure is a problem with its finding.
  const TResultRow Failed = MakeUnreachableRow({"gone", "", 0, 0}, false, "Permission denied");
  const TJson Gone = RowJson(Failed, {true, false, ""});
  EXPECT_TRUE(Gone["date"].is_null());
  EXPECT_EQ(Gone["path"], "gone");
  EXPECT_FALSE(RowJson(Failed, {}).contains("findings"));
  EXPECT_EQ(Gone["problem"], true);
  EXPECT_EQ(Gone["last_frame"], "Permission denied");
  EXPECT_EQ(Gone["findings"][0]["values"].dump(), R"({"error":"Permission denied"})");
}

}  // namespace
