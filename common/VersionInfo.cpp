#include "VersionInfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "ByteOrder.h"
#include "Utf8.h"

namespace velorin {

namespace {

// Where the version block is and how it is laid out. A Windows executable and the block store
// every integer little-endian; an ELF file says its byte order.
//
// Windows executable: a 64-byte DOS header "MZ" whose 32-bit field at 0x3C is the offset of the
// PE header: "PE\0\0" and the 20-byte COFF header (section count, optional header's size), then
// the optional header, whose magic tells PE32 from PE32+ and so where its count of data
// directories sits; the directories (RVA, size) follow the count, the resource table's third.
// The section table follows the optional header, 40 bytes a section.
//
// Resource tree: a directory is a 16-byte head ending in the counts of named and of numbered
// entries, then the 8-byte entries (name or number, offset; bit 31 of the offset marks a
// subdirectory), offsets counting from the tree's start. Its levels are type, name, language; a
// leaf is a 16-byte data entry whose first fields are the resource's RVA and size.
//
// ELF: "\x7F" "ELF", the class (32- or 64-bit) and the byte order; the file header gives the
// section header table's offset, its entry size and count and the index of the section that
// holds the section names, at offsets that depend on the class (TElfLayout).
//
// Version block: nodes of wLength, wValueLength, wType (1 for text), a UTF-16 key ending in NUL,
// padding to 32 bits, the value, then the children, each at a 32-bit boundary. The root
// "VS_VERSION_INFO" holds the fixed info (VS_FIXEDFILEINFO) as its value; its children
// "StringFileInfo" (one string table per translation, keyed e.g. "040904B0") and "VarFileInfo"
// (its "Translation": 16-bit pairs of language and code page).

using TBytes = std::vector<std::uint8_t>;
using TView = std::span<const std::uint8_t>;

// The block is untrusted input: nothing here reads more than this from one file.
constexpr std::uint64_t kReadBudget = 16 << 20;
// A version block's length is a 16-bit field.
constexpr std::uint64_t kMaxBlock = 0xFFFF;

// Little-endian fields of Windows executables and of the block, at At in B.
std::uint32_t Get16(TView B, std::size_t At) { return LittleEndian16(B.data() + At); }
std::uint32_t Get32(TView B, std::size_t At) { return LittleEndian32(B.data() + At); }

// Whether B holds Magic at At; B must hold that many bytes there.
template <std::size_t N>
bool HasMagic(TView B, std::size_t At, const std::uint8_t (&Magic)[N]) {
  return std::equal(std::begin(Magic), std::end(Magic), B.begin() + static_cast<std::ptrdiff_t>(At));
}

// A regular file read at given offsets. Opened without blocking, so that a FIFO or device name
// can only fail.
class TFile {
 public:
  explicit TFile(const std::string& FileName) {
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat St {};
    if (FHandle >= 0 && ::fstat(FHandle, &St) == 0 && S_ISREG(St.st_mode))
      FSize = static_cast<std::uint64_t>(St.st_size);
  }
  ~TFile() {
    if (FHandle >= 0) ::close(FHandle);
  }
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  std::uint64_t Size() const { return FSize; }

  // Count bytes at Offset, or nothing when they are not all in the file.
  std::optional<TBytes> Read(std::uint64_t Offset, std::uint64_t Count) {
    if (Offset > FSize || Count > FSize - Offset || Count > FBudget) return std::nullopt;
    FBudget -= Count;
    TBytes B(static_cast<std::size_t>(Count));
    std::size_t Done = 0;
    while (Done < B.size()) {
      const ssize_t N = ::pread(FHandle, B.data() + Done, B.size() - Done, static_cast<off_t>(Offset + Done));
      if (N <= 0) return std::nullopt;
      Done += static_cast<std::size_t>(N);
    }
    return B;
  }

