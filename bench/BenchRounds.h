#pragma once

// Timing in rounds for the benchmarks that compare cases with each other.

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace velorin {

struct TTiming {
  double Median = 0;  // seconds
  double Min = 0;
};

// Runs every case once per round, Reps rounds, so that a slow phase of the machine affects all
// cases alike rather than the one that happened to run then.
inline std::vector<TTiming> MeasureRounds(int Reps, const std::vector<std::function<void()>>& Cases) {
  using Clock = std::chrono::steady_clock;
  std::vector<std::vector<double>> Seconds(Cases.size());
  for (int Round = 0; Round < Reps; ++Round) {
    for (std::size_t C = 0; C < Cases.size(); ++C) {
      const auto Start = Clock::now();
      Cases[C]();
      Seconds[C].push_back(std::chrono::duration<double>(Clock::now() - Start).count());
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
