#include "ogg/OggCheck.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "ByteOrder.h"
#include "Exceptions.h"
#include "Globals.h"
#include "TextFormats.h"
#include "flac/FlacCrc.h"
#include "flac/FlacFrameHeader.h"
#include "ogg/OggCrc.h"
#include "tags/EndTags.h"
#include "tags/ID3Tags.h"

namespace velorin {

namespace {

constexpr uint8_t kCapture[4] = {'O', 'g', 'g', 'S'};
constexpr int64_t kPageHeader = 27;
constexpr int64_t kCrcOffset = 22;
// The bytes of a page's start whose CRC is taken from a copy with the CRC field zeroed.
constexpr int64_t kFoldedStart = 64;
constexpr int64_t kId3v2Header = 10;
constexpr int64_t kId3v1Size = 128;
constexpr int64_t kNoGranule = -1;
constexpr int64_t kMaxPage = kPageHeader + 255 + 255 * 255;
// Bytes the walk maps at once, at most; the window holds two at least. A page is never longer
// than 27 + 255 + 255 * 255 bytes, so with the usual window every page is mapped whole.
constexpr int64_t kChunk = 256 * 1024;
constexpr std::size_t kMinWindow = 4096;
constexpr std::size_t kSmallRead = 4096;
// QuitRequested and the pump are polled every so many bytes, and every so many pages.
constexpr int64_t kPollBytes = 256 * 1024;
constexpr int64_t kPollPages = 4096;
// The bytes of an Ogg FLAC frame kept to read its header.
constexpr std::size_t kFlacHead = TFlacFrameHeader::kMaxLength;

struct TPageHead {
  int64_t Pos = 0;
  uint8_t Version = 0;
  uint8_t Flags = 0;
  int64_t Granule = 0;
  uint32_t Serial = 0;
  uint32_t Sequence = 0;
  uint32_t Crc = 0;
  unsigned Segments = 0;
  std::array<uint8_t, 255> Lacing;  // the first Segments set
  int64_t Body = 0;

  int64_t Length() const { return kPageHeader + Segments + Body; }
  int64_t BodyPos() const { return Pos + kPageHeader + Segments; }
  bool Continued() const { return (Flags & 1) != 0; }
  bool Bos() const { return (Flags & 2) != 0; }
  bool Eos() const { return (Flags & 4) != 0; }
  // The last packet on the page goes on on the next one.
  bool EndsOpen() const { return Segments > 0 && Lacing[Segments - 1] == 255; }
  // How many packets end on the page.
  int64_t Ending() const {
    return std::count_if(Lacing.begin(), Lacing.begin() + Segments, [](uint8_t L) { return L < 255; });
  }
};

enum class THead {
  NotPage,  // no capture pattern (or, strictly read, a version or flags no page has)
  Cut,      // a page's start, which runs past the end of the pages
  Page,
};

// A granule position and the page that holds it.
struct TGranule {
  int64_t Value = kNoGranule;
  int64_t Pos = 0;
  int64_t Time = 0;
};

// One logical stream of the link being read.
struct TStreamState {
  uint32_t Serial = 0;
  std::size_t Listed = std::numeric_limits<std::size_t>::max();  // its entry in the result's list
  TOggCodec Codec = TOggCodec::Unknown;
  bool Known = false;     // its first packet was read
  bool Headless = false;  // it began without a BOS page: its headers are not there
  uint32_t Rate = 0;
  uint32_t PreSkip = 0;
  unsigned Headers = 1;      // header packets, the first included
  bool HeadersOpen = false;  // Ogg FLAC without a count: up to the block with the last-block flag
  bool Eos = false;
  uint32_t LastSequence = 0;
  int64_t LastPos = 0;
  uint32_t LastCrc = 0;
  int64_t LastLength = 0;
  int64_t Damaged = 0;  // pages failing their CRC since the last one taken, whose number is unsure

  // The packet being read.
  bool InPacket = false;
  int64_t PacketIndex = 0;
  int64_t PacketPage = 0;
  int64_t PacketBytes = 0;
  bool Orphan = false;   // its start is missing
  bool Tainted = false;  // a page of it fails its CRC
  bool IsHeader = false;
  bool IsComment = false;
  std::array<uint8_t, kOggHeadPrefix> Prefix{};
  std::size_t PrefixLength = 0;
  TCommentWalk Comment;
  uint16_t Crc16 = 0;

  // The last three granule positions, the latest last; Pending: the latest fell below the one
  // before, and the next tells which of the two is out of line.
  TGranule G2, G1, G0;
  bool Pending = false;
  int64_t Ms = 0;  // the time its granule positions reached

  bool InHeaders() const { return !Headless && (PacketIndex < Headers || HeadersOpen); }
};

class TWalk {
 public:
  TWalk(TFileStream& Stream, TOggResult& Result, const std::function<void()>& Pump, TRegionChecksum* Audio,
        TRegionChecksum* Tags)
      : S(Stream),
        R(Result),
        FPump(Pump),
        FAudio(Audio),
        FTags(Tags),
        FChunk(std::clamp<int64_t>(static_cast<int64_t>(Stream.WindowSize()) / 2, 2048, kChunk)) {}

  void Run();

 private:
  // Positions and times of a fault that repeats.
  struct TMany {
    int64_t Count = 0;
    int64_t Part = 0;
    int64_t Stated = 0;
    std::string Kind;
    std::vector<int64_t> Positions;
    std::vector<int64_t> Times;
  };

