#pragma once

// What the fuzz targets share: a property check that ends the run as a crash does, so libFuzzer
// keeps the input, and the reading of hexadecimal positions.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace velorin {

[[noreturn]] inline void PropertyFailed(const char* Condition, const char* File, int Line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", File, Line, Condition);
  std::abort();
}

// The value of a whole text of hexadecimal digits, or nothing.
inline std::optional<int64_t> HexNumber(const std::string& Text) {
  int64_t Value = 0;
  const char* End = Text.data() + Text.size();
  const auto [Ptr, Error] = std::from_chars(Text.data(), End, Value, 16);
  if (Text.empty() || Error != std::errc() || Ptr != End) return std::nullopt;
  return Value;
}

}  // namespace velorin

#define FUZZ_CHECK(Condition) \
  ((Condition) ? void(0) : ::velorin::PropertyFailed(#Condition, __FILE__, __LINE__))
