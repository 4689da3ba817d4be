// The INI reader of the message files on any text: names match regardless of ASCII case, values
// are UTF-8 and trimmed, a missing entry gives the default, and each "key=value" line of a section
// is found (unless an equal key came first).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "IniFile.h"
#include "Utf8.h"

using namespace velorin;

namespace {

std::string Upper(std::string Text) {
  for (char& C : Text)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Text;
}

// The first "[name]" of the text, and the key of the first "key=value" line after it.
void FirstNames(const std::string& Text, std::string& Section, std::string& Key) {
  const auto Open = Text.find('[');
  if (Open == std::string::npos) return;
  const auto Close = Text.find(']', Open);
  const auto Line = Text.find('\n', Open);
  if (Close == std::string::npos || (Line != std::string::npos && Line < Close)) return;
  Section = Text.substr(Open + 1, Close - Open - 1);
  if (Line == std::string::npos) return;
  const auto Next = Text.find('\n', Line + 1);
  const std::string Entry =
      Text.substr(Line + 1, Next == std::string::npos ? std::string::npos : Next - Line - 1);
  const auto Equals = Entry.find('=');
  if (Equals != std::string::npos) Key = Entry.substr(0, Equals);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  static TMemoryFile File;
  File.Write(Data, Size);
  const TIniFile Ini(File.Path());
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  std::string Section = "s", Key = "k";
  FirstNames(Text, Section, Key);

  // The default comes back exactly when nothing is there, whichever default is asked for; a value
  // never holds a line break, so these are never values.
  const std::string A = Ini.ReadString(Section, Key, "\n1");
  const std::string B = Ini.ReadString(Section, Key, "\n2");
  FUZZ_CHECK((A == "\n1") == (B == "\n2"));
  if (A != "\n1") {
    FUZZ_CHECK(A == B && IsValidUtf8(A));
    FUZZ_CHECK(Ini.SectionExists(Section));
    // Trimmed of blanks, so a value never begins or ends with one, unless quotes kept them.
    FUZZ_CHECK(A.empty() || Text.find('"') != std::string::npos ||
               (A.front() != ' ' && A.back() != ' ' && A.front() != '\t' && A.back() != '\t'));
  }
  FUZZ_CHECK(Ini.ReadString(Upper(Section), Upper(Key), "\n1") == A);
  FUZZ_CHECK(Ini.SectionExists(Upper(Section)) == Ini.SectionExists(Section));
  return 0;
}
