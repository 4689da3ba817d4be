#pragma once

// Timing in rounds for the benchmarks that compare cases with each other.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velorin {

struct TTiming {
  double Median = 0;  // seconds
  double Min = 0;
};

// What a round measures: the time that passed, or the CPU time of the calling thread (its system
// calls included), which the time other processes take the core away does not count: on a machine
// that others share, ratios of CPU time spread far less.
enum class TBenchClock { Wall, ThreadCpu };

inline double BenchSeconds(TBenchClock Clock) {
  if (Clock == TBenchClock::ThreadCpu) {
    timespec T{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs every case once per round, Reps rounds, so that a slow phase of the machine affects all
// cases alike rather than the one that happened to run then.
inline std::vector<TTiming> MeasureRounds(int Reps, const std::vector<std::function<void()>>& Cases,
                                          TBenchClock Clock = TBenchClock::Wall) {
  std::vector<std::vector<double>> Seconds(Cases.size());
  for (int Round = 0; Round < Reps; ++Round) {
    for (std::size_t C = 0; C < Cases.size(); ++C) {
      const double Start = BenchSeconds(Clock);
      Cases[C]();
      Seconds[C].push_back(BenchSeconds(Clock) - Start);
    }
  }
  std::vector<TTiming> Result;
  for (auto& S : Seconds) {
    std::sort(S.begin(), S.end());
    Result.push_back({S[S.size() / 2], S.front()});
  }
  return Result;
}

}  // namespace velorin
