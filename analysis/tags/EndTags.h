#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Stream.h"

namespace velorin {

enum class TEndTagKind { ID3v1, APEv2, APEv1, Lyrics3v2, Lyrics3v1, ID3v2 };
const char* EndTagKindName(TEndTagKind Kind);

// A tag after the audio: where it begins and how many bytes it takes.
struct TEndTag {
  TEndTagKind Kind = TEndTagKind::ID3v1;
  int64_t Pos = 0;
  int64_t Size = 0;
};

// The tags at the end of a file, peeled off from the end backwards, each only where its own magic
// and size agree: ID3v1, APEv2 (footer, plus the header its flags announce), APEv1, Lyrics3 v2.00
// and v1, an ID3v2 tag appended at the end (by its "3DI" footer, or a header whose size ends
// exactly there), and further ID3v1 tags. What a tag does not explain stays audio.
struct TEndTags {
  std::vector<TEndTag> Tags;  // the last tag first
  int64_t AudioEnd = 0;       // where the lowest tag begins; the end when there is none
  // Signs of a tag that could not be peeled: the search stopped there.
  int64_t ApeFooterPos = -1;  // an APE footer whose size cannot be
  int64_t ApeFooterSize = 0;
  int64_t LyricsTrailerPos = -1;  // a Lyrics3 v2.00 trailer without its LYRICSBEGIN

  int64_t Bytes(int64_t End) const { return End - AudioEnd; }
  // The APE tag among them, or null.
  const TEndTag* Ape() const;
};

// Finds the tags that end the End bytes of Stream (its positions counted from 0), none reaching
// below Floor. Id3v1AtEnd: an ID3v1 tag is already known to end the file (the analysis looks
// for it first, with a floor of its own). Reads the stream; throws EReadError.
TEndTags FindEndTags(TStream& Stream, int64_t Floor, int64_t End, bool Id3v1AtEnd);

}  // namespace velorin
