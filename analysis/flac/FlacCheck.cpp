#include "flac/FlacCheck.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "Crc16.h"
#include "Exceptions.h"
#include "Globals.h"
#include "TextFormats.h"
#include "flac/FlacCrc.h"
#include "flac/FlacFrameHeader.h"
#include "tags/EndTags.h"
#include "tags/ID3Tags.h"

namespace velorin {

namespace {

constexpr uint8_t kMarker[4] = {'f', 'L', 'a', 'C'};
constexpr int64_t kBlockHeader = 4;
constexpr int64_t kStreamInfoLength = 34;
constexpr int64_t kId3v2Header = 10;
constexpr int64_t kId3v1Size = 128;
// Bytes the frame search looks at per step, at most; the window holds two at least, and the
// header after them.
constexpr int64_t kChunk = 256 * 1024;
constexpr std::size_t kMinWindow = 4096;
// A frame is longer than its header by at least a subframe byte and the CRC-16.
constexpr int64_t kMinFrameTail = 3;
// The largest frame STREAMINFO can state (24 bits), the bound where it states none.
constexpr int64_t kMaxFrameBound = (1 << 24) - 1;

constexpr TFrameCrcTables<1> kCrc16Table = MakeFrameCrcTables<1>();

const char* BlockTypeName(unsigned Type) {
  static constexpr const char* kNames[] = {"STREAMINFO",     "PADDING",  "APPLICATION", "SEEKTABLE",
                                           "VORBIS_COMMENT", "CUESHEET", "PICTURE"};
  return Type < std::size(kNames) ? kNames[Type] : Type == 127 ? "invalid" : "reserved";
}

// A frame whose CRC-16 check waits for the next frame's header, or a header held back until the
// walk knows whether it begins the next frame.
struct TCandidate {
  int64_t Pos = -1;
  TFlacFrameHeader Header;
};

class TWalk {
 public:
  TWalk(TFileStream& Stream, TFlacResult& Result, const std::function<void()>& Pump,
        TRegionChecksum* Checksum)
      : S(Stream),
        R(Result),
        FPump(Pump),
        FChecksum(Checksum),
        FChunk(std::clamp<int64_t>(static_cast<int64_t>(Stream.WindowSize()) / 2, 64, kChunk)) {}

  void Run();

 private:
  // Positions and times of a fault that repeats.
  struct TMany {
    int64_t Count = 0;
    int64_t Part = 0;
    int64_t Stated = 0;
    std::vector<int64_t> Positions;
    std::vector<int64_t> Times;
  };

  int64_t FindMarker();
  void ReadMetadata(int64_t Pos);
  void ReadStreamInfo(int64_t Pos);
  bool FindFirstFrame(TCandidate& First);
  void WalkFrames(const TCandidate& First);
  void Accept(int64_t Q, const TFlacFrameHeader& H, uint16_t CrcAtQ, int64_t ZeroCand, int64_t BadHeader);
  void AcceptFallback();
  void FinishLastFrame();
  void CloseFrame(int64_t End, bool CrcOk, bool Last);
  int64_t FindFrameEnd(int64_t From, int64_t To);
  bool OneFlippedBit(uint16_t Crc, int64_t Bytes) const;
  bool Consistent(const TFlacFrameHeader& H) const;
  bool InSequence(const TFlacFrameHeader& H, const TFlacFrameHeader& Before) const;
  bool Plausible(const TFlacFrameHeader& H) const;
  int64_t SampleStart(const TFlacFrameHeader& H) const {
    return static_cast<int64_t>(H.Variable ? H.Number : H.Number * FBlockSize);
  }
  int64_t SampleEnd(const TFlacFrameHeader& H) const { return SampleStart(H) + H.BlockSize; }
  int64_t Time(int64_t Samples) const;
  void Note(TFlacFactId Id, int64_t Pos, int64_t Samples, int64_t Part = 0, int64_t Stated = 0);
  void Fact(TFlacFact F) { R.Facts.push_back(std::move(F)); }
  void Fact(TFlacFactId Id, TSeverity Severity, int64_t Pos = 0, int64_t Count = 0, int64_t Stated = 0,
            std::string Kind = {}) {
    TFlacFact F;
    F.Id = Id;
    F.Severity = Severity;
    F.Pos = Pos;
    F.Count = Count;
    F.Stated = Stated;
    F.Kind = std::move(Kind);
    Fact(std::move(F));
  }
  void RecordSyncError(int64_t Expected, int64_t Found);
  void Poll() {
    if (QuitRequested.load(std::memory_order_relaxed)) throw EAbort();
    if (FPump) FPump();
  }