  int64_t FindMarker();
  void Walk(int64_t Pos);
  THead ReadHead(int64_t Pos, TPageHead& H, bool Strict);
  uint32_t PageCrc(const TPageHead& H);
  bool GoodPage(int64_t Pos);
  int64_t FindPage(int64_t From, int64_t* CutAt, int64_t Limit = std::numeric_limits<int64_t>::max());
  bool TagsArePages(int64_t Pos);
  void TakePage(const TPageHead& H, bool CrcOk);
  void TakeStreamPage(const TPageHead& H, bool CrcOk);
  TStreamState* FindStream(uint32_t Serial);
  TStreamState* BeginStream(const TPageHead& H);
  void NewLink();
  void FinishLink();
  void EndStream(TStreamState& St, bool Eos);
  void Packets(TStreamState& St, const TPageHead& H, bool CrcOk, bool Gap);
  void StartPacket(TStreamState& St, const TPageHead& H, bool Orphan);
  void Feed(TStreamState& St, int64_t Pos, int64_t Length);
  void Route(TStreamState& St, uint8_t First);
  void EndPacket(TStreamState& St, bool LastOnPage);
  void ReadHeader(TStreamState& St, bool LastOnPage);
  void HeadersDone(TStreamState& St, unsigned Count);
  void Granule(TStreamState& St, const TPageHead& H);
  void BlameGranule(const TGranule& G);
  int64_t GranuleMs(const TStreamState& St, int64_t Granule) const;
  TOggStream* Listed(const TStreamState& St) {
    return St.Listed < R.Streams.size() ? &R.Streams[St.Listed] : nullptr;
  }
  void Note(TOggFactId Id, int64_t Pos, int64_t Part = 0, std::string_view Kind = {}, int64_t Stated = 0);
  void Fact(TOggFactId Id, TSeverity Severity, int64_t Pos = 0, int64_t Count = 0, std::string Kind = {}) {
    TOggFact F;
    F.Id = Id;
    F.Severity = Severity;
    F.Pos = Pos;
    F.Count = Count;
    F.Kind = std::move(Kind);
    R.Facts.push_back(std::move(F));
  }
  void RecordSyncError(int64_t Expected, int64_t Found);
  void Poll() {
    if (QuitRequested.load(std::memory_order_relaxed)) throw EAbort();
    if (FPump) FPump();
  }
  void Hash(TRegionChecksum* Sink, const uint8_t* Data, int64_t Count) {
    if (Sink != nullptr) Sink->Take(Sink->Next(), Data, static_cast<std::size_t>(Count));
  }

  TFileStream& S;
  TOggResult& R;
  const std::function<void()>& FPump;
  TRegionChecksum* FAudio;
  TRegionChecksum* FTags;
  const int64_t FChunk;

  int64_t FEnd = 0;  // where the pages end: the tags after them begin there
  TEndTags FEndTags;
  std::array<TMany, static_cast<std::size_t>(TOggFactId::TooManyStreams) + 1> FMany;

