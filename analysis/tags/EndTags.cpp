#include "tags/EndTags.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ByteOrder.h"
#include "tags/ID3Tags.h"

namespace velorin {

namespace {

// APE tag: a 32-byte footer "APETAGEX", version, size (items + footer, without the header), item
// count, flags, 8 reserved bytes, all little-endian; APEv2 puts an identical header before the
// items when flags bit 31 says so. APEv1 (version 1000) has no header and no flags.
constexpr int64_t kApeFooterSize = 32;
constexpr uint32_t kApeVersion1 = 1000;
constexpr uint32_t kApeHasHeader = 0x80000000u;
// An APE item: value size (4, LE), flags (4, LE), a NUL-ended key, then the value.
constexpr int64_t kApeItemFixed = 8;
// A tag with no header has nothing but its footer to tell it from damaged audio that happens to
// end in "APETAGEX": it is taken only when its items fill it exactly, and never larger than this.
constexpr int64_t kApeMaxHeaderless = 16 * 1024 * 1024;

// Lyrics3 v2.00 ends in a 6-digit size and "LYRICS200"; the size counts "LYRICSBEGIN" and the
// fields, or (some writers) the 15-byte trailer too. Lyrics3 v1 ends in "LYRICSEND" and holds at
// most 5100 bytes of text after its "LYRICSBEGIN".
constexpr char kLyricsBegin[] = "LYRICSBEGIN";
constexpr int64_t kLyricsBeginSize = 11;
constexpr int64_t kLyrics2TrailerSize = 15;
constexpr int64_t kLyrics1EndSize = 9;
constexpr int64_t kLyrics1MaxText = 5100;

// How far back from the end an ID3v2 header is looked for when the tag has no footer.
constexpr int64_t kId3v2Search = 64 * 1024;

// Stacked tags beyond this are left as they are.
constexpr int kMaxTags = 32;

bool ReadAt(TStream& Stream, int64_t Pos, uint8_t* Dest, int64_t Count) {
  if (Pos < 0 || Count <= 0) return false;
  Stream.Seek(Pos);
  Stream.ReadBuffer(Dest, static_cast<std::size_t>(Count));
  return true;
}

class TPeeler {
 public:
  TPeeler(TStream& Stream, int64_t Floor) : S(Stream), FFloor(Floor) {}

  // Each returns the tag's size when one ends at End, else 0.
  int64_t Id3v1(int64_t End) {
    if (End - TID3v1Tag::kSize < FFloor) return 0;
    uint8_t B[TID3v1Tag::kMagic.size()];
    ReadAt(S, End - TID3v1Tag::kSize, B, sizeof B);
    return std::memcmp(B, TID3v1Tag::kMagic.data(), TID3v1Tag::kMagic.size()) == 0 ? TID3v1Tag::kSize : 0;
  }

  int64_t Ape(int64_t End, TEndTagKind& Kind, TEndTags& Out) {
    if (End - kApeFooterSize < FFloor) return 0;
    uint8_t F[kApeFooterSize];
    ReadAt(S, End - kApeFooterSize, F, kApeFooterSize);
    if (std::memcmp(F, "APETAGEX", 8) != 0) return 0;
    const uint32_t Version = LittleEndian32(F + 8);
    const int64_t Size = LittleEndian32(F + 12);
    const bool V1 = Version == kApeVersion1;
    const bool HasHeader = !V1 && (LittleEndian32(F + 20) & kApeHasHeader) != 0;
    const int64_t Total = Size + (HasHeader ? kApeFooterSize : 0);
    bool Agrees = Size >= kApeFooterSize && End - Total >= FFloor;
    if (Agrees && HasHeader) {
      uint8_t H[8];
      ReadAt(S, End - Total, H, 8);
      Agrees = std::memcmp(H, "APETAGEX", 8) == 0;
    } else if (Agrees) {
      Agrees = ItemsFill(End - Total, Size - kApeFooterSize, LittleEndian32(F + 16));
    }
    if (!Agrees) {
      Out.ApeFooterPos = End - kApeFooterSize;
      Out.ApeFooterSize = Size;
      return 0;
    }
    Kind = V1 ? TEndTagKind::APEv1 : TEndTagKind::APEv2;
    return Total;
  }

