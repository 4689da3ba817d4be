// ReadVersionInfo on Windows executables and ELF files assembled here byte by byte, on damaged
// ones, on files without version information and on our own two executables.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Mp3Bytes.h"
#include "VersionInfo.h"

#if !defined(VELORIN_EXECUTABLE) || !defined(VELORIN_CHECK)
#error "VELORIN_EXECUTABLE and VELORIN_CHECK must name the velorin and velorin-check binaries"
#endif

using namespace velorin;

namespace {

// Spreads the low Bytes bytes of Value least significant first, or reversed when BigEndian;
// Int(0x1234, 2) gives 34 12, and with BigEndian 12 34.
TBytes Int(uint64_t Value, int Bytes, bool BigEndian = false) {
  TBytes B(static_cast<std::size_t>(Bytes));
  for (int I = 0; I < Bytes; ++I)
    B[static_cast<std::size_t>(BigEndian ? Bytes - 1 - I : I)] = static_cast<uint8_t>(Value >> (8 * I));
  return B;
}
TBytes Le16(uint64_t Value) { return Int(Value, 2); }
TBytes Le32(uint64_t Value) { return Int(Value, 4); }

// Each UTF-16 code unit becomes two little-endian bytes, so a character outside the BMP, held as a
// surrogate pair, takes four bytes.
TBytes Utf16(std::u16string_view Text) {
  TBytes B;
  for (const char16_t C : Text) B = Cat({B, Le16(C)});
  return B;
}

// Adds zero bytes until the size is a multiple of Alignment and adds none when it already is; the
// default 4 is the 32-bit alignment that Build keeps between a node's parts.
void Pad(TBytes& B, std::size_t Alignment = 4) {
  while (B.size() % Alignment != 0) B.push_back(0);
}

// A node of the version block, with room for lies about its own lengths.
struct TNode {
  std::u16string Key;
  uint16_t Type = 1;
  // Raw bytes written after the key, whatever ValueLength claims.
  TBytes Value;
  // Written as given and never derived from Value: String counts UTF-16 units including the NUL,
  // while the fixed info and the translation list count bytes.
  uint16_t ValueLength = 0;
  std::vector<TNode> Children;
  // When set, it is written in place of the length Build measures, so a node can claim more or
  // less than it holds.
  std::optional<uint16_t> Length = std::nullopt;  // instead of the real one
  // False drops the two zero bytes that end the key.
  bool KeyNul = true;
};

// Writes six placeholder bytes, then the key, pads to 4 only when a value or child follows, then
// the value, then each child padded to 4 and built recursively; the header is filled in at the
// end.
TBytes Build(const TNode& N) {
  TBytes B = Cat({Fill(6), Utf16(N.Key), N.KeyNul ? Fill(2) : TBytes{}});
  if (!N.Value.empty() || !N.Children.empty()) Pad(B);
  B = Cat({B, N.Value});
  for (const TNode& Child : N.Children) {
    Pad(B);
    B = Cat({B, Build(Child)});
  }
  // The measured length covers the header, key, value and children, but not any padding after the
  // node, which its parent adds before the next child; a leaf with key u"X" and no value is 6 + 2
  // + 2 = 10 bytes.
  Put(B, 0, Le16(N.Length.value_or(static_cast<uint16_t>(B.size()))));
  Put(B, 2, Le16(N.ValueLength));
  Put(B, 4, Le16(N.Type));
  return B;
}

// A string whose value length counts its characters and the NUL.
TNode String(std::u16string Key, std::u16string_view Value) {
  // Type 1 marks text; for u"9" the value is four bytes and the value length 2.
  return {std::move(Key), 1, Cat({Utf16(Value), Fill(2)}), static_cast<uint16_t>(Value.size() + 1), {}};
}

// Returns the first child whose key matches exactly and throws out_of_range otherwise, so a wrong
// key ends the test with an exception.
TNode& Child(TNode& Parent, std::u16string_view Key) {
  for (TNode& C : Parent.Children)
    if (C.Key == Key) return C;
  throw std::out_of_range("no such child");
}

// Each version is a pair of 32-bit words holding two 16-bit parts, high part first: 0x00020003,
// 0x0004FFFF reads as 2.3.4.65535.
struct TFixed {
  uint32_t FileMS = 0x00010001, FileLS = 0;  // 1.1.0.0
  uint32_t ProductMS = 0x00020003, ProductLS = 0x0004FFFF;
  uint32_t Mask = 0x3F, Flags = 0, OS = 0x40004, Type = 1, Subtype = 0;
  uint32_t Signature = 0xFEEF04BD;
};

// The block the cases start from: the fixed info, the translations 0409/04B0 and 0407/04E4, and a
// string table for each, the one of the second translation first. Its FileVersion string says
// something other than its fixed info.
TNode Block(const TFixed& F = {}) {
  TBytes Fixed;
  // Thirteen little-endian 32-bit words, 52 bytes, the root's value length below.
  for (const uint32_t V : {F.Signature, 0x10000u, F.FileMS, F.FileLS, F.ProductMS, F.ProductLS, F.Mask,
                           F.Flags, F.OS, F.Type, F.Subtype, 0u, 0u})
    Fixed = Cat({Fixed, Le32(V)});
  // It comes first in StringFileInfo but belongs to the second translation, so none of its values
  // may show up in a result.
  const TNode German{u"040704E4",
                     1,
                     {},
                     0,
                     {String(u"FileDescription", u"Falsche Tabelle"), String(u"LegalCopyright", u"Falsch"),
                      String(u"FileVersion", u"9"), String(u"Comments", u"Falsch")}};
  // Its Comments node has neither a value nor a value length, which reads as an empty string.
  const TNode English{u"040904B0",
                      1,
                      {},
                      0,
                      {String(u"CompanyName", u"Somebody"), String(u"FileDescription", u"Velorin test build"),
                       String(u"LegalCopyright", u"© 2026 Ünïcode"), String(u"FileVersion", u"3.0 beta"),
                       TNode{u"Comments", 1, {}, 0, {}}}};
  // Type 0 marks binary data; two language and code page pairs of 16-bit words, so the value
  // length is 8 bytes.
  const TNode Translation{
      u"Translation", 0, Cat({Le16(0x409), Le16(0x4B0), Le16(0x407), Le16(0x4E4)}), 8, {}};
  return {u"VS_VERSION_INFO",
          0,
          Fixed,
          static_cast<uint16_t>(Fixed.size()),
          {TNode{u"StringFileInfo", 1, {}, 0, {German, English}},
           TNode{u"VarFileInfo", 1, {}, 0, {Translation}}}};
}

// A Windows executable with one section ".rsrc" at RVA 0x1000 holding the resource tree:
// RT_ICON (a decoy leading nowhere) and RT_VERSION -> name 1 -> language 0409 -> data entry.
struct TPe {
  TBytes Bytes;
  // Where the fields the damaged cases lie about sit.
  std::size_t ResourceDirectory = 0;  // data directory 2: RVA, size
  // The file offset of the section headers, just after the optional header.
  std::size_t Sections = 0;           // the section table
  std::size_t Resources = 0x200;      // the resource section
  // The root directory's 16-byte header and its first 8-byte entry put the RT_VERSION entry's id
  // 0x18 into the section, and its offset 4 bytes later.
  std::size_t VersionEntry = 0x200 + 0x18;
  // The data entry's RVA, with its size 4 bytes later.
  std::size_t DataEntry = 0x200 + 0x50;
};

TPe PeFile(const TBytes& Block, bool Plus = false) {
  TPe Pe;
  // The optional header is 224 bytes for PE32 and 240 for PE32+, and its count of data directories
  // sits at 92 and 108 respectively.
  const std::size_t OptionalSize = Plus ? 240 : 224, CountAt = Plus ? 108 : 92;
  // The directories follow the count, 8 bytes each, and the resource directory is the third, hence
  // + 4 + 16.
  Pe.ResourceDirectory = 0x58 + CountAt + 4 + 16;
  Pe.Sections = 0x58 + OptionalSize;

  // The root lists two entries; RT_VERSION leads to the directory at 0x20 (16 + 16 bytes past the
  // root), whose entry for name 1 leads to 0x38, whose language entry leads to the data entry at
  // 0x50 without the directory bit; that entry points at RVA 0x1060, where the block starts.
  TBytes Tree = Cat({Fill(14), Le16(2),                        // root: two id entries
                     Le32(3), Le32(0x80000000u | 0x7FFFFF00),  // RT_ICON
                     Le32(16), Le32(0x80000000u | 0x20),       // RT_VERSION
                     Fill(14), Le16(1), Le32(1), Le32(0x80000000u | 0x38), Fill(14), Le16(1), Le32(0x409),
                     Le32(0x50), Le32(0x1000 + 0x60), Le32(Block.size()), Fill(8)});
  // The tree is already 0x60 bytes, so this adds nothing and the block lands exactly where the
  // data entry points.
  Pad(Tree, 0x60);
  Tree = Cat({Tree, Block});
  TBytes Raw = Tree;
  Pad(Raw, 0x200);

  // The headers fill the first 0x200 bytes, where the section's raw data starts.
  TBytes B = Fill(0x200);
  Put(B, 0, Text("MZ"));
  Put(B, 0x3C, Le32(0x40));
  // "PE" with two zero bytes, the machine, one section, 12 zero bytes, then the optional header's
  // size.
  Put(B, 0x40,
      Cat({Text("PE"), Fill(2), Le16(Plus ? 0x8664 : 0x14C), Le16(1), Fill(12), Le16(OptionalSize),
           Le16(0x22)}));
  Put(B, 0x58, Le16(Plus ? 0x20B : 0x10B));
  Put(B, 0x58 + CountAt, Le32(16));
  Put(B, Pe.ResourceDirectory, Cat({Le32(0x1000), Le32(Tree.size())}));
  // Virtual size and RVA 0x1000, raw size and file offset 0x200; the reader has to map RVA 0x1000
  // + x to file offset 0x200 + x.
  Put(B, Pe.Sections,
      Cat({Text(".rsrc"), Fill(3), Le32(Tree.size()), Le32(0x1000), Le32(Raw.size()), Le32(0x200), Fill(12),
           Le32(0x40000040)}));
  Pe.Bytes = Cat({B, Raw});
  return Pe;
}

struct TElfOptions {
  // Wide selects ELF64, Big selects big-endian byte order.
  bool Wide = true, Big = false;
  std::string Name = kVersionSectionName;
  uint32_t Type = 1;  // PROGBITS
  // Override the section header table's offset and the version section's size.
  std::optional<uint64_t> TableAt = std::nullopt, Size = std::nullopt;
  // An entry size of 0 takes the natural 64 or 40 bytes; index 3 names .shstrtab.
  uint16_t EntrySize = 0, NamesIndex = 3;
};

// An ELF file with the sections null, .text, the version section (block at 0x100) and .shstrtab.
TBytes ElfFile(const TBytes& Block, const TElfOptions& O) {
  const int Word = O.Wide ? 8 : 4;
  const auto F = [&](uint64_t V, int Bytes) { return Int(V, Bytes, O.Big); };
  // The names sit at offsets 0 (empty), 1 (.text), 7 (Name) and 8 + Name.size() (.shstrtab), the
  // offsets the sections below refer to.
  const std::string Names = std::string("\0.text\0", 7) + O.Name + std::string("\0.shstrtab\0", 11);
  const uint64_t NamesAt = 0x100 + Block.size();
  // Rounds up to 8: names ending at 0x1A3 put the table at 0x1A8.
  const uint64_t TableAt = (NamesAt + Names.size() + 7) / 8 * 8;
  const uint16_t EntrySize = O.EntrySize ? O.EntrySize : O.Wide ? 64 : 40;

  // The 16-byte identification (class, byte order, version, padding), then type, machine, version,
  // entry, program header offset, section header offset, flags, header size, no program headers,
  // the entry size, four sections and the name table index.
  TBytes B = Cat({Text("\x7F"
                       "ELF"),
                  TBytes{static_cast<uint8_t>(O.Wide ? 2 : 1), static_cast<uint8_t>(O.Big ? 2 : 1), 1},
                  Fill(9), F(2, 2), F(O.Wide ? 0x3E : 3, 2), F(1, 4), F(0, Word), F(0, Word),
                  F(O.TableAt.value_or(TableAt), Word), F(0, 4), F(O.Wide ? 64 : 52, 2), F(0, 2), F(0, 2),
                  F(EntrySize, 2), F(4, 2), F(O.NamesIndex, 2)});
  // Puts the block at 0x100, the offset the version section gives.
  Pad(B, 0x100);
  B = Cat({B, Block, Text(Names)});
  // Aligning to 8 makes the end of the file equal TableAt, so the section headers follow at the
  // offset the header states, unless TableAt was overridden.
  Pad(B, 8);
  const auto Section = [&](uint64_t Name, uint64_t Type, uint64_t Offset, uint64_t Size) {
    // The field order is the same for both classes; only the word-sized fields change width.
    TBytes S = Cat({F(Name, 4), F(Type, 4), F(2, Word), F(0, Word), F(Offset, Word), F(Size, Word), F(0, 4),
                    F(0, 4), F(4, Word), F(0, Word)});
    // A larger entry size pads the entry with zeros instead.
    S.resize(EntrySize);  // entries too small for their fields keep what fits
    return S;
  };
  // Null, an empty .text, the version section and .shstrtab of type 3.
  return Cat({B, Section(0, 0, 0, 0), Section(1, 1, 0x100, 0),
              Section(7, O.Type, 0x100, O.Size.value_or(Block.size())),
              Section(8 + O.Name.size(), 3, NamesAt, Names.size())});
}

class VersionInfoTest : public ::testing::Test {
 protected:
  // Writes the bytes to the same temporary file each time and reads them with Capacity; Info is
  // kept across calls, so a failing read is also checked to clear what an earlier read filled in.
  TVersionInfo Read(const TBytes& Bytes, std::size_t Capacity = 255) {
    Found = ReadVersionInfo(Dir.Write("file", Bytes), Info, Capacity);
    return Info;
  }
  void ExpectEmpty() {
    EXPECT_FALSE(Found);
    // Concatenating the texts checks all of them with one comparison.
    EXPECT_EQ(Info.FixedVersion + Info.FixedProductVersion + Info.FileOS + Info.FileType +
                  Info.FileDescription + Info.LegalCopyright + Info.FileVersion + Info.Comments,
              "");
    EXPECT_FALSE(Info.Patched || Info.PreRelease || Info.PrivateBuild || Info.SpecialBuild);
  }

