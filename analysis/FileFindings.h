#pragma once

#include <cstdint>
#include <vector>

#include "AudioInfo.h"
#include "EndTags.h"
#include "FileStream.h"
#include "Findings.h"
#include "FrameCrc.h"
#include "MpegFrameHdr.h"
#include "VbrHeader.h"

namespace velorin {

// The findings beyond the result row, gathered on the frame walk's own reads: the bytes before
// the first frame, the VBR header and LAME tag of the first frame, every frame's CRC, the
// music CRC, the end of the stream and the tags after it.
class TFindingsPass {
 public:
  // Starts on a file the analysis has just read.
  void Begin(TFileStream& Stream, const TAudioInfo& Info, const TFindingOptions& Options);

  // A frame the walk accepted at Pos, its header decoded in Header.
  void Frame(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header) {
    ++FFrames;
    FLastPos = Pos;
    FLastLength = Header.FrameLength();
    if (Header.Protected()) CheckCrc(Stream, Pos, Header);
    // The music CRC goes over the window in large pieces, before the walk moves it on.
    if (FMusicCrcOn && Pos + FLastLength + kLookAhead > Stream.WindowEnd())
      UpdateMusicCrc(Stream, std::min(Pos + FLastLength, FAudioEnd));
  }
  // Where the walk found no further frame it could follow: the end of the last frame.
  int64_t StreamEnd() const { return FFrames == 0 ? -1 : FLastPos + FLastLength; }

  // Ends the file: the walk found the Brava tag, or not. Appends the findings to Out.
  void Finish(TFileStream& Stream, bool Brava, std::vector<TFinding>& Out);

 private:
  // Bytes the walk may read past a frame's end before the window moves: the next header and what
  // its CRC covers.
  static constexpr int64_t kLookAhead = 64;

  void StartRegion(TFileStream& Stream, std::vector<TFinding>& Out) const;
  void CheckCrc(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header);
  void UpdateMusicCrc(TFileStream& Stream, int64_t UpTo);
  bool GainChanged(TFileStream& Stream) const;

  TFindingOptions FOptions;
  const TAudioInfo* FInfo = nullptr;
  int64_t FAudioEnd = 0;
  std::vector<TFinding> FStartFindings;
  TVbrHeader FVbr;
  int64_t FFrames = 0;
  int64_t FLastPos = 0;
  int64_t FLastLength = 0;
  int64_t FProtected = 0;
  int64_t FCrcErrors = 0;
  std::vector<int64_t> FCrcErrorPositions;
  bool FMusicCrcOn = false;
  int64_t FMusicPos = 0;
  uint16_t FMusicCrc = 0;
};

}  // namespace velorin
