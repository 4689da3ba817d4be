// The programs the tests call, each with the Debian package that brings it. ./test.sh installs
// them all; where one is missing all the same, the tests that need it are skipped with a message
// naming the package, so a test that cannot run neither fails nor passes unseen.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace velorin {

struct TTool {
  const char* Command;
  const char* Package;
};

inline constexpr TTool kLame{"lame", "lame"};
inline constexpr TTool kTwolame{"twolame", "twolame"};
inline constexpr TTool kFlac{"flac", "flac"};
inline constexpr TTool kOggenc{"oggenc", "vorbis-tools"};
inline constexpr TTool kVorbiscomment{"vorbiscomment", "vorbis-tools"};
inline constexpr TTool kOpusenc{"opusenc", "opus-tools"};
inline constexpr TTool kMp3gain{"mp3gain", "mp3gain"};
inline constexpr TTool kMid3v2{"mid3v2", "python3-mutagen"};
inline constexpr TTool kPython3{"python3", "python3"};
// beets_test.py and notify_test.py look for them themselves and are skipped without them.
inline constexpr TTool kBeet{"beet", "beets"};
inline constexpr TTool kDbusDaemon{"dbus-daemon", "dbus-daemon"};

// Empty when every tool is on the PATH; otherwise what is missing and which package brings it.
inline std::string MissingTools(std::initializer_list<TTool> Tools) {
  std::string Missing;
  for (const TTool& T : Tools) {
    const std::string Probe = std::string("command -v ") + T.Command + " >/dev/null 2>&1";
    if (std::system(Probe.c_str()) == 0) continue;
    Missing += (Missing.empty() ? "needs " : "; needs ") + std::string(T.Command) +
               ": install the Debian package " + T.Package + " (./test.sh does)";
  }
  return Missing;
}

}  // namespace velorin

// Skips the GoogleTest test (or, in SetUp, each test of the fixture) when a tool is missing.
#define VELORIN_SKIP_WITHOUT(...)                                                               \
  do {                                                                                          \
    if (const std::string Missing_ = ::velorin::MissingTools({__VA_ARGS__}); !Missing_.empty()) \
      GTEST_SKIP() << Missing_;                                                                 \
  } while (false)

// The same for a QTest slot (initTestCase skips the whole class).
#define VELORIN_QSKIP_WITHOUT(...)                                                              \
  do {                                                                                          \
    if (const std::string Missing_ = ::velorin::MissingTools({__VA_ARGS__}); !Missing_.empty()) \
      QSKIP(Missing_.c_str());                                                                  \
  } while (false)