  TFileStream& S;
  TFlacResult& R;
  const std::function<void()>& FPump;
  TRegionChecksum* FChecksum;
  const int64_t FChunk;
  TFlacStreamInfo& SI = R.StreamInfo;

  int64_t FEnd = 0;      // where the audio ends: the tags after it begin there
  int64_t FMetaEnd = 0;  // where the metadata blocks say the frames begin
  int64_t FInfoEnd = 0;  // the end of STREAMINFO: no frame begins before it
  std::array<TMany, static_cast<std::size_t>(TFlacFactId::Ok) + 1> FMany;

  // The frame walk: P is the frame being read, its CRC-16 taken up to CrcPos.
  int64_t P = 0;
  TFlacFrameHeader PH;
  bool FVariable = false;
  uint32_t FBlockSize = 0;
  uint16_t FCrc = 0;
  int64_t FCrcPos = 0;
  int64_t FZeroCand = -1;     // a sync code after P where the CRC-16 from P came out 0
  int64_t FBadHeader = -1;    // the first header after P that fails only its CRC-8
  TCandidate FFallback;       // a good header out of sequence, taken if nothing better follows
  uint16_t FFallbackCrc = 0;  // the CRC-16 from FFallback.Pos
  uint16_t FCrcAtFallback = 0;
  int64_t FZeroAtFallback = -1;
  int64_t FFallbackReach = 0;
  int64_t FFrameBound = kMaxFrameBound;
  int64_t FLastWholeEnd = 0;
  int64_t FCalculatedEnd = -1;
  int64_t FLastSampleEnd = 0;
  bool FTruncated = false;
};

void TWalk::Run() {
  const int64_t Size = S.Size();
  R.RealSize = Size;
  R.AudioEnd = Size;
  const int64_t Marker = FindMarker();
  if (Marker < 0) return;
  R.Flac = true;
  R.MarkerPos = Marker;
  if (Marker > 0) Fact(TFlacFactId::Id3v2Start, TSeverity::Warning, 0, Marker);

  // The tags after the audio, looked for above STREAMINFO at the lowest.
  const int64_t Floor = std::min(Size, Marker + 4 + kBlockHeader + kStreamInfoLength);
  bool Id3v1 = false;
  if (Size - Floor >= kId3v1Size) {
    uint8_t Tag[3];
    S.ReadAt(Size - kId3v1Size, Tag, 3);
    Id3v1 = std::memcmp(Tag, "TAG", 3) == 0;
  }
  const TEndTags Tags = FindEndTags(S, Floor, Size, Id3v1);
  FEnd = Tags.AudioEnd;
  R.AudioEnd = FEnd;
  R.RealSize = FEnd;
  R.EndTagsSize = Tags.Bytes(Size);
  R.Id3v1 = !Tags.Tags.empty() && Tags.Tags.front().Kind == TEndTagKind::ID3v1;

  ReadMetadata(Marker + 4);
  if (SI.MaxFrameSize > 0) FFrameBound = SI.MaxFrameSize;
  R.AudioBegin = std::min(FMetaEnd, FEnd);
  R.CalculatedSize = R.AudioBegin;

  TCandidate First;
  const bool Found = R.StreamInfoFound && FindFirstFrame(First);
  if (Found) R.AudioBegin = First.Pos;
  if (FChecksum) {
    FChecksum->Begin(R.AudioBegin, FEnd);
    S.SetChecksum(FChecksum);
  }
  if (S.Size() > static_cast<int64_t>(S.WindowSize())) S.AdviseSequential();
  if (Found) WalkFrames(First);

  for (auto I = static_cast<std::size_t>(TFlacFactId::Crc16);
       I <= static_cast<std::size_t>(TFlacFactId::BlockSize); ++I) {
    const TMany& M = FMany[I];
    if (M.Count == 0) continue;
    const auto Id = static_cast<TFlacFactId>(I);
    const bool Warning = Id == TFlacFactId::FrameSize || Id == TFlacFactId::BlockSize;
    TFlacFact F;
    F.Id = Id;
    F.Severity = Warning ? TSeverity::Warning : TSeverity::Error;
    F.Pos = M.Positions.front();
    F.Count = M.Count;
    F.Part = M.Part;
    F.Stated = M.Stated;
    F.Positions = M.Positions;
    F.Times = M.Times;
    if (Id == TFlacFactId::Crc16) F.Part = R.Frames;
    if (Id == TFlacFactId::FrameSize) {
      F.Stated = SI.MinFrameSize;
      F.Part = SI.MaxFrameSize;
    }
    if (Id == TFlacFactId::BlockSize) {
      F.Stated = SI.MinBlockSize;
      F.Part = SI.MaxBlockSize;
    }
    Fact(std::move(F));
  }
  if (Found && SI.TotalSamples > 0 && !FTruncated &&
      FLastSampleEnd != static_cast<int64_t>(SI.TotalSamples)) {
    // Compared with where the last frame's numbering ends, so that frames lost on the way are
    // theirs alone and not also a wrong total.
    TFlacFact Item;
    Item.Id = TFlacFactId::TotalSamples;
    Item.Severity = TSeverity::Error;
    Item.Count = FLastSampleEnd;
    Item.Stated = static_cast<int64_t>(SI.TotalSamples);
    Item.StatedTime = Time(Item.Stated);
    Item.CountTime = Time(FLastSampleEnd);
    Fact(std::move(Item));
  }
  if (R.StreamInfoFound && std::all_of(SI.Md5.begin(), SI.Md5.end(), [](uint8_t B) { return B == 0; }))
    Fact(TFlacFactId::Md5Zero, TSeverity::Info);
  for (auto Tag = Tags.Tags.rbegin(); Tag != Tags.Tags.rend(); ++Tag)
    Fact(TFlacFactId::EndTag, TSeverity::Warning, Tag->Pos, Tag->Size, 0, EndTagKindName(Tag->Kind));
  if (Found &&
      std::none_of(
          R.Facts.begin(), R.Facts.end(),
          [](const TFlacFact& F) { return F.Id == TFlacFactId::Crc16 || F.Id == TFlacFactId::Crc8; }) &&
      R.LastFrame == TFlacLastFrame::Complete)
    Fact(TFlacFactId::Ok, TSeverity::Info, 0, R.Frames);

  const int64_t Total = SI.TotalSamples > 0 ? static_cast<int64_t>(SI.TotalSamples) : FLastSampleEnd;
  R.PlayingTime = Time(Total);
}

// "fLaC" at the start or right after an ID3v2 tag; -1 when neither.
int64_t TWalk::FindMarker() {
  uint8_t Head[kId3v2Header];
  if (S.Size() < 4) return -1;
  const std::size_t Have = static_cast<std::size_t>(std::min<int64_t>(S.Size(), kId3v2Header));
  S.ReadAt(0, Head, Have);
  int64_t Pos = Have == kId3v2Header ? TID3V2Header::TagSizeAt(Head) : 0;
  if (Pos + 4 > S.Size()) return -1;
  uint8_t Marker[4];
  S.ReadAt(Pos, Marker, 4);
  return std::memcmp(Marker, kMarker, 4) == 0 ? Pos : -1;
}

void TWalk::ReadMetadata(int64_t Pos) {
  const int64_t Size = S.Size();
  bool First = true;
  FInfoEnd = Pos;
  while (true) {
    if (Pos + kBlockHeader > FEnd) {
      // The last block's flag is missing and the file ends: the frames are missing too.
      if (!R.Blocks.empty() && !R.Blocks.back().Last)
        Fact(TFlacFactId::NoLastBlock, TSeverity::Error, R.Blocks.back().Pos);
      break;
    }
    uint8_t H[kBlockHeader];
    S.ReadAt(Pos, H, kBlockHeader);
    TFlacBlock Block{
        .Type = H[0] & 0x7Fu, .Pos = Pos, .Length = BigEndian24(H + 1), .Last = (H[0] & 0x80) != 0};
    // A block "header" that is a frame's sync code: the block before it lacks its last-block flag.
    if (!First && Block.Type == 127) {
      uint8_t Bytes[TFlacFrameHeader::kMaxLength];
      const auto Avail = static_cast<std::size_t>(std::min<int64_t>(sizeof Bytes, FEnd - Pos));
      S.ReadAt(Pos, Bytes, Avail);
      TFlacFrameHeader Frame;
      if (Frame.Decode(Bytes, Avail) == TFlacHeaderStatus::Valid) {
        Fact(TFlacFactId::NoLastBlock, TSeverity::Error, R.Blocks.back().Pos);
        break;
      }
    }
    if (R.Blocks.size() < TFlacChecker::kMaxListedBlocks) R.Blocks.push_back(Block);
    ++R.BlockCount;
    if (First) {
      if (Block.Type != 0 || Block.Length != kStreamInfoLength)
        Fact(TFlacFactId::StreamInfo, TSeverity::Error, Pos, 0, Block.Length,
             Block.Type != 0 ? "missing" : "length");
      if (Block.Type == 0 && Block.Length >= kStreamInfoLength &&
          Pos + kBlockHeader + kStreamInfoLength <= Size)
        ReadStreamInfo(Pos + kBlockHeader);
    }
    const int64_t Next = Pos + kBlockHeader + Block.Length;
    if (First) FInfoEnd = std::min(Next, FEnd);
    if (Next > FEnd) {
      Fact(TFlacFactId::BlockPastEnd, TSeverity::Error, Pos, FEnd - Pos - kBlockHeader, Block.Length,
           BlockTypeName(Block.Type));
      Pos = FEnd;
      break;
    }
    Pos = Next;
    First = false;
    if (Block.Last) break;
    if (R.BlockCount % 4096 == 0) Poll();
  }
  FMetaEnd = Pos;
}

void TWalk::ReadStreamInfo(int64_t Pos) {
  uint8_t B[kStreamInfoLength];
  S.ReadAt(Pos, B, sizeof B);
  SI.MinBlockSize = BigEndian16(B);
  SI.MaxBlockSize = BigEndian16(B + 2);
  SI.MinFrameSize = BigEndian24(B + 4);
  SI.MaxFrameSize = BigEndian24(B + 7);
  const uint64_t Packed = BigEndian64(B + 10);
  SI.SampleRate = static_cast<uint32_t>(Packed >> 44);
  SI.Channels = static_cast<unsigned>((Packed >> 41) & 7) + 1;
  SI.Bits = static_cast<unsigned>((Packed >> 36) & 31) + 1;
  SI.TotalSamples = Packed & ((uint64_t{1} << 36) - 1);
  std::memcpy(SI.Md5.data(), B + 18, 16);
  R.StreamInfoFound = true;
  const char* Bad = SI.SampleRate == 0                                          ? "sample rate"
                    : SI.MinBlockSize < 16 || SI.MaxBlockSize < SI.MinBlockSize ? "block size"
                    : SI.Bits < 4                                               ? "sample size"
                    : SI.MaxFrameSize > 0 && SI.MaxFrameSize < SI.MinFrameSize  ? "frame size"
                                                                                : nullptr;
  if (Bad != nullptr)
    Fact(TFlacFactId::StreamInfo, TSeverity::Error, Pos - kBlockHeader, 0, kStreamInfoLength, Bad);
}

bool TWalk::Consistent(const TFlacFrameHeader& H) const {
  if (H.Channels != SI.Channels || (H.SampleRate != 0 && H.SampleRate != SI.SampleRate) ||
      (H.Bits != 0 && H.Bits != SI.Bits))
    return false;
  if (FBlockSize == 0) return true;
  // In a stream of fixed block size only the last block may be smaller.
  return H.Variable == FVariable && (H.Variable || H.BlockSize <= FBlockSize);
}

bool TWalk::InSequence(const TFlacFrameHeader& H, const TFlacFrameHeader& Before) const {
  return H.Variable ? H.Number == Before.Number + Before.BlockSize : H.Number == Before.Number + 1;
}

// A header out of sequence is taken only where its number can be: within STREAMINFO's total.
bool TWalk::Plausible(const TFlacFrameHeader& H) const {
  return SI.TotalSamples == 0 || SampleStart(H) < static_cast<int64_t>(SI.TotalSamples);
}

int64_t TWalk::Time(int64_t Samples) const {
  return SI.SampleRate == 0 ? 0 : RoundToInt64(static_cast<double>(Samples) * 1000 / SI.SampleRate);
}

void TWalk::Note(TFlacFactId Id, int64_t Pos, int64_t Samples, int64_t Part, int64_t Stated) {
  TMany& M = FMany[static_cast<std::size_t>(Id)];
  ++M.Count;
  M.Part += Part;
  M.Stated += Stated;
  if (M.Positions.size() <= kListedPositions) {
    M.Positions.push_back(Pos);
    M.Times.push_back(Time(Samples));
  }
}

void TWalk::RecordSyncError(int64_t Expected, int64_t Found) {
  ++R.SyncErrorCount;
  R.LargestGap = std::max(R.LargestGap, Found > Expected ? Found - Expected : Expected - Found);
  if (R.SyncErrorCount > TFlacChecker::kMaxListedSyncErrors) return;
  const int64_t Ms = Time(SampleEnd(PH));
  if (!R.SyncErrorList.empty()) R.SyncErrorList += '#';
  R.SyncErrorList +=
      ClockText(static_cast<double>(Ms)) + '/' + HexText(P) + '/' + HexText(Expected) + '/' + HexText(Found);
  R.SyncErrors.push_back({Ms, P, Expected, Found});
}

// The first frame: where the metadata ends, or else the first good header after STREAMINFO
// (a block whose length runs into the frames hides the first one inside itself).
bool TWalk::FindFirstFrame(TCandidate& First) {
  uint8_t Bytes[TFlacFrameHeader::kMaxLength];
  auto HeaderAt = [&](int64_t Pos, TFlacFrameHeader& H) {
    const int64_t Avail = std::min<int64_t>(sizeof Bytes, FEnd - Pos);
    if (Pos < 0 || Avail < 6) return TFlacHeaderStatus::NotHeader;
    S.ReadAt(Pos, Bytes, static_cast<std::size_t>(Avail));
    return H.Decode(Bytes, static_cast<std::size_t>(Avail));
  };
  TFlacFrameHeader H;
  const TFlacHeaderStatus AtEnd = HeaderAt(FMetaEnd, H);
  if (AtEnd == TFlacHeaderStatus::Valid && Consistent(H)) {
    First = {FMetaEnd, H};
    return true;
  }
  int64_t Pos = FInfoEnd;
  int64_t Found = -1;
  while (Pos + 1 < FEnd && Found < 0) {
    Poll();
    const int64_t Length = std::min<int64_t>(FChunk, FEnd - Pos);
    const uint8_t* B = S.Map(Pos, static_cast<std::size_t>(Length));
    for (int64_t I = 0; I + 1 < Length; ++I) {
      if (B[I] != 0xFF || (B[I + 1] & 0xFE) != 0xF8) continue;
      if (HeaderAt(Pos + I, H) == TFlacHeaderStatus::Valid && Consistent(H)) {
        Found = Pos + I;
        break;
      }
      B = S.Map(Pos, static_cast<std::size_t>(Length));
    }
    Pos += Length - 1;
  }
  if (Found < 0) {
    Fact(TFlacFactId::NoFrames, TSeverity::Error, FMetaEnd);
    return false;
  }
  First = {Found, H};
  if (Found < FMetaEnd) {
    // The block whose data holds the first frame is too long; the blocks read after it were
    // frame bytes, and their faults are that one's.
    std::size_t I = 0;
    while (I + 1 < R.Blocks.size() && R.Blocks[I + 1].Pos + kBlockHeader <= Found) ++I;
    const TFlacBlock Block = R.Blocks.at(I);
    R.Blocks.resize(I + 1);
    R.BlockCount = static_cast<int64_t>(I + 1);
    std::erase_if(R.Facts, [&](const TFlacFact& F) {
      return (F.Id == TFlacFactId::BlockPastEnd || F.Id == TFlacFactId::NoLastBlock) && F.Pos >= Block.Pos;
    });
    Fact(TFlacFactId::BlockTooLong, TSeverity::Error, Block.Pos, Found - Block.Pos - kBlockHeader,
         Block.Length, BlockTypeName(Block.Type));
  } else if (Found > FMetaEnd) {
    if (AtEnd == TFlacHeaderStatus::BadCrc8) {
      // The first frame's header is damaged: the walk goes on at the next one.
      Note(TFlacFactId::Crc8, FMetaEnd, 0);
      P = FMetaEnd;
      PH = TFlacFrameHeader{};
      PH.Variable = H.Variable;
      PH.Number = 0;
      FBlockSize = H.Variable ? 0 : H.BlockSize;
      ++R.SyncErrorCount;
      R.LargestGap = std::max(R.LargestGap, Found - FMetaEnd);
      R.SyncErrorList =
          ClockText(0) + '/' + HexText(FMetaEnd) + '/' + HexText(FMetaEnd) + '/' + HexText(Found);
      R.SyncErrors.push_back({0, FMetaEnd, FMetaEnd, Found});
    } else {
      Fact(TFlacFactId::JunkStart, TSeverity::Error, Found, Found - FMetaEnd);
    }
  }
  return true;
}

// The first position in [From + the least frame, To) where the CRC-16 from From comes out 0: where
// a frame followed by bytes that are not a frame's ends. -1 when there is none.
int64_t TWalk::FindFrameEnd(int64_t From, int64_t To) {
  const int64_t Least = std::max<int64_t>(PH.Length + kMinFrameTail, SI.MinFrameSize);
  To = std::min(To, From + FFrameBound);
  uint16_t Crc = 0;
  for (int64_t Pos = From; Pos < To;) {
    const int64_t Length = std::min<int64_t>(FChunk, To - Pos);
    const uint8_t* B = S.Map(Pos, static_cast<std::size_t>(Length));
    for (int64_t I = 0; I < Length; ++I) {
      Crc = static_cast<uint16_t>((Crc << 8) ^ kCrc16Table[0][(Crc >> 8) ^ B[I]]);
      if (Crc == 0 && Pos + I + 1 - From >= Least) return Pos + I + 1;
    }
    Pos += Length;
  }
  return -1;
}

// Whether Crc, the CRC-16 over a frame of Bytes that does not come out 0, is what one flipped bit
// in it gives: then a zero CRC-16 on the way (one place in 65536 has one by chance, so one
// damaged frame of 4 KB in 16) does not count as the frame's end, unless the frame is longer than
// STREAMINFO allows. A flip D bits before the end leaves x^(D + 16) mod P; these repeat every
// 32767 bits.
bool TWalk::OneFlippedBit(uint16_t Crc, int64_t Bytes) const {
  if (SI.MaxFrameSize > 0 && Bytes > SI.MaxFrameSize) return false;
  const int64_t Bits = std::min<int64_t>(Bytes * 8, 32767);
  uint32_t Syndrome = kCrc16Polynomial;  // x^16 mod P
  for (int64_t D = 0; D < Bits; ++D) {
    if (Syndrome == Crc) return true;
    Syndrome <<= 1;
    if (Syndrome & 0x10000) Syndrome ^= 0x10000u | kCrc16Polynomial;
  }
  return false;
}

// Frame P ends, with its CRC-16 checked or not; Last: no frame follows it.
void TWalk::CloseFrame(int64_t End, bool CrcOk, bool Last) {
  ++R.Frames;
  R.Samples += PH.BlockSize;
  const int64_t Start = SampleStart(PH);
  if (!CrcOk) Note(TFlacFactId::Crc16, P, Start);
  const int64_t Length = End - P;
  if (SI.MaxFrameSize > 0 && (Length < SI.MinFrameSize || Length > SI.MaxFrameSize))
    Note(TFlacFactId::FrameSize, P, Start);
  if (PH.BlockSize > SI.MaxBlockSize || (!Last && PH.BlockSize < SI.MinBlockSize))
    Note(TFlacFactId::BlockSize, P, Start);
  if (CrcOk) FLastWholeEnd = End;
  FLastSampleEnd = SampleEnd(PH);
  if (FCalculatedEnd < 0 && SI.TotalSamples > 0 && FLastSampleEnd >= static_cast<int64_t>(SI.TotalSamples))
    FCalculatedEnd = End;
}

// A header at Q begins the next frame: frame P ends before it, at Q when its CRC-16 says so, or
// where a zero CRC shows unknown bytes or a damaged header came between.
void TWalk::Accept(int64_t Q, const TFlacFrameHeader& H, uint16_t CrcAtQ, int64_t ZeroCand,
                   int64_t BadHeader) {
  int64_t End = Q;
  bool CrcOk = CrcAtQ == 0;
  if (!CrcOk && ZeroCand >= 0) {
    End = ZeroCand;
    CrcOk = true;
  } else if (!CrcOk && !OneFlippedBit(CrcAtQ, Q - P)) {
    const int64_t X = FindFrameEnd(P, Q);
    if (X >= 0) {
      End = X;
      CrcOk = true;
    }
  }
  CloseFrame(End, CrcOk, false);

  const int64_t Expected =
      PH.Variable ? static_cast<int64_t>(PH.Number + PH.BlockSize) : static_cast<int64_t>(PH.Number + 1);
  const int64_t Got = static_cast<int64_t>(H.Number);
  const bool Damaged = BadHeader >= End && BadHeader < Q;
  int64_t Lost = 0;
  int64_t LostSamples = 0;
  if (Got > Expected) {
    LostSamples = SampleStart(H) - SampleEnd(PH);
    Lost = H.Variable ? std::max<int64_t>(1, PH.BlockSize ? LostSamples / PH.BlockSize : 1) : Got - Expected;
  }
  if (Damaged) {
    Note(TFlacFactId::Crc8, BadHeader, SampleEnd(PH));
    --Lost;
  }
  if (Lost > 0) Note(TFlacFactId::LostFrames, Q, SampleStart(H), Lost, LostSamples);
  if (End < Q && !Damaged) Note(TFlacFactId::SyncJunk, End, SampleEnd(PH), Q - End);
  if (End < Q || Got != Expected) RecordSyncError(End, Q);

  P = Q;
  PH = H;
  FCrc = 0;
  FCrcPos = Q;
  FZeroCand = -1;
  FBadHeader = -1;
  FFallback.Pos = -1;
}

// The header held back begins the next frame after all; what came after it is its frame's.
void TWalk::AcceptFallback() {
  const TCandidate F = FFallback;
  const uint16_t Crc = FFallbackCrc;
  const int64_t CrcPos = FCrcPos;
  const int64_t BadHeader = FBadHeader;
  Accept(F.Pos, F.Header, FCrcAtFallback, FZeroAtFallback, BadHeader);
  FCrc = Crc;
  FCrcPos = CrcPos;
  if (BadHeader > F.Pos) FBadHeader = BadHeader;
}

void TWalk::WalkFrames(const TCandidate& First) {
  const bool Resumed = P != 0 && P < First.Pos;  // the first header was damaged
  FVariable = First.Header.Variable;
  FBlockSize = FVariable ? 0 : First.Header.BlockSize;
  if (!Resumed && First.Header.Number != 0) {
    // Frames missing before the first: their samples are counted by the number.
    PH = First.Header;
    Note(TFlacFactId::LostFrames, First.Pos, SampleStart(PH),
         FVariable ? 1 : static_cast<int64_t>(First.Header.Number), SampleStart(PH));
  }
  if (Resumed) {
    // The damaged first frame is counted as lost, its header as failing CRC-8 (noted already).
    const int64_t Lost = FVariable ? 0 : static_cast<int64_t>(First.Header.Number) - 1;
    if (Lost > 0)
      Note(TFlacFactId::LostFrames, First.Pos, SampleStart(First.Header), Lost, Lost * FBlockSize);
  }
  P = First.Pos;
  PH = First.Header;
  FCrc = 0;
  FCrcPos = P;
  int64_t Pos = P + PH.Length;
  const int64_t Reach = std::max<int64_t>(2 * FFrameBound, 64 * 1024);

  while (Pos + 1 < FEnd) {
    Poll();
    const int64_t Base = FCrcPos;
    const int64_t Length = std::min<int64_t>(FChunk, FEnd - Pos);
    const int64_t Mapped = std::min<int64_t>(Pos - Base + Length + TFlacFrameHeader::kMaxLength, FEnd - Base);
    const uint8_t* B = S.Map(Base, static_cast<std::size_t>(Mapped));
    // The next sync code in [Pos, Pos + Length) with its second byte there.
    const uint8_t* Scan = B + (Pos - Base);
    const uint8_t* const Stop = B + (Pos - Base) + std::min<int64_t>(Length, Mapped - (Pos - Base) - 1);
    const uint8_t* Sync = FindFlacSync(Scan, Stop);
    const int64_t Upto = Sync ? Base + (Sync - B) : Pos + (Stop - (B + (Pos - Base)));
    FCrc = FlacCrc16(FCrc, B + (FCrcPos - Base), static_cast<std::size_t>(Upto - FCrcPos));
    if (FFallback.Pos >= 0)
      FFallbackCrc = FlacCrc16(FFallbackCrc, B + (FCrcPos - Base), static_cast<std::size_t>(Upto - FCrcPos));
    FCrcPos = Upto;
    if (!Sync) {
      Pos = Upto;
      if (FFallback.Pos >= 0 && Pos > FFallbackReach) AcceptFallback();
      continue;
    }
    const int64_t C = Upto;
    TFlacFrameHeader H;
    const auto Avail = static_cast<std::size_t>(std::min<int64_t>(TFlacFrameHeader::kMaxLength, FEnd - C));
    const TFlacHeaderStatus Status = H.Decode(Sync, Avail);
    Pos = C + 1;
    if (Status == TFlacHeaderStatus::Valid && Consistent(H)) {
      if (InSequence(H, PH)) {
        Accept(C, H, FCrc, FZeroCand, FBadHeader);
        Pos = C + H.Length;
        continue;
      }
      if (FFallback.Pos >= 0 && InSequence(H, FFallback.Header) && FFallbackCrc == 0) {
        AcceptFallback();
        Accept(C, H, FCrc, FZeroCand, FBadHeader);
        Pos = C + H.Length;
        continue;
      }
      if (Plausible(H) && (FCrc == 0 || FZeroCand >= 0)) {
        Accept(C, H, FCrc, FZeroCand, FBadHeader);
        Pos = C + H.Length;
        continue;
      }
      if (FFallback.Pos < 0 && Plausible(H)) {
        FFallback = {C, H};
        FFallbackCrc = 0;
        FCrcAtFallback = FCrc;
        FZeroAtFallback = FZeroCand;
        FFallbackReach = C + Reach;
      }
    } else if (Status == TFlacHeaderStatus::BadCrc8 && FBadHeader < 0 && H.Channels == SI.Channels) {
      FBadHeader = C;
    }
    if (FCrc == 0 && FZeroCand < 0) FZeroCand = C;
    if (FFallback.Pos >= 0 && C > FFallbackReach) AcceptFallback();
  }
  if (FFallback.Pos >= 0) AcceptFallback();
  // The CRC-16 up to the end of the audio.
  while (FCrcPos < FEnd) {
    const int64_t Length = std::min<int64_t>(FChunk, FEnd - FCrcPos);
    FCrc =
        FlacCrc16(FCrc, S.Map(FCrcPos, static_cast<std::size_t>(Length)), static_cast<std::size_t>(Length));
    FCrcPos += Length;
  }
  FinishLastFrame();
}

// The last frame ends where the audio does when its CRC-16 matches there; or it ends earlier and
// unknown bytes or a cut frame follow; or it is cut itself, or damaged.
void TWalk::FinishLastFrame() {
  int64_t End = FEnd;
  bool CrcOk = FCrc == 0;
  if (!CrcOk) {
    const int64_t X = FZeroCand >= 0 ? FZeroCand : FindFrameEnd(P, FEnd);
    if (X >= 0) {
      End = X;
      CrcOk = true;
    }
  }
  const bool Short = (SI.TotalSamples > 0 && SampleEnd(PH) < static_cast<int64_t>(SI.TotalSamples)) ||
                     (SI.MinFrameSize > 0 && FEnd - P < SI.MinFrameSize);
  if (CrcOk) {
    CloseFrame(End, true, true);
    R.LastFrame = TFlacLastFrame::Complete;
    if (End < FEnd) {
      // What follows: the start of a frame cut off, or bytes that are no frame.
      uint8_t Bytes[TFlacFrameHeader::kMaxLength];
      const auto Avail = static_cast<std::size_t>(std::min<int64_t>(sizeof Bytes, FEnd - End));
      S.ReadAt(End, Bytes, Avail);
      TFlacFrameHeader H;
      const bool Cut = Avail >= 2 && IsFlacSync(Bytes) &&
                       (H.Decode(Bytes, Avail) != TFlacHeaderStatus::Valid || InSequence(H, PH));
      if (Cut) {
        R.LastFrame = TFlacLastFrame::Truncated;
        FTruncated = true;
      } else {
        Fact(TFlacFactId::EndJunk, TSeverity::Warning, End, FEnd - End);
      }
    }
  } else if (Short) {
    R.LastFrame = TFlacLastFrame::Truncated;
    FTruncated = true;
    ++R.Frames;
  } else {
    CloseFrame(FEnd, false, true);
    R.LastFrame = TFlacLastFrame::Invalid;
  }
  R.CalculatedSize = FCalculatedEnd >= 0 ? FCalculatedEnd : FLastWholeEnd;
  if (R.LastFrame == TFlacLastFrame::Invalid && FCalculatedEnd < 0) R.CalculatedSize = FEnd;
}

}  // namespace

bool LooksLikeFlac(const uint8_t* Data, std::size_t Count) {
  int64_t Pos = Count >= kId3v2Header ? TID3V2Header::TagSizeAt(Data) : 0;
  return Pos + 4 <= static_cast<int64_t>(Count) && std::memcmp(Data + Pos, kMarker, 4) == 0;
}

TFlacChecker::TFlacChecker(std::size_t ReadWindow) : FReadWindow(std::max(ReadWindow, kMinWindow)) {}

void TFlacChecker::Check(const std::string& FileName, TFlacResult& Result,
                         const std::function<void()>& Pump) {
  Result = TFlacResult{};
  TFileStream Stream(FileName, FReadWindow);
  Check(Stream, Result, Pump);
}

void TFlacChecker::Check(const TFileAt& At, const std::string& FileName, TFlacResult& Result,
                         const std::function<void()>& Pump) {
  Result = TFlacResult{};
  TFileStream Stream(At, FileName, FReadWindow);
  Check(Stream, Result, Pump);
}

void TFlacChecker::Check(TFileStream& Stream, TFlacResult& Result, const std::function<void()>& Pump) {
  Result = TFlacResult{};
  TRegionChecksum Audio;
  TWalk Walk(Stream, Result, Pump, FChecksums ? &Audio : nullptr);
  try {
    Walk.Run();
  } catch (...) {
    Stream.SetChecksum(nullptr);
    throw;
  }
  Stream.SetChecksum(nullptr);
  if (!FChecksums) return;
  auto Digest = std::make_shared<TFileDigest>();
  Digest->Device = Stream.Device();
  Digest->Inode = Stream.Inode();
  Digest->Size = Stream.Size();
  Digest->ModifiedNs = Stream.ModifiedNs();
  Digest->AudioBegin = std::clamp<int64_t>(Result.AudioBegin, 0, Result.AudioEnd);
  Digest->AudioEnd = Result.AudioEnd;
  if (!Result.Flac) Audio.Begin(0, Result.AudioEnd);
  Stream.CompleteChecksum(Audio);
  Digest->AudioChecksum = Audio.Digest();
  // The metadata (the tags) and the tags after the audio: a tag edit changes this one only.
  std::array<uint64_t, 2> Parts{};
  Audio.Begin(Digest->AudioEnd, Stream.Size());
  Stream.CompleteChecksum(Audio);
  Parts[1] = Audio.Digest();
  Audio.Begin(0, Digest->AudioBegin);
  Stream.CompleteChecksum(Audio);
  Parts[0] = Audio.Digest();
  Digest->TagsChecksum = ChecksumOf(Parts.data(), sizeof Parts);
  Result.Digest = std::move(Digest);
}

}  // namespace velorin
