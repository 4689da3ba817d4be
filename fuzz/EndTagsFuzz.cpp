// The end-tag peeler on any bytes: the tags it peels lie end to end from the end down, above the
// floor, and the audio ends where the lowest begins.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"
#include "tags/EndTags.h"
#include "tags/ID3Tags.h"

using namespace velorin;

// The first two bytes set the floor (where the first frame would be); the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const std::vector<uint8_t> Bytes(Data + 2, Data + Size);
  const auto End = static_cast<int64_t>(Bytes.size());
  const int64_t Floor = std::min<int64_t>((Data[0] << 8 | Data[1]) % 1024, End);
  const bool Id3v1 =
      End - Floor >= TID3v1Tag::kSize && std::memcmp(Bytes.data() + End - TID3v1Tag::kSize,
                                                     TID3v1Tag::kMagic.data(), TID3v1Tag::kMagic.size()) == 0;
  TMemoryStream Stream(Bytes);
  const TEndTags Tags = FindEndTags(Stream, Floor, End, Id3v1);

  int64_t Pos = End;
  for (const TEndTag& T : Tags.Tags) {
    FUZZ_CHECK(T.Size > 0 && T.Pos + T.Size == Pos);
    Pos = T.Pos;
  }
  FUZZ_CHECK(Tags.AudioEnd == Pos && Tags.AudioEnd >= Floor);
  FUZZ_CHECK(Tags.Bytes(End) == End - Tags.AudioEnd);
  if (Id3v1) FUZZ_CHECK(!Tags.Tags.empty() && Tags.Tags.front().Kind == TEndTagKind::ID3v1);
  if (Tags.ApeFooterPos >= 0)
    FUZZ_CHECK(Tags.ApeFooterPos >= Floor && Tags.ApeFooterPos + 32 <= Tags.AudioEnd);
  if (Tags.LyricsTrailerPos >= 0)
    FUZZ_CHECK(Tags.LyricsTrailerPos >= Floor && Tags.LyricsTrailerPos + 15 <= Tags.AudioEnd);
  for (const TEndTag& T : Tags.Tags) FUZZ_CHECK(*EndTagKindName(T.Kind) != 0);

  // The same file peeled again gives the same tags: nothing is left over from one call to the next.
  TMemoryStream Again(Bytes);
  const TEndTags Second = FindEndTags(Again, Floor, End, Id3v1);
  FUZZ_CHECK(Second.AudioEnd == Tags.AudioEnd && Second.Tags.size() == Tags.Tags.size());
  return 0;
}
