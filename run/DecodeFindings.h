#pragma once

#include <vector>

#include "DecodeResult.h"
#include "Findings.h"

namespace velorin {

// The findings of a decode of a file's audio in full: the decoder's complaints in one finding (the
// first one's kind, where the first ones were), and for FLAC the MD5 of the decoded samples
// against STREAMINFO's (a match is info; none recorded gives nothing here).
void AddDecodeFindings(const TDecodeResult& Result, std::vector<TFinding>& Findings);

}  // namespace velorin
