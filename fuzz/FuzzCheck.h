#pragma once

// What the fuzz targets share: a property check that ends the run as a crash does, so libFuzzer
// keeps the input, the reading of hexadecimal positions, and an in-memory file for the readers
// that open files by name.

#include <sys/mman.h>
#include <unistd.h>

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

// One in-memory file for the whole run, rewritten for every input.
class TMemoryFile {
 public:
  TMemoryFile() : FHandle(::memfd_create("velorin-fuzz", MFD_CLOEXEC)) {
    if (FHandle < 0) PropertyFailed("memfd_create", __FILE__, __LINE__);
    FPath = "/proc/self/fd/" + std::to_string(FHandle);
  }
  void Write(const uint8_t* Data, std::size_t Size) {
    if (::ftruncate(FHandle, 0) != 0) PropertyFailed("ftruncate", __FILE__, __LINE__);
    for (std::size_t Done = 0; Done < Size;) {
      const ssize_t N = ::pwrite(FHandle, Data + Done, Size - Done, static_cast<off_t>(Done));
      if (N <= 0) PropertyFailed("pwrite", __FILE__, __LINE__);
      Done += static_cast<std::size_t>(N);
    }
  }
  const std::string& Path() const { return FPath; }

 private:
  int FHandle;
  std::string FPath;
};

}  // namespace velorin

#define FUZZ_CHECK(Condition) \
  ((Condition) ? void(0) : ::velorin::PropertyFailed(#Condition, __FILE__, __LINE__))
