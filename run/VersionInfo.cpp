/*
 * Fills a TVersionInfo from a file's version block. ReadVersionInfo opens the file once as a TFile
 * and looks for the block first as a Windows version resource, then in an ELF section, and hands
 * the bytes to ReadBlock. ReadBlock walks the block's tree of nodes with ParseNode, ForEachChild
 * and FindChild, takes the fixed part's numbers and flags, and reads the string table named by the
 * first translation. Every read goes through TFile::Read, which checks the range against the
 * file's size and against one budget shared by both searches. Any failure, thrown or returned,
 * leaves Info empty and the result false.
 */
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

namespace velorin {

namespace {

using TBytes = std::vector<std::uint8_t>;
using TView = std::span<const std::uint8_t>;

// The block is untrusted input: nothing here reads more than this from one file.
constexpr std::uint64_t kReadBudget = 16 << 20;
// A version block's length is a 16-bit field.
constexpr std::uint64_t kMaxBlock = 0xFFFF;

// Reads Bytes bytes at At as one unsigned number, little-endian unless BigEndian; bytes 01 02 give
// 0x0201, or 0x0102 big-endian. It checks no bounds: callers keep At + Bytes within B.
std::uint64_t Get(TView B, std::size_t At, int Bytes, bool BigEndian = false) {
  std::uint64_t V = 0;
  for (int I = 0; I < Bytes; ++I) {
    const int Shift = 8 * (BigEndian ? Bytes - 1 - I : I);
    V |= static_cast<std::uint64_t>(B[At + static_cast<std::size_t>(I)]) << Shift;
  }
  return V;
}
std::uint32_t Get16(TView B, std::size_t At) { return static_cast<std::uint32_t>(Get(B, At, 2)); }
std::uint32_t Get32(TView B, std::size_t At) { return static_cast<std::uint32_t>(Get(B, At, 4)); }

// A regular file read at given offsets. Opened without blocking, so that a FIFO or device name
// can only fail.
class TFile {
 public:
  explicit TFile(const std::string& FileName) {
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat St {};
    // FSize stays 0 when open or fstat fails or the name is not a regular file, so any later Read
    // of one or more bytes fails; a Read of zero bytes still succeeds with none.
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
    // Each subtraction comes after a comparison that keeps it from wrapping. The budget covers
    // every Read of this TFile, so the PE and ELF searches together read at most kReadBudget
    // bytes.
    if (Offset > FSize || Count > FSize - Offset || Count > FBudget) return std::nullopt;
    // The budget is charged before reading, so a read that then fails still uses it up.
    FBudget -= Count;
    TBytes B(static_cast<std::size_t>(Count));
    std::size_t Done = 0;
    while (Done < B.size()) {
      // pread may return fewer bytes than asked; the loop goes on from where it stopped, and zero
      // (end of file) or an error fails the whole read.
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

constexpr std::uint32_t kRtVersion = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;

struct TPeSection {
  std::uint64_t Address;  // RVA
  std::uint64_t RawSize;
  std::uint64_t RawOffset;
};

// The file offset of the RVA range [Rva, Rva + Length), which must lie in one section's data.
std::optional<std::uint64_t> MapRva(const std::vector<TPeSection>& Sections, std::uint64_t Rva,
                                    std::uint64_t Length) {
  // Length is compared to RawSize before the subtraction, so neither side wraps. Example: a
  // section at 0x1000 with 0x200 raw bytes at file offset 0x400 maps Rva 0x1100, Length 0x80 to
  // 0x500. The first section that holds the whole range wins, and only raw sizes count.
  for (const TPeSection& S : Sections)
    if (Rva >= S.Address && Length <= S.RawSize && Rva - S.Address <= S.RawSize - Length)
      return S.RawOffset + (Rva - S.Address);
  return std::nullopt;
}

std::optional<TBytes> PeVersionBlock(TFile& File) {
  const auto Dos = File.Read(0, 64);
  if (!Dos || (*Dos)[0] != 'M' || (*Dos)[1] != 'Z') return std::nullopt;
  // Offset 0x3C of the DOS header holds the file offset of the PE signature, which begins the 24
  // bytes read next, followed by the COFF header.
  const std::uint64_t PeAt = Get32(*Dos, 0x3C);
  const auto Coff = File.Read(PeAt, 24);
  if (!Coff || Get32(*Coff, 0) != 0x00004550) return std::nullopt;  // "PE\0\0"
  // Within those 24 bytes the section count sits at 6 and the optional header's size at 20.
  const std::uint32_t SectionCount = Get16(*Coff, 6);
  const std::uint32_t OptionalSize = Get16(*Coff, 20);
  const auto Optional = File.Read(PeAt + 24, OptionalSize);
  // A zero-length Read succeeds, so the size is checked again for the two bytes Magic needs.
  if (!Optional || OptionalSize < 2) return std::nullopt;

  // PE32 and PE32+ differ in where the data directories begin.
  const std::uint32_t Magic = Get16(*Optional, 0);
  const std::size_t CountAt = Magic == 0x10B ? 92 : Magic == 0x20B ? 108 : 0;
  // The resource table is data directory 2, so at least three directories must be counted and
  // present, each 8 bytes after the 4-byte count.
  if (CountAt == 0 || OptionalSize < CountAt + 4 + 3 * 8 || Get32(*Optional, CountAt) < 3)
    return std::nullopt;
  const std::uint64_t ResourceRva = Get32(*Optional, CountAt + 4 + 2 * 8);
  const std::uint64_t ResourceSize = Get32(*Optional, CountAt + 4 + 2 * 8 + 4);

  // Section headers are 40 bytes each and follow the optional header; even 0xFFFF of them fit in
  // the budget.
  const auto Table = File.Read(PeAt + 24 + OptionalSize, std::uint64_t{SectionCount} * 40);
  if (!Table) return std::nullopt;
  std::vector<TPeSection> Sections;
  // Each header gives the section's RVA at 12, its raw size at 16 and its raw data offset at 20.
  for (std::size_t At = 0; At < Table->size(); At += 40)
    Sections.push_back({Get32(*Table, At + 12), Get32(*Table, At + 16), Get32(*Table, At + 20)});

  // Offsets in the resource tree count from the start of the resource directory.
  const auto ReadResource = [&](std::uint64_t Offset, std::uint64_t Length) -> std::optional<TBytes> {
    // Every resource read must lie inside the resource directory's declared size as well as in one
    // section.
    if (Offset > ResourceSize || Length > ResourceSize - Offset) return std::nullopt;
    const auto At = MapRva(Sections, ResourceRva + Offset, Length);
    return At ? File.Read(*At, Length) : std::nullopt;
  };
  // The OffsetToData field of the entry of a directory that Pick chooses among its entries.
  const auto Descend = [&](std::uint64_t Directory, auto Pick) -> std::optional<std::uint32_t> {
    // A resource directory is a 16-byte header whose named and numbered entry counts, at 12 and
    // 14, give how many 8-byte entries follow it.
    const auto Head = ReadResource(Directory, 16);
    if (!Head) return std::nullopt;
    const auto Entries =
        ReadResource(Directory + 16, (Get16(*Head, 12) + Get16(*Head, 14)) * std::uint64_t{8});
    if (!Entries) return std::nullopt;
    for (std::size_t At = 0; At < Entries->size(); At += 8)
      if (Pick(Get32(*Entries, At))) return Get32(*Entries, At + 4);
    return std::nullopt;
  };
  // Named entries have the high bit set in their name field, so only a numbered type 16 matches.
  const auto IsVersion = [](std::uint32_t Name) { return Name == kRtVersion; };
  const auto First = [](std::uint32_t) { return true; };

  // Type RT_VERSION, then its first name, then that name's first language.
  const auto Names = Descend(0, IsVersion);
  // At the first two levels the chosen entry must point to a subdirectory (high bit set), whose
  // offset is the field without that bit; at the last level it must point to a data entry (high
  // bit clear).
  if (!Names || !(*Names & kHighBit)) return std::nullopt;
  const auto Languages = Descend(*Names & ~kHighBit, First);
  if (!Languages || !(*Languages & kHighBit)) return std::nullopt;
  const auto Data = Descend(*Languages & ~kHighBit, First);
  if (!Data || (*Data & kHighBit)) return std::nullopt;
  const auto Entry = ReadResource(*Data, 16);
  if (!Entry) return std::nullopt;
  // A data entry gives the block's RVA at 0 and its size at 4. The whole declared size must map
  // into one section, though only up to kMaxBlock bytes are read.
  const std::uint64_t BlockSize = Get32(*Entry, 4);
  const auto BlockAt = MapRva(Sections, Get32(*Entry, 0), BlockSize);
  if (!BlockAt) return std::nullopt;
  return File.Read(*BlockAt, std::min(BlockSize, kMaxBlock));
}

// --- Our own executables: an ELF section ---------------------------------------------------

std::optional<TBytes> ElfVersionBlock(TFile& File) {
  // The read is capped at the file's size, so a short file gives a short header that the size
  // tests below reject, rather than a failed read.
  const auto Head = File.Read(0, std::min<std::uint64_t>(File.Size(), 64));
  if (!Head || Head->size() < 52 || Get32(*Head, 0) != 0x464C457F) return std::nullopt;  // "\x7F" "ELF"
  const std::uint8_t Class = (*Head)[4], Data = (*Head)[5];
  // Class 1 or 2 means a 32- or 64-bit file, Data 1 or 2 little- or big-endian; Field reads every
  // later number in that byte order.
  if ((Class != 1 && Class != 2) || (Data != 1 && Data != 2)) return std::nullopt;
  const bool Wide = Class == 2, Big = Data == 2;
  if (Wide && Head->size() < 64) return std::nullopt;
  const auto Field = [Big](TView B, std::size_t At, int Bytes) { return Get(B, At, Bytes, Big); };
  const int Word = Wide ? 8 : 4;

  // The section header table's offset, entry size, entry count and the index of the section-name
  // table, each at its 32- or 64-bit header offset.
  const std::uint64_t TableAt = Field(*Head, Wide ? 0x28 : 0x20, Word);
  const std::uint64_t EntrySize = Field(*Head, Wide ? 0x3A : 0x2E, 2);
  std::uint64_t Count = Field(*Head, Wide ? 0x3C : 0x30, 2);
  std::uint64_t NamesIndex = Field(*Head, Wide ? 0x3E : 0x32, 2);
  // The smallest entry size allowed is the standard section header size, which keeps every field
  // Parse reads inside an entry.
  if (TableAt == 0 || EntrySize < (Wide ? 64u : 40u)) return std::nullopt;

  struct TSection {
    std::uint64_t Name, Type, Offset, Size, Link;
  };
  // Picks a section header's name offset, type, file offset, size and link, the last three at the
  // offsets for the file's class.
  const auto Parse = [&](TView S) {
    return TSection{Field(S, 0, 4), Field(S, 4, 4), Field(S, Wide ? 0x18 : 0x10, Word),
                    Field(S, Wide ? 0x20 : 0x14, Word), Field(S, Wide ? 0x28 : 0x18, 4)};
  };
  // With many sections, the count and the name table's index move into section 0.
  if (Count == 0 || NamesIndex == 0xFFFF) {
    const auto Zero = File.Read(TableAt, EntrySize);
    if (!Zero) return std::nullopt;
    if (Count == 0) Count = Parse(*Zero).Size;
    if (NamesIndex == 0xFFFF) NamesIndex = Parse(*Zero).Link;
  }
  // Also keeps every product of Count below within 64 bits.
  if (Count > 0xFFFF || NamesIndex >= Count) return std::nullopt;
  // With NamesIndex below Count and exactly Count * EntrySize bytes read, every Entry from 0 to
  // Count - 1 lies in the table.
  const auto Table = File.Read(TableAt, Count * EntrySize);
  if (!Table) return std::nullopt;
  const auto Entry = [&](std::uint64_t Index) {
    return Parse(TView(*Table).subspan(static_cast<std::size_t>(Index * EntrySize)));
  };
  const TSection Names = Entry(NamesIndex);
  // The name table must lie in the file; each name offset is checked against its size before the
  // name is read.
  if (Names.Offset > File.Size() || Names.Size > File.Size() - Names.Offset) return std::nullopt;

  // Matching the NUL too keeps a longer name that starts the same way from matching.
  constexpr std::string_view kName(kVersionSectionName, sizeof kVersionSectionName);  // with its NUL
  for (std::uint64_t I = 0; I < Count; ++I) {
    const TSection S = Entry(I);
    if (S.Name > Names.Size || kName.size() > Names.Size - S.Name) continue;
    const auto Text = File.Read(Names.Offset + S.Name, kName.size());
    if (!Text || std::string_view(reinterpret_cast<const char*>(Text->data()), Text->size()) != kName)
      continue;
    constexpr std::uint64_t kNoBits = 8;
    // The first section with the name decides: one of type kNoBits or one running past the file
    // gives no block, and the search does not go on.
    if (S.Type == kNoBits || S.Offset > File.Size() || S.Size > File.Size() - S.Offset) return std::nullopt;
    return File.Read(S.Offset, std::min(S.Size, kMaxBlock));
  }
  return std::nullopt;
}

// --- The version block -----------------------------------------------------------------------

constexpr std::size_t Align4(std::size_t At) { return (At + 3) & ~std::size_t{3}; }

// A node: wLength, wValueLength, wType, the key, the value at ValueAt. Alignment counts from the
// start of the block.
struct TNode {
  // One past the node's last byte, as an offset in the whole block.
  std::size_t End;
  // ValueLength is the node's raw count; Type 1 makes child walking count the value in 2-byte
  // units.
  std::uint32_t ValueLength, Type;
  std::u16string Key;
  std::size_t ValueAt;
};

// The node at Begin, which must end by Limit (its parent's end) and hold its key's NUL.
std::optional<TNode> ParseNode(TView Block, std::size_t Begin, std::size_t Limit) {
  if (Begin > Limit || Limit - Begin < 6) return std::nullopt;
  const std::size_t Length = Get16(Block, Begin);
  // A length of at least 6 keeps the header inside the node and makes each child end beyond its
  // start, so ForEachChild always advances.
  if (Length < 6 || Length > Limit - Begin) return std::nullopt;
  TNode N{Begin + Length, Get16(Block, Begin + 2), Get16(Block, Begin + 4), {}, 0};
  std::size_t At = Begin + 6;
  for (;; At += 2) {
    // The key's characters and its NUL must end by End; a node with no NUL fails.
    if (N.End - At < 2) return std::nullopt;
    const auto C = static_cast<char16_t>(Get16(Block, At));
    if (C == 0) break;
    N.Key.push_back(C);
  }
  // The value starts on the next 4-byte boundary after the NUL, clamped to End. Example: at Begin
  // 0 a 15-character key has its NUL at 36, so the value begins at Align4(38) = 40.
  N.ValueAt = std::min(Align4(At + 2), N.End);
  return N;
}

// The value's bytes when they fit in the node; Unit is 2 for a value counted in characters.
std::optional<TView> Value(TView Block, const TNode& N, std::size_t Unit) {
  // ValueLength is at most 0xFFFF and Unit at most 2, so Bytes cannot wrap.
  const std::size_t Bytes = N.ValueLength * Unit;
  if (Bytes > N.End - N.ValueAt) return std::nullopt;
  return Block.subspan(N.ValueAt, Bytes);
}

// Calls Visit on every child up to the first that is malformed or overruns the node.
template <class TVisit>
void ForEachChild(TView Block, const TNode& Parent, TVisit&& Visit) {
  // The parent's own value comes before its children; if it overruns the node, no child is
  // visited.
  const auto Own = Value(Block, Parent, Parent.Type == 1 ? 2 : 1);
  if (!Own) return;
  // Each child starts at the 4-byte boundary after the previous child's end.
  for (std::size_t At = Align4(Parent.ValueAt + Own->size()); At < Parent.End;) {
    const auto Child = ParseNode(Block, At, Parent.End);
    if (!Child) return;
    Visit(*Child);
    At = Align4(Child->End);
  }
}

// Keeps the first child whose key matches; later duplicates are visited but ignored.
std::optional<TNode> FindChild(TView Block, const TNode& Parent, std::u16string_view Key) {
  std::optional<TNode> Found;
  ForEachChild(Block, Parent, [&](const TNode& Child) {
    if (!Found && Child.Key == Key) Found = Child;
  });
  return Found;
}

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its size; e.g. U+00E9 gives C3 A9.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C < 0x80) {
    Out += static_cast<char>(C);
  } else if (C < 0x800) {
    Out += static_cast<char>(0xC0 | C >> 6);
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else if (C < 0x10000) {
    Out += static_cast<char>(0xE0 | C >> 12);
    Out += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | C >> 18);
    Out += static_cast<char>(0x80 | (C >> 12 & 0x3F));
    Out += static_cast<char>(0x80 | (C >> 6 & 0x3F));
    Out += static_cast<char>(0x80 | (C & 0x3F));
  }
}

// UTF-16LE up to the first NUL, as UTF-8 of at most Capacity characters; a lone surrogate
// becomes U+FFFD.
std::string Utf8(TView Utf16, std::size_t Capacity) {
  std::string Out;
  std::size_t Characters = 0;
  // Capacity counts code points: a surrogate pair moves At by 4 but counts as one character. A
  // trailing odd byte is ignored.
  for (std::size_t At = 0; At + 1 < Utf16.size() && Characters < Capacity; At += 2, ++Characters) {
    char32_t C = Get16(Utf16, At);
    if (C == 0) break;
    // A high surrogate followed by a low one combines; e.g. D800 DC00 gives U+10000. Any surrogate
    // still left, high or low, becomes U+FFFD below.
    if (C >= 0xD800 && C < 0xDC00 && At + 3 < Utf16.size()) {
      const char32_t Low = Get16(Utf16, At + 2);
      if (Low >= 0xDC00 && Low < 0xE000) {
        C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
        At += 2;
      }
    }
    if (C >= 0xD800 && C < 0xE000) C = 0xFFFD;
    AppendUtf8(Out, C);
  }
  return Out;
}

// The high and low 16 bits of each word, high word first; e.g. 0x00010002 and 0x00030004 give
// 1.2.3.4.
std::string DottedVersion(std::uint32_t MS, std::uint32_t LS) {
  return std::to_string(MS >> 16) + '.' + std::to_string(MS & 0xFFFF) + '.' + std::to_string(LS >> 16) + '.' +
         std::to_string(LS & 0xFFFF);
}

// Values not listed give an empty name.
std::string OSName(std::uint32_t OS) {
  switch (OS) {
    case 0x1:
      return "Windows 3.X";
    case 0x4:
      return "Windows 32 bits";
    case 0x10000:
      return "DOS";
    case 0x10001:
      return "Windows 16 bits + DOS";
    case 0x10004:
      return "Windows 32 bits + DOS";
    case 0x40000:
      return "NT";
    case 0x40004:
      return "Windows 32 bits + NT";
    default:
      return {};
  }
}

// For drivers and fonts Subtype picks a 1-based entry; a subtype out of range, or a type not
// listed, gives an empty name.
std::string TypeName(std::uint32_t Type, std::uint32_t Subtype) {
  static constexpr const char* kDrivers[] = {"Pilote imprimante",    "Pilote clavier",     "Pilote langage",
                                             "Pilote affichage",     "Pilote souris",      "Pilote réseau",
                                             "Pilote système",       "Pilote installable", "Pilote son",
                                             "Pilote communications"};
  static constexpr const char* kFonts[] = {"Police matricielle", "Police vectorielle", "Police TrueType"};
  switch (Type) {
    case 1:
      return "Application";
    case 2:
      return "DLL";
    case 3:
      return Subtype >= 1 && Subtype <= std::size(kDrivers) ? kDrivers[Subtype - 1] : "";
    case 4:
      return Subtype >= 1 && Subtype <= std::size(kFonts) ? kFonts[Subtype - 1] : "";
    case 5:
      return "Périphérique virtuel";
    case 7:
      return "Librairie statique";
    default:
      return {};
  }
}

void ReadFixedInfo(TView Fixed, TVersionInfo& Info) {
  // The fixed part must be the full 52 bytes and start with its signature word; otherwise Info
  // keeps its empty fields.
  if (Fixed.size() < 52 || Get32(Fixed, 0) != 0xFEEF04BD) return;
  const auto Word = [&](int Index) { return Get32(Fixed, static_cast<std::size_t>(4 * Index)); };
  Info.FixedVersion = DottedVersion(Word(2), Word(3));
  Info.FixedProductVersion = DottedVersion(Word(4), Word(5));
  // Word 7 holds the flags and word 6 the mask of valid flags, so a flag counts only when both
  // have it.
  const std::uint32_t Flags = Word(7) & Word(6);
  Info.PreRelease = Flags & 0x2;
  Info.Patched = Flags & 0x4;
  Info.PrivateBuild = Flags & 0x8;
  Info.SpecialBuild = Flags & 0x20;
  Info.FileOS = OSName(Word(8));
  Info.FileType = TypeName(Word(9), Word(10));
}

// The string table's key for the first translation, e.g. u"040904B0".
std::optional<std::u16string> FirstTranslation(TView Block, const TNode& Root) {
  // Translation is looked up under VarFileInfo; its value counts characters when its type is 1,
  // else bytes.
  const auto Vars = FindChild(Block, Root, u"VarFileInfo");
  const auto List = Vars ? FindChild(Block, *Vars, u"Translation") : std::nullopt;
  const auto Pairs = List ? Value(Block, *List, List->Type == 1 ? 2 : 1) : std::nullopt;
  if (!Pairs || Pairs->size() < 4) return std::nullopt;
  char Hex[9];
  // The first language and code page, each as four uppercase hex digits; the ASCII digits widen
  // one by one to char16_t.
  std::snprintf(Hex, sizeof Hex, "%04X%04X", Get16(*Pairs, 0), Get16(*Pairs, 2));
  return std::u16string(Hex, Hex + 8);
}

bool ReadBlock(TView Block, TVersionInfo& Info, std::size_t Capacity) {
  const auto Root = ParseNode(Block, 0, Block.size());
  // Only a root keyed VS_VERSION_INFO is a version block; its own value, counted in bytes, is the
  // fixed part.
  if (!Root || Root->Key != u"VS_VERSION_INFO") return false;
  if (const auto Fixed = Value(Block, *Root, 1)) ReadFixedInfo(*Fixed, Info);

  const auto Language = FirstTranslation(Block, *Root);
  const auto Strings = FindChild(Block, *Root, u"StringFileInfo");
  const auto Table = Language && Strings ? FindChild(Block, *Strings, *Language) : std::nullopt;
  // With no translation, no string table, or none for the first translation, the block still
  // counts as read, with only the fixed fields set.
  if (!Table) return true;
  const std::pair<std::u16string_view, std::string*> kWanted[] = {{u"FileDescription", &Info.FileDescription},
                                                                  {u"LegalCopyright", &Info.LegalCopyright},
                                                                  {u"FileVersion", &Info.FileVersion},
                                                                  {u"Comments", &Info.Comments}};
  for (const auto& [Key, Text] : kWanted) {
    const auto String = FindChild(Block, *Table, Key);
    // String values count characters whatever the node's type says.
    const auto Chars = String ? Value(Block, *String, 2) : std::nullopt;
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

// Info is reset on entry and again on every failure, so a false result never leaves part of a
// block behind.
bool ReadVersionInfo(const std::string& FileName, TVersionInfo& Info, std::size_t Capacity) noexcept {
  Info = {};
  try {
    TFile File(FileName);
    auto Block = PeVersionBlock(File);
    // Both searches share File and so its read budget; ELF is tried only when no PE version block
    // is found.
    if (!Block) Block = ElfVersionBlock(File);
    if (!Block || !ReadBlock(*Block, Info, Capacity)) {
      Info = {};
      return false;
    }
    // String texts are already limited by Utf8; the fixed texts are cut here to the same Capacity.
    for (std::string* Text : {&Info.FixedVersion, &Info.FixedProductVersion, &Info.FileOS, &Info.FileType})
      Cut(*Text, Capacity);
    return true;
  } catch (...) {
    Info = {};
    return false;
  }
}

}  // namespace velorin
