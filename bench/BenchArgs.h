#pragma once

// The command line of the benchmarks that time their cases in rounds over data they make once.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace velorin {

struct TBenchArgs {
  int Reps;          // rounds of all cases
  int64_t SizeMB;    // how much data to make, 10^6 bytes
  std::string Path;  // where the data is kept; empty for the benchmark's place in the temp directory
};

// Reads "--reps N" (21 unless given), "--size MB" (SizeMB unless given) and the path: it follows PathOption
// (e.g.
// "--dir"), or stands alone when PathOption is empty; PathName names it in the usage. Counts below
// 1 count as 1. On anything else prints the usage and returns nothing.
inline std::optional<TBenchArgs> ReadBenchArgs(int argc, char** argv, int64_t SizeMB,
                                               std::string_view PathOption, std::string_view PathName) {
  TBenchArgs Args{21, SizeMB, {}};
  for (int I = 1; I < argc; ++I) {
    const std::string_view Arg = argv[I];
    const bool HasValue = I + 1 < argc;
    if (Arg == "--reps" && HasValue) {
      Args.Reps = std::max(1, std::atoi(argv[++I]));
    } else if (Arg == "--size" && HasValue) {
      Args.SizeMB = std::max(1, std::atoi(argv[++I]));
    } else if (!PathOption.empty() && Arg == PathOption && HasValue) {
      Args.Path = argv[++I];
    } else if (PathOption.empty() && !Arg.empty() && Arg[0] != '-' && Args.Path.empty()) {
      Args.Path = Arg;
    } else {
      const std::string Path = PathOption.empty()
                                   ? "[" + std::string(PathName) + "]"
                                   : "[" + std::string(PathOption) + " " + std::string(PathName) + "]";
      std::fprintf(stderr, "usage: %s [--reps N] [--size MB] %s\n", argv[0], Path.c_str());
      return std::nullopt;
    }
  }
  return Args;
}

}  // namespace velorin