 private:
  int FHandle = -1;
  std::uint64_t FSize = 0;
  std::uint64_t FBudget = kReadBudget;
};

// --- Windows executables: the version resource ---------------------------------------------

// DOS header.
constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint8_t kDosMagic[] = {'M', 'Z'};
constexpr std::size_t kPeOffsetAt = 0x3C;
// PE signature and COFF header; the optional header follows them.
constexpr std::uint8_t kPeSignature[] = {'P', 'E', 0, 0};
constexpr std::size_t kSectionCountAt = 4 + 2;
constexpr std::size_t kOptionalSizeAt = 4 + 16;
constexpr std::uint64_t kPeHeadSize = 4 + 20;
// Optional header: its magic, and where each kind keeps the count of data directories.
constexpr std::uint64_t kOptionalMagicSize = 2;
constexpr std::uint32_t kPe32Magic = 0x10B;
constexpr std::uint32_t kPe32PlusMagic = 0x20B;
constexpr std::size_t kPe32DirectoryCountAt = 92;
constexpr std::size_t kPe32PlusDirectoryCountAt = 108;
constexpr std::size_t kDirectoryCountSize = 4;
constexpr std::size_t kDirectorySize = 8;  // RVA, size
constexpr std::uint32_t kResourceDirectory = 2;
// Section header: the RVA, the size and the file offset of its data.
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::size_t kSectionRvaAt = 12;
constexpr std::size_t kSectionRawSizeAt = 16;
constexpr std::size_t kSectionRawOffsetAt = 20;
// Resource tree.
constexpr std::uint64_t kResourceHeadSize = 16;
constexpr std::size_t kNamedCountAt = 12;
constexpr std::size_t kNumberedCountAt = 14;
constexpr std::uint64_t kResourceEntrySize = 8;  // name or number, offset
constexpr std::uint32_t kSubdirectory = 0x80000000u;
constexpr std::uint64_t kDataEntrySize = 16;  // RVA, size, code page, reserved
constexpr std::uint32_t kRtVersion = 16;      // the resource type of version blocks

struct TPeSection {
  std::uint64_t Address;  // RVA
  std::uint64_t RawSize;
  std::uint64_t RawOffset;
};

// The file offset of the RVA range [Rva, Rva + Length), which must lie in one section's data.
std::optional<std::uint64_t> MapRva(const std::vector<TPeSection>& Sections, std::uint64_t Rva,
                                    std::uint64_t Length) {
  for (const TPeSection& S : Sections)
    if (Rva >= S.Address && Length <= S.RawSize && Rva - S.Address <= S.RawSize - Length)
      return S.RawOffset + (Rva - S.Address);
  return std::nullopt;
}

std::optional<TBytes> PeVersionBlock(TFile& File) {
  const auto Dos = File.Read(0, kDosHeaderSize);
  if (!Dos || !HasMagic(*Dos, 0, kDosMagic)) return std::nullopt;
  const std::uint64_t PeAt = Get32(*Dos, kPeOffsetAt);
  const auto Coff = File.Read(PeAt, kPeHeadSize);
  if (!Coff || !HasMagic(*Coff, 0, kPeSignature)) return std::nullopt;
  const std::uint32_t SectionCount = Get16(*Coff, kSectionCountAt);
  const std::uint32_t OptionalSize = Get16(*Coff, kOptionalSizeAt);
  const auto Optional = File.Read(PeAt + kPeHeadSize, OptionalSize);
  if (!Optional || OptionalSize < kOptionalMagicSize) return std::nullopt;

  // PE32 and PE32+ differ in where the data directories begin.
  const std::uint32_t Magic = Get16(*Optional, 0);
  const std::size_t CountAt = Magic == kPe32Magic       ? kPe32DirectoryCountAt
                              : Magic == kPe32PlusMagic ? kPe32PlusDirectoryCountAt
                                                        : 0;
  const std::size_t ResourceAt = CountAt + kDirectoryCountSize + kResourceDirectory * kDirectorySize;
  if (CountAt == 0 || OptionalSize < ResourceAt + kDirectorySize ||
      Get32(*Optional, CountAt) < kResourceDirectory + 1)
    return std::nullopt;
  const std::uint64_t ResourceRva = Get32(*Optional, ResourceAt);
  const std::uint64_t ResourceSize = Get32(*Optional, ResourceAt + 4);

  const auto Table = File.Read(PeAt + kPeHeadSize + OptionalSize, SectionCount * kSectionHeaderSize);
  if (!Table) return std::nullopt;
  std::vector<TPeSection> Sections;
  for (std::size_t At = 0; At < Table->size(); At += kSectionHeaderSize)
    Sections.push_back({Get32(*Table, At + kSectionRvaAt), Get32(*Table, At + kSectionRawSizeAt),
                        Get32(*Table, At + kSectionRawOffsetAt)});

  // Offsets in the resource tree count from the start of the resource directory.
  const auto ReadResource = [&](std::uint64_t Offset, std::uint64_t Length) -> std::optional<TBytes> {
    if (Offset > ResourceSize || Length > ResourceSize - Offset) return std::nullopt;
    const auto At = MapRva(Sections, ResourceRva + Offset, Length);
    return At ? File.Read(*At, Length) : std::nullopt;
  };
  // The offset field of the entry of a directory that Pick chooses among its entries.
  const auto Descend = [&](std::uint64_t Directory, auto Pick) -> std::optional<std::uint32_t> {
    const auto Head = ReadResource(Directory, kResourceHeadSize);
    if (!Head) return std::nullopt;
    const std::uint64_t Count = Get16(*Head, kNamedCountAt) + Get16(*Head, kNumberedCountAt);
    const auto Entries = ReadResource(Directory + kResourceHeadSize, Count * kResourceEntrySize);
    if (!Entries) return std::nullopt;
    for (std::size_t At = 0; At < Entries->size(); At += kResourceEntrySize)
      if (Pick(Get32(*Entries, At))) return Get32(*Entries, At + 4);
    return std::nullopt;
  };
  const auto IsVersion = [](std::uint32_t Name) { return Name == kRtVersion; };
  const auto First = [](std::uint32_t) { return true; };

  // Type RT_VERSION, then its first name, then that name's first language.
  const auto Names = Descend(0, IsVersion);
  if (!Names || !(*Names & kSubdirectory)) return std::nullopt;
  const auto Languages = Descend(*Names & ~kSubdirectory, First);
  if (!Languages || !(*Languages & kSubdirectory)) return std::nullopt;
  const auto Data = Descend(*Languages & ~kSubdirectory, First);
  if (!Data || (*Data & kSubdirectory)) return std::nullopt;
  const auto Entry = ReadResource(*Data, kDataEntrySize);
  if (!Entry) return std::nullopt;
  const std::uint64_t BlockSize = Get32(*Entry, 4);
  const auto BlockAt = MapRva(Sections, Get32(*Entry, 0), BlockSize);
  if (!BlockAt) return std::nullopt;
  return File.Read(*BlockAt, std::min(BlockSize, kMaxBlock));
}

// --- Our own executables: an ELF section ---------------------------------------------------

constexpr std::uint8_t kElfMagic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t kElfClassAt = 4;
constexpr std::uint8_t kElfClass32 = 1;
constexpr std::uint8_t kElfClass64 = 2;
constexpr std::size_t kElfByteOrderAt = 5;
constexpr std::uint8_t kElfLittleEndian = 1;
constexpr std::uint8_t kElfBigEndian = 2;
// A section count too large for the header's field: the count is then 0 and the names' index
// this, and both are in section 0 (its size and its link).
constexpr std::uint64_t kElfIndexInSectionZero = 0xFFFF;
// The section type that occupies no bytes in the file.
constexpr std::uint64_t kElfNoBits = 8;

// Where each class keeps the fields read here, in the file header and in a section header. The
// two 32-bit fields that begin a section header, its name (an offset into the names' section) and
// its type, sit alike in both.
struct TElfLayout {
  std::size_t HeaderSize;       // the file header
  std::size_t Word;             // bytes of an address or offset
  std::size_t TableAt;          // the section header table's offset
  std::size_t EntrySizeAt;      // its entries' size (16 bits)
  std::size_t CountAt;          // their count (16 bits)
  std::size_t NamesIndexAt;     // the index of the names' section (16 bits)
  std::size_t EntrySize;        // a section header, at least
  std::size_t SectionOffsetAt;  // the section's offset in the file
  std::size_t SectionSizeAt;    // its size
  std::size_t SectionLinkAt;    // its link (32 bits)
};
constexpr TElfLayout kElf32 = {52, 4, 0x20, 0x2E, 0x30, 0x32, 40, 0x10, 0x14, 0x18};
constexpr TElfLayout kElf64 = {64, 8, 0x28, 0x3A, 0x3C, 0x3E, 64, 0x18, 0x20, 0x28};
constexpr std::size_t kSectionNameAt = 0;
constexpr std::size_t kSectionTypeAt = 4;

// A field of Bytes (2, 4 or 8) at At in B, in the file's byte order.
std::uint64_t ElfField(TView B, std::size_t At, std::size_t Bytes, bool Big) {
  const std::uint8_t* P = B.data() + At;
  switch (Bytes) {
    case 2:
      return Big ? BigEndian16(P) : LittleEndian16(P);
    case 4:
      return Big ? BigEndian32(P) : LittleEndian32(P);
    default:
      return Big ? BigEndian64(P) : LittleEndian64(P);
  }
}

std::optional<TBytes> ElfVersionBlock(TFile& File) {
  const auto Head = File.Read(0, std::min<std::uint64_t>(File.Size(), kElf64.HeaderSize));
  if (!Head || Head->size() < kElf32.HeaderSize || !HasMagic(*Head, 0, kElfMagic)) return std::nullopt;
  const std::uint8_t Class = (*Head)[kElfClassAt], Order = (*Head)[kElfByteOrderAt];
  if ((Class != kElfClass32 && Class != kElfClass64) || (Order != kElfLittleEndian && Order != kElfBigEndian))
    return std::nullopt;
  const TElfLayout& L = Class == kElfClass64 ? kElf64 : kElf32;
  const bool Big = Order == kElfBigEndian;
  if (Head->size() < L.HeaderSize) return std::nullopt;
  const auto Field = [Big](TView B, std::size_t At, std::size_t Bytes) {
    return ElfField(B, At, Bytes, Big);
  };

  const std::uint64_t TableAt = Field(*Head, L.TableAt, L.Word);
  const std::uint64_t EntrySize = Field(*Head, L.EntrySizeAt, 2);
  std::uint64_t Count = Field(*Head, L.CountAt, 2);
  std::uint64_t NamesIndex = Field(*Head, L.NamesIndexAt, 2);
  if (TableAt == 0 || EntrySize < L.EntrySize) return std::nullopt;

  struct TSection {
    std::uint64_t Name, Type, Offset, Size, Link;
  };
  const auto Parse = [&](TView S) {
    return TSection{Field(S, kSectionNameAt, 4), Field(S, kSectionTypeAt, 4),
                    Field(S, L.SectionOffsetAt, L.Word), Field(S, L.SectionSizeAt, L.Word),
                    Field(S, L.SectionLinkAt, 4)};
  };
  // With many sections, the count and the name table's index move into section 0.
  if (Count == 0 || NamesIndex == kElfIndexInSectionZero) {
    const auto Zero = File.Read(TableAt, EntrySize);
    if (!Zero) return std::nullopt;
    if (Count == 0) Count = Parse(*Zero).Size;
    if (NamesIndex == kElfIndexInSectionZero) NamesIndex = Parse(*Zero).Link;
  }
  // Also keeps every product of Count below within 64 bits.
  if (Count > 0xFFFF || NamesIndex >= Count) return std::nullopt;
  const auto Table = File.Read(TableAt, Count * EntrySize);
  if (!Table) return std::nullopt;
  const auto Entry = [&](std::uint64_t Index) {
    return Parse(TView(*Table).subspan(static_cast<std::size_t>(Index * EntrySize)));
  };
  const TSection Names = Entry(NamesIndex);
  if (Names.Offset > File.Size() || Names.Size > File.Size() - Names.Offset) return std::nullopt;

  constexpr std::string_view kName(kVersionSectionName, sizeof kVersionSectionName);  // with its NUL
  for (std::uint64_t I = 0; I < Count; ++I) {
    const TSection S = Entry(I);
    if (S.Name > Names.Size || kName.size() > Names.Size - S.Name) continue;
    const auto Text = File.Read(Names.Offset + S.Name, kName.size());
    if (!Text || std::string_view(reinterpret_cast<const char*>(Text->data()), Text->size()) != kName)
      continue;
    if (S.Type == kElfNoBits || S.Offset > File.Size() || S.Size > File.Size() - S.Offset)
      return std::nullopt;
    return File.Read(S.Offset, std::min(S.Size, kMaxBlock));
  }
  return std::nullopt;
}

// --- The version block -----------------------------------------------------------------------

// A node's head: wLength, wValueLength, wType, 16 bits each; the key follows.
constexpr std::size_t kNodeValueLengthAt = 2;
constexpr std::size_t kNodeTypeAt = 4;
constexpr std::size_t kNodeHeadSize = 6;
constexpr std::uint32_t kTextNode = 1;  // wType of a value counted in UTF-16 units, not bytes
constexpr std::size_t kUtf16Unit = 2;

// The fixed info: 13 32-bit words from the signature; flags count where the mask sets them.
constexpr std::size_t kFixedInfoSize = 13 * 4;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
enum TFixedWord {
  fwSignature = 0,
  fwFileVersionMS = 2,
  fwFileVersionLS = 3,
  fwProductVersionMS = 4,
  fwProductVersionLS = 5,
  fwFlagsMask = 6,
  fwFlags = 7,
  fwFileOS = 8,
  fwFileType = 9,
  fwFileSubtype = 10,
};
constexpr std::uint32_t kFlagPreRelease = 0x02;
constexpr std::uint32_t kFlagPatched = 0x04;
constexpr std::uint32_t kFlagPrivateBuild = 0x08;
constexpr std::uint32_t kFlagSpecialBuild = 0x20;

// The file types with a name; a driver's and a font's subtype picks a name from 1 on.
constexpr std::uint32_t kTypeApplication = 1;
constexpr std::uint32_t kTypeDll = 2;
constexpr std::uint32_t kTypeDriver = 3;
constexpr std::uint32_t kTypeFont = 4;
constexpr std::uint32_t kTypeVirtualDevice = 5;
constexpr std::uint32_t kTypeStaticLibrary = 7;

// A translation: 16-bit language, then 16-bit code page.
constexpr std::size_t kTranslationSize = 4;

constexpr std::size_t Align4(std::size_t At) { return (At + 3) & ~std::size_t{3}; }

// A node: wLength, wValueLength, wType, the key, the value at ValueAt. Alignment counts from the
// start of the block.
struct TNode {
  std::size_t End;
  std::uint32_t ValueLength, Type;
  std::u16string Key;
  std::size_t ValueAt;
};

// The node at Begin, which must end by Limit (its parent's end) and hold its key's NUL.
std::optional<TNode> ParseNode(TView Block, std::size_t Begin, std::size_t Limit) {
  if (Begin > Limit || Limit - Begin < kNodeHeadSize) return std::nullopt;
  const std::size_t Length = Get16(Block, Begin);
  if (Length < kNodeHeadSize || Length > Limit - Begin) return std::nullopt;
  TNode N{Begin + Length, Get16(Block, Begin + kNodeValueLengthAt), Get16(Block, Begin + kNodeTypeAt), {}, 0};
  std::size_t At = Begin + kNodeHeadSize;
  for (;; At += kUtf16Unit) {
    if (N.End - At < kUtf16Unit) return std::nullopt;
    const auto C = static_cast<char16_t>(Get16(Block, At));
    if (C == 0) break;
    N.Key.push_back(C);
  }
  N.ValueAt = std::min(Align4(At + kUtf16Unit), N.End);
  return N;
}

// The value's bytes when they fit in the node; Unit is kUtf16Unit for a value counted in
// characters.
std::optional<TView> Value(TView Block, const TNode& N, std::size_t Unit) {
  const std::size_t Bytes = N.ValueLength * Unit;
  if (Bytes > N.End - N.ValueAt) return std::nullopt;
  return Block.subspan(N.ValueAt, Bytes);
}

// The node's own value, counted as its type says.
std::optional<TView> OwnValue(TView Block, const TNode& N) {
  return Value(Block, N, N.Type == kTextNode ? kUtf16Unit : 1);
}

// Calls Visit on every child up to the first that is malformed or overruns the node.
template <class TVisit>
void ForEachChild(TView Block, const TNode& Parent, TVisit&& Visit) {
  const auto Own = OwnValue(Block, Parent);
  if (!Own) return;
  for (std::size_t At = Align4(Parent.ValueAt + Own->size()); At < Parent.End;) {
    const auto Child = ParseNode(Block, At, Parent.End);
    if (!Child) return;
    Visit(*Child);
    At = Align4(Child->End);
  }
}

std::optional<TNode> FindChild(TView Block, const TNode& Parent, std::u16string_view Key) {
  std::optional<TNode> Found;
  ForEachChild(Block, Parent, [&](const TNode& Child) {
    if (!Found && Child.Key == Key) Found = Child;
  });
  return Found;
}

// UTF-16LE up to the first NUL, as UTF-8 of at most Capacity characters; a lone surrogate
// becomes U+FFFD.
std::string Utf8(TView Utf16, std::size_t Capacity) {
  std::string Out;
  std::size_t Characters = 0;
  for (std::size_t At = 0; At + 1 < Utf16.size() && Characters < Capacity; At += kUtf16Unit, ++Characters) {
    char32_t C = Get16(Utf16, At);
    if (C == 0) break;
    if (C >= kHighSurrogateFirst && C < kLowSurrogateFirst && At + 3 < Utf16.size()) {
      const char32_t Low = Get16(Utf16, At + kUtf16Unit);
      if (Low >= kLowSurrogateFirst && Low < kSurrogateEnd) {
        C = kFirstSupplementary + ((C - kHighSurrogateFirst) << 10) + (Low - kLowSurrogateFirst);
        At += kUtf16Unit;
      }
    }
    if (IsSurrogate(C)) C = kReplacementCharacter;
    AppendUtf8(Out, C);
  }
  return Out;
}

std::string DottedVersion(std::uint32_t MS, std::uint32_t LS) {
  return std::to_string(MS >> 16) + '.' + std::to_string(MS & 0xFFFF) + '.' + std::to_string(LS >> 16) + '.' +
         std::to_string(LS & 0xFFFF);
}

std::string OSName(std::uint32_t OS) {
  struct TOSName {
    std::uint32_t OS;
    const char* Name;
  };
  static constexpr TOSName kNames[] = {
      {0x00001, "Windows 3.X"},            // VOS__WINDOWS16
      {0x00004, "Windows 32 bits"},        // VOS__WINDOWS32
      {0x10000, "DOS"},                    // VOS_DOS
      {0x10001, "Windows 16 bits + DOS"},  // VOS_DOS_WINDOWS16
      {0x10004, "Windows 32 bits + DOS"},  // VOS_DOS_WINDOWS32
      {0x40000, "NT"},                     // VOS_NT
      {0x40004, "Windows 32 bits + NT"},   // VOS_NT_WINDOWS32
  };
  for (const TOSName& N : kNames)
    if (N.OS == OS) return N.Name;
  return {};
}

std::string TypeName(std::uint32_t Type, std::uint32_t Subtype) {
  static constexpr const char* kDrivers[] = {"Pilote imprimante",    "Pilote clavier",     "Pilote langage",
                                             "Pilote affichage",     "Pilote souris",      "Pilote réseau",
                                             "Pilote système",       "Pilote installable", "Pilote son",
                                             "Pilote communications"};
  static constexpr const char* kFonts[] = {"Police matricielle", "Police vectorielle", "Police TrueType"};
  switch (Type) {
    case kTypeApplication:
      return "Application";
    case kTypeDll:
      return "DLL";
    case kTypeDriver:
      return Subtype >= 1 && Subtype <= std::size(kDrivers) ? kDrivers[Subtype - 1] : "";
    case kTypeFont:
      return Subtype >= 1 && Subtype <= std::size(kFonts) ? kFonts[Subtype - 1] : "";
    case kTypeVirtualDevice:
      return "Périphérique virtuel";
    case kTypeStaticLibrary:
      return "Librairie statique";
    default:
      return {};
  }
}

void ReadFixedInfo(TView Fixed, TVersionInfo& Info) {
  const auto Word = [&](TFixedWord Index) { return Get32(Fixed, 4 * static_cast<std::size_t>(Index)); };
  if (Fixed.size() < kFixedInfoSize || Word(fwSignature) != kFixedInfoSignature) return;
  Info.FixedVersion = DottedVersion(Word(fwFileVersionMS), Word(fwFileVersionLS));
  Info.FixedProductVersion = DottedVersion(Word(fwProductVersionMS), Word(fwProductVersionLS));
  const std::uint32_t Flags = Word(fwFlags) & Word(fwFlagsMask);
  Info.PreRelease = Flags & kFlagPreRelease;
  Info.Patched = Flags & kFlagPatched;
  Info.PrivateBuild = Flags & kFlagPrivateBuild;
  Info.SpecialBuild = Flags & kFlagSpecialBuild;
  Info.FileOS = OSName(Word(fwFileOS));
  Info.FileType = TypeName(Word(fwFileType), Word(fwFileSubtype));
}

// The string table's key for the first translation, e.g. u"040904B0".
std::optional<std::u16string> FirstTranslation(TView Block, const TNode& Root) {
  const auto Vars = FindChild(Block, Root, u"VarFileInfo");
  const auto List = Vars ? FindChild(Block, *Vars, u"Translation") : std::nullopt;
  const auto Pairs = List ? OwnValue(Block, *List) : std::nullopt;
  if (!Pairs || Pairs->size() < kTranslationSize) return std::nullopt;
  char Hex[9];
  std::snprintf(Hex, sizeof Hex, "%04X%04X", Get16(*Pairs, 0), Get16(*Pairs, 2));
  return std::u16string(Hex, Hex + 8);
}

bool ReadBlock(TView Block, TVersionInfo& Info, std::size_t Capacity) {
  const auto Root = ParseNode(Block, 0, Block.size());
  if (!Root || Root->Key != u"VS_VERSION_INFO") return false;
  if (const auto Fixed = Value(Block, *Root, 1)) ReadFixedInfo(*Fixed, Info);

  const auto Language = FirstTranslation(Block, *Root);
  const auto Strings = FindChild(Block, *Root, u"StringFileInfo");
  const auto Table = Language && Strings ? FindChild(Block, *Strings, *Language) : std::nullopt;
  if (!Table) return true;
  const std::pair<std::u16string_view, std::string*> kWanted[] = {{u"FileDescription", &Info.FileDescription},
                                                                  {u"LegalCopyright", &Info.LegalCopyright},
                                                                  {u"FileVersion", &Info.FileVersion},
                                                                  {u"Comments", &Info.Comments}};
  for (const auto& [Key, Text] : kWanted) {
    const auto String = FindChild(Block, *Table, Key);
    // String values count characters whatever the node's type says.
    const auto Chars = String ? Value(Block, *String, kUtf16Unit) : std::nullopt;
    if (Chars) *Text = Utf8(*Chars, Capacity);
  }
  return true;
}

// Fixed names are short; cutting them too keeps Capacity a promise about every text.
void Cut(std::string& Text, std::size_t Capacity) {
  std::size_t Characters = 0;
  for (std::size_t At = 0; At < Text.size(); ++At) {
    if ((static_cast<unsigned char>(Text[At]) & 0xC0) == 0x80) continue;
    if (Characters++ == Capacity) {
      Text.resize(At);
      return;
    }
  }
}

}  // namespace

bool ReadVersionInfo(const std::string& FileName, TVersionInfo& Info, std::size_t Capacity) noexcept {
  Info = {};
  try {
    TFile File(FileName);
    auto Block = PeVersionBlock(File);
    if (!Block) Block = ElfVersionBlock(File);
    if (!Block || !ReadBlock(*Block, Info, Capacity)) {
      Info = {};
      return false;
    }
    for (std::string* Text : {&Info.FixedVersion, &Info.FixedProductVersion, &Info.FileOS, &Info.FileType})
      Cut(*Text, Capacity);
    return true;
  } catch (...) {
    Info = {};
    return false;
  }
}

}  // namespace velorin
