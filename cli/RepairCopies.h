#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "CheckOptions.h"
#include "CheckPaths.h"
#include "Repair.h"

namespace velorin {

// The MP3 files among a check's rows with the paths of their copies below the folder: with one
// directory alone, its relative path; with several paths, below each directory's own name, and a
// file named alone by its name.
std::vector<TRepairTarget> RepairTargets(const TCheckOptions& Options, const TPathsOutcome& Outcome);

// The directory trees among Options.Paths.
std::vector<std::string> CheckedTrees(const TCheckOptions& Options);

// Repairs Targets into Options.RepairInto and writes a line for each file with something to say
// (TAB-separated or JSON, LF) to Out. Returns the files that got no copy although they needed one,
// each as "PATH: why". Throws std::ios_base::failure when Out fails.
std::vector<std::string> WriteRepairs(std::ostream& Out, const TCheckOptions& Options,
                                      const std::vector<TRepairTarget>& Targets);

}  // namespace velorin
