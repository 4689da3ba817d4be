// The FLAC walk on any bytes: it ends, its row and facts stay inside the file, its lists stay
// bounded, and the same file walked twice gives the same result.

#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "flac/FlacCheck.h"

using namespace velorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  static TMemoryFile File;
  File.Write(Data, Size);
  // A small window, so that the walk's refills and its reads back are taken on small inputs too.
  static TFlacChecker Checker(4096);
  Checker.SetChecksums(true);
  TFlacResult R;
  Checker.Check(File.Path(), R);

  const auto End = static_cast<int64_t>(Size);
  FUZZ_CHECK(R.Flac == LooksLikeFlac(Data, Size));
  if (!R.Flac) FUZZ_CHECK(R.Facts.empty() && R.Frames == 0 && R.LastFrame == TFlacLastFrame::None);
  FUZZ_CHECK(R.RealSize == R.AudioEnd && R.AudioEnd <= End && R.EndTagsSize == End - R.AudioEnd);
  FUZZ_CHECK(R.CalculatedSize >= 0 && R.CalculatedSize <= R.AudioEnd);
  FUZZ_CHECK(R.AudioBegin >= 0 && R.AudioBegin <= R.AudioEnd);
  FUZZ_CHECK(R.Blocks.size() <= TFlacChecker::kMaxListedBlocks && R.BlockCount >= 0);
  FUZZ_CHECK(R.SyncErrorCount >= static_cast<int64_t>(R.SyncErrors.size()));
  FUZZ_CHECK(static_cast<int64_t>(R.SyncErrors.size()) <= TFlacChecker::kMaxListedSyncErrors);
  for (const TFlacSyncError& E : R.SyncErrors) {
    FUZZ_CHECK(E.Last <= E.Expected && E.Expected <= E.Found && E.Found <= R.AudioEnd);
    FUZZ_CHECK(E.Found - E.Expected <= R.LargestGap);
  }
  for (const TFlacFact& F : R.Facts) {
    FUZZ_CHECK(F.Pos >= 0 && F.Pos <= End);
    FUZZ_CHECK(F.Positions.size() <= kListedPositions + 1 && F.Positions.size() == F.Times.size());
    for (const int64_t P : F.Positions) FUZZ_CHECK(P >= 0 && P <= End);
  }
  FUZZ_CHECK(R.Digest != nullptr && R.Digest->Size == End && R.Digest->AudioEnd == R.AudioEnd);

  TFlacResult Again;
  Checker.Check(File.Path(), Again);
  FUZZ_CHECK(Again.Facts == R.Facts && Again.SyncErrors == R.SyncErrors &&
             Again.CalculatedSize == R.CalculatedSize &&
             Again.Digest->AudioChecksum == R.Digest->AudioChecksum);
  return 0;
}