  TTempDir Dir;
  TVersionInfo Info;
  bool Found = false;
};

TEST_F(VersionInfoTest, ReadsTheFirstTranslationsStringsAndTheFixedInfoOfPe32AndPe32Plus) {
  for (const bool Plus : {false, true}) {
    SCOPED_TRACE(Plus ? "PE32+" : "PE32");
    // The German table comes first, yet the strings must come from the English one, the table of
    // the first translation; FileVersion must come from that string, not from the fixed info.
    Read(PeFile(Build(Block()), Plus).Bytes);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Info.FixedVersion, "1.1.0.0");
    EXPECT_EQ(Info.FixedProductVersion, "2.3.4.65535");
    EXPECT_EQ(Info.FileOS, "Windows 32 bits + NT");
    EXPECT_EQ(Info.FileType, "Application");
    EXPECT_EQ(Info.FileDescription, "Velorin test build");
    EXPECT_EQ(Info.LegalCopyright, "© 2026 Ünïcode");
    EXPECT_EQ(Info.FileVersion, "3.0 beta");
    EXPECT_EQ(Info.Comments, "");
  }
}

// A flag is reported only when Flags and Mask both have its bit: mask 0x0A on flags 0x3F gives
// PreRelease and PrivateBuild only, and mask 0 gives none.
TEST_F(VersionInfoTest, NamesTheOSAndTypeAndReportsOnlyMaskedFlags) {
  struct TCase {
    uint32_t Mask, Flags, OS, Type, Subtype;
    bool Patched, PreRelease, PrivateBuild, SpecialBuild;
    const char* OSName;
    const char* TypeName;
  };
  // The cases include OS values and type/subtype pairs that get no name, such as a subtype named
  // only with another type.
  const TCase Cases[] = {
      {0x3F, 0x3F, 0x40004, 1, 7, true, true, true, true, "Windows 32 bits + NT", "Application"},
      {0x0A, 0x3F, 2, 3, 6, false, true, true, false, "", "Pilote réseau"},
      {0x3F, 0x11, 0x10001, 3, 0, false, false, false, false, "Windows 16 bits + DOS", ""},
      {0x24, 0x2C, 0x40000, 4, 3, true, false, false, true, "NT", "Police TrueType"},
      {0x00, 0x3F, 0x10004, 3, 10, false, false, false, false, "Windows 32 bits + DOS",
       "Pilote communications"},
      {0x3F, 0, 1, 3, 11, false, false, false, false, "Windows 3.X", ""},
      {0x3F, 0, 4, 4, 4, false, false, false, false, "Windows 32 bits", ""},
      {0x3F, 0, 0x10000, 5, 9, false, false, false, false, "DOS", "Périphérique virtuel"},
      {0x3F, 0, 0x40005, 7, 1, false, false, false, false, "", "Librairie statique"},
      {0x3F, 0, 0x40004, 2, 0, false, false, false, false, "Windows 32 bits + NT", "DLL"},
      {0x3F, 0, 0x40004, 6, 0, false, false, false, false, "Windows 32 bits + NT", ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << "type " << C.Type << "/" << C.Subtype << ", flags " << C.Flags);
    TFixed F;
    F.Mask = C.Mask, F.Flags = C.Flags, F.OS = C.OS, F.Type = C.Type, F.Subtype = C.Subtype;
    Read(PeFile(Build(Block(F))).Bytes);
    EXPECT_EQ(Info.Patched, C.Patched);
    EXPECT_EQ(Info.PreRelease, C.PreRelease);
    EXPECT_EQ(Info.PrivateBuild, C.PrivateBuild);
    EXPECT_EQ(Info.SpecialBuild, C.SpecialBuild);
    EXPECT_EQ(Info.FileOS, C.OSName);
    EXPECT_EQ(Info.FileType, C.TypeName);
  }
}

