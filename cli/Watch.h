#pragma once

#include "Catalogue.h"
#include "CheckOptions.h"

namespace velorin {

// --watch: checks the files of the directory trees Options.Paths (not with WatchNewOnly), then
// waits, asleep in the kernel, and checks each file that arrives or changes in them once it is
// complete, printing each row as Options ask. Ends on SIGINT or SIGTERM and returns the exit
// status: 0, 1 when a file showed a problem since the start, 2 when the watch could not begin or
// its output failed. Files are compared with Catalogue and recorded there when it is given.
int WatchPaths(const TCheckOptions& Options, TCatalogue* Catalogue);

}  // namespace velorin
