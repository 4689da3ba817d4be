#pragma once

#include <cstdint>
#include <vector>

#include "Catalogue.h"
#include "ResultRow.h"

namespace velorin {

// The catalogue's files worth a look, as result rows for the report and the findings lines: those
// whose last check found a problem (their stored rows), those no longer there or that cannot be
// looked at (a row saying why, as for a file that cannot be read), and with OlderThanDays of 0 or more those
// last checked longer ago than that (their stored rows with a not-checked finding). In byte order of the
// paths; each row's directory is the file's absolute one. Throws ECatalogueError.
std::vector<TResultRow> CatalogueReportRows(TCatalogue& Catalogue, int OlderThanDays, int64_t Now);

}  // namespace velorin