TEST_F(VersionInfoTest, StringValuesEndAtTheirNulAndAreCutToCapacityCharacters) {
  struct TCase {
    std::u16string Value;
    std::optional<uint16_t> ValueLength;
    std::size_t Capacity;
    std::string Expected;
  };
  // The capacity counts characters, not bytes: 255 'é' is 510 bytes of UTF-8; a surrogate pair is
  // one character, and a lone surrogate becomes U+FFFD.
  const TCase Cases[] = {
      {std::u16string(300, u'x'), {}, 255, std::string(255, 'x')},
      {std::u16string(256, u'é'),
       {},
       255,
       [] {
         std::string S;
         for (int I = 0; I < 255; ++I) S += "é";
         return S;
       }()},
      {u"Velorin", {}, 4, "Velo"},
      {u"abc", 0, 255, ""},
      {std::u16string(u"abc\0def", 7), 8, 255, "abc"},
      {u"abc", 3, 255, "abc"},
      {u"a\U0001F600b", {}, 255, "a\U0001F600b"},
      {u"a\U0001F600b", {}, 2, "a\U0001F600"},
      {{u'a', char16_t{0xD800}, u'b'}, {}, 255, "a\uFFFDb"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Expected);
    TNode Root = Block();
    // Only the English table's string is replaced, since that is the one read.
    TNode& Description = Child(Child(Child(Root, u"StringFileInfo"), u"040904B0"), u"FileDescription");
    Description = String(u"FileDescription", C.Value);
    // Overrides the value length String derived, to test a value cut short, one without its NUL
    // and one with a NUL inside.
    if (C.ValueLength) Description.ValueLength = *C.ValueLength;
    Read(PeFile(Build(Root)).Bytes, C.Capacity);
    EXPECT_EQ(Info.FileDescription, C.Expected);
  }
  // The capacity holds for every text, the fixed names too.
  Read(PeFile(Build(Block())).Bytes, 4);
  EXPECT_EQ(Info.FixedVersion, "1.1.");
  EXPECT_EQ(Info.FileType, "Appl");
}

