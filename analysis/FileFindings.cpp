#include "FileFindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Crc16.h"
#include "TextFormats.h"

namespace velorin {

namespace {

constexpr int64_t kId3v2HeaderSize = TID3V2Header::kSize;
// At most this much before the first frame is looked at; the first-frame search goes 10 KiB
// beyond a leading tag.
constexpr int64_t kStartRegionLimit = 1024 * 1024;
// How far into an APE tag its items are looked through for a gain tool's undo record.
constexpr int64_t kApeItemsLimit = 64 * 1024;
constexpr char kGainUndoKey[] = "MP3GAIN_UNDO";
// An APE item's value size and flags, before its key.
constexpr std::size_t kApeItemHead = 8;
// Tags after the audio hold text and maybe a picture; one larger than this more likely claims
// audio than holds that much.
constexpr int64_t kLargeEndTag = 8 * 1024 * 1024;

TFinding Make(TFindingId Id, TSeverity Severity, int64_t Pos = 0, int64_t Count = 0) {
  TFinding F;
  F.Id = Id;
  F.Severity = Severity;
  F.Pos = Pos;
  F.Count = Count;
  return F;
}

int64_t Milliseconds(int64_t Frames, const TMpegFrameHdr& H) {
  if (H.SampleRate() <= 0) return 0;
  return RoundToInt64(static_cast<double>(Frames) * H.SamplesPerFrame() * 1000 / H.SampleRate());
}

}  // namespace

void TFindingsPass::Begin(TFileStream& Stream, const TAudioInfo& Info, const TFindingOptions& Options) {
  std::unique_ptr<TLayer3Check> Layer3 = std::move(FLayer3);
  *this = TFindingsPass{};
  FLayer3 = std::move(Layer3);
  FOptions = Options;
  FInfo = &Info;
  FAudioEnd = Info.AudioEnd();
  const TMpegFrameHdr& H = Info.Header();
  if (!H.Valid() || Info.FirstFramePos() < 0) return;
  // Before the walk: its first read then finds these bytes in the window already, where a read
  // at the start after the walk would fill the window once more.
  StartRegion(Stream, FStartFindings);
  const int64_t First = Info.FirstFramePos();
  const auto Available =
      static_cast<std::size_t>(std::clamp<int64_t>(Stream.Size() - First, 0, H.FrameLength()));
  if (Available == 0) return;
  FVbr = ReadVbrHeader(H, Stream.Map(First, Available), Available);
  if (FOptions.MusicCrc && FVbr.HasLameTag) {
    FMusicCrcOn = true;
    FMusicPos = First + H.FrameLength();
  }
}

void TFindingsPass::CheckCrc(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header) {
  // The CRC word and what it covers lie in the frame's first bytes; a frame cut by the end of
  // the file is checked as far as it goes.
  constexpr int64_t kCovered = 64;
  const int64_t Length = std::min({Header.FrameLength(), kCovered, Stream.Size() - Pos});
  if (Length <= 4) return;
  const auto Count = static_cast<std::size_t>(Length);
  switch (CheckFrameCrc(Header, Stream.Map(Pos, Count), Count)) {
    case TFrameCrcCheck::Match:
      ++FProtected;
      break;
    case TFrameCrcCheck::Mismatch:
      ++FProtected;
      AddCrcError(Pos);
      break;
    case TFrameCrcCheck::NotProtected:
    case TFrameCrcCheck::Unknown:
      break;
  }
}

void TFindingsPass::AddCrcError(int64_t Pos) {
  ++FCrcErrors;
  if (FCrcErrorPositions.size() < kListedPositions + 1) FCrcErrorPositions.push_back(Pos);
}

void TFindingsPass::SetKind(const TMpegFrameHdr& Header) {
  TFrameKind K;
  K.Key = KindKey(Header);
  K.Quick = Header.Valid() && Header.Layer() == 3 && !FOptions.Deep;
  K.Protected = Header.Protected();
  K.ClmulCrc = Layer3FrameCrcClmulAvailable();
  const bool Lsf = Header.Version() != 1;
  K.Channels = Header.Channels();
  K.Shape = K.Channels == 1 ? (Lsf ? TShape::LsfMono : TShape::Mpeg1Mono)
                            : (Lsf ? TShape::LsfStereo : TShape::Mpeg1Stereo);
  K.VectorSide = K.Shape == TShape::Mpeg1Stereo && Layer3SideVectorAvailable();
  K.SideStart = static_cast<int>(K.Protected ? kFrameCrcProtectedOffset : kFrameCrcOffset);
  K.Overhead = K.SideStart + SideInfoLength(Header.Version(), Header.ChannelMode());
  // As CheckAudio adds it, to the last bit.
  if (Header.SampleRate() > 0) K.Milliseconds = Header.SamplesPerFrame() * 1000.0 / Header.SampleRate();
  FKind = K;
  FQuickReady = false;
}

void TFindingsPass::TPlaces::Add(int64_t Pos, int64_t Time) {
  ++Count;
  // One more than the text lists, so that it can say there are more.
  if (Positions.size() > kListedPositions) return;
  Positions.push_back(Pos);
  Times.push_back(Time);
}

// The audio data behind the header: Layer III side information and bit reservoir always, the
// Huffman data and Layer I and II sample codes when asked to go deep. The VBR header's frame
// holds no audio, and the stream's reservoir starts after it.
void TFindingsPass::CheckAudio(TFileStream& Stream, int64_t Pos, const TMpegFrameHdr& Header,
                               bool Continuous) {
  const auto Time = static_cast<int64_t>(FTime);
  if (Header.SampleRate() > 0) FTime += Header.SamplesPerFrame() * 1000.0 / Header.SampleRate();
  // Stereo and joint stereo both have two channels and code them alike; mono against two is a
  // switch, and so is dual channel (two programmes) against stereo.
  const bool Dual = Header.ChannelMode() == kDualChannelMode;
  if (Continuous && FChannels != 0) {
    if (Header.Channels() != FChannels)
      FModeSwitch.Add(Pos, Time);
    else if (FChannels == 2 && Dual != (FChannelMode == kDualChannelMode))
      FDualSwitch.Add(Pos, Time);
  }
  FChannels = Header.Channels();
  FChannelMode = Header.ChannelMode();
  const bool HeaderFrame = Pos == FInfo->FirstFramePos() && FVbr.Kind != TVbrHeader::TKind::None;
  if (HeaderFrame || Header.FrameLength() <= 4) return;
  const bool AfterHeader = FVbr.Kind != TVbrHeader::TKind::None && FFrames == 2 && Continuous;
  const int Layer = Header.Layer();
  if (Layer != 3 && !FOptions.Deep) return;
  const auto Available =
      static_cast<std::size_t>(std::clamp<int64_t>(Stream.Size() - Pos, 0, Header.FrameLength()));
  const uint8_t* Frame = Stream.Map(Pos, Available);
  if (Layer != 3) {
    ++FLayer12Frames;
    const TL12Fault Fault = CheckLayer12Samples(Header, Frame, Available);
    if (Fault != TL12Fault::None) {
      if (FLayer12.Count == 0) FLayer12Fault = Fault;
      FLayer12.Add(Pos, Time);
    }
    return;
  }
  if (!FLayer3) FLayer3 = std::make_unique<TLayer3Check>();
  if (FLayer3Frames == 0) FLayer3->Reset();
  ++FLayer3Frames;
  CheckLayer3Frame(Header, Frame, Available, Continuous && !AfterHeader, Pos, Time);
}

void TFindingsPass::CheckLayer3Frame(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                                     bool Continuous, int64_t Pos, int64_t Time) {
  const TLayer3Verdict V = FLayer3->Frame(Header, Frame, Available, Continuous, FOptions.Deep);
  if (V.BadField != TLayer3Field::None) {
    if (FSideInfo.Count == 0) FBadField = V.BadField;
    FSideInfo.Add(Pos, Time);
  }
  if (V.ReservoirShort) {
    if (FReservoir.Count == 0) {
      FAsked = V.Asked;
      FThere = V.Available;
    }
    FReservoir.Add(Pos, Time);
  }
  if (V.Overlap) {
    if (FOverlap.Count == 0) FOverlapped = V.Overlapped;
    FOverlap.Add(Pos, Time);
  }
  if (V.StartBorrow && FBorrowPos < 0) {
    FBorrowPos = Pos;
    FBorrowed = V.Asked;
  }
  if (V.Overflow) FOverflow.Add(Pos, Time);
  FGranules += V.Granules;
  // The walk counts a granule it cannot follow, its side information out of range or its bits
  // past the frame's end, as damaged; that frame has its finding already, its Huffman data was not
  // read, and the granules after that one begin at the wrong bit.
  if (V.BadField != TLayer3Field::None || V.Overflow) return;
  if (V.BadGranules > 0) {
    FBadGranules += V.BadGranules;
    FHuffman.Add(Pos, Time);
  }
  if (V.StraddlingGranules > 0) {
    FStraddling += V.StraddlingGranules;
    FStraddle.Add(Pos, Time);
  }
  FStuffed += V.StuffedGranules;
}

// Granules whose last count1 quadruple crosses their end are damage only in a stream whose
// granules otherwise end exactly: some encoders write a few in every file, among many more that
// end with bits left over, while damage makes one here and there in a file of exact ones.
bool TFindingsPass::StraddlesAreDamage() const {
  return FStraddling > 0 && FStraddling + FStuffed <= std::max<int64_t>(2, FGranules / 100);
}

// The findings of CheckAudio, in the order of the checks.
void TFindingsPass::AudioFindings(std::vector<TFinding>& Out) const {
  const auto Places = [](TFindingId Id, TSeverity Severity, const TPlaces& P) {
    TFinding F = Make(Id, Severity);
    F.Part = P.Count;
    F.Positions = P.Positions;
    F.Times = P.Times;
    return F;
  };
  if (FSideInfo.Count > 0) {
    TFinding F = Places(TFindingId::Layer3SideInfo, TSeverity::Error, FSideInfo);
    F.Count = FLayer3Frames;
    F.Kind = Layer3FieldName(FBadField);
    Out.push_back(F);
  }
  if (FReservoir.Count > 0) {
    TFinding F = Places(TFindingId::Layer3Reservoir, TSeverity::Error, FReservoir);
    F.Stated = FAsked;
    F.Count = FThere;
    Out.push_back(F);
  }
  if (FOverlap.Count > 0) {
    TFinding F = Places(TFindingId::Layer3Overlap, TSeverity::Error, FOverlap);
    F.Stated = FOverlapped;
    Out.push_back(F);
  }
  if (FBorrowPos >= 0) {
    TFinding F = Make(TFindingId::Layer3ReservoirStart, TSeverity::Info, FBorrowPos);
    F.Stated = FBorrowed;
    Out.push_back(F);
  }
  if (FOverflow.Count > 0) Out.push_back(Places(TFindingId::Layer3Overflow, TSeverity::Error, FOverflow));
  if (FModeSwitch.Count > 0) Out.push_back(Places(TFindingId::ModeSwitch, TSeverity::Warning, FModeSwitch));
  if (FDualSwitch.Count > 0)
    Out.push_back(Places(TFindingId::DualChannelSwitch, TSeverity::Warning, FDualSwitch));
  if (!FOptions.Deep) return;
  const bool Straddles = StraddlesAreDamage();
  if (FBadGranules > 0 || Straddles) {
    TFinding F = Places(TFindingId::Layer3Huffman, TSeverity::Error, FHuffman);
    F.Part = FBadGranules;
    F.Count = FGranules;
    if (Straddles) {
      // The frames of both in stream order; each list holds the first few of its own.
      F.Part += FStraddling;
      std::vector<std::pair<int64_t, int64_t>> Both;
      for (const TPlaces* P : {&FHuffman, &FStraddle})
        for (std::size_t I = 0; I < P->Positions.size(); ++I) Both.emplace_back(P->Positions[I], P->Times[I]);
      std::sort(Both.begin(), Both.end());
      Both.erase(std::unique(Both.begin(), Both.end()), Both.end());
      Both.resize(std::min(Both.size(), kListedPositions + 1));
      F.Positions.clear();
      F.Times.clear();
      for (const auto& [Pos, Time] : Both) {
        F.Positions.push_back(Pos);
        F.Times.push_back(Time);
      }
    }
    Out.push_back(F);
  }
  if (FLayer12.Count > 0) {
    TFinding F = Places(TFindingId::Layer12Samples, TSeverity::Error, FLayer12);
    F.Count = FLayer12Frames;
    // The fault's code; the run gives it its words.
    F.Kind = L12FaultName(FLayer12Fault);
    Out.push_back(F);
  }
  // Only when no check of the audio data found anything.
  const int64_t Checked = FLayer3Frames + FLayer12Frames;
  const bool Damaged =
      FSideInfo.Count + FReservoir.Count + FOverlap.Count + FOverflow.Count + FBadGranules + FLayer12.Count >
          0 ||
      Straddles;
  if (!Damaged && Checked > 0) Out.push_back(Make(TFindingId::AudioOk, TSeverity::Info, 0, Checked));
}

void TFindingsPass::UpdateMusicCrc(TFileStream& Stream, int64_t UpTo) {
  UpTo = std::min(UpTo, Stream.Size());
  while (FMusicPos < UpTo) {
    // What the window holds is taken as it is; the rest in window-sized reads.
    int64_t Count = UpTo - FMusicPos;
    if (FMusicPos < Stream.WindowEnd() && UpTo > Stream.WindowEnd()) Count = Stream.WindowEnd() - FMusicPos;
    Count = std::min(Count, static_cast<int64_t>(Stream.WindowSize()));
    const auto N = static_cast<std::size_t>(Count);
    FMusicCrc = ArcCrcUpdate(FMusicCrc, Stream.Map(FMusicPos, N), N);
    FMusicPos += Count;
  }
}

// mp3gain keeps what it changed in an "MP3GAIN_UNDO" item of its APE tag: the value's size (32
// bits, little-endian) and the item's flags come before the key and its 0 byte, the value after.
std::string GainUndoRecord(TFileStream& Stream, const TEndTags& Tags) {
  const TEndTag* Ape = Tags.Ape();
  if (Ape == nullptr) return {};
  std::vector<uint8_t> Items(static_cast<std::size_t>(std::min(Ape->Size, kApeItemsLimit)));
  Stream.ReadAt(Ape->Pos, Items.data(), Items.size());
  const std::size_t KeyLength = sizeof kGainUndoKey;  // the key and its 0 byte
  const auto Key = std::search(Items.begin(), Items.end(), kGainUndoKey, kGainUndoKey + KeyLength);
  if (Key == Items.end()) return {};
  const auto KeyPos = static_cast<std::size_t>(Key - Items.begin());
  const std::size_t ValuePos = KeyPos + KeyLength;
  std::size_t Length = 0;
  if (KeyPos >= kApeItemHead)
    for (std::size_t I = 0; I < 4; ++I)
      Length |= static_cast<std::size_t>(Items[KeyPos - kApeItemHead + I]) << (8 * I);
  Length = std::min(Length, Items.size() - ValuePos);
  // A record with no value still tells that the tool was there.
  return Length == 0 ? std::string(kGainUndoKey)
                     : std::string(Items.begin() + ValuePos, Items.begin() + ValuePos + Length);
}

// Between the leading ID3v2 tag (or the file's start) and the first frame: the tag's footer,
// further ID3v2 tags, zero padding, a RIFF header or junk; or a tag the analysis could not skip.
void TFindingsPass::StartRegion(TFileStream& Stream, std::vector<TFinding>& Out) const {
  const int64_t First = FInfo->FirstFramePos();
  const TID3v2Tag& Tag = FInfo->ID3v2();
  if (!Tag.Exists() && Stream.Size() >= kId3v2HeaderSize) {
    uint8_t B[kId3v2HeaderSize];
    Stream.ReadAt(0, B, sizeof B);
    if (TID3V2Header::IsHeader(B)) {
      TFinding F = Make(TFindingId::Id3v2Unread, TSeverity::Warning, First);
      // The tag reader's own verdict, its region the whole file.
      F.Reason = TID3V2Header::Unreadable(B, Stream.Size());
      TID3V2Header Header;
      Header.ReadFromBuffer(B);
      F.Part = Header.Version;
      Out.push_back(F);
      return;
    }
  }
  int64_t Pos = Tag.TotalSize();
  if (First - Pos > kStartRegionLimit || First <= Pos) return;
  std::vector<uint8_t> Bytes(static_cast<std::size_t>(First - Pos));
  Stream.ReadAt(Pos, Bytes.data(), Bytes.size());
  const auto At = [&](int64_t P) { return Bytes.data() + (P - Tag.TotalSize()); };
  // A version 4 tag's footer, which the tag's size does not count.
  if (Tag.Exists() && (Tag.Header.Flags & TID3V2Header::kFooterFlag) && First - Pos >= kId3v2HeaderSize &&
      TID3V2Header::IsFooter(At(Pos)))
    Pos += kId3v2HeaderSize;
  bool TagSeen = Tag.Exists();
  while (Pos < First) {
    if (First - Pos >= kId3v2HeaderSize && TID3V2Header::IsReadable(At(Pos))) {
      const int64_t Size = kId3v2HeaderSize + TID3V2Header::SizeOf(At(Pos));
      if (TagSeen) Out.push_back(Make(TFindingId::Id3v2Second, TSeverity::Warning, Pos, Size));
      TagSeen = true;
      Pos += Size;
      continue;
    }
    // Up to the next tag header, or the frame.
    int64_t Next = Pos + 1;
    while (Next < First && !(First - Next >= kId3v2HeaderSize && TID3V2Header::IsReadable(At(Next)))) ++Next;
    const int64_t Count = Next - Pos;
    if (!TagSeen && Next < First) {
      Out.push_back(Make(TFindingId::Id3v2NotFirst, TSeverity::Warning, Next, Count));
    } else if (std::all_of(At(Pos), At(Pos) + Count, [](uint8_t B) { return B == 0; })) {
      Out.push_back(Make(TFindingId::ZerosStart, TSeverity::Info, First, Count));
    } else if (Count >= 4 && std::memcmp(At(Pos), "RIFF", 4) == 0) {
      Out.push_back(Make(TFindingId::RiffStart, TSeverity::Warning, First, Count));
    } else {
      Out.push_back(Make(TFindingId::JunkStart, TSeverity::Warning, First, Count));
    }
    Pos = Next;
  }
}

void TFindingsPass::Finish(TFileStream& Stream, bool Brava, std::vector<TFinding>& Out) {
  if (FInfo == nullptr) return;
  const TMpegFrameHdr& H = FInfo->Header();
  const bool HaveFrames = FFrames > 0;
  Out.insert(Out.end(), FStartFindings.begin(), FStartFindings.end());

  if (FProtected > 0) {
    if (FCrcErrors > 0) {
      TFinding F = Make(TFindingId::FrameCrc, TSeverity::Error, 0, FProtected);
      F.Part = FCrcErrors;
      F.Positions = FCrcErrorPositions;
      Out.push_back(F);
    } else {
      Out.push_back(Make(TFindingId::FrameCrcOk, TSeverity::Info, 0, FProtected));
    }
  }
  AudioFindings(Out);

  // The stream as the walk found it: up to the end of its last frame, or the tags if it is cut.
  const int64_t First = FInfo->FirstFramePos();
  const int64_t StreamEnd = HaveFrames ? std::min(FLastEnd, FAudioEnd) : First;
  if (FVbr.Kind != TVbrHeader::TKind::None && HaveFrames) {
    const int64_t After = FFrames - 1;
    bool Agrees = true;
    // An encoder without the LAME tag may count the header frame too.
    if (FVbr.HasFrames && FVbr.Frames != After && (FVbr.HasLameTag || FVbr.Frames != FFrames)) {
      TFinding F = Make(TFindingId::VbrFrames, TSeverity::Warning, First, After);
      F.Kind = FVbr.KindName();
      F.Stated = FVbr.Frames;
      F.StatedTime = Milliseconds(FVbr.Frames, H);
      F.CountTime = Milliseconds(After, H);
      Out.push_back(F);
      Agrees = false;
    }
    if (FVbr.HasBytes && FVbr.Bytes != StreamEnd - First) {
      TFinding F = Make(TFindingId::VbrBytes, TSeverity::Warning, First, StreamEnd - First);
      F.Kind = FVbr.KindName();
      F.Stated = FVbr.Bytes;
      Out.push_back(F);
      Agrees = false;
    }
    if (Agrees) {
      TFinding F = Make(TFindingId::VbrOk, TSeverity::Info, First);
      F.Kind = FVbr.KindName();
      Out.push_back(F);
    }
  }
  if (FVbr.HasLameTag) {
    TFinding F = Make(FVbr.LameTagCrcOk ? TFindingId::LameTagCrcOk : TFindingId::LameTagCrc,
                      FVbr.LameTagCrcOk ? TSeverity::Info : TSeverity::Warning, First);
    F.Kind = FVbr.KindName();
    Out.push_back(F);
  }
  if (FMusicCrcOn && HaveFrames) {
    const int64_t Audio = StreamEnd - First;
    if (FVbr.MusicLength > Audio) {
      Out.push_back(Make(TFindingId::MusicShort, TSeverity::Error, First, FVbr.MusicLength - Audio));
    } else if (!GainUndoRecord(Stream, FInfo->EndTags()).empty()) {
      Out.push_back(Make(TFindingId::MusicCrcGain, TSeverity::Info, First));
    } else {
      UpdateMusicCrc(Stream, StreamEnd);
      const bool Ok = FMusicCrc == FVbr.MusicCrc;
      Out.push_back(
          Make(Ok ? TFindingId::MusicCrcOk : TFindingId::MusicCrc, Ok ? TSeverity::Info : TSeverity::Error));
    }
  }

  if (HaveFrames && !Brava) {
    const int64_t LastEnd = FLastEnd;
    if (LastEnd > FAudioEnd) {
      TFinding F = Make(TFindingId::EndCut, TSeverity::Error, FLastPos, FLastEnd - FLastPos);
      F.Part = std::max<int64_t>(FAudioEnd - FLastPos, 0);
      Out.push_back(F);
    } else if (LastEnd < FAudioEnd) {
      // Zero bytes are told apart from other data; a long tail is read in window-sized pieces up
      // to its first other byte, the holes of a sparse file skipped.
      bool Zeros = true;
      for (int64_t P = Stream.NextData(LastEnd); P < FAudioEnd && Zeros; P = Stream.NextData(P)) {
        const auto N = static_cast<std::size_t>(std::min<int64_t>(FAudioEnd - P, Stream.WindowSize()));
        const uint8_t* B = Stream.Map(P, N);
        Zeros = std::all_of(B, B + N, [](uint8_t C) { return C == 0; });
        P += static_cast<int64_t>(N);
      }
      Out.push_back(Make(Zeros ? TFindingId::EndZeros : TFindingId::EndJunk, TSeverity::Warning, LastEnd,
                         FAudioEnd - LastEnd));
    }
  }

  const TEndTags& Tags = FInfo->EndTags();
  bool Id3v1Seen = false;
  for (const TEndTag& T : Tags.Tags) {
    TFinding F = Make(TFindingId::EndTag, TSeverity::Info, T.Pos, T.Size);
    F.Kind = EndTagKindName(T.Kind);
    Out.push_back(F);
    if (T.Size > kLargeEndTag) {
      F.Id = TFindingId::EndTagLarge;
      F.Severity = TSeverity::Warning;
      Out.push_back(F);
    }
    if (T.Kind == TEndTagKind::ID3v1) {
      if (Id3v1Seen) Out.push_back(Make(TFindingId::EndTagTwice, TSeverity::Warning, T.Pos));
      Id3v1Seen = true;
    }
  }
  if (Tags.ApeFooterPos >= 0)
    Out.push_back(Make(TFindingId::EndTagApeSize, TSeverity::Warning, Tags.ApeFooterPos, Tags.ApeFooterSize));
  if (Tags.LyricsTrailerPos >= 0)
    Out.push_back(Make(TFindingId::EndTagLyricsBegin, TSeverity::Warning, Tags.LyricsTrailerPos));
}

}  // namespace velorin
