#include "tags/ID3Tags.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"

namespace velorin {

const std::array<std::string_view, 148> Genres = {
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz+Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "AlternRock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta", "Top 40",
    "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave", "Psychedelic", "Rave",
    "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz", "Polka", "Retro", "Musical",
    "Rock & Roll", "Hard Rock",
    // Common extensions of the ID3v1 list, in the spellings the tool has always shown.
    "Folk", "Folk/Rock", "National Folk", "Swing", "Fast Fusion", "Bebob", "Latin", "Revival", "Celtic",
    "Bluegrass", "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera",
    "Chamber Music", "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam",
    "Club", "Tango", "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet",
    "Punk Rock", "Drum Solo", "Acapella", "Euro-House", "Dance Hall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore", "Terror", "Indie", "BritPop", "Negerpunk", "Polsk Punk", "Beat", "Christian Gangs",
    "Heavy Metal", "Black Metal", "Crossover", "Contemporary Ch?", "Cristian Rock", "Merengue", "Salsa",
    "Thrash Metal", "Anime", "JPop", "Synthpop"};

std::string_view GenreName(int No) {
  return No >= 0 && No < static_cast<int>(Genres.size()) ? Genres[static_cast<std::size_t>(No)] : "";
}

namespace {

constexpr int64_t kFrameHeaderSize = TID3Frame::kHeaderSize;
constexpr int64_t kMaxParsedBody = 1024 * 1024;

// An ID3v1 text field: cut at the first 0 byte, then without trailing spaces and control bytes.
std::string FieldText(const uint8_t* Data, std::size_t Length) {
  const uint8_t* End = std::find(Data, Data + Length, 0);
  while (End > Data && End[-1] <= 32) --End;
  return std::string(Data, End);
}

}  // namespace

// --- ID3v1 ---

void TID3v1Tag::ReadFromStream(TStream& Stream, int64_t Count) {
  if (Count < kSize) {
    Exists = false;
    return;
  }
  uint8_t Block[kSize];
  Stream.Seek(Stream.Position() + Count - kSize);
  Stream.ReadBuffer(Block, sizeof Block);
  ReadFromBuffer(Block, kSize);
}

void TID3v1Tag::ReadFromBuffer(const uint8_t* Buffer, int64_t Count) {
  Exists = false;
  if (Count < kSize) return;
  if (FieldText(Buffer, kMagic.size()) != kMagic) return;
  Exists = true;
  Title = FieldText(Buffer + 3, 30);
  Artist = FieldText(Buffer + 33, 30);
  Album = FieldText(Buffer + 63, 30);
  Year = FieldText(Buffer + 93, 4);
  Comment = FieldText(Buffer + 97, 30);
  // ID3v1.1 keeps a track number in the comment's last byte, behind a 0 byte.
  NoTrack = !(Buffer[125] == 0 && Buffer[126] != 0);
  Track = NoTrack ? 0 : Buffer[126];
  GenreNo = Buffer[127];
  Genre = std::string(GenreName(GenreNo));
}

// --- ID3v2 header ---

namespace {

// Where the header's fields sit after its 3-byte magic.
constexpr std::size_t kVersionAt = 3;
constexpr std::size_t kRevisionAt = 4;
constexpr std::size_t kFlagsAt = 5;
constexpr std::size_t kSizeAt = 6;

// Version and revision 0xFF are never written: a header with either is damaged.
bool VersionFF(const uint8_t* Buffer) { return Buffer[kVersionAt] == 0xFF || Buffer[kRevisionAt] == 0xFF; }

// What keeps the reader from a tag, whatever the region: the order is the order of the reasons.
TId3v2Reason HeaderFault(const uint8_t* Buffer) {
  if (VersionFF(Buffer)) return TId3v2Reason::VersionFF;
  if (Buffer[kVersionAt] > TID3V2Header::kMaxVersion) return TId3v2Reason::Version;
  if (!IsSynchsafe(Buffer + kSizeAt)) return TId3v2Reason::SizeByte;
  return TId3v2Reason::None;
}

}  // namespace

void TID3V2Header::ReadFromStream(TStream& Stream, int64_t Count) {
  if (Count < kSize) return;
  uint8_t Block[kSize];
  Stream.ReadBuffer(Block, sizeof Block);
  ReadFromBuffer(Block);
}

void TID3V2Header::ReadFromBuffer(const uint8_t* Buffer) {
  if (!IsHeader(Buffer)) {
    Valid = false;
    return;
  }
  Version = Buffer[kVersionAt];
  Revision = Buffer[kRevisionAt];
  Flags = Buffer[kFlagsAt];
  Size = SizeOf(Buffer);
  Valid = IsValid(Buffer);
}

bool TID3V2Header::IsHeader(const uint8_t* Buffer) {
  return std::memcmp(Buffer, kMagic.data(), kMagic.size()) == 0;
}

bool TID3V2Header::IsFooter(const uint8_t* Buffer) {
  return std::memcmp(Buffer, kFooterMagic.data(), kFooterMagic.size()) == 0;
}

bool TID3V2Header::IsValid(const uint8_t* Buffer) {
  return !VersionFF(Buffer) && IsSynchsafe(Buffer + kSizeAt);
}

int64_t TID3V2Header::SizeOf(const uint8_t* Buffer) { return Synchsafe32(Buffer + kSizeAt); }

int64_t TID3V2Header::TagSizeAt(const uint8_t* Buffer) {
  if (!IsHeader(Buffer) || !IsValid(Buffer)) return 0;
  const bool Footer = Buffer[3] >= 4 && (Buffer[5] & kFooterFlag) != 0;
  return kSize * (Footer ? 2 : 1) + SizeOf(Buffer);
}

TId3v2Reason TID3V2Header::Unreadable(const uint8_t* Buffer, int64_t Count) {
  const TId3v2Reason Fault = HeaderFault(Buffer);
  if (Fault != TId3v2Reason::None) return Fault;
  return SizeOf(Buffer) > Count - kSize ? TId3v2Reason::PastEnd : TId3v2Reason::None;
}

bool TID3V2Header::IsReadable(const uint8_t* Buffer) {
  return IsHeader(Buffer) && HeaderFault(Buffer) == TId3v2Reason::None;
}

// --- ID3v2 frames ---

void TID3Frame::ReadFromBuffer(const uint8_t* Buffer, int64_t Count) {
  if (Count < kFrameHeaderSize) return;
  std::copy_n(Buffer, 4, FrameID.begin());
  Size = BigEndian32(Buffer + 4);
  std::copy_n(Buffer + 8, 2, Flags.begin());
}

void TID3Frame::WriteToBuffer(uint8_t* Buffer, int64_t Count) const {
  if (Count < kFrameHeaderSize) return;
  std::copy(FrameID.begin(), FrameID.end(), Buffer);
  PutBigEndian32(Buffer + 4, static_cast<uint32_t>(Size));
  std::copy(Flags.begin(), Flags.end(), Buffer + 8);
}

void TUnknownFrame::ReadFromBuffer(const uint8_t* Buffer, int64_t Count) {
  TID3Frame::ReadFromBuffer(Buffer, Count);
  if (!HasBody(Count)) return;
  Data.assign(Buffer + kFrameHeaderSize, Buffer + TotalSize());
}

void TUnknownFrame::WriteToBuffer(uint8_t* Buffer, int64_t Count) const {
  if (!HasBody(Count)) return;
  TID3Frame::WriteToBuffer(Buffer, Count);
  std::copy_n(Data.begin(), std::min<int64_t>(Size, static_cast<int64_t>(Data.size())),
              Buffer + kFrameHeaderSize);
}

void TTextFrame::ReadFromBuffer(const uint8_t* Buffer, int64_t Count) {
  TID3Frame::ReadFromBuffer(Buffer, Count);
  if (!HasBody(Count) || Size < 1) return;
  const uint8_t* Body = Buffer + kFrameHeaderSize;
  Encoding = Body[0];
  Text.assign(Body + 1, Body + Size);
}

void TTextFrame::WriteToBuffer(uint8_t* Buffer, int64_t Count) const {
  if (!HasBody(Count)) return;
  TID3Frame::WriteToBuffer(Buffer, Count);
  if (Size < 1) return;
  uint8_t* Body = Buffer + kFrameHeaderSize;
  Body[0] = Encoding;
  std::copy_n(Text.begin(), std::min<int64_t>(Size - 1, static_cast<int64_t>(Text.size())), Body + 1);
}

void TCommFrame::ReadFromBuffer(const uint8_t* Buffer, int64_t Count) {
  TID3Frame::ReadFromBuffer(Buffer, Count);
  if (!HasBody(Count)) return;
  const uint8_t* Body = Buffer + kFrameHeaderSize;
  const uint8_t* End = Body + Size;
  if (Size >= 1) Encoding = Body[0];
  for (int64_t I = 0; I < 3 && 1 + I < Size; ++I) Language[static_cast<std::size_t>(I)] = Body[1 + I];
  const uint8_t* DescStart = Body + std::min<int64_t>(4, Size);
  const uint8_t* DescEnd = std::find(DescStart, End, 0);
  Description.assign(DescStart, DescEnd);
  // The text is all that follows the description's 0 byte.
  const int64_t TextLength = Size - 5 - static_cast<int64_t>(Description.size());
  if (TextLength > 0) Text.assign(DescEnd + 1, DescEnd + 1 + TextLength);
}

void TCommFrame::WriteToBuffer(uint8_t* Buffer, int64_t Count) const {
  if (!HasBody(Count)) return;
  TID3Frame::WriteToBuffer(Buffer, Count);
  // The body in the layout it is read in, cut at the frame's declared size.
  std::string Body(1, static_cast<char>(Encoding));
  Body.append(Language.begin(), Language.end());
  Body += Description;
  Body += '\0';
  Body += Text;
  std::copy_n(Body.begin(), std::min<int64_t>(Size, static_cast<int64_t>(Body.size())),
              Buffer + kFrameHeaderSize);
}

void TID3FrameList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

// --- ID3v2 tag ---

void TID3v2Tag::SetExists(bool Value) {
  if (FExists && !Value) {
    Header.Clear();
    Frames.Clear();
  }
  FExists = Value;
}

void TID3v2Tag::ReadFromStream(TStream& Stream, int64_t Count) {
  if (Count < TID3V2Header::kSize) {
    SetExists(false);
    return;
  }
  uint8_t Block[TID3V2Header::kSize];
  Stream.ReadBuffer(Block, sizeof Block);
  Header.ReadFromBuffer(Block);
  // The same rule names the reason the findings give for a tag left unread.
  if (!TID3V2Header::IsHeader(Block) || TID3V2Header::Unreadable(Block, Count) != TId3v2Reason::None) {
    SetExists(false);
    return;
  }
  // Nothing reads the frames, so a tag of hundreds of megabytes costs no more than its first
  // part; the rest is only skipped.
  const int64_t Parsed = std::min(Header.Size, kMaxParsedBody);
  const int64_t End = Stream.Position() + Header.Size;
  std::vector<uint8_t> Body(static_cast<std::size_t>(Parsed));
  Stream.ReadBuffer(Body.data(), Body.size());
  Stream.Seek(End);
  ParseFrames(Body.data(), Parsed);
}

void TID3v2Tag::ParseFrames(const uint8_t* Buffer, int64_t Count) {
  int64_t Pos = 0;
  while (Count - Pos >= kFrameHeaderSize && Buffer[Pos] != 0) {
    const uint8_t* At = Buffer + Pos;
    std::unique_ptr<TID3Frame> Frame;
    if (std::memcmp(At, "COMM", 4) == 0)
      Frame = std::make_unique<TCommFrame>();
    else if (At[0] == 'T' && std::memcmp(At, "TXXX", 4) != 0)
      Frame = std::make_unique<TTextFrame>();
    else
      Frame = std::make_unique<TUnknownFrame>();
    Frame->ReadFromBuffer(At, Count - Pos);
    const int64_t Total = Frame->TotalSize();
    Frames.Add(std::move(Frame));
    // A frame that claims more than is left is kept with its header only and ends the list.
    if (Total > Count - Pos) break;
    Pos += Total;
  }
  SetExists(true);
}

}  // namespace velorin
