#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AudioInfo.h"
#include "EndTags.h"
#include "FileStream.h"
#include "Findings.h"
#include "FrameCrc.h"
#include "Layer12Samples.h"
#include "Layer3Check.h"
#include "MpegFrameHdr.h"
#include "VbrHeader.h"

namespace velorin {

// The findings beyond the result row, gathered on the frame walk's own reads: the bytes before
// the first frame, the VBR header and LAME tag of the first frame, every frame's CRC, the
// Layer III side information and bit reservoir, the audio data itself (deep), the music CRC, the
// end of the stream and the tags after it.
class TFindingsPass {
 public:
  // Starts on a file the analysis has just read.
  void Begin(TFileStream& Stream, const TAudioInfo& Info, const TFindingOptions& Options);

  // A frame the walk accepted at Pos, its header decoded in Header.
  void Frame(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header) {
    // A frame that does not start where the previous one ended follows a synchronisation error.
    const bool Continuous = FFrames > 0 && Pos == FLastPos + FLastLength;
    const int64_t End = Pos + Header.FrameLength();
    // The music CRC goes over the window in large pieces, before the walk moves it on; the bytes
    // before a frame that reaches past the window are taken before its checks move it.
    const bool WindowEnds = End + kLookAhead > Stream.WindowEnd();
    if (FMusicCrcOn && WindowEnds) UpdateMusicCrc(Stream, std::min(Pos, FAudioEnd));
    ++FFrames;
    FLastPos = Pos;
    FLastLength = Header.FrameLength();
    if (Header.Protected()) CheckCrc(Stream, Pos, Header);
    CheckAudio(Stream, Pos, Header, Continuous);
    if (FMusicCrcOn && WindowEnds) UpdateMusicCrc(Stream, std::min(End, FAudioEnd));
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
  void CheckAudio(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header, bool Continuous);
  void AudioFindings(std::vector<TFinding>& Out) const;
  void UpdateMusicCrc(TFileStream& Stream, int64_t UpTo);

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
  // Frames with one kind of damage: how many, and where the first few are.
  struct TPlaces {
    int64_t Count = 0;
    std::vector<int64_t> Positions;
    std::vector<int64_t> Times;
    void Add(int64_t Pos, int64_t Time);
  };
  // Kept from file to file: it holds the latest frames' main data.
  std::unique_ptr<TLayer3Check> FLayer3;
  double FTime = 0;  // milliseconds of the frames before the current one
  int FChannels = 0;
  int64_t FLayer3Frames = 0;
  TPlaces FSideInfo;
  TL3Field FBadField = TL3Field::None;
  TPlaces FReservoir;
  int FAsked = 0;
  int FThere = 0;
  int64_t FBorrowPos = -1;
  int FBorrowed = 0;
  TPlaces FOverflow;
  TPlaces FModeSwitch;
  int64_t FGranules = 0;
  int64_t FBadGranules = 0;
  TPlaces FHuffman;
  int64_t FLayer12Frames = 0;
  TPlaces FLayer12;
  TL12Fault FLayer12Fault = TL12Fault::None;
  bool FMusicCrcOn = false;
  int64_t FMusicPos = 0;
  uint16_t FMusicCrc = 0;
};

// The value of a gain tool's undo record (the APE tag's MP3GAIN_UNDO item) among Tags, read from
// Stream; empty when there is none. Throws EReadError.
std::string GainUndoRecord(TFileStream& Stream, const TEndTags& Tags);

}  // namespace velorin
