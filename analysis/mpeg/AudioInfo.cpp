#include "mpeg/AudioInfo.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "FileStream.h"
#include "TextFormats.h"
#include "mpeg/VbrHeader.h"

namespace velorin {

namespace {

constexpr int64_t kSearchBlock = 128;  // first-frame search block; 4 bytes carry over
constexpr int64_t kSearchCarry = 4;
constexpr std::size_t kAnalysisWindow = 16 * 1024;

}  // namespace

TAudioInfo::TAudioInfo() : FAnalysisWindow(kAnalysisWindow) {}

void TAudioInfo::Reset() {
  FHeader = TMpegFrameHdr{};
  FFirstFramePos = -1;
  FXingFound = false;
  FVbr = false;
  FID3v1.Exists = false;
  FID3v2.SetExists(false);
  FEndTags = TEndTags{};
  FDuration = -1;
  FAvgBitrate = 0;
  FFrameCount = -1;
  FAudioSize = -1;
  FFileSize = -1;
  FFileDate = -1;
  FFileAttr = 0;
}

void TAudioInfo::AnalyseFile(const std::string& FileName) {
  Reset();
  if (std::all_of(FileName.begin(), FileName.end(), [](char C) { return static_cast<uint8_t>(C) <= 32; }))
    return;
  TFileStream Stream(FileName, FAnalysisWindow);
  AnalyseFile(Stream);
}

void TAudioInfo::AnalyseFile(TFileStream& Stream) {
  // Its reads are small and scattered: on a file larger than the window, a full window would
  // read ahead what the walk reads again anyway. A smaller file is read whole at once.
  struct TReadAheadScope {
    TFileStream& S;
    const std::size_t Saved = S.ReadAhead();
    ~TReadAheadScope() { S.SetReadAhead(Saved); }
  } Scope{Stream};
  if (Stream.Size() > static_cast<int64_t>(Stream.WindowSize())) Stream.SetReadAhead(kAnalysisWindow);
  Stream.Seek(0);
  AnalyseStream(Stream, Stream.Size());
  FFileSize = Stream.Size();
  FFileDate = DosDateTime(Stream.ModificationTime());
  FFileAttr = Stream.Mode();
}

void TAudioInfo::AnalyseStream(TStream& Stream, int64_t Count) {
  Reset();
  const int64_t Start = Stream.Position();
  Count = std::min(Count, Stream.Size() - Start);
  if (Count <= 0) return;

  int64_t Pos = 0;
  if (Count >= 11) {
    FID3v2.ReadFromStream(Stream, Count);
    Pos = FID3v2.TotalSize();
    Stream.Seek(Start + Pos);
  }
  SearchFirstFrame(Stream, Start, Pos, Count);

  int64_t AudioStart = 0;
  if (FHeader.Valid()) {
    ReadXingHeader(Stream, Start, Count);
    AudioStart = FFirstFramePos + FHeader.FrameLength();
  }

  Stream.Seek(Start + AudioStart);
  FID3v1.ReadFromStream(Stream, Count - AudioStart);
  // No tag reaches into the first frame's header; without a frame, into the leading tag.
  const int64_t Floor = FHeader.Valid() && FFirstFramePos >= 0 ? FFirstFramePos + 4 : FID3v2.TotalSize();
  FEndTags = FindEndTags(Stream, Start + Floor, Start + Count, FID3v1.Exists);
  FEndTags.AudioEnd -= Start;
  for (TEndTag& Tag : FEndTags.Tags) Tag.Pos -= Start;
  if (FEndTags.ApeFooterPos >= 0) FEndTags.ApeFooterPos -= Start;
  if (FEndTags.LyricsTrailerPos >= 0) FEndTags.LyricsTrailerPos -= Start;

  if (FAudioSize < 0) FAudioSize = FEndTags.AudioEnd - FFirstFramePos;

  if (FHeader.Valid() && !FXingFound) {
    FFrameCount = FAudioSize / FHeader.FrameLength();
    FAvgBitrate = FHeader.BitrateBps();
    FDuration = FHeader.BitrateBps() > 0
                    ? RoundToInt64(static_cast<double>(FAudioSize) * 8 / FHeader.BitrateBps() * 1000)
                    : 0;
  }
}

// Searches 128-byte blocks (4 bytes carried over) for a valid header that has a valid header
// where its frame ends. Only the first candidate of a block is tried. A search that confirms
// nothing leaves FFirstFramePos at the last block's candidate (or -1) and FHeader at the last
// header decoded anywhere.
void TAudioInfo::SearchFirstFrame(TStream& Stream, int64_t Start, int64_t Pos, int64_t Count) {
  auto NextHeaderValid = [&](int64_t Offset) {
    if (Offset + 4 >= Count) return false;
    const int64_t Saved = Stream.Position();
    uint8_t Bytes[4];
    Stream.Seek(Start + Offset);
    Stream.ReadBuffer(Bytes, 4);
    Stream.Seek(Saved);
    TMpegFrameHdr Next;
    return Next.Decode(Bytes, 4);
  };

  uint8_t Block[kSearchBlock];
  const int64_t SearchStart = Pos;
  int64_t Keep = 0;
  while (Pos - SearchStart < FScanLimit && Pos < Count) {
    int64_t N = kSearchBlock - Keep;
    if (Pos + N >= Count) N = Count - Pos;
    Stream.ReadBuffer(Block + Keep, static_cast<std::size_t>(N));
    FFirstFramePos = FHeader.FindFrame(Block, Keep + N);
    if (FFirstFramePos >= 0) {
      FFirstFramePos += Pos - Keep;
      if (NextHeaderValid(FFirstFramePos + FHeader.FrameLength())) return;
    }
    Pos += N;
    Keep = kSearchCarry;
    std::memmove(Block, Block + kSearchBlock - kSearchCarry, kSearchCarry);
  }
}

void TAudioInfo::ReadXingHeader(TStream& Stream, int64_t Start, int64_t Count) {
  const int64_t X = FFirstFramePos + XingOffset(FHeader);
  // Magic, flags and all four fields at most.
  if (X + static_cast<int64_t>(TXingLayout::kSize) >= Count) return;
  uint8_t Block[TXingLayout::kSize];
  Stream.Seek(Start + X);
  Stream.ReadBuffer(Block, sizeof Block);
  // Only the VBR magic: a CBR stream's Info header leaves the figures to the frame header.
  if (std::memcmp(Block, TXingLayout::kXingMagic.data(), TXingLayout::kXingMagic.size()) != 0) return;

  FXingFound = true;
  FVbr = true;
  FXingFlags = BigEndianSigned32(Block + TXingLayout::kFlagsAt);
  const auto Flags = static_cast<uint32_t>(FXingFlags);
  auto Field32 = [&](TXingLayout::TField Field) -> int64_t {
    if (!TXingLayout::Has(Flags, Field)) return 0;
    return BigEndianSigned32(Block + TXingLayout::FieldAt(Flags, Field));
  };
  // A count with bit 31 set counts nothing: it reads as if its field were absent (and still
  // takes its place before the next field).
  FXingFrames = std::max<int64_t>(Field32(TXingLayout::Frames), 0);
  FXingBytes = std::max<int64_t>(Field32(TXingLayout::Bytes), 0);
  static_assert(std::tuple_size_v<decltype(FXingToc)> == TXingLayout::kTocSize);
  FXingToc.fill(0);
  if (TXingLayout::Has(Flags, TXingLayout::Toc))
    std::copy_n(Block + TXingLayout::FieldAt(Flags, TXingLayout::Toc), FXingToc.size(), FXingToc.begin());
  FXingQuality = Field32(TXingLayout::Quality);

  if (FHeader.SampleRate() > 0)
    FDuration = RoundToInt64(static_cast<double>(FHeader.SamplesPerFrame()) / FHeader.SampleRate() *
                             static_cast<double>(FXingFrames) * 1000);
  FFrameCount = FXingFrames;
  if (FXingBytes != 0) {
    FAudioSize = FXingBytes;
    if (FDuration != 0)
      FAvgBitrate = RoundToInt64(static_cast<double>(FXingBytes) * 8 * 1000 / static_cast<double>(FDuration));
  }
}

}  // namespace velorin
