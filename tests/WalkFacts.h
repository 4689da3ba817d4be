#pragma once

// Looking into what the FLAC and Ogg walks found: their results share the facts' shape.

#include <algorithm>
#include <string>
#include <vector>

#include "Findings.h"

namespace velorin {

// The facts of R that are errors or warnings.
template <class TResult>
auto Problems(const TResult& R) {
  std::vector<const typename decltype(R.Facts)::value_type*> P;
  for (const auto& F : R.Facts)
    if (F.Severity != TSeverity::Info) P.push_back(&F);
  return P;
}

// The sync errors and facts of R in one line, for a failing test's message.
template <class TResult>
std::string Describe(const TResult& R) {
  std::string S = "sync errors: " + R.SyncErrorList + "; facts:";
  for (const auto& F : R.Facts)
    S += " [" + std::to_string(static_cast<int>(F.Id)) + " " + F.Kind + " pos " + std::to_string(F.Pos) +
         " count " + std::to_string(F.Count) + " part " + std::to_string(F.Part) + " stated " +
         std::to_string(F.Stated) + "]";
  return S;
}

// The first fact of R with Id; null when there is none.
template <class TResult, class TId>
auto FindFact(const TResult& R, TId Id) -> const typename decltype(R.Facts)::value_type* {
  const auto It = std::find_if(R.Facts.begin(), R.Facts.end(), [&](const auto& F) { return F.Id == Id; });
  return It == R.Facts.end() ? nullptr : &*It;
}

}  // namespace velorin
