#include "Translation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string_view>

#include "IniFile.h"
#include "MessageTable.h"

namespace velorin {

std::string CurrentLanguageSection = "09";

namespace {

constexpr int kLangEnglish = 0x09;
constexpr int kSublangDefault = 0x01;

struct TLanguage {
  std::string_view Code;  // ISO 639 code as locale names spell it
  int Primary;            // Windows LANG_* number
};

// ISO 639 codes and the Windows primary-language numbers; several codes may share one number
// (Norwegian Bokmål and Nynorsk; Croatian, Serbian and Bosnian).
constexpr TLanguage kLanguages[] = {
    {"ar", 0x01},  {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
    {"el", 0x08},  {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
    {"is", 0x0F},  {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
    {"nn", 0x14},  {"pl", 0x15}, {"pt", 0x16}, {"rm", 0x17}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A},
    {"sr", 0x1A},  {"bs", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C}, {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F},
    {"ur", 0x20},  {"id", 0x21}, {"uk", 0x22}, {"be", 0x23}, {"sl", 0x24}, {"et", 0x25}, {"lv", 0x26},
    {"lt", 0x27},  {"tg", 0x28}, {"fa", 0x29}, {"vi", 0x2A}, {"hy", 0x2B}, {"az", 0x2C}, {"eu", 0x2D},
    {"mk", 0x2F},  {"tn", 0x32}, {"xh", 0x34}, {"zu", 0x35}, {"af", 0x36}, {"ka", 0x37}, {"fo", 0x38},
    {"hi", 0x39},  {"mt", 0x3A}, {"se", 0x3B}, {"ga", 0x3C}, {"ms", 0x3E}, {"kk", 0x3F}, {"ky", 0x40},
    {"sw", 0x41},  {"tk", 0x42}, {"uz", 0x43}, {"tt", 0x44}, {"bn", 0x45}, {"pa", 0x46}, {"gu", 0x47},
    {"or", 0x48},  {"ta", 0x49}, {"te", 0x4A}, {"kn", 0x4B}, {"ml", 0x4C}, {"as", 0x4D}, {"mr", 0x4E},
    {"sa", 0x4F},  {"mn", 0x50}, {"bo", 0x51}, {"cy", 0x52}, {"km", 0x53}, {"lo", 0x54}, {"gl", 0x56},
    {"sd", 0x59},  {"si", 0x5B}, {"iu", 0x5D}, {"am", 0x5E}, {"ne", 0x61}, {"fy", 0x62}, {"ps", 0x63},
    {"fil", 0x64}, {"dv", 0x65}, {"ha", 0x68}, {"yo", 0x6A}, {"ba", 0x6D}, {"lb", 0x6E}, {"kl", 0x6F},
    {"ig", 0x70},  {"ti", 0x73}, {"so", 0x77}, {"br", 0x7E}, {"ug", 0x80}, {"mi", 0x81}, {"oc", 0x82},
    {"co", 0x83},  {"rw", 0x87}, {"wo", 0x88}, {"gd", 0x91},
};

std::string Hex2(int Value) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string Out;
  do {
    Out.insert(Out.begin(), kDigits[Value & 15]);
    Value >>= 4;
  } while (Value != 0);
  if (Out.size() < 2) Out.insert(Out.begin(), '0');
  return Out;
}

}  // namespace

int PrimaryLanguageFromLocale(const char* LcAll, const char* LcMessages, const char* Lang) {
  // The POSIX precedence of the message category.
  std::string_view Locale;
  for (const char* Value : {LcAll, LcMessages, Lang}) {
    if (Value != nullptr && *Value != '\0') {
      Locale = Value;
      break;
    }
  }
  // "language[_territory][.codeset][@modifier]"; "C" and "POSIX" are not in the table.
  const std::string_view Code = Locale.substr(0, Locale.find_first_of("_.@"));
  const auto Found = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                  [&](const TLanguage& L) { return L.Code == Code; });
  const int Primary = Found == std::end(kLanguages) ? kLangEnglish : Found->Primary;
  return kSublangDefault << 10 | Primary;
}

std::string LanguageSection(int LangId) { return Hex2(LangId & 0x3FF); }

std::string LegacyLanguageSection(int LangId) { return Hex2(LangId & 15); }

std::string MessageFileName(const std::string& ExecutablePath) {
  return std::filesystem::path(ExecutablePath).replace_extension(".msg").string();
}

std::string FindMessageFile(const std::string& ExecutablePath) {
  namespace fs = std::filesystem;
  const fs::path Beside = MessageFileName(ExecutablePath);
  // "bin/../share", not "share": the path is taken as the file system resolves it.
  const fs::path Installed =
      fs::path(ExecutablePath).parent_path() / ".." / "share" / "velorin" / Beside.filename();
  for (const fs::path& Candidate : {Beside, Installed}) {
    std::error_code Ignored;
    if (fs::is_regular_file(Candidate, Ignored)) return Candidate.string();
  }
  return Beside.string();
}

void LoadMessageTable(const std::string& MessageFile, int LangId) {
  const TIniFile Ini(MessageFile);
  CurrentLanguageSection = LanguageSection(LangId);
  if (!Ini.SectionExists(CurrentLanguageSection)) {
    const std::string Legacy = LegacyLanguageSection(LangId);
    if (Ini.SectionExists(Legacy)) CurrentLanguageSection = Legacy;
  }
  for (int Index = 0; Index < kMessageCount; ++Index) {
    // Keys are plain decimal: "05" or "52" never name an entry.
    std::string Text = Ini.ReadString(CurrentLanguageSection, std::to_string(Index), "");
    if (!Text.empty()) MessageTable[static_cast<std::size_t>(Index)] = std::move(Text);
  }
}

void LoadMessageTableForLocale(const std::string& ExecutablePath) {
  LoadMessageTable(
      FindMessageFile(ExecutablePath),
      PrimaryLanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG")));
}

}  // namespace velorin