  // Whether Count items fill the Bytes at Pos exactly.
  bool ItemsFill(int64_t Pos, int64_t Bytes, uint32_t Count) {
    if (Bytes > kApeMaxHeaderless || Count > Bytes / (kApeItemFixed + 2)) return false;
    std::vector<uint8_t> Items(static_cast<std::size_t>(Bytes));
    ReadAt(S, Pos, Items.data(), Bytes);
    const uint8_t* P = Items.data();
    const uint8_t* const Stop = P + Bytes;
    for (uint32_t I = 0; I < Count; ++I) {
      if (Stop - P < kApeItemFixed) return false;
      const int64_t ValueSize = LittleEndian32(P);
      P += kApeItemFixed;
      const auto* Nul = static_cast<const uint8_t*>(std::memchr(P, 0, static_cast<std::size_t>(Stop - P)));
      if (Nul == nullptr || Nul == P || Stop - (Nul + 1) < ValueSize) return false;
      P = Nul + 1 + ValueSize;
    }
    return P == Stop;
  }

  int64_t Lyrics3v2(int64_t End, TEndTags& Out) {
    if (End - kLyrics2TrailerSize < FFloor) return 0;
    uint8_t T[kLyrics2TrailerSize];
    ReadAt(S, End - kLyrics2TrailerSize, T, kLyrics2TrailerSize);
    if (std::memcmp(T + 6, "LYRICS200", 9) != 0) return 0;
    if (!std::all_of(T, T + 6, [](uint8_t C) { return C >= '0' && C <= '9'; })) return 0;
    int64_t Size = 0;
    for (int I = 0; I < 6; ++I) Size = Size * 10 + (T[I] - '0');
    for (const int64_t Total : {Size + kLyrics2TrailerSize, Size}) {
      if (Total < kLyricsBeginSize + kLyrics2TrailerSize || End - Total < FFloor) continue;
      if (Begins(End - Total)) return Total;
    }
    Out.LyricsTrailerPos = End - kLyrics2TrailerSize;
    return 0;
  }

  int64_t Lyrics3v1(int64_t End) {
    if (End - kLyrics1EndSize - kLyricsBeginSize < FFloor) return 0;
    uint8_t T[kLyrics1EndSize];
    ReadAt(S, End - kLyrics1EndSize, T, kLyrics1EndSize);
    if (std::memcmp(T, "LYRICSEND", kLyrics1EndSize) != 0) return 0;
    const int64_t Low = std::max(FFloor, End - kLyrics1EndSize - kLyrics1MaxText - kLyricsBeginSize);
    std::vector<uint8_t> Text(static_cast<std::size_t>(End - kLyrics1EndSize - Low));
    ReadAt(S, Low, Text.data(), static_cast<int64_t>(Text.size()));
    // The nearest "LYRICSBEGIN" before the end: lyrics do not contain it.
    for (int64_t I = static_cast<int64_t>(Text.size()) - kLyricsBeginSize; I >= 0; --I)
      if (std::memcmp(Text.data() + I, kLyricsBegin, kLyricsBeginSize) == 0) return End - (Low + I);
    return 0;
  }

