// The ID3v1 and ID3v2 readers on any bytes, read from memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FuzzCheck.h"
#include "tags/ID3Tags.h"

using namespace velorin;

namespace {

// A region this much larger than the bytes: the tag may claim more than the stream holds.
constexpr int64_t kRegionSlack = 4096;

// An ID3v1 text: no 0 byte, no trailing blank or control byte, at most Length bytes.
void CheckField(const std::string& Text, std::size_t Length) {
  FUZZ_CHECK(Text.size() <= Length);
  FUZZ_CHECK(Text.find('\0') == std::string::npos);
  FUZZ_CHECK(Text.empty() || static_cast<uint8_t>(Text.back()) > 32);
}

void CheckID3v1(const std::vector<uint8_t>& Bytes) {
  const int64_t Count = static_cast<int64_t>(Bytes.size());
  TMemoryStream Stream(Bytes);
  TID3v1Tag Tag;
  Tag.ReadFromStream(Stream, Count);
  const bool Magic =
      Count >= TID3v1Tag::kSize && std::memcmp(Bytes.data() + Count - TID3v1Tag::kSize, "TAG", 3) == 0;
  FUZZ_CHECK(Tag.Exists == Magic);
  FUZZ_CHECK(Tag.TotalSize() == (Magic ? TID3v1Tag::kSize : 0));
  FUZZ_CHECK(Stream.Position() == (Count >= TID3v1Tag::kSize ? Count : 0));
  if (!Tag.Exists) return;
  CheckField(Tag.Title, 30);
  CheckField(Tag.Artist, 30);
  CheckField(Tag.Album, 30);
  CheckField(Tag.Comment, 30);
  CheckField(Tag.Year, 4);
  FUZZ_CHECK(Tag.NoTrack ? Tag.Track == 0 : Tag.Track != 0);
  FUZZ_CHECK(Tag.Track >= 0 && Tag.Track <= 255 && Tag.GenreNo >= 0 && Tag.GenreNo <= 255);
  FUZZ_CHECK(Tag.Genre == GenreName(Tag.GenreNo));
}

// The frames of a tag body: each starts where the one before ends, and each that lies wholly in
// the body is written back byte for byte as it was read.
void CheckFrames(const TID3FrameList& Frames, const uint8_t* Body, int64_t Count) {
  int64_t Pos = 0;
  for (std::size_t I = 0; I < Frames.Count(); ++I) {
    const TID3Frame& Frame = Frames[I];
    FUZZ_CHECK(Count - Pos >= 10 && Body[Pos] != 0);
    FUZZ_CHECK(std::equal(Frame.FrameID.begin(), Frame.FrameID.end(), Body + Pos));
    FUZZ_CHECK(Frame.Size >= 0 && Frame.Size <= int64_t{UINT32_MAX});
    const bool Whole = Frame.TotalSize() <= Count - Pos;
    // Only the last frame may claim more than is left.
    FUZZ_CHECK(Whole || I + 1 == Frames.Count());
    if (Whole) {
      std::vector<uint8_t> Written(static_cast<std::size_t>(Frame.TotalSize()));
      Frame.WriteToBuffer(Written.data(), Frame.TotalSize());
      FUZZ_CHECK(std::equal(Written.begin(), Written.end(), Body + Pos));
    }
    Pos += Frame.TotalSize();
  }
}

// A tag read from a region of Count bytes at the stream's start.
void CheckID3v2(const std::vector<uint8_t>& Bytes, int64_t Count) {
  TMemoryStream Stream(Bytes);
  TID3v2Tag Tag;
  Tag.ReadFromStream(Stream, Count);
  FUZZ_CHECK(Tag.TotalSize() >= 0 && Tag.TotalSize() <= Count);
  if (!Tag.Exists()) {
    FUZZ_CHECK(Tag.TotalSize() == 0);
    return;
  }
  FUZZ_CHECK(Tag.Header.Valid && Tag.Header.Version <= 4 && Tag.Header.Size >= 0);
  FUZZ_CHECK(Tag.TotalSize() == Tag.Header.Size + 10);
  FUZZ_CHECK(std::memcmp(Bytes.data(), "ID3", 3) == 0);
  // A region larger than the stream may give a tag that reaches beyond it.
  if (Tag.TotalSize() <= static_cast<int64_t>(Bytes.size()))
    CheckFrames(Tag.Frames, Bytes.data() + 10, Tag.Header.Size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  const std::vector<uint8_t> Bytes(Data, Data + Size);
  const int64_t Count = static_cast<int64_t>(Size);
  CheckID3v1(Bytes);
  // A region the stream holds reads without any exception.
  CheckID3v2(Bytes, Count);
  // A larger region may end in a failed read, and in nothing else.
  try {
    CheckID3v2(Bytes, Count + kRegionSlack);
  } catch (const EReadError&) {
  }
  // The frame parser on the bytes as a tag body.
  TID3v2Tag Tag;
  Tag.ParseFrames(Data, Count);
  FUZZ_CHECK(Tag.Exists());
  CheckFrames(Tag.Frames, Data, Count);
  return 0;
}
