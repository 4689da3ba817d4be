#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "CheckOptions.h"
#include "ProgressBar.h"
#include "ResultRow.h"

namespace velorin {

// What the paths of a check gave.
struct TPathsOutcome {
  std::vector<TResultRow> Rows;
  // The directory the rows' directory fields are relative to: the one directory given alone;
  // empty when they are paths as given.
  std::string Root;
  // Paths that could not be tested, each as "PATH: the system's error"; each also has its row.
  std::vector<std::string> Unreachable;
  // Anything else a run had to say, as "PATH: message": the check is not complete.
  std::vector<std::string> Messages;
};

// Tests Options.Paths in their order: a directory's tree as one run, sorted as Options.Sort says;
// a file (anything but a directory) whatever its name; a path that cannot be examined as a row
// with the system's error. With one directory alone the rows are exactly that run's; otherwise
// each row's directory field is the path as given (a directory's, joined with the subdirectory;
// a file's directory part). Throws std::runtime_error, with the path, for a run that fails as a
// whole. With a Catalogue the directories' files are compared with it and recorded there (only
// the changed ones tested with Options.Changed); files named alone are tested, not recorded.
// StopWanted, when given, is asked between files: true ends the check there, with the rows so far.
TPathsOutcome CheckPaths(const TCheckOptions& Options, TProgressBar* Progress,
                         TCatalogue* Catalogue = nullptr, const std::function<bool()>& StopWanted = {});

// What the options ask a run to find beyond the rows.
TFindingOptions FindingOptions(const TCheckOptions& Options);

// The directory field of a row of the run of Root when several paths are listed together.
std::string JoinedDirectory(const std::string& Root, const std::string& RelativeDir);

// Path as given split into its directory part and its last name ("a/b/" gives "a" and "b";
// "x.mp3" gives "" and "x.mp3"; "/x" gives "/" and "x").
struct TPathParts {
  std::string Directory;
  std::string Name;
};
TPathParts SplitPath(const std::string& Path);

}  // namespace velorin