// Damaged blocks and files: what is still intact is read, the rest is missing; nothing crashes.
TEST_F(VersionInfoTest, DamagedBlocksAndFilesLoseOnlyTheDamagedParts) {
  struct TCase {
    const char* Name;
    std::function<void(TNode&)> DamageBlock;
    std::function<void(TPe&)> DamageFile;
    bool Found;
    const char* FixedVersion;
    const char* Description;
    const char* Copyright;
  };
  const auto Strings = [](TNode& Root) -> TNode& {
    return Child(Child(Root, u"StringFileInfo"), u"040904B0");
  };
  const auto NoBlock = [](TNode&) {};
  const auto NoFile = [](TPe&) {};
  // Makes a file damage that overwrites the bytes at Offset.
  const auto At = [](std::size_t Offset, TBytes Bytes) {
    return [=](TPe& Pe) { Put(Pe.Bytes, Offset, Bytes); };
  };
  // Built only for its offsets, which do not depend on the block, so they hold for the file each
  // case builds.
  const TPe Pe = PeFile(Build(Block()));
  // A bad string node loses its table from that node on, and a lone bad value loses only its own
  // string; a lower-case table key finds no table, and the other translation's table is not used
  // instead.
  const TCase Cases[] = {
      {"intact", NoBlock, NoFile, true, "1.1.0.0", "Velorin test build", "© 2026 Ünïcode"},
      // The block.
      {"root longer than the block", [](TNode& R) { R.Length = 0xFFF0; }, NoFile, false, "", "", ""},
      {"root key without NUL", [](TNode& R) { R = {u"VS_VERSION_INFO", 0, {}, 0, {}, {}, false}; }, NoFile,
       false, "", "", ""},
      {"root key of another block", [](TNode& R) { R.Key = u"VS_VERSION_INFX"; }, NoFile, false, "", "", ""},
      {"fixed info longer than the root", [](TNode& R) { R.ValueLength = 0xFFF0; }, NoFile, true, "", "", ""},
      {"fixed info with another signature", [](TNode& R) { Put(R.Value, 0, Le32(0xFEEF04BC)); }, NoFile, true,
       "", "Velorin test build", "© 2026 Ünïcode"},
      {"no fixed info", [](TNode& R) { R.Value.clear(), R.ValueLength = 0; }, NoFile, true, "",
       "Velorin test build", "© 2026 Ünïcode"},
      {"string table longer than its parent", [&](TNode& R) { Strings(R).Length = 0xF000; }, NoFile, true,
       "1.1.0.0", "", ""},
      {"string longer than its table",
       [&](TNode& R) { Child(Strings(R), u"FileDescription").Length = 0x1000; }, NoFile, true, "1.1.0.0", "",
       ""},
      {"string value longer than its node",
       [&](TNode& R) { Child(Strings(R), u"FileDescription").ValueLength = 0x7FFF; }, NoFile, true, "1.1.0.0",
       "", "© 2026 Ünïcode"},
      {"string of length zero before the others",
       [&](TNode& R) {
         // A node claiming length zero, so the walk cannot step past it.
         Strings(R).Children.insert(Strings(R).Children.begin(), TNode{u"X", 1, {}, 0, {}, 0});
       },
       NoFile, true, "1.1.0.0", "", ""},
      {"string key without NUL",
       [&](TNode& R) {
         // A key running into the value without its NUL.
         Strings(R).Children.insert(Strings(R).Children.begin(), TNode{u"X", 1, {}, 0, {}, {}, false});
       },
       NoFile, true, "1.1.0.0", "", ""},
      {"no translation list", [](TNode& R) { R.Children.pop_back(); }, NoFile, true, "1.1.0.0", "", ""},
      {"translation list of one word",
       [](TNode& R) { Child(Child(R, u"VarFileInfo"), u"Translation").ValueLength = 2; }, NoFile, true,
       "1.1.0.0", "", ""},
      {"no table for the first translation", [&](TNode& R) { Strings(R).Key = u"040904b0"; }, NoFile, true,
       "1.1.0.0", "", ""},
      // The executable.
      {"no RT_VERSION resource", NoBlock, At(Pe.VersionEntry, Le32(14)), false, "", "", ""},
      {"e_lfanew past the end", NoBlock, At(0x3C, Le32(0x7FFFFFF0)), false, "", "", ""},
      {"no PE signature", NoBlock, At(0x40, Text("PF")), false, "", "", ""},
      {"optional header neither PE32 nor PE32+", NoBlock, At(0x58, Le16(0x107)), false, "", "", ""},
      {"section table past the end", NoBlock, At(0x46, Le16(0xFFFF)), false, "", "", ""},
      {"resource RVA outside every section", NoBlock, At(Pe.ResourceDirectory, Le32(0x5000)), false, "", "",
       ""},
      {"resource tree smaller than its entries", NoBlock, At(Pe.ResourceDirectory + 4, Le32(0x20)), false, "",
       "", ""},
      {"root directory with more entries than the tree", NoBlock, At(Pe.Resources + 14, Le16(0xFFFF)), false,
       "", "", ""},
      {"directory past the tree", NoBlock, At(Pe.VersionEntry + 4, Le32(0x80000000u | 0x7FFFFF00)), false, "",
       "", ""},
      {"language entry leading to a directory", NoBlock,
       At(Pe.Resources + 0x48 + 4, Le32(0x80000000u | 0x38)), false, "", "", ""},
      {"data entry size past the section", NoBlock, At(Pe.DataEntry + 4, Le32(0x10000)), false, "", "", ""},
      {"data entry RVA outside every section", NoBlock, At(Pe.DataEntry, Le32(0x9000)), false, "", "", ""},
      {"data entry shorter than the block", NoBlock, At(Pe.DataEntry + 4, Le32(40)), false, "", "", ""},
      {"file cut in the block", NoBlock, [](TPe& P) { P.Bytes.resize(P.Resources + 0x80); }, false, "", "",
       ""},
      {"file cut in the headers", NoBlock, [](TPe& P) { P.Bytes.resize(0x60); }, false, "", "", ""},
  };
  // Each case starts from a fresh block and damages the block first, then the file built from it.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TNode Root = Block();
    C.DamageBlock(Root);
    TPe File = PeFile(Build(Root));
    C.DamageFile(File);
    Read(File.Bytes);
    EXPECT_EQ(Found, C.Found);
    EXPECT_EQ(Info.FixedVersion, C.FixedVersion);
    EXPECT_EQ(Info.FileDescription, C.Description);
    EXPECT_EQ(Info.LegalCopyright, C.Copyright);
    if (!C.Found) ExpectEmpty();
  }
}

