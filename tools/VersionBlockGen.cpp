// version_block_gen: writes a C++ source whose one array is our executable's version information,
// laid out as the Windows version information block (VS_VERSIONINFO) so that one reader serves
// Windows executables and ours, and placed in the ELF section the reader looks for.
//
// Usage: version_block_gen OUTPUT.cpp A.B.C.D Name=Value...
// A.B.C.D is the fixed file and product version; every Name=Value (UTF-8) becomes a string of the
// table 040904B0 (US English, Unicode), in the order given.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Utf8.h"
#include "VersionInfo.h"

namespace {

using TBytes = std::vector<std::uint8_t>;

void Put16(TBytes& B, std::uint32_t V) {
  B.push_back(static_cast<std::uint8_t>(V));
  B.push_back(static_cast<std::uint8_t>(V >> 8));
}

void Put32(TBytes& B, std::uint32_t V) {
  Put16(B, V & 0xFFFF);
  Put16(B, V >> 16);
}

void Set16(TBytes& B, std::size_t At, std::uint32_t V) {
  B[At] = static_cast<std::uint8_t>(V);
  B[At + 1] = static_cast<std::uint8_t>(V >> 8);
}

void Pad(TBytes& B) {
  while (B.size() % 4 != 0) B.push_back(0);
}

// Strict UTF-8 as UTF-16, a code point above U+FFFF as a surrogate pair.
std::u16string Utf16(std::string_view Utf8) {
  std::u16string Out;
  for (std::string_view Rest = Utf8; !Rest.empty();) {
    const auto C = velorin::DecodeUtf8(Rest);
    if (!C) throw std::runtime_error("not UTF-8: " + std::string(Utf8));
    Rest.remove_prefix(C->Length);
    if (C->CodePoint >= velorin::kFirstSupplementary) {
      const char32_t Offset = C->CodePoint - velorin::kFirstSupplementary;
      Out.push_back(static_cast<char16_t>(velorin::kHighSurrogateFirst + (Offset >> 10)));
      Out.push_back(static_cast<char16_t>(velorin::kLowSurrogateFirst + (Offset & 0x3FF)));
    } else {
      Out.push_back(static_cast<char16_t>(C->CodePoint));
    }
  }
  return Out;
}

// One node: length, value length, type (1 text, 0 binary), the key with its NUL, padding, the
// value, then every child at the next 32-bit boundary. Nodes start at 32-bit boundaries of the
// block, so padding relative to the node is padding relative to the block.
TBytes Node(std::u16string_view Key, std::uint16_t Type, const TBytes& Value, std::uint16_t ValueLength,
            const std::vector<TBytes>& Children = {}) {
  TBytes B(6, 0);
  for (const char16_t C : Key) Put16(B, C);
  Put16(B, 0);
  if (!Value.empty() || !Children.empty()) Pad(B);
  B.insert(B.end(), Value.begin(), Value.end());
  for (const TBytes& Child : Children) {
    Pad(B);
    B.insert(B.end(), Child.begin(), Child.end());
  }
  if (B.size() > 0xFFFF) throw std::runtime_error("version information longer than 64 KiB");
  Set16(B, 0, static_cast<std::uint32_t>(B.size()));
  Set16(B, 2, ValueLength);
  Set16(B, 4, Type);
  return B;
}

TBytes StringNode(std::string_view Name, std::string_view Value) {
  const std::u16string Text = Utf16(Value);
  TBytes Bytes;
  for (const char16_t C : Text) Put16(Bytes, C);
  Put16(Bytes, 0);
  return Node(Utf16(Name), 1, Bytes, static_cast<std::uint16_t>(Text.size() + 1));
}

// The four 16-bit parts of A.B.C.D as the fixed info's most and least significant words.
void ParseVersion(const std::string& Text, std::uint32_t& MS, std::uint32_t& LS) {
  std::istringstream In(Text);
  unsigned long Part[4] = {};
  char Dot[3] = {};
  In >> Part[0] >> Dot[0] >> Part[1] >> Dot[1] >> Part[2] >> Dot[2] >> Part[3];
  if (!In || !In.eof() || Dot[0] != '.' || Dot[1] != '.' || Dot[2] != '.')
    throw std::runtime_error("version is not A.B.C.D: " + Text);
  for (const unsigned long P : Part)
    if (P > 0xFFFF) throw std::runtime_error("version part above 65535: " + Text);
  MS = static_cast<std::uint32_t>(Part[0] << 16 | Part[1]);
  LS = static_cast<std::uint32_t>(Part[2] << 16 | Part[3]);
}

TBytes VersionBlock(const std::string& Version, const std::vector<std::string>& Strings) {
  std::uint32_t MS = 0, LS = 0;
  ParseVersion(Version, MS, LS);
  TBytes Fixed;
  for (const std::uint32_t V : {0xFEEF04BDu, 0x00010000u,   // signature, structure version
                                MS, LS, MS, LS,             // file and product version
                                0x3Fu, 0u,                  // flags mask, flags
                                0x40004u, 1u, 0u, 0u, 0u})  // Windows 32 bits + NT, application
    Put32(Fixed, V);

  std::vector<TBytes> StringNodes;
  for (const std::string& Pair : Strings) {
    const std::size_t Eq = Pair.find('=');
    if (Eq == std::string::npos || Eq == 0) throw std::runtime_error("not Name=Value: " + Pair);
    StringNodes.push_back(
        StringNode(std::string_view(Pair).substr(0, Eq), std::string_view(Pair).substr(Eq + 1)));
  }
  const TBytes Translation = {0x09, 0x04, 0xB0, 0x04};  // 0409, 04B0
  return Node(u"VS_VERSION_INFO", 0, Fixed, static_cast<std::uint16_t>(Fixed.size()),
              {Node(u"StringFileInfo", 1, {}, 0, {Node(u"040904B0", 1, {}, 0, StringNodes)}),
               Node(u"VarFileInfo", 1, {}, 0, {Node(u"Translation", 0, Translation, 4)})});
}

std::string Source(const TBytes& Block) {
  std::ostringstream Out;
  Out << "// Generated by version_block_gen: this executable's version information.\n"
         "#include <cstdint>\n\n"
         "namespace {\n"
         "__attribute__((used, aligned(4), section(\""
      << velorin::kVersionSectionName << "\"))) const std::uint8_t kVersionBlock[" << Block.size() << "] = {";
  for (std::size_t I = 0; I < Block.size(); ++I) {
    if (I % 16 == 0) Out << "\n   ";
    char Hex[8];
    std::snprintf(Hex, sizeof Hex, " 0x%02X,", Block[I]);
    Out << Hex;
  }
  Out << "\n};\n}  // namespace\n";
  return Out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: version_block_gen OUTPUT.cpp A.B.C.D Name=Value...\n";
    return 2;
  }
  try {
    const std::string Text = Source(VersionBlock(argv[2], std::vector<std::string>(argv + 3, argv + argc)));
    std::ofstream Out(argv[1], std::ios::binary | std::ios::trunc);
    if (!(Out << Text) || !Out.flush()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
  } catch (const std::exception& E) {
    std::cerr << "version_block_gen: " << E.what() << '\n';
    return 1;
  }
  return 0;
}
