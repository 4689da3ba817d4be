// The Ogg walk on any bytes: it ends, its row and facts stay inside the file, its lists stay
// bounded, a small read window finds what a large one does, and the same file walked twice gives
// the same result. The codec header readers on the same bytes read as one packet.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "ogg/OggCheck.h"
#include "ogg/OggHeaders.h"

using namespace velorin;

namespace {

void CheckHeaders(const uint8_t* Data, std::size_t Size) {
  const TOggCodecHead Head = ReadCodecHead(Data, Size, Size);
  FUZZ_CHECK(Head.Codec != TOggCodec::Unknown || Head.Fault == nullptr);
  for (const TOggCodec Codec : {TOggCodec::Vorbis, TOggCodec::Opus, TOggCodec::Flac}) {
    bool Last = false;
    CheckNextHeader(Codec, 1, Data, Size, Size, Last);
  }
  // Fed whole or in two pieces, the comment walk comes to the same end.
  TCommentWalk Whole;
  Whole.Begin(7, true);
  Whole.Feed(Data, Size);
  TCommentWalk Pieces;
  Pieces.Begin(7, true);
  Pieces.Feed(Data, Size / 3);
  Pieces.Feed(Data + Size / 3, Size - Size / 3);
  FUZZ_CHECK(Whole.Complete() == Pieces.Complete() && Whole.PastEnd() == Pieces.PastEnd());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  CheckHeaders(Data, Size);
  static TMemoryFile File;
  File.Write(Data, Size);
  // A small window, so that the walk's maps of pieces of a page are taken on small inputs too.
  static TOggChecker Checker(4096);
  Checker.SetChecksums(true);
  TOggResult R;
  Checker.Check(File.Path(), R);

  const auto End = static_cast<int64_t>(Size);
  FUZZ_CHECK(R.Ogg == LooksLikeOgg(Data, Size));
  if (!R.Ogg) FUZZ_CHECK(R.Facts.empty() && R.Frames == 0 && R.LastFrame == TOggLastFrame::None);
  FUZZ_CHECK(R.RealSize == R.AudioEnd && R.AudioEnd <= End && R.EndTagsSize == End - R.AudioEnd);
  FUZZ_CHECK(R.CalculatedSize >= 0 && R.CalculatedSize <= R.AudioEnd);
  FUZZ_CHECK(R.AudioBegin >= 0 && R.AudioBegin <= R.AudioEnd);
  FUZZ_CHECK(R.Streams.size() <= TOggChecker::kMaxListedStreams &&
             R.StreamCount >= static_cast<int64_t>(R.Streams.size()));
  FUZZ_CHECK(R.Frames == 0 || R.Links >= 1 || R.StreamCount == 0);
  FUZZ_CHECK(R.PlayingTime >= 0);
  FUZZ_CHECK(R.SyncErrorCount >= static_cast<int64_t>(R.SyncErrors.size()));
  FUZZ_CHECK(static_cast<int64_t>(R.SyncErrors.size()) <= TOggChecker::kMaxListedSyncErrors);
  for (const TOggSyncError& E : R.SyncErrors) {
    FUZZ_CHECK(E.Last <= E.Expected && E.Expected <= E.Found && E.Found <= R.AudioEnd);
    FUZZ_CHECK(E.Found - E.Expected <= R.LargestGap);
  }
  for (const TOggFact& F : R.Facts) {
    FUZZ_CHECK(F.Pos >= 0 && F.Pos <= End);
    FUZZ_CHECK(F.Positions.size() <= kListedPositions + 1 && F.Positions.size() == F.Times.size());
    for (const int64_t P : F.Positions) FUZZ_CHECK(P >= 0 && P <= End);
  }
  FUZZ_CHECK(R.Digest != nullptr && R.Digest->Size == End && R.Digest->AudioEnd == R.AudioEnd);

  TOggResult Again;
  Checker.Check(File.Path(), Again);
  FUZZ_CHECK(Again.Facts == R.Facts && Again.SyncErrors == R.SyncErrors &&
             Again.CalculatedSize == R.CalculatedSize &&
             Again.Digest->AudioChecksum == R.Digest->AudioChecksum);
  static TOggChecker Large;
  TOggResult Wide;
  Large.Check(File.Path(), Wide);
  FUZZ_CHECK(Wide.Facts == R.Facts && Wide.SyncErrors == R.SyncErrors && Wide.Streams == R.Streams &&
             Wide.LastFrame == R.LastFrame);
  return 0;
}
