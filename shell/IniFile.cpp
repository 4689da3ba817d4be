#include "IniFile.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "Utf8.h"

namespace velorin {

namespace {

// Windows-1252 for 0x80-0x9F. The five bytes the code page leaves unassigned (81 8D 8F 90 9D)
// become the C1 controls of the same value, as Windows' own conversion does, so no byte is lost.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

std::string Utf8FromWindows1252(std::string_view S) {
  std::string Out;
  Out.reserve(S.size() * 2);
  for (const char C : S) {
    const auto B = static_cast<uint8_t>(C);
    // The rest of the code page is Latin-1, i.e. the byte is the code point.
    const char32_t Cp = (B >= 0x80 && B <= 0x9F) ? kWindows1252High[B - 0x80] : B;
    AppendUtf8(Out, Cp);
  }
  return Out;
}

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view S) {
  const auto First = S.find_first_not_of(kBlanks);
  if (First == std::string_view::npos) return {};
  return S.substr(First, S.find_last_not_of(kBlanks) - First + 1);
}

// Names match regardless of case, but only ASCII case: the C library's tolower would depend on
// the locale.
std::string AsciiLower(std::string_view S) {
  std::string Out(S);
  for (char& C : Out)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Out;
}

}  // namespace

TIniFile::TIniFile(const std::string& FileName) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return;
  // Streaming the buffer, unlike istreambuf_iterator, turns a read error (e.g. the name of a
  // directory) into a stream state instead of an exception.
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  std::string Bytes = std::move(Buffer).str();
  // A UTF-8 byte order mark only announces the encoding; it is not part of the first line.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (std::string_view(Bytes).starts_with(kBom)) Bytes.erase(0, kBom.size());
  // Message files are often saved by editors in the Windows code page: the whole file is UTF-8
  // or none of it is.
  Parse(IsValidUtf8(Bytes) ? Bytes : Utf8FromWindows1252(Bytes));
}

void TIniFile::Parse(const std::string& Text) {
  std::map<std::string, std::string>* Section = nullptr;  // none before the first "[name]"
  std::istringstream Lines(Text);
  std::string Raw;
  while (std::getline(Lines, Raw)) {
    std::string_view Line = Raw;
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    Line = Trim(Line);
    if (Line.empty() || Line.front() == ';') continue;
    if (Line.front() == '[') {
      // Anything after the closing bracket is ignored; a repeated name continues that section.
      const std::string_view Name = Line.substr(1, Line.find(']') - 1);
      Section = &FSections[AsciiLower(Trim(Name))];
      continue;
    }
    const auto Equal = Line.find('=');
    if (Equal == std::string_view::npos || Section == nullptr) continue;
    std::string_view Value = Trim(Line.substr(Equal + 1));
    if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') && Value.back() == Value.front())
      Value = Value.substr(1, Value.size() - 2);
    // emplace keeps an existing entry: the first of two equal keys wins.
    Section->emplace(AsciiLower(Trim(Line.substr(0, Equal))), std::string(Value));
  }
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
  const auto S = FSections.find(AsciiLower(Trim(Section)));
  if (S == FSections.end()) return Default;
  const auto K = S->second.find(AsciiLower(Trim(Key)));
  return K == S->second.end() ? Default : K->second;
}

bool TIniFile::SectionExists(const std::string& Section) const {
  return FSections.contains(AsciiLower(Trim(Section)));
}

}  // namespace velorin
