#include "mpeg/AudioTest.h"

#include <algorithm>
#include <cstring>

#include "Exceptions.h"
#include "Globals.h"
#include "TextFormats.h"

namespace velorin {

namespace {

// What a frame must share with the first frame to count as found again after a gap: the whole
// first two bytes, the sampling-rate and padding bits of byte 2 (not the bit rate) and the
// copyright and original bits of byte 3 (not the channel mode).
constexpr uint8_t kPatternMask2 = 0x0E;
constexpr uint8_t kPatternMask3 = 0x0C;

constexpr char kBravaTag[] = "18273645";
constexpr int64_t kBravaTagLength = 8;
constexpr int64_t kBravaBlock = 1024;      // read after the last valid frame's header
constexpr int64_t kBravaMaxRemain = 8584;  // only this close to the end is the tag looked for
constexpr int64_t kResyncBlock = 2048;
constexpr int64_t kHeaderSize = 4;

// Keeps the first kRepeatedFindings problems of each kind; the rest of a kind become one
// MoreFindings where the first of them was.
void CapRepeated(std::vector<TFinding>& Findings) {
  std::array<int64_t, static_cast<std::size_t>(TFindingId::kCount)> Seen{};
  // Where each kind's MoreFindings is in Kept.
  std::array<std::size_t, static_cast<std::size_t>(TFindingId::kCount)> More{};
  std::vector<TFinding> Kept;
  for (TFinding& F : Findings) {
    const auto Id = static_cast<std::size_t>(F.Id);
    if (!IsProblem(F) || static_cast<std::size_t>(++Seen[Id]) <= kRepeatedFindings) {
      Kept.push_back(std::move(F));
    } else if (static_cast<std::size_t>(Seen[Id]) == kRepeatedFindings + 1) {
      TFinding M;
      M.Id = TFindingId::MoreFindings;
      M.Severity = TSeverity::Warning;
      M.Count = 1;
      More[Id] = Kept.size();
      Kept.push_back(M);
    } else {
      ++Kept[More[Id]].Count;
    }
  }
  Findings = std::move(Kept);
}

}  // namespace

TAudioTester::TAudioTester(std::size_t ReadWindow) : FReadWindow(std::max<std::size_t>(ReadWindow, 4096)) {}

void TAudioTester::TestFile(const std::string& FileName, TTestResult& Result, const MessagePump& Pump) {
  Result = TTestResult{};
  Reset();
  TFileStream Stream(FileName, FReadWindow);
  TestFile(Stream, Result, Pump);
}

void TAudioTester::TestFile(const TFileAt& At, const std::string& FileName, TTestResult& Result,
                            const MessagePump& Pump) {
  Result = TTestResult{};
  Reset();
  TFileStream Stream(At, FileName, FReadWindow);
  TestFile(Stream, Result, Pump);
}

void TAudioTester::TestFile(TFileStream& Stream, TTestResult& Result, const MessagePump& Pump) {
  Result = TTestResult{};
  FBravaPos = 0;
  FErrorCount = 0;
  FErrorList.clear();
  FErrors.clear();
  FMaxGap = 0;
  FLastFramePos = 0;
  FPlayTime = 0;
  AnalyseFile(Stream);
  if (Stream.Size() > static_cast<int64_t>(Stream.WindowSize())) Stream.AdviseSequential();
  Result.EndTagsSize = FEndTags.Bytes(Stream.Size());
  FFindings = FFindingOptions.Enabled;
  if (FFindings) FPass.Begin(Stream, *this, FFindingOptions);
  // The audio lies between the tags before the first frame and those after the audio; a file
  // without a frame is all audio up to its end tags, so that no change of it passes as a tag's.
  if (FChecksums) {
    const int64_t AudioBegin = std::clamp<int64_t>(FFirstFramePos, 0, FEndTags.AudioEnd);
    FAudioChecksum.Begin(AudioBegin, FEndTags.AudioEnd);
    Stream.SetChecksum(&FAudioChecksum);
  }

  auto Finish = [&] {
    Result.PlayingTime = RoundToInt64(FPlayTime);
    Result.SyncErrorList = FErrorList;
    Result.SyncErrors = FErrors;
    Result.LargestGap = FMaxGap;
    Result.SyncErrorCount = FErrorCount;
  };
  try {
    if (FFirstFramePos >= 0 && FFirstFramePos + kHeaderSize < Stream.Size()) Walk(Stream, Result, Pump);
    if (FFindings) {
      FPass.Finish(Stream, Result.BravaTagFound, Result.Findings);
      CapRepeated(Result.Findings);
    }
    if (FChecksums) Result.Digest = FinishDigest(Stream);
  } catch (...) {
    Stream.SetChecksum(nullptr);
    Finish();
    throw;
  }
  Finish();
}

// The audio checksum's remaining bytes (all of them where the walk stopped early), then the tags'.
std::shared_ptr<const TFileDigest> TAudioTester::FinishDigest(TFileStream& Stream) {
  auto Digest = std::make_shared<TFileDigest>();
  Digest->Device = Stream.Device();
  Digest->Inode = Stream.Inode();
  Digest->Size = Stream.Size();
  Digest->ModifiedNs = Stream.ModifiedNs();
  Digest->AudioBegin = std::clamp<int64_t>(FFirstFramePos, 0, FEndTags.AudioEnd);
  Digest->AudioEnd = FEndTags.AudioEnd;
  Stream.CompleteChecksum(FAudioChecksum);
  Digest->AudioChecksum = FAudioChecksum.Digest();
  // The tags after the audio are mostly in the window still; those before it are read again,
  // no more than they are.
  TRegionChecksum& Tags = FAudioChecksum;
  std::array<uint64_t, 2> Parts{};
  Tags.Begin(Digest->AudioEnd, Stream.Size());
  Stream.CompleteChecksum(Tags);
  Parts[1] = Tags.Digest();
  const std::size_t ReadAhead = Stream.ReadAhead();
  Stream.SetReadAhead(0);
  Tags.Begin(0, Digest->AudioBegin);
  Stream.CompleteChecksum(Tags);
  Stream.SetReadAhead(ReadAhead);
  Parts[0] = Tags.Digest();
  Digest->TagsChecksum = ChecksumOf(Parts.data(), sizeof Parts);
  Digest->GainUndo = GainUndoRecord(Stream, FEndTags);
  return Digest;
}

void TAudioTester::Walk(TFileStream& Stream, TTestResult& Result, const MessagePump& Pump) {
  FExpectedPos = FFirstFramePos;
  uint8_t Bytes[kHeaderSize];
  Stream.ReadAt(FExpectedPos, Bytes, kHeaderSize);
  FFrame = TMpegFrameHdr{};
  FFrame.Decode(Bytes, kHeaderSize);
  FSyncPattern = {Bytes[0], Bytes[1], static_cast<uint8_t>(Bytes[2] & kPatternMask2),
                  static_cast<uint8_t>(Bytes[3] & kPatternMask3)};
  FEndPos = FEndTags.AudioEnd;
  // A Xing byte count ends the audio before any trailing data.
  if (FVbr && FFirstFramePos + FAudioSize < FEndPos) FEndPos = FFirstFramePos + FAudioSize;

  bool Brava = false;
  do {
    if (QuitRequested.load(std::memory_order_relaxed)) throw EAbort();
    if (Pump) Pump();
    if (FExpectedPos + kHeaderSize >= FEndPos) {
      FLastFramePos = FExpectedPos;
      break;
    }
    Stream.ReadAt(FExpectedPos, Bytes, kHeaderSize);
    if (!FFrame.Decode(Bytes, kHeaderSize)) {
      if (FEndPos - FExpectedPos <= kBravaMaxRemain && SearchBravaTag(Stream)) {
        Brava = true;
        break;
      }
      Resynchronise(Stream);
    }
    if (FFrame.Valid()) {
      FLastFramePos = FExpectedPos;
      if (FFindings) FPass.Frame(Stream, FExpectedPos, FFrame);
      // Bytes to milliseconds at the file's average bit rate, not the frame's own.
      if (FAvgBitrate != 0)
        FPlayTime += static_cast<double>(FFrame.FrameLength()) * 8000 / static_cast<double>(FAvgBitrate);
      FExpectedPos += FFrame.FrameLength();
    }
  } while (FFrame.Valid() && FExpectedPos < FEndPos);

  if (FFindings && !Brava && FFrame.Valid()) WalkOnForFindings(Stream);

  if (Brava) {
    Result.BravaTagFound = true;
    Result.CalculatedSize = FBravaPos;
    Result.LastFrameComplete = FExpectedPos == FBravaPos;
  } else if (FFrame.Valid()) {
    const int64_t End = FLastFramePos + FFrame.FrameLength();
    Result.CalculatedSize = End > FEndPos ? FLastFramePos : FEndPos;
    Result.LastFrameComplete = End == Result.CalculatedSize;
  } else {
    Result.CalculatedSize = FLastFramePos;
    Result.LastFrameComplete = false;
  }
}

// A Xing byte count can end the walk before the audio does; the findings follow the stream on
// to the tags after it, frame by frame, without changing what the walk found.
void TAudioTester::WalkOnForFindings(TFileStream& Stream) {
  int64_t Pos = FPass.StreamEnd();
  const int64_t End = FEndTags.AudioEnd;
  if (Pos < 0 || Pos >= End) return;
  TMpegFrameHdr Frame = FFrame;
  uint8_t Bytes[kHeaderSize];
  while (Pos + kHeaderSize < End) {
    if (QuitRequested.load(std::memory_order_relaxed)) throw EAbort();
    Stream.ReadAt(Pos, Bytes, kHeaderSize);
    if (!Frame.Decode(Bytes, kHeaderSize)) break;
    FPass.Frame(Stream, Pos, Frame);
    Pos += Frame.FrameLength();
  }
}

// Looks for the tag text in the 1024 bytes after the last valid frame's header.
bool TAudioTester::SearchBravaTag(TFileStream& Stream) {
  const int64_t Pos = FLastFramePos + kHeaderSize;
  if (FEndPos < Pos + kBravaBlock) return false;
  const uint8_t* Block = Stream.Map(Pos, kBravaBlock);
  for (int64_t I = 0; I + kBravaTagLength <= kBravaBlock; ++I) {
    if (std::memcmp(Block + I, kBravaTag, kBravaTagLength) == 0) {
      FBravaPos = Pos + I;
      return true;
    }
  }
  return false;
}

// Searches forward from one byte after the last valid frame's start (so a match inside that
// frame is found too) for four bytes that match the first frame's pattern. A match need not
// decode as valid; when there is none, FFrame stays invalid and the walk ends. The holes of a
// sparse file are skipped: zeros neither hold nor end a header, whose first two bytes never are 0.
void TAudioTester::Resynchronise(TFileStream& Stream) {
  int64_t Pos = FLastFramePos + 1;
  while (Pos + kHeaderSize - 1 < FEndPos) {
    // Asked only when the block needs the window refilled, not per block.
    if (Pos + kResyncBlock + kHeaderSize - 1 > Stream.WindowEnd()) {
      Pos = Stream.NextData(Pos);
      if (Pos + kHeaderSize - 1 >= FEndPos) break;
    }
    // Blocks overlap by 3 bytes so that a match may straddle two of them.
    const int64_t Length = std::min(kResyncBlock + kHeaderSize - 1, FEndPos - Pos);
    const uint8_t* Block = Stream.Map(Pos, static_cast<std::size_t>(Length));
    const uint8_t* const Last = Block + Length - (kHeaderSize - 1);
    for (const uint8_t* P = Block; P < Last; ++P) {
      P = static_cast<const uint8_t*>(std::memchr(P, FSyncPattern[0], static_cast<std::size_t>(Last - P)));
      if (P == nullptr) break;
      if (P[1] == FSyncPattern[1] && (P[2] & kPatternMask2) == FSyncPattern[2] &&
          (P[3] & kPatternMask3) == FSyncPattern[3]) {
        FFrame.Decode(P, kHeaderSize);
        RecordSyncError(Pos + (P - Block));
        return;
      }
    }
    Pos += Length - (kHeaderSize - 1);
  }
}

void TAudioTester::RecordSyncError(int64_t Found) {
  ++FErrorCount;
  FMaxGap = std::max(FMaxGap, Found > FExpectedPos ? Found - FExpectedPos : FExpectedPos - Found);
  // Beyond the listed entries only the count and the gap go on: a file of nothing but damage
  // must not make the list, and the row that keeps it, as large as the file.
  if (FErrorCount <= kMaxListedSyncErrors) {
    if (!FErrorList.empty()) FErrorList += '#';
    FErrorList += ClockText(FPlayTime);
    FErrorList += '/';
    FErrorList += HexText(FLastFramePos);
    FErrorList += '/';
    FErrorList += HexText(FExpectedPos);
    FErrorList += '/';
    FErrorList += HexText(Found);
    FErrors.push_back({RoundToInt64(FPlayTime), FLastFramePos, FExpectedPos, Found});
  }
  FExpectedPos = Found;
}

}  // namespace velorin
