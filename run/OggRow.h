#pragma once

#include <vector>

#include "Findings.h"
#include "ResultRow.h"
#include "ogg/OggCheck.h"

namespace velorin {

// The findings of an Ogg walk, in the order the walk gives them.
std::vector<TFinding> OggFindings(const TOggResult& Result);

// The row of an Ogg file, its fields meaning what they mean for an MP3 file: the calculated size
// where the last complete page ends, the real size less the tags after the pages, the last page
// cut or failing its CRC, the breaks in the page sequence as synchronisation errors. TestedSize is
// the file's size when tested; with Findings the row holds the walk's findings.
TResultRow MakeOggRow(const TFileEntry& Entry, int64_t TestedSize, const TOggResult& Result, bool Findings);

}  // namespace velorin
