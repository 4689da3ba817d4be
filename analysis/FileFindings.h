#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ByteOrder.h"
#include "FileStream.h"
#include "Findings.h"
#include "mpeg/AudioInfo.h"
#include "mpeg/FrameCrc.h"
#include "mpeg/Layer12Samples.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/VbrHeader.h"
#include "mpeg/layer3/Layer3Check.h"
#include "tags/EndTags.h"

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
  [[gnu::always_inline]] void Frame(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header) {
    // A frame that does not start where the previous one ended follows a synchronisation error.
    const bool Continuous = Pos == FLastEnd;
    const int64_t Length = Header.FrameLength();
    const int64_t End = Pos + Length;
    // The music CRC goes over the window in large pieces, before the walk moves it on; the bytes
    // before a frame that reaches past the window are taken before its checks move it.
    const bool WindowEnds = End + kLookAhead > Stream.WindowEnd();
    if (FMusicCrcOn && WindowEnds) UpdateMusicCrc(Stream, std::min(Pos, FAudioEnd));
    ++FFrames;
    FLastPos = Pos;
    FLastEnd = End;
    if (KindKey(Header) != FKind.Key) SetKind(Header);
    // A Layer III frame whole in the window that continues a stream whose previous frame, of the
    // same kind, the checks have seen takes the quick path.
    if (FQuickReady && Continuous && !WindowEnds && Length >= FKind.Overhead) {
      const uint8_t* Bytes = Stream.Map(Pos, static_cast<std::size_t>(Length));
      switch (FKind.Shape) {
        case TShape::Mpeg1Stereo:
          QuickLayer3<false, 2>(Header, Bytes, Pos, Length);
          break;
        case TShape::Mpeg1Mono:
          QuickLayer3<false, 1>(Header, Bytes, Pos, Length);
          break;
        case TShape::LsfStereo:
          QuickLayer3<true, 2>(Header, Bytes, Pos, Length);
          break;
        case TShape::LsfMono:
          QuickLayer3<true, 1>(Header, Bytes, Pos, Length);
          break;
      }
    } else {
      if (Header.Protected()) CheckCrc(Stream, Pos, Header);
      CheckAudio(Stream, Pos, Header, Continuous);
      // The VBR header's frame and the one after it are not quick.
      FQuickReady = FKind.Quick && FLayer3Frames > 0 && FFrames >= 2;
    }
    if (FMusicCrcOn && WindowEnds) UpdateMusicCrc(Stream, std::min(End, FAudioEnd));
  }
  // Where the walk found no further frame it could follow: the end of the last frame.
  int64_t StreamEnd() const { return FLastEnd; }

  // Ends the file: the walk found the Brava tag, or not. Appends the findings to Out.
  void Finish(TFileStream& Stream, bool Brava, std::vector<TFinding>& Out);

 private:
  // Bytes the walk may read past a frame's end before the window moves: the next header and what
  // its CRC covers.
  static constexpr int64_t kLookAhead = 64;

  // What the checks of a frame take from its header, worked out once for each kind of header
  // (version, layer, protection, sampling rate, one channel or two) rather than for every frame.
  enum class TShape : uint8_t { Mpeg1Stereo, Mpeg1Mono, LsfStereo, LsfMono };
  struct TFrameKind {
    uint32_t Key = ~0u;  // KindKey of the headers of this kind
    bool Quick = false;  // Layer III, not deep: the quick path's
    bool Protected = false;
    bool ClmulCrc = false;    // the frame CRC by carry-less multiplication
    bool VectorSide = false;  // the side information by SummarizeLayer3Mpeg1StereoVector
    TShape Shape = TShape::Mpeg1Stereo;
    int Channels = 0;
    int SideStart = 0;        // bytes before the side information: header, CRC word
    int Overhead = 0;         // bytes before the main data: SideStart and the side information
    double Milliseconds = 0;  // playing time of one frame
  };
  // Header byte 1 (version, layer, protection), the sampling-rate bits of byte 2 and the channel
  // mode (byte 3, bits 7-6), in the order of the bytes.
  static uint32_t KindKey(const TMpegFrameHdr& Header) {
    constexpr uint32_t kKindBits =
        0xFF00u | (uint32_t{kMpegHeaderSampleRateBits} << 16) | (uint32_t{kMpegHeaderChannelModeBits} << 24);
    return LittleEndian32(Header.Bytes().data()) & kKindBits;
  }
  void SetKind(const TMpegFrameHdr& Header);

  // The checks of a Layer III frame of the current kind that continues the stream, whole at Bytes:
  // every step inline for a frame that shows nothing; one that does goes on to CheckLayer3Frame.
  template <bool Lsf, int Channels>
  [[gnu::always_inline]] void QuickLayer3(const TMpegFrameHdr& Header, const uint8_t* Bytes, int64_t Pos,
                                          int64_t Length) {
    // The previous frame was of this kind: the same channels.
    const double Time = FTime;
    FTime += FKind.Milliseconds;
    if (FKind.Protected) {
      constexpr auto Side =
          static_cast<std::size_t>(SideInfoLength(Lsf ? 2 : 1, Channels == 1 ? kMonoChannelMode : 0));
      ++FProtected;
      const bool Match =
          FKind.ClmulCrc ? Layer3FrameCrcClmulMatches(Bytes, Side) : Layer3FrameCrcMatches<Side>(Bytes);
      if (!Match) AddCrcError(Pos);
    }
    ++FLayer3Frames;
    const int MainBytes = static_cast<int>(Length) - FKind.Overhead;
    const bool Intensity = MpegHeaderIntensityStereo(Bytes[3]);
    bool Quiet;
    if constexpr (!Lsf && Channels == 2)
      Quiet = FKind.VectorSide
                  ? FLayer3->QuickFrameVector(Bytes + FKind.SideStart, MainBytes)
                  : FLayer3->QuickFrame<Lsf, Channels>(Bytes + FKind.SideStart, MainBytes, Intensity);
    else
      Quiet = FLayer3->QuickFrame<Lsf, Channels>(Bytes + FKind.SideStart, MainBytes, Intensity);
    if (!Quiet)
      CheckLayer3Frame(Header, Bytes, static_cast<std::size_t>(Length), true, Pos,
                       static_cast<int64_t>(Time));
  }

  void StartRegion(TFileStream& Stream, std::vector<TFinding>& Out) const;
  void CheckCrc(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header);
  void AddCrcError(int64_t Pos);
  void CheckAudio(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header, bool Continuous);
  void CheckLayer3Frame(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                        bool Continuous, int64_t Pos, int64_t Time);
  bool StraddlesAreDamage() const;
  void AudioFindings(std::vector<TFinding>& Out) const;
  void UpdateMusicCrc(TFileStream& Stream, int64_t UpTo);

  TFindingOptions FOptions;
  TFrameKind FKind;
  const TAudioInfo* FInfo = nullptr;
  int64_t FAudioEnd = 0;
  std::vector<TFinding> FStartFindings;
  TVbrHeader FVbr;
  int64_t FFrames = 0;
  int64_t FLastPos = 0;
  int64_t FLastEnd = -1;  // where the last frame ended; -1 before the first
  bool FQuickReady = false;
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
  TLayer3Field FBadField = TLayer3Field::None;
  TPlaces FReservoir;
  int FAsked = 0;
  int FThere = 0;
  TPlaces FOverlap;
  int FOverlapped = 0;
  int64_t FBorrowPos = -1;
  int FBorrowed = 0;
  TPlaces FOverflow;
  TPlaces FModeSwitch;
  TPlaces FDualSwitch;
  int FChannelMode = -1;
  int64_t FGranules = 0;
  int64_t FBadGranules = 0;
  TPlaces FHuffman;
  int64_t FStraddling = 0;
  TPlaces FStraddle;
  int64_t FStuffed = 0;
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