TEST_F(VersionInfoTest, FindsTheSectionInElfFilesOfEitherClassAndByteOrder) {
  for (const bool Wide : {false, true}) {
    for (const bool Big : {false, true}) {
      SCOPED_TRACE(testing::Message()
                   << (Wide ? "ELF64" : "ELF32") << (Big ? " big" : " little") << " endian");
      // The designated fields are class and byte order; the rest keep their defaults.
      Read(ElfFile(Build(Block()), {Wide, Big}));
      EXPECT_TRUE(Found);
      EXPECT_EQ(Info.FixedVersion, "1.1.0.0");
      EXPECT_EQ(Info.FileDescription, "Velorin test build");
    }
  }
}

TEST_F(VersionInfoTest, DamagedElfFilesHaveNoVersionInformation) {
  const TBytes B = Build(Block());
  // Each case is a little-endian ELF64 file; the offset near the top of 64 bits makes offset plus
  // table size wrap, and a name index of 4 equals the section count.
  const std::pair<const char*, TElfOptions> Cases[] = {
      {"another section name", {.Name = ".velorin_versio"}},
      {"a longer section name", {.Name = ".velorin_version2"}},
      {"section without file data", {.Type = 8}},
      {"section size past the end", {.Size = 0x100000}},
      {"section table past the end", {.TableAt = 0x7FFFFFFFFFFFFF00}},
      {"section table at the end of 64 bits", {.TableAt = ~uint64_t{0} - 8}},
      {"section entries too small", {.EntrySize = 16}},
      {"name table index past the table", {.NamesIndex = 4}},
  };
  for (const auto& [Name, Options] : Cases) {
    SCOPED_TRACE(Name);
    Read(ElfFile(B, Options));
    ExpectEmpty();
  }
}

