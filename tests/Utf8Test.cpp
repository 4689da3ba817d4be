// The UTF-8 encoder at each length's bounds, and the strict decoder on the forms it refuses.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "Utf8.h"

using namespace velorin;

namespace {

TEST(Utf8, EncodesEachLengthAtItsBoundsAndDecodesItBack) {
  struct TCase {
    char32_t CodePoint;
    std::string_view Bytes;
  };
  const TCase Cases[] = {
      {0x0000, {"\0", 1}},             // one byte from NUL
      {0x007F, "\x7F"},                // to the last ASCII character
      {0x0080, "\xC2\x80"},            // two bytes
      {0x07FF, "\xDF\xBF"},            //
      {0x0800, "\xE0\xA0\x80"},        // three bytes
      {0xD7FF, "\xED\x9F\xBF"},        // just below the surrogates
      {0xE000, "\xEE\x80\x80"},        // just above them
      {0xFFFD, "\xEF\xBF\xBD"},        // the replacement character
      {0x10000, "\xF0\x90\x80\x80"},   // four bytes
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},  // the last code point
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(static_cast<unsigned>(C.CodePoint));
    std::string Out = "x";
    AppendUtf8(Out, C.CodePoint);
    EXPECT_EQ(Out, "x" + std::string(C.Bytes));
    const auto Decoded = DecodeUtf8(std::string(C.Bytes) + "y");
    ASSERT_TRUE(Decoded.has_value());
    EXPECT_EQ(Decoded->CodePoint, C.CodePoint);
    EXPECT_EQ(Decoded->Length, C.Bytes.size());
  }
}

TEST(Utf8, RefusesWhatIsNotStrictUtf8) {
  const std::string_view Cases[] = {
      "\x80",              // a continuation byte first
      "\xC0\x80",          // NUL in two bytes
      "\xC1\xBF",          // U+007F in two bytes
      "\xE0\x9F\xBF",      // U+07FF in three bytes
      "\xF0\x8F\xBF\xBF",  // U+FFFF in four bytes
      "\xED\xA0\x80",      // a high surrogate
      "\xED\xBF\xBF",      // a low surrogate
      "\xF4\x90\x80\x80",  // above U+10FFFF
      "\xF8\x88\x80\x80",  // a five-byte lead
      "\xFF",              // no lead at all
      "\xE2\x82",          // cut short
      "\xE2\x28\xAC",      // a continuation byte missing
  };
  for (const std::string_view Bytes : Cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(Bytes)));
    EXPECT_FALSE(DecodeUtf8(Bytes).has_value());
    EXPECT_FALSE(IsValidUtf8("ok" + std::string(Bytes) + "ok"));
  }
  EXPECT_FALSE(DecodeUtf8("").has_value());
  EXPECT_TRUE(IsValidUtf8(""));
  EXPECT_TRUE(IsValidUtf8("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"));  // a, é, €, an emoji, z
}

}  // namespace
