#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "FileStream.h"
#include "Stream.h"
#include "mpeg/MpegFrameHdr.h"
#include "tags/EndTags.h"
#include "tags/ID3Tags.h"

namespace velorin {

// Analysis of one MP3 file without reading it whole: skips a leading ID3v2 tag, finds the first
// frame and confirms it by a valid header where the next one should begin, reads a Xing header,
// looks for an ID3v1 tag and the other tags at the end and derives audio size, frame count, bit
// rate and duration.
// A value of -1 means unknown (0 for the bit rate).
class TAudioInfo {
 public:
  TAudioInfo();
  virtual ~TAudioInfo() = default;
  TAudioInfo(const TAudioInfo&) = delete;
  TAudioInfo& operator=(const TAudioInfo&) = delete;

  // Analyses a whole file and records its size, date and attributes. A blank name opens nothing.
  // Throws EFOpenError / EReadError.
  void AnalyseFile(const std::string& FileName);
  // The same for a file already open as Stream, read from its start; a file larger than the
  // stream's window is read with little read-ahead, which is as before afterwards. Throws
  // EReadError.
  void AnalyseFile(TFileStream& Stream);
  // Analyses Count bytes from the stream's position; offsets are relative to that position.
  // Leaves the stream wherever its last read left it. Throws EReadError.
  void AnalyseStream(TStream& Stream, int64_t Count);
  void Reset();

  const TMpegFrameHdr& Header() const { return FHeader; }
  int64_t FirstFramePos() const { return FFirstFramePos; }
  bool XingFound() const { return FXingFound; }
  bool Vbr() const { return FVbr; }
  int64_t XingFlags() const { return FXingFlags; }
  int64_t XingFrames() const { return FXingFrames; }
  int64_t XingBytes() const { return FXingBytes; }
  int64_t XingQuality() const { return FXingQuality; }
  const std::array<uint8_t, 100>& XingToc() const { return FXingToc; }
  const TID3v1Tag& ID3v1() const { return FID3v1; }
  const TID3v2Tag& ID3v2() const { return FID3v2; }
  // The tags after the audio, the ID3v1 tag at the end among them.
  const TEndTags& EndTags() const { return FEndTags; }
  // Where the audio ends: the start of the lowest tag after it, or the end of the file.
  int64_t AudioEnd() const { return FEndTags.AudioEnd; }
  int64_t Duration() const { return FDuration; }
  int64_t AvgBitrate() const { return FAvgBitrate; }
  int64_t FrameCount() const { return FFrameCount; }
  int64_t AudioSize() const { return FAudioSize; }
  int64_t ScanLimit() const { return FScanLimit; }
  int64_t FileSize() const { return FFileSize; }
  // MS-DOS packed local time (date high, time low); -1 when unknown.
  int64_t FileDate() const { return FFileDate; }
  // The file's mode bits (st_mode); -1 when they cannot be read, 0 when not analysed.
  int64_t FileAttr() const { return FFileAttr; }

 protected:
  TMpegFrameHdr FHeader;
  int64_t FFirstFramePos = 0;
  bool FXingFound = false;
  bool FVbr = false;
  int64_t FXingFlags = 0;
  int64_t FXingFrames = 0;
  int64_t FXingBytes = 0;
  int64_t FXingQuality = 0;
  std::array<uint8_t, 100> FXingToc{};
  TID3v1Tag FID3v1;
  TID3v2Tag FID3v2;
  TEndTags FEndTags;
  int64_t FDuration = 0;
  int64_t FAvgBitrate = 0;
  int64_t FFrameCount = 0;
  int64_t FAudioSize = 0;
  int64_t FScanLimit = 10240;
  int64_t FFileSize = 0;
  int64_t FFileDate = 0;
  int64_t FFileAttr = 0;

 private:
  void SearchFirstFrame(TStream& Stream, int64_t Start, int64_t Pos, int64_t Count);
  void ReadXingHeader(TStream& Stream, int64_t Start, int64_t Count);

  // Read window of the analysis stream: its reads are small and scattered, so a small window
  // keeps it from reading ahead what the frame walk reads again anyway.
  std::vector<uint8_t> FAnalysisWindow;
};

}  // namespace velorin