TEST_F(VersionInfoTest, FilesWithoutVersionInformationGiveEmptyResults) {
  // Opening a FIFO for reading waits for a writer, so this case only ends when the reader does not
  // block on it.
  const std::string Fifo = Dir.File("fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  // A Linux executable without the section, a text file starting with "MZ", an empty file, a
  // missing one, a directory and the FIFO.
  for (const std::string& Name : {std::string("/bin/true"), Dir.Write("text.txt", Text("MZ is not enough\n")),
                                  Dir.Write("empty", {}), Dir.File("missing"), Dir.Path().string(), Fifo}) {
    SCOPED_TRACE(Name);
    Found = ReadVersionInfo(Name, Info);
    ExpectEmpty();
  }
}

TEST_F(VersionInfoTest, OurExecutablesCarryTheProjectsVersion) {
  for (const char* Executable : {VELORIN_EXECUTABLE, VELORIN_CHECK}) {
    SCOPED_TRACE(Executable);
    Found = ReadVersionInfo(Executable, Info);
    EXPECT_TRUE(Found);
    EXPECT_EQ(Info.FixedVersion, VELORIN_FIXED_VERSION);
    EXPECT_EQ(Info.FixedProductVersion, VELORIN_FIXED_VERSION);
    EXPECT_EQ(Info.FileOS, "Windows 32 bits + NT");
    EXPECT_EQ(Info.FileType, "Application");
    EXPECT_FALSE(Info.Patched || Info.PreRelease || Info.PrivateBuild || Info.SpecialBuild);
    EXPECT_EQ(Info.FileDescription, VELORIN_DESCRIPTION);
    EXPECT_EQ(Info.LegalCopyright, VELORIN_COPYRIGHT);
    EXPECT_EQ(Info.FileVersion, VELORIN_VERSION);
    EXPECT_EQ(Info.Comments, VELORIN_COMMENTS);
  }
}

// What a program printed on standard output, and its exit status.
std::pair<std::string, int> Output(const std::string& Command) {
  std::string Text;
  // The shell runs Command, which is why paths are single-quoted below.
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (Pipe == nullptr) return {"", -1};
  char Buffer[4096];
  // Reads until fread returns 0, at the end of the output or on an error.
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Text.append(Buffer, N);
  const int Status = ::pclose(Pipe);
  // Gives -1 both when popen fails and when the program does not exit normally, for instance on a
  // signal.
  return {Text, WIFEXITED(Status) ? WEXITSTATUS(Status) : -1};
}

// --version says the same version on one line, and the window's --help its usage; neither needs
// a display.
TEST_F(VersionInfoTest, BothProgramsTellTheirVersion) {
  // Removing these variables shows that neither option needs a display; velorin-check is run
  // without them.
  const std::string NoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ";
  EXPECT_EQ(Output(NoDisplay + "'" VELORIN_EXECUTABLE "' --version"),
            std::make_pair(std::string("velorin " VELORIN_VERSION "\n"), 0));
  EXPECT_EQ(Output("'" VELORIN_CHECK "' --version"),
            std::make_pair(std::string("velorin-check " VELORIN_VERSION "\n"), 0));
  const auto [Help, Exit] = Output(NoDisplay + "'" VELORIN_EXECUTABLE "' --help");
  EXPECT_EQ(Exit, 0);
  // Each text must occur somewhere in the help, which is printed when it is missing.
  for (const char* Text : {"Usage: velorin [QT-OPTION...] [DIR]\n", "--version", "checks DIR"})
    EXPECT_NE(Help.find(Text), std::string::npos) << Text << "\n" << Help;
}

}  // namespace