  std::vector<TStreamState> FStreams;  // the current link's
  bool FBosSection = false;            // the link has had BOS pages only so far
  bool FOverflow = false;              // the link began more streams than it keeps
  int64_t FPool = 0;                   // pages failing their CRC whose stream is unknown
  int64_t FLinkOffsetMs = 0;           // the playing time of the links before
  int64_t FTimeMs = 0;                 // where the walk is, in milliseconds into the file
  int64_t FLastGood = 0;               // the last page whose CRC matched
  bool FLastOk = false;                // the last page taken matched its CRC
  int64_t FNextPoll = kPollBytes;
  int64_t FFlacFrames = 0;
  int64_t FPagePos = 0;  // the page whose packets are being read
  bool FCut = false;
};

void TWalk::Run() {
  const int64_t Size = S.Size();
  R.RealSize = Size;
  R.AudioEnd = Size;
  // The first bytes and the tags at the end are read in small pieces, so that the walk's first
  // window from the start is the only read of it (a small file would be read twice otherwise).
  const std::size_t ReadAhead = S.ReadAhead();
  S.SetReadAhead(kSmallRead);
  const int64_t Marker = FindMarker();
  if (Marker < 0) {
    S.SetReadAhead(ReadAhead);
    return;
  }
  R.Ogg = true;
  R.MarkerPos = Marker;
  if (Marker > 0) Fact(TOggFactId::Id3v2Start, TSeverity::Warning, 0, Marker);

  // The tags after the pages, looked for above the first page's header at the lowest.
  const int64_t Floor = std::min(Size, Marker + kPageHeader);
  bool Id3v1 = false;
  if (Size - Floor >= kId3v1Size) {
    uint8_t Tag[3];
    S.ReadAt(Size - kId3v1Size, Tag, 3);
    Id3v1 = std::memcmp(Tag, "TAG", 3) == 0;
  }
  FEndTags = FindEndTags(S, Floor, Size, Id3v1);
  FEnd = FEndTags.AudioEnd;
  S.SetReadAhead(ReadAhead);
  if (S.Size() > static_cast<int64_t>(S.WindowSize())) S.AdviseSequential();
  R.AudioBegin = -1;

  Walk(Marker);
  FinishLink();

  R.AudioEnd = FEnd;
  R.RealSize = FEnd;
  R.EndTagsSize = FEndTags.Bytes(Size);
  R.Id3v1 = !FEndTags.Tags.empty() && FEndTags.Tags.front().Kind == TEndTagKind::ID3v1;
  if (R.AudioBegin < 0) R.AudioBegin = R.CalculatedSize;
  if (R.Frames == 0) Fact(TOggFactId::NoPages, TSeverity::Error, Marker);

  for (auto I = static_cast<std::size_t>(TOggFactId::PageCrc);
       I <= static_cast<std::size_t>(TOggFactId::TooManyStreams); ++I) {
    const TMany& M = FMany[I];
    if (M.Count == 0) continue;
    const auto Id = static_cast<TOggFactId>(I);
    const bool Warning =
        Id == TOggFactId::GranuleUnset || Id == TOggFactId::HeaderPlace || Id == TOggFactId::TooManyStreams;
    TOggFact F;
    F.Id = Id;
    F.Severity = Id == TOggFactId::OtherCodec ? TSeverity::Info
                 : Warning                    ? TSeverity::Warning
                                              : TSeverity::Error;
    F.Kind = M.Kind;
    F.Pos = M.Positions.front();
    F.Count = M.Count;
    F.Part = M.Part;
    F.Stated = M.Stated;
    F.Positions = M.Positions;
    F.Times = M.Times;
    if (Id == TOggFactId::PageCrc) F.Part = R.Frames;
    if (Id == TOggFactId::FlacCrc16) F.Part = FFlacFrames;
    R.Facts.push_back(std::move(F));
  }
  for (auto Tag = FEndTags.Tags.rbegin(); Tag != FEndTags.Tags.rend(); ++Tag)
    Fact(TOggFactId::EndTag, TSeverity::Warning, Tag->Pos, Tag->Size, EndTagKindName(Tag->Kind));
  auto Has = [&](TOggFactId Id) { return FMany[static_cast<std::size_t>(Id)].Count > 0; };
  if (R.Frames > 0 && R.LastFrame == TOggLastFrame::Complete && !Has(TOggFactId::PageCrc) &&
      !Has(TOggFactId::FlacHeader) && !Has(TOggFactId::FlacCrc16) && !Has(TOggFactId::NoEos))
    Fact(TOggFactId::Ok, TSeverity::Info, 0, R.Frames);
  R.PlayingTime = FLinkOffsetMs;
}

// "OggS" at the start or right after an ID3v2 tag; -1 when neither.
int64_t TWalk::FindMarker() {
  uint8_t Head[kId3v2Header];
  if (S.Size() < 4) return -1;
  const std::size_t Have = static_cast<std::size_t>(std::min<int64_t>(S.Size(), kId3v2Header));
  S.ReadAt(0, Head, Have);
  const int64_t Pos = Have == kId3v2Header ? TID3V2Header::TagSizeAt(Head) : 0;
  if (Pos + 4 > S.Size()) return -1;
  uint8_t Marker[4];
  S.ReadAt(Pos, Marker, 4);
  return std::memcmp(Marker, kCapture, 4) == 0 ? Pos : -1;
}

THead TWalk::ReadHead(int64_t Pos, TPageHead& H, bool Strict) {
  const int64_t Avail = FEnd - Pos;
  if (Avail < 4) {
    // The first bytes of a capture pattern, cut (a lone "O" is taken for junk).
    if (Avail < 2) return THead::NotPage;
    uint8_t B[3];
    S.ReadAt(Pos, B, static_cast<std::size_t>(Avail));
    return std::memcmp(B, kCapture, static_cast<std::size_t>(Avail)) == 0 ? THead::Cut : THead::NotPage;
  }
  const int64_t Mapped = std::min<int64_t>(Avail, kPageHeader + 255);
  const uint8_t* B = S.Map(Pos, static_cast<std::size_t>(Mapped));
  if (std::memcmp(B, kCapture, 4) != 0) return THead::NotPage;
  if (Mapped < kPageHeader)
    return Strict && Mapped > 5 && (B[4] != 0 || (B[5] & 0xF8) != 0) ? THead::NotPage : THead::Cut;
  H.Pos = Pos;
  H.Version = B[4];
  H.Flags = B[5];
  H.Granule = static_cast<int64_t>(LittleEndian64(B + 6));
  H.Serial = LittleEndian32(B + 14);
  H.Sequence = LittleEndian32(B + 18);
  H.Crc = LittleEndian32(B + kCrcOffset);
  H.Segments = B[26];
  if (Strict && (H.Version != 0 || (H.Flags & 0xF8) != 0)) return THead::NotPage;
  if (kPageHeader + H.Segments > Mapped) return THead::Cut;
  std::memcpy(H.Lacing.data(), B + kPageHeader, H.Segments);
  int64_t Body = 0;
  for (unsigned I = 0; I < H.Segments; ++I) Body += H.Lacing[I];
  H.Body = Body;
  return H.Length() > Avail ? THead::Cut : THead::Page;
}

// The CRC-32 of the page with its CRC field taken as zero.
uint32_t TWalk::PageCrc(const TPageHead& H) {
  const int64_t Length = H.Length();
  uint32_t Crc = 0;
  for (int64_t Done = 0; Done < Length;) {
    const int64_t N = std::min(FChunk, Length - Done);
    const uint8_t* B = S.Map(H.Pos + Done, static_cast<std::size_t>(N));
    if (Done == 0) {
      // The page's start with its CRC field zeroed, in one piece long enough for the folds.
      uint8_t Start[kFoldedStart];
      const auto First = static_cast<std::size_t>(std::min<int64_t>(N, kFoldedStart));
      std::memcpy(Start, B, First);
      std::memset(Start + kCrcOffset, 0, 4);
      Crc = OggCrc32(0, Start, First);
      Crc = OggCrc32(Crc, B + First, static_cast<std::size_t>(N) - First);
    } else {
      Crc = OggCrc32(Crc, B, static_cast<std::size_t>(N));
    }
    Done += N;
  }
  return Crc;
}

bool TWalk::GoodPage(int64_t Pos) {
  TPageHead H;
  return ReadHead(Pos, H, true) == THead::Page && PageCrc(H) == H.Crc;
}

// The first page at or after From (and before Limit) whose CRC matches, or -1. CutAt (when not
// null and still -1) gets the first capture pattern on the way whose page runs past the end.
int64_t TWalk::FindPage(int64_t From, int64_t* CutAt, int64_t Limit) {
  int64_t Pos = From;
  while (FEnd - Pos >= 4 && Pos < Limit) {
    Poll();
    const int64_t Length = std::min(FChunk, FEnd - Pos);
    const uint8_t* B = S.Map(Pos, static_cast<std::size_t>(Length));
    for (int64_t I = 0; I + 4 <= Length; ++I) {
      const void* O = std::memchr(B + I, 'O', static_cast<std::size_t>(Length - 3 - I));
      if (O == nullptr) break;
      I = static_cast<const uint8_t*>(O) - B;
      if (std::memcmp(B + I, kCapture, 4) != 0) continue;
      const int64_t C = Pos + I;
      if (C >= Limit) return -1;
      TPageHead H;
      const THead Kind = ReadHead(C, H, true);
      if (Kind == THead::Page && PageCrc(H) == H.Crc) return C;
      if (Kind == THead::Cut && CutAt != nullptr && *CutAt < 0) *CutAt = C;
      B = S.Map(Pos, static_cast<std::size_t>(Length));
    }
    Pos += Length - 3;
  }
  if (CutAt != nullptr && *CutAt < 0 && FEnd - Pos < 4) {
    TPageHead H;
    for (int64_t C = std::max(Pos, From); C + 2 <= FEnd; ++C)
      if (ReadHead(C, H, true) == THead::Cut) {
        *CutAt = C;
        break;
      }
  }
  return -1;
}

// A whole page with a matching CRC runs from Pos into what looked like tags at the end: they are
// the pages' bytes after all.
bool TWalk::TagsArePages(int64_t Pos) {
  if (FEnd == S.Size()) return false;
  const int64_t Before = FEnd;
  FEnd = S.Size();
  if (GoodPage(Pos)) {
    FEndTags = TEndTags{};
    FEndTags.AudioEnd = FEnd;
    return true;
  }
  FEnd = Before;
  return false;
}

void TWalk::Walk(int64_t Pos) {
  int64_t Pages = 0;
  while (Pos < FEnd) {
    if (Pos >= FNextPoll || ++Pages % kPollPages == 0) {
      Poll();
      FNextPoll = Pos + kPollBytes;
    }
    TPageHead H;
    const THead Kind = ReadHead(Pos, H, false);
    if (Kind == THead::Page) {
      const int64_t End = Pos + H.Length();
      if (PageCrc(H) == H.Crc) {
        TakePage(H, true);
        Pos = End;
        continue;
      }
      // A page whose CRC fails ends where it says when the end or a page's header (its CRC
      // right or not) follows there; otherwise its own header is damaged, and the walk goes on
      // at the next page, which cannot begin further on than the longest page.
      TPageHead After;
      int64_t Next = -1;
      if (End < FEnd && ReadHead(End, After, true) == THead::NotPage)
        Next = FindPage(Pos + 1, nullptr, Pos + kMaxPage + 1);
      if (Next < 0 && End < FEnd && ReadHead(End, After, true) == THead::NotPage) {
        // No page near: from here up to the next page the bytes are junk.
        const int64_t Far = FindPage(Pos + 1, nullptr);
        if (Far >= 0) {
          Note(TOggFactId::SyncJunk, Pos, Far - Pos);
          RecordSyncError(Pos, Far);
          Pos = Far;
          continue;
        }
      }
      if (Next < 0) {
        TakePage(H, false);
        Pos = End;
        continue;
      }
      ++R.Frames;
      ++FPool;
      Note(TOggFactId::PageCrc, Pos);
      RecordSyncError(Pos, Next);
      FLastOk = false;
      Pos = Next;
      continue;
    }
    if (Kind == THead::Cut) {
      if (TagsArePages(Pos)) continue;
      const int64_t Next = FindPage(Pos + 1, nullptr);
      if (Next >= 0) {
        ++R.Frames;
        ++FPool;
        Note(TOggFactId::PageCrc, Pos);
        RecordSyncError(Pos, Next);
        FLastOk = false;
        Pos = Next;
        continue;
      }
      FCut = true;
      break;
    }
    // Bytes that are no page: up to the next page they are junk; with none after them, the end
    // holds unknown bytes, or a page cut after some.
    int64_t CutAt = -1;
    const int64_t Next = FindPage(Pos + 1, &CutAt);
    const int64_t Resume = Next >= 0 ? Next : CutAt;
    if (Resume < 0) {
      Fact(TOggFactId::EndJunk, TSeverity::Warning, Pos, FEnd - Pos);
      break;
    }
    Note(TOggFactId::SyncJunk, Pos, Resume - Pos);
    RecordSyncError(Pos, Resume);
    Pos = Resume;
  }
  if (R.Frames == 0) return;
  R.LastFrame = FCut ? TOggLastFrame::Truncated : FLastOk ? TOggLastFrame::Complete : TOggLastFrame::Invalid;
}

TStreamState* TWalk::FindStream(uint32_t Serial) {
  for (TStreamState& St : FStreams)
    if (St.Serial == Serial) return &St;
  return nullptr;
}

void TWalk::TakePage(const TPageHead& H, bool CrcOk) {
  ++R.Frames;
  R.CalculatedSize = H.Pos + H.Length();
  FLastOk = CrcOk;
  if (!CrcOk) Note(TOggFactId::PageCrc, H.Pos);
  if (CrcOk && (H.Version != 0 || (H.Flags & 0xF8) != 0)) Note(TOggFactId::Version, H.Pos);
  TakeStreamPage(H, CrcOk);
  if (CrcOk) FLastGood = H.Pos;
}

// The page in its logical stream.
void TWalk::TakeStreamPage(const TPageHead& H, bool CrcOk) {
  TStreamState* St = FindStream(H.Serial);
  // A BOS page after every stream of the link ended begins the next link, also with a serial
  // number used before.
  const bool AllEnded =
      !FStreams.empty() && std::all_of(FStreams.begin(), FStreams.end(), [](const auto& X) { return X.Eos; });
  if (St != nullptr && H.Bos() && St->Eos && AllEnded && H.Sequence != St->LastSequence) St = nullptr;
  if (!CrcOk) {
    // The header's fields may be the damage: they count only where they fit.
    const bool Fits = St != nullptr ? !St->Eos && !H.Bos() && H.Sequence == St->LastSequence + 1
                                    : H.Bos() && H.Sequence == 0;
    if (!Fits) {
      ++(St != nullptr ? St->Damaged : FPool);
      return;
    }
  }
  bool Gap = false;
  if (St == nullptr) {
    St = BeginStream(H);
    if (St == nullptr) return;
  } else {
    const uint32_t Ahead = H.Sequence - (St->LastSequence + 1);
    if (Ahead >= 0x80000000u) {
      // A number that came before: the page again, or an older one.
      const bool Copy =
          H.Sequence == St->LastSequence && H.Crc == St->LastCrc && H.Length() == St->LastLength;
      Note(TOggFactId::RepeatedPages, H.Pos, Copy ? 1 : 0);
      RecordSyncError(H.Pos, H.Pos);
      return;
    }
    if (St->Eos) {
      Note(TOggFactId::AfterEos, H.Pos);
      return;
    }
    if (H.Bos()) Note(TOggFactId::BosInside, H.Pos);
    if (Ahead > 0) {
      Gap = true;
      // Pages failing their CRC on the way are the missing ones as far as they go.
      int64_t Lost = Ahead - St->Damaged;
      const int64_t FromPool = std::clamp<int64_t>(Lost, 0, FPool);
      Lost -= FromPool;
      FPool -= FromPool;
      if (Lost > 0) {
        Note(TOggFactId::LostPages, H.Pos, Lost);
        RecordSyncError(H.Pos, H.Pos);
      }
    } else if (H.Continued() != St->InPacket) {
      Note(TOggFactId::Continuation, H.Pos);
    }
    St->Damaged = 0;
  }
  if (!H.Bos()) FBosSection = false;

  Packets(*St, H, CrcOk, Gap);
  if (CrcOk) Granule(*St, H);
  St->LastSequence = H.Sequence;
  St->LastPos = H.Pos;
  St->LastCrc = H.Crc;
  St->LastLength = H.Length();
  if (TOggStream* L = Listed(*St)) {
    ++L->Pages;
    if (H.Granule != kNoGranule && CrcOk) L->LastGranule = H.Granule;
  }
  if (H.Eos()) EndStream(*St, true);
}

// The first page of a serial number not seen in the link.
TStreamState* TWalk::BeginStream(const TPageHead& H) {
  const bool AllEnded =
      std::all_of(FStreams.begin(), FStreams.end(), [](const TStreamState& X) { return X.Eos; });
  if (R.Links == 0 || (!FBosSection && (H.Bos() || (AllEnded && !FStreams.empty() && !FOverflow)))) NewLink();
  // Past the streams a link keeps, pages of serial numbers not kept are the others'.
  if (FStreams.size() >= TOggChecker::kMaxStreams || (FOverflow && !H.Bos())) {
    Note(TOggFactId::TooManyStreams, H.Pos);
    FOverflow = true;
    return nullptr;
  }
  TStreamState& St = FStreams.emplace_back();
  St.Serial = H.Serial;
  St.LastSequence = H.Sequence - 1;
  if (!H.Bos()) {
    // Its start is missing: a damaged page on the way may have been it.
    if (FPool > 0)
      --FPool;
    else
      Note(TOggFactId::NoBos, H.Pos);
    St.Headless = true;
    St.Known = true;
    St.Headers = 0;
  }
  ++R.StreamCount;
  if (R.Streams.size() < TOggChecker::kMaxListedStreams) {
    St.Listed = R.Streams.size();
    TOggStream& L = R.Streams.emplace_back();
    L.Serial = H.Serial;
    L.Link = R.Links - 1;
    L.Pos = H.Pos;
  }
  return &St;
}

void TWalk::NewLink() {
  FinishLink();
  FStreams.clear();
  FOverflow = false;
  ++R.Links;
  FBosSection = true;
}

// The link ends: streams without their EOS page were cut; its playing time is added.
void TWalk::FinishLink() {
  int64_t Ms = 0;
  for (TStreamState& St : FStreams) {
    if (!St.Eos) {
      Note(TOggFactId::NoEos, St.LastPos);
      EndStream(St, false);
    }
    Ms = std::max(Ms, St.Ms);
  }
  FLinkOffsetMs += Ms;
  FTimeMs = FLinkOffsetMs;
}

// The stream's last page, with its EOS flag or (cut) without: what is still open in it is decided.
void TWalk::EndStream(TStreamState& St, bool Eos) {
  if (St.Pending) {
    St.Pending = false;
    BlameGranule(St.G2.Value != kNoGranule && St.G2.Value <= St.G0.Value ? St.G1 : St.G0);
  }
  if (!Eos) return;
  St.Eos = true;
  if (TOggStream* L = Listed(St)) L->Eos = true;
  // Its headers or last packet unfinished (a cut stream's are its missing EOS).
  if (St.Known && St.Codec != TOggCodec::Unknown && St.InHeaders())
    Note(TOggFactId::HeaderMissing, St.LastPos, 0,
         OggHeaderName(St.Codec, static_cast<unsigned>(St.PacketIndex)));
  if (St.InPacket) Note(TOggFactId::PacketCut, St.LastPos);
  St.InPacket = false;
}

// The packets on page H: the codec headers read, Ogg FLAC frames checked, the audio hashed.
void TWalk::Packets(TStreamState& St, const TPageHead& H, bool CrcOk, bool Gap) {
  // Past the headers of a codec whose packets the walk does not look into, only the bytes count.
  if (St.Known && !St.InHeaders() && St.Codec != TOggCodec::Flac) {
    R.Packets += H.Ending();
    if (FAudio != nullptr && H.Body > 0) {
      if (R.AudioBegin < 0) R.AudioBegin = H.Pos;
      for (int64_t Done = 0; Done < H.Body;) {
        const int64_t N = std::min(FChunk, H.Body - Done);
        Hash(FAudio, S.Map(H.BodyPos() + Done, static_cast<std::size_t>(N)), N);
        Done += N;
      }
    } else if (R.AudioBegin < 0 && H.Body > 0) {
      R.AudioBegin = H.Pos;
    }
    if (H.Segments > 0) St.InPacket = H.EndsOpen();
    return;
  }
  FPagePos = H.Pos;
  if (St.InPacket && (Gap || !H.Continued())) {
    // The packet before was cut short: what came of it is left unchecked.
    St.InPacket = false;
    ++St.PacketIndex;
  }
  if (H.Continued() && !St.InPacket) StartPacket(St, H, true);
  int64_t Off = 0;
  int64_t Run = 0;
  for (unsigned I = 0; I < H.Segments; ++I) {
    Run += H.Lacing[I];
    if (H.Lacing[I] == 255) continue;
    if (!St.InPacket) StartPacket(St, H, false);
    if (!CrcOk) St.Tainted = true;
    Feed(St, H.BodyPos() + Off, Run);
    Off += Run;
    Run = 0;
    ++R.Packets;
    EndPacket(St, I + 1 == H.Segments);
  }
  if (H.EndsOpen()) {
    if (!St.InPacket) StartPacket(St, H, false);
    if (!CrcOk) St.Tainted = true;
    Feed(St, H.BodyPos() + Off, Run);
  }
}

void TWalk::StartPacket(TStreamState& St, const TPageHead& H, bool Orphan) {
  St.InPacket = true;
  St.PacketPage = H.Pos;
  St.PacketBytes = 0;
  St.PrefixLength = 0;
  St.Orphan = Orphan;
  St.Tainted = false;
  St.Crc16 = 0;
  St.IsHeader = !Orphan && St.InHeaders();
  St.IsComment = false;
}

// The packet's first byte tells a header from audio where the codec allows.
void TWalk::Route(TStreamState& St, uint8_t First) {
  if (!St.IsHeader || St.PacketIndex == 0) return;
  const bool Audio =
      (St.Codec == TOggCodec::Flac && First == 0xFF) || (St.Codec == TOggCodec::Vorbis && (First & 1) == 0);
  if (Audio) {
    if (!St.HeadersOpen || St.Codec != TOggCodec::Flac)
      Note(TOggFactId::HeaderMissing, St.PacketPage, 0,
           OggHeaderName(St.Codec, static_cast<unsigned>(St.PacketIndex)));
    HeadersDone(St, static_cast<unsigned>(St.PacketIndex));
    St.IsHeader = false;
    return;
  }
  if (St.PacketIndex == 1 && (St.Codec == TOggCodec::Vorbis || St.Codec == TOggCodec::Opus)) {
    St.IsComment = true;
    St.Comment.Begin(St.Codec == TOggCodec::Vorbis ? 7 : 8, St.Codec == TOggCodec::Vorbis);
  }
}

void TWalk::Feed(TStreamState& St, int64_t Pos, int64_t Length) {
  if (Length == 0) return;
  for (int64_t Done = 0; Done < Length;) {
    const int64_t N = std::min(FChunk, Length - Done);
    const uint8_t* B = S.Map(Pos + Done, static_cast<std::size_t>(N));
    if (St.PacketBytes == 0) Route(St, B[0]);
    const std::size_t Keep = St.IsHeader ? kOggHeadPrefix : St.Codec == TOggCodec::Flac ? kFlacHead : 0;
    if (St.PrefixLength < Keep) {
      const auto Take = std::min<std::size_t>(Keep - St.PrefixLength, static_cast<std::size_t>(N));
      std::memcpy(St.Prefix.data() + St.PrefixLength, B, Take);
      St.PrefixLength += Take;
    }
    if (St.IsHeader) {
      if (St.IsComment) St.Comment.Feed(B, static_cast<std::size_t>(N));
      Hash(FTags, B, N);
    } else {
      if (R.AudioBegin < 0) R.AudioBegin = St.PacketPage;
      if (St.Codec == TOggCodec::Flac && !St.Orphan)
        St.Crc16 = FlacCrc16(St.Crc16, B, static_cast<std::size_t>(N));
      Hash(FAudio, B, N);
    }
    St.PacketBytes += N;
    Done += N;
  }
}

void TWalk::EndPacket(TStreamState& St, bool LastOnPage) {
  if (St.IsHeader) {
    ReadHeader(St, LastOnPage);
  } else if (St.Known && St.Codec == TOggCodec::Flac && !St.Orphan) {
    ++FFlacFrames;
    TFlacFrameHeader F;
    if (!St.Tainted) {
      if (F.Decode(St.Prefix.data(), St.PrefixLength) != TFlacHeaderStatus::Valid)
        Note(TOggFactId::FlacHeader, St.PacketPage);
      else if (St.Crc16 != 0)
        Note(TOggFactId::FlacCrc16, St.PacketPage);
    }
  }
  St.InPacket = false;
  ++St.PacketIndex;
}

void TWalk::HeadersDone(TStreamState& St, unsigned Count) {
  St.Headers = Count;
  St.HeadersOpen = false;
}

// A header packet of the stream is complete.
void TWalk::ReadHeader(TStreamState& St, bool LastOnPage) {
  const auto Index = static_cast<unsigned>(St.PacketIndex);
  if (Index == 0) {
    const TOggCodecHead Head =
        ReadCodecHead(St.Prefix.data(), St.PrefixLength, static_cast<std::size_t>(St.PacketBytes));
    St.Known = true;
    St.Codec = Head.Codec;
    St.Rate = Head.Rate;
    St.PreSkip = Head.PreSkip;
    if (TOggStream* L = Listed(St)) {
      L->Codec = Head.Codec;
      L->Name = Head.Codec == TOggCodec::Vorbis ? "Vorbis"
                : Head.Codec == TOggCodec::Opus ? "Opus"
                : Head.Codec == TOggCodec::Flac ? "FLAC"
                                                : Head.Name;
      L->Channels = Head.Channels;
      L->Rate = Head.Rate;
      L->PreSkip = Head.PreSkip;
      if (L->Link == 0 && St.Listed == 0) R.Codec = Head.Codec;
    }
    if (Head.Codec == TOggCodec::Unknown) {
      Note(TOggFactId::OtherCodec, St.PacketPage, 0, Head.Name);
      HeadersDone(St, 1);
      return;
    }
    const char* Name = OggHeaderName(Head.Codec, 0);
    if (Head.Fault != nullptr)
      Note(TOggFactId::HeaderDamaged, St.PacketPage, 0, std::string(Name) + ": " + Head.Fault,
           St.PacketBytes);
    St.Headers = 1 + Head.MoreHeaders;
    St.HeadersOpen = Head.Codec == TOggCodec::Flac && Head.MoreHeaders == 0 && Head.Fault == nullptr;
    if (Head.Fault != nullptr && Head.Codec == TOggCodec::Flac) HeadersDone(St, 1);
    // The first header alone on the first page.
    if (!LastOnPage || St.PacketPage != FPagePos) Note(TOggFactId::HeaderPlace, St.PacketPage, 0, Name);
    return;
  }
  const char* Name = OggHeaderName(St.Codec, Index);
  bool Last = false;
  const char* Fault = CheckNextHeader(St.Codec, Index, St.Prefix.data(), St.PrefixLength,
                                      static_cast<std::size_t>(St.PacketBytes), Last);
  if (Fault == nullptr && St.IsComment && !St.Comment.Complete())
    Fault = St.Comment.PastEnd() ? "comment lengths" : "framing";
  if (Fault != nullptr && std::strcmp(Fault, "type") == 0) {
    Note(TOggFactId::HeaderMissing, St.PacketPage, 0, Name);
    HeadersDone(St, Index + 1);
    return;
  }
  if (Fault != nullptr)
    Note(TOggFactId::HeaderDamaged, St.PacketPage, 0, std::string(Name) + ": " + Fault, St.PacketBytes);
  if (St.Codec == TOggCodec::Flac && Last) HeadersDone(St, Index + 1);
  // The audio begins on a page of its own.
  if (!St.HeadersOpen && Index + 1 == St.Headers && !LastOnPage)
    Note(TOggFactId::HeaderPlace, St.PacketPage, 0, Name);
}

int64_t TWalk::GranuleMs(const TStreamState& St, int64_t Granule) const {
  if (St.Codec == TOggCodec::Opus)
    return RoundToInt64(static_cast<double>(std::max<int64_t>(0, Granule - St.PreSkip)) / 48);
  if ((St.Codec == TOggCodec::Vorbis || St.Codec == TOggCodec::Flac) && St.Rate > 0)
    return RoundToInt64(static_cast<double>(Granule) * 1000 / St.Rate);
  return 0;
}

void TWalk::BlameGranule(const TGranule& G) { Note(TOggFactId::Granule, G.Pos, 0, {}, G.Value); }

// Granule positions never go back; -1 marks the pages where no packet ends. Which page of a
// drop is out of line, the one before or the one after, tells the page after it.
void TWalk::Granule(TStreamState& St, const TPageHead& H) {
  const bool Ends = H.Ending() > 0;
  if (H.Segments > 0 && Ends == (H.Granule == kNoGranule)) Note(TOggFactId::GranuleUnset, H.Pos);
  if (H.Granule == kNoGranule) return;
  if (St.Pending) {
    St.Pending = false;
    if (H.Granule >= St.G1.Value) {
      BlameGranule(St.G0);  // it fell below and the rest did not
      St.G0 = St.G1;
      St.G1 = St.G2;
    } else if (St.G2.Value == kNoGranule || St.G2.Value <= St.G0.Value) {
      BlameGranule(St.G1);  // it stood above the rest
      St.G1 = St.G2;
    } else {
      BlameGranule(St.G0);
      St.G0 = St.G1;
      St.G1 = St.G2;
    }
    St.G2 = TGranule{};
  }
  St.G2 = St.G1;
  St.G1 = St.G0;
  St.G0 = {H.Granule, H.Pos, FTimeMs};
  if (St.G1.Value != kNoGranule && St.G0.Value < St.G1.Value) St.Pending = true;
  if (!St.Pending) {
    St.Ms = std::max(St.Ms, GranuleMs(St, H.Granule));
    FTimeMs = std::max(FTimeMs, FLinkOffsetMs + St.Ms);
  }
}

void TWalk::Note(TOggFactId Id, int64_t Pos, int64_t Part, std::string_view Kind, int64_t Stated) {
  TMany& M = FMany[static_cast<std::size_t>(Id)];
  if (M.Count == 0) {
    M.Kind = Kind;
    M.Stated = Stated;
  }
  ++M.Count;
  M.Part += Part;
  if (M.Positions.size() <= kListedPositions) {
    M.Positions.push_back(Pos);
    M.Times.push_back(FTimeMs);
  }
}

void TWalk::RecordSyncError(int64_t Expected, int64_t Found) {
  ++R.SyncErrorCount;
  R.LargestGap = std::max(R.LargestGap, Found - Expected);
  if (R.SyncErrorCount > TOggChecker::kMaxListedSyncErrors) return;
  if (!R.SyncErrorList.empty()) R.SyncErrorList += '#';
  R.SyncErrorList += ClockText(static_cast<double>(FTimeMs)) + '/' + HexText(FLastGood) + '/' +
                     HexText(Expected) + '/' + HexText(Found);
  R.SyncErrors.push_back({FTimeMs, FLastGood, Expected, Found});
}

}  // namespace

bool LooksLikeOgg(const uint8_t* Data, std::size_t Count) {
  const int64_t Pos = Count >= kId3v2Header ? TID3V2Header::TagSizeAt(Data) : 0;
  return Pos + 4 <= static_cast<int64_t>(Count) && std::memcmp(Data + Pos, kCapture, 4) == 0;
}

TOggChecker::TOggChecker(std::size_t ReadWindow) : FReadWindow(std::max(ReadWindow, kMinWindow)) {}

void TOggChecker::Check(const std::string& FileName, TOggResult& Result, const std::function<void()>& Pump) {
  Result = TOggResult{};
  TFileStream Stream(FileName, FReadWindow);
  Check(Stream, Result, Pump);
}

void TOggChecker::Check(const TFileAt& At, const std::string& FileName, TOggResult& Result,
                        const std::function<void()>& Pump) {
  Result = TOggResult{};
  TFileStream Stream(At, FileName, FReadWindow);
  Check(Stream, Result, Pump);
}

void TOggChecker::Check(TFileStream& Stream, TOggResult& Result, const std::function<void()>& Pump) {
  Result = TOggResult{};
  // The packets' data goes into the checksums in the order read, wherever it lies in the file.
  constexpr int64_t kUnbounded = std::numeric_limits<int64_t>::max();
  TRegionChecksum Audio;
  TRegionChecksum Headers;
  Audio.Begin(0, kUnbounded);
  Headers.Begin(0, kUnbounded);
  TWalk Walk(Stream, Result, Pump, FChecksums ? &Audio : nullptr, FChecksums ? &Headers : nullptr);
  Walk.Run();
  if (!FChecksums) return;
  auto Digest = std::make_shared<TFileDigest>();
  Digest->Device = Stream.Device();
  Digest->Inode = Stream.Inode();
  Digest->Size = Stream.Size();
  Digest->ModifiedNs = Stream.ModifiedNs();
  Digest->AudioBegin = std::clamp<int64_t>(Result.AudioBegin, 0, Result.AudioEnd);
  Digest->AudioEnd = Result.AudioEnd;
  TRegionChecksum Bytes;
  if (!Result.Ogg) {
    Bytes.Begin(0, Result.AudioEnd);
    Stream.CompleteChecksum(Bytes);
    Digest->AudioChecksum = Bytes.Digest();
  } else {
    Digest->AudioChecksum = Audio.Digest();
  }
  // The header packets (the tags among them), what comes before the first page and the tags
  // after the last: a tag edit changes this one only.
  std::array<uint64_t, 3> Parts{};
  Bytes.Begin(0, Result.Ogg ? Result.MarkerPos : 0);
  Stream.CompleteChecksum(Bytes);
  Parts[0] = Bytes.Digest();
  Parts[1] = Headers.Digest();
  Bytes.Begin(Digest->AudioEnd, Stream.Size());
  Stream.CompleteChecksum(Bytes);
  Parts[2] = Bytes.Digest();
  Digest->TagsChecksum = ChecksumOf(Parts.data(), sizeof Parts);
  Result.Digest = std::move(Digest);
}

}  // namespace velorin
