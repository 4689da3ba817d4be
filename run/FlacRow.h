#pragma once

#include <vector>

#include "Findings.h"
#include "ResultRow.h"
#include "flac/FlacCheck.h"

namespace velorin {

// The findings of a FLAC walk, in the order the walk gives them.
std::vector<TFinding> FlacFindings(const TFlacResult& Result);

// The row of a FLAC file, its fields meaning what they mean for an MP3 file: the calculated size
// where the stream says it ends, the real size less the tags after the audio, the last frame cut
// or failing its CRC, the breaks in the frame sequence as synchronisation errors. TestedSize is
// the file's size when tested; with Findings the row holds the walk's findings.
TResultRow MakeFlacRow(const TFileEntry& Entry, int64_t TestedSize, const TFlacResult& Result, bool Findings);

}  // namespace velorin