  // A header and a footer of the same layout, each stating the body's size. Any version is taken:
  // the tag is where they say it is.
  int64_t Id3v2(int64_t End) {
    constexpr int64_t kId3v2Size = TID3V2Header::kSize;
    if (End - 2 * kId3v2Size < FFloor) return 0;
    uint8_t F[kId3v2Size];
    ReadAt(S, End - kId3v2Size, F, kId3v2Size);
    if (TID3V2Header::IsFooter(F) && TID3V2Header::IsValid(F)) {
      const int64_t Total = TID3V2Header::SizeOf(F) + 2 * kId3v2Size;
      if (End - Total < FFloor) return 0;
      uint8_t H[kId3v2Size];
      ReadAt(S, End - Total, H, kId3v2Size);
      const bool Agrees = TID3V2Header::IsHeader(H) && TID3V2Header::IsValid(H) &&
                          TID3V2Header::SizeOf(H) == TID3V2Header::SizeOf(F);
      return Agrees ? Total : 0;
    }
    // Without a footer: a header whose size ends exactly here, the one nearest the end. Every
    // file without end tags comes here, so the block is neither cleared nor read byte by byte.
    constexpr std::string_view kMagic = TID3V2Header::kMagic;
    const int64_t Low = std::max(FFloor, End - kId3v2Search);
    if (End - Low < kId3v2Size) return 0;
    const auto Count = static_cast<std::size_t>(End - Low);
    const std::unique_ptr<uint8_t[]> Block(new uint8_t[Count]);
    ReadAt(S, Low, Block.get(), static_cast<int64_t>(Count));
    int64_t Found = 0;
    const uint8_t* const Last = Block.get() + Count - kId3v2Size;
    for (const uint8_t* H = Block.get(); H <= Last; ++H) {
      H = static_cast<const uint8_t*>(
          ::memmem(H, static_cast<std::size_t>(Last - H) + kMagic.size(), kMagic.data(), kMagic.size()));
      if (H == nullptr) break;
      const int64_t At = Low + (H - Block.get());
      if (TID3V2Header::IsValid(H) && At + kId3v2Size + TID3V2Header::SizeOf(H) == End) Found = End - At;
    }
    return Found;
  }

 private:
  bool Begins(int64_t Pos) {
    uint8_t B[kLyricsBeginSize];
    ReadAt(S, Pos, B, kLyricsBeginSize);
    return std::memcmp(B, kLyricsBegin, kLyricsBeginSize) == 0;
  }

  TStream& S;
  int64_t FFloor;
};

}  // namespace

const char* EndTagKindName(TEndTagKind Kind) {
  switch (Kind) {
    case TEndTagKind::ID3v1:
      return "ID3v1";
    case TEndTagKind::APEv2:
      return "APEv2";
    case TEndTagKind::APEv1:
      return "APEv1";
    case TEndTagKind::Lyrics3v2:
      return "Lyrics3v2";
    case TEndTagKind::Lyrics3v1:
      return "Lyrics3v1";
    case TEndTagKind::ID3v2:
      break;
  }
  return "ID3v2";
}

const TEndTag* TEndTags::Ape() const {
  for (const TEndTag& T : Tags)
    if (T.Kind == TEndTagKind::APEv2 || T.Kind == TEndTagKind::APEv1) return &T;
  return nullptr;
}

TEndTags FindEndTags(TStream& Stream, int64_t Floor, int64_t End, bool Id3v1AtEnd) {
  TEndTags Out;
  Floor = std::max<int64_t>(Floor, 0);
  TPeeler Peel(Stream, Floor);
  int64_t Pos = End;
  auto Add = [&](TEndTagKind Kind, int64_t Size) {
    Pos -= Size;
    Out.Tags.push_back({Kind, Pos, Size});
  };
  if (Id3v1AtEnd) Add(TEndTagKind::ID3v1, TID3v1Tag::kSize);
  while (static_cast<int>(Out.Tags.size()) < kMaxTags && Out.ApeFooterPos < 0 && Out.LyricsTrailerPos < 0) {
    TEndTagKind Kind{};
    if (const int64_t Size = Peel.Ape(Pos, Kind, Out)) {
      Add(Kind, Size);
    } else if (Out.ApeFooterPos >= 0) {
      break;
    } else if (const int64_t Lyrics2 = Peel.Lyrics3v2(Pos, Out)) {
      Add(TEndTagKind::Lyrics3v2, Lyrics2);
    } else if (Out.LyricsTrailerPos >= 0) {
      break;
    } else if (const int64_t Lyrics1 = Peel.Lyrics3v1(Pos)) {
      Add(TEndTagKind::Lyrics3v1, Lyrics1);
    } else if (const int64_t Id3v1 = Out.Tags.empty() ? 0 : Peel.Id3v1(Pos)) {
      // The ID3v1 tag that ends the file is the analysis's own; another one only counts before
      // the tags after it.
      Add(TEndTagKind::ID3v1, Id3v1);
    } else if (const int64_t Id3v2 = Peel.Id3v2(Pos)) {
      Add(TEndTagKind::ID3v2, Id3v2);
    } else {
      break;
    }
  }
  Out.AudioEnd = Pos;
  return Out;
}

}  // namespace velorin
