// The message catalogue: locale to Windows language, section names, the INI reading rules and
// loading MessageTable from a message file.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "IniFile.h"
#include "MessageTable.h"
#include "Mp3Bytes.h"
#include "Translation.h"

using namespace velorin;

namespace {

constexpr int kFrench = 0x040C;
constexpr int kGerman = 0x0407;
constexpr int kItalian = 0x0410;
constexpr int kJapanese = 0x0411;
constexpr int kDutch = 0x0413;
constexpr int kEnglish = 0x0409;

TEST(Translation, LanguageFromLocale) {
  struct TCase {
    const char* LcAll;
    const char* LcMessages;
    const char* Lang;
    int Expected;
  };
  const TCase Cases[] = {
      {nullptr, nullptr, "fr_FR.UTF-8", kFrench},
      {nullptr, nullptr, "de_DE", kGerman},
      {nullptr, nullptr, "it_IT", kItalian},
      {nullptr, nullptr, "ja_JP.eucJP", kJapanese},
      {nullptr, nullptr, "nl_NL", kDutch},
      {nullptr, nullptr, "fr", kFrench},
      {nullptr, nullptr, "de.UTF-8", kGerman},
      {nullptr, nullptr, "en_US@euro", kEnglish},
      {nullptr, nullptr, "nb_NO.UTF-8", 0x0414},
      {nullptr, nullptr, "sr_RS@latin", 0x041A},
      {nullptr, nullptr, "fil_PH", 0x0464},
      {nullptr, nullptr, "C", kEnglish},
      {nullptr, nullptr, "C.UTF-8", kEnglish},
      {nullptr, nullptr, "POSIX", kEnglish},
      {nullptr, nullptr, "", kEnglish},
      {nullptr, nullptr, nullptr, kEnglish},
      {nullptr, nullptr, "xx_YY", kEnglish},
      {nullptr, nullptr, "f", kEnglish},  // a prefix of a code is not that code
      // LC_ALL beats LC_MESSAGES beats LANG; empty ones count as unset.
      {"it_IT", "de_DE", "fr_FR", kItalian},
      {"", "de_DE", "fr_FR", kGerman},
      {nullptr, "de_DE", "fr_FR", kGerman},
      {"", "", "fr_FR", kFrench},
      {"C", "de_DE", "fr_FR", kEnglish},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.LcAll ? C.LcAll : "null") + " / " + (C.LcMessages ? C.LcMessages : "null") +
                 " / " + (C.Lang ? C.Lang : "null"));
    EXPECT_EQ(PrimaryLanguageFromLocale(C.LcAll, C.LcMessages, C.Lang), C.Expected);
  }
}

TEST(Translation, SectionNames) {
  struct TCase {
    int LangId;
    const char* Section;
    const char* Legacy;
  };
  const TCase Cases[] = {
      {kEnglish, "09", "09"},  {kFrench, "0C", "0C"}, {kGerman, "07", "07"}, {kItalian, "10", "00"},
      {kJapanese, "11", "01"}, {kDutch, "13", "03"},  {0x0C0C, "0C", "0C"},  // French (Canada)
      {0x0491, "91", "01"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.LangId);
    EXPECT_EQ(LanguageSection(C.LangId), C.Section);
    EXPECT_EQ(LegacyLanguageSection(C.LangId), C.Legacy);
  }
}

TEST(Translation, MessageFileName) {
  const std::pair<const char*, const char*> Cases[] = {
      {"/x/velorin.exe", "/x/velorin.msg"},
      {"/usr/bin/velorin", "/usr/bin/velorin.msg"},
      {"/opt/v.1/velorin", "/opt/v.1/velorin.msg"},
      {"/opt/v.1/velorin.bin", "/opt/v.1/velorin.msg"},
      {"velorin", "velorin.msg"},
      {"./velorin.x.y", "./velorin.x.msg"},
  };
  for (const auto& [Exe, Msg] : Cases) EXPECT_EQ(MessageFileName(Exe), Msg) << Exe;
}

// Beside the executable first, then ../share/velorin/ as installed; a directory does not count, and
// with no file the name beside the executable comes back (reading it changes nothing).
TEST(Translation, FindMessageFile) {
  TTempDir Dir;
  const std::string Exe = Dir.Write("bin/velorin", {});
  const std::string Beside = Dir.File("bin/velorin.msg");
  const std::string Installed = Dir.File("share/velorin/velorin.msg");
  EXPECT_EQ(FindMessageFile(Exe), Beside);
  std::filesystem::create_directories(Installed);
  EXPECT_EQ(FindMessageFile(Exe), Beside);
  std::filesystem::remove(Installed);

  Dir.Write("share/velorin/velorin.msg", Text("[0C]\n"));
  EXPECT_TRUE(std::filesystem::equivalent(FindMessageFile(Exe), Installed));
  // The installed name follows the executable's, as the one beside it does.
  EXPECT_EQ(FindMessageFile(Dir.File("bin/velorin-dev")), Dir.File("bin/velorin-dev.msg"));
  EXPECT_TRUE(std::filesystem::equivalent(FindMessageFile(Dir.File("bin/velorin.bin")), Installed));

  Dir.Write("bin/velorin.msg", Text("[0C]\n"));
  EXPECT_EQ(FindMessageFile(Exe), Beside);
}

// MessageTable is global: each test starts from the English defaults and leaves them behind.
class TMessageFile : public ::testing::Test {
 protected:
  void TearDown() override {
    MessageTable = FSaved;
    CurrentLanguageSection = FSavedSection;
  }

  std::string Write(std::string_view Contents, const std::string& Name = "velorin.msg") const {
    return FDir.Write(Name, Text(Contents));
  }
  // Every entry but those listed keeps its default.
  void ExpectOthersDefault(std::initializer_list<int> Changed) const {
    for (int I = 0; I < kMessageCount; ++I) {
      if (std::find(Changed.begin(), Changed.end(), I) == Changed.end()) {
        EXPECT_EQ(Msg(I), Default(I)) << I;
      }
    }
  }
  const std::string& Default(int I) const { return FSaved[static_cast<std::size_t>(I)]; }

  TTempDir FDir;
  const std::array<std::string, kMessageCount> FSaved = MessageTable;
  const std::string FSavedSection = CurrentLanguageSection;
};

TEST_F(TMessageFile, ReplacesFromTheCurrentLanguageOnly) {
  const std::string File = Write(
      "[07]\n5=&Ausf\xC3\xBChren\n6=Testet die Dateien\n"
      "[0C]\n5=&Ex\xC3\xA9"
      "cuter\n");
  LoadMessageTable(File, kFrench);
  EXPECT_EQ(Msg(msgExecute),
            "&Ex\xC3\xA9"
            "cuter");
  ExpectOthersDefault({msgExecute});
  EXPECT_EQ(CurrentLanguageSection, "0C");
}

TEST_F(TMessageFile, LegacySectionOnlyWhenTheFileLacksTheNewOne) {
  // Italian 0x10 was "[00]" under the older rule.
  LoadMessageTable(Write("[00]\n5=&Esegui\n"), kItalian);
  EXPECT_EQ(Msg(msgExecute), "&Esegui");
  EXPECT_EQ(CurrentLanguageSection, "00");
  MessageTable = FSaved;

  LoadMessageTable(Write("[01]\n5=Jikkou\n", "ja.msg"), kJapanese);
  EXPECT_EQ(Msg(msgExecute), "Jikkou");
  MessageTable = FSaved;

  // The new section wins, even an empty one: the legacy section is not read entry by entry.
  LoadMessageTable(Write("[10]\n5=&Esegui\n[00]\n6=Legacy\n", "both.msg"), kItalian);
  EXPECT_EQ(Msg(msgExecute), "&Esegui");
  ExpectOthersDefault({msgExecute});
  EXPECT_EQ(CurrentLanguageSection, "10");
  LoadMessageTable(Write("[10]\n[00]\n5=Legacy\n", "empty.msg"), kItalian);
  EXPECT_EQ(Msg(msgExecute), "&Esegui");

  // No section for the language at all: nothing changes.
  LoadMessageTable(Write("[03]\n0=Dutch legacy\n", "nl.msg"), kGerman);
  EXPECT_EQ(Msg(0), Default(0));
}

TEST_F(TMessageFile, KeysAreThePlainDecimalIndexes) {
  LoadMessageTable(Write("[0c]\n"
                         "05=leading zero\n-1=negative\n" +
                         std::to_string(kMessageCount) +
                         "=past the end\n+5=sign\n"
                         "5=\n6=\"\"\n"  // empty values keep the default
                         "0=Premier\n0=Second\n"
                         "51 = Temps\n"
                         "7=a, b, c; 100% %41 & \"x\"\n"),
                   kFrench);
  EXPECT_EQ(Msg(0), "Premier");
  EXPECT_EQ(Msg(51), "Temps");
  EXPECT_EQ(Msg(7), "a, b, c; 100% %41 & \"x\"");
  ExpectOthersDefault({0, 7, 51});
}

TEST_F(TMessageFile, Windows1252AndUtf8ReadAlike) {
  const std::pair<const char*, std::string_view> Files[] = {
      {"windows-1252",
       "[0C]\r\n5=Ex\xE9"
       "cuter \x80\r\n"},
      {"utf-8",
       "[0C]\r\n5=Ex\xC3\xA9"
       "cuter \xE2\x82\xAC\r\n"},
      {"utf-8 with bom",
       "\xEF\xBB\xBF[0C]\n5=Ex\xC3\xA9"
       "cuter \xE2\x82\xAC\n"},
  };
  for (const auto& [Name, Contents] : Files) {
    SCOPED_TRACE(Name);
    LoadMessageTable(Write(Contents, Name), kFrench);
    EXPECT_EQ(Msg(msgExecute),
              "Ex\xC3\xA9"
              "cuter \xE2\x82\xAC");
    MessageTable = FSaved;
  }
}

TEST_F(TMessageFile, MissingOrUnreadableFileChangesNothing) {
  LoadMessageTable(FDir.File("absent.msg"), kFrench);
  LoadMessageTable(FDir.Path().string(), kFrench);  // a directory
  ExpectOthersDefault({});
  EXPECT_EQ(CurrentLanguageSection, "0C");
}

// Sets environment variables for the scope and puts the old values back.
class TScopedEnv {
 public:
  TScopedEnv(std::initializer_list<std::pair<const char*, const char*>> Vars) {
    for (const auto& [Name, Value] : Vars) {
      const char* Old = std::getenv(Name);
      FOld.emplace_back(Name, Old ? std::optional<std::string>(Old) : std::nullopt);
      ::setenv(Name, Value, 1);
    }
  }
  ~TScopedEnv() {
    for (const auto& [Name, Old] : FOld) Old ? ::setenv(Name, Old->c_str(), 1) : ::unsetenv(Name);
  }
  TScopedEnv(const TScopedEnv&) = delete;
  TScopedEnv& operator=(const TScopedEnv&) = delete;

 private:
  std::vector<std::pair<const char*, std::optional<std::string>>> FOld;
};

TEST_F(TMessageFile, ForLocaleReadsTheEnvironmentAndTheExecutablesFile) {
  Write(
      "[07]\n5=&Ausf\xC3\xBChren\n[0C]\n5=&Ex\xC3\xA9"
      "cuter\n");
  {
    // An empty LC_ALL counts as unset, and LC_MESSAGES comes before LANG.
    const TScopedEnv Env{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE.UTF-8"}, {"LANG", "fr_FR.UTF-8"}};
    LoadMessageTableForLocale(FDir.File("velorin"));
  }
  EXPECT_EQ(Msg(msgExecute), "&Ausf\xC3\xBChren");
  EXPECT_EQ(CurrentLanguageSection, "07");
}

TEST_F(TMessageFile, ForLocaleReadsTheInstalledFile) {
  Write(
      "[0C]\n5=&Ex\xC3\xA9"
      "cuter\n",
      "share/velorin/velorin.msg");
  {
    const TScopedEnv Env{{"LC_ALL", "fr_FR.UTF-8"}};
    LoadMessageTableForLocale(Write("", "bin/velorin"));
  }
  EXPECT_EQ(Msg(msgExecute),
            "&Ex\xC3\xA9"
            "cuter");
}

// The profile-string rules, on names the message file does not use.
TEST(IniFile, ProfileStringRules) {
  TTempDir Dir;
  const TIniFile Ini(Dir.Write("rules.ini", Text("; leading comment\r\n"
                                                 "Orphan=before any section\r\n"
                                                 "[ Main ] trailing text\r\n"
                                                 "  Name  =  padded value \t \r\n"
                                                 "Quoted=\"  inner blanks  \"\r\n"
                                                 "Single='single'\r\n"
                                                 "Mixed=\"a'\r\n"
                                                 "Lone=\"\r\n"
                                                 "Inner=say \"hi\" & 'bye'\r\n"
                                                 "List=a,b;c %20 100%\r\n"
                                                 "Equals=a=b\r\n"
                                                 "  ; Commented=yes\r\n"
                                                 "NoEquals\r\n"
                                                 "Dup=first\r\n"
                                                 "DUP=second\r\n"
                                                 "Empty=\r\n"
                                                 "[other]\r\n"
                                                 "Name=other\r\n"
                                                 "[MAIN]\r\n"
                                                 "Late=merged\r\n"
                                                 "name=too late\n")));
  const std::pair<const char*, const char*> Cases[] = {
      {"Name", "padded value"},
      {"NAME", "padded value"},
      {"Quoted", "  inner blanks  "},
      {"Single", "single"},
      {"Mixed", "\"a'"},
      {"Lone", "\""},
      {"Inner", "say \"hi\" & 'bye'"},
      {"List", "a,b;c %20 100%"},
      {"Equals", "a=b"},
      {"Commented", "default"},
      {"; Commented", "default"},
      {"NoEquals", "default"},
      {"Dup", "first"},
      {"Empty", ""},
      {"Late", "merged"},
      {"Orphan", "default"},
      {"Absent", "default"},
  };
  for (const auto& [Key, Value] : Cases) EXPECT_EQ(Ini.ReadString("main", Key, "default"), Value) << Key;
  EXPECT_EQ(Ini.ReadString("Other", "name", "default"), "other");
  EXPECT_EQ(Ini.ReadString("absent", "Name", "default"), "default");
  EXPECT_TRUE(Ini.SectionExists("MAIN"));
  EXPECT_FALSE(Ini.SectionExists("absent"));
}

// A file is UTF-8 only if all of it is; otherwise every byte is read as Windows-1252.
TEST(IniFile, EncodingIsDecidedForTheWholeFile) {
  const std::pair<std::string_view, std::string_view> Cases[] = {
      // Valid UTF-8, up to four-byte sequences, is kept as is.
      {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
      // One stray byte turns the valid sequence before it into two Windows-1252 characters.
      {"\xC3\xA9 \xE9", "\xC3\x83\xC2\xA9 \xC3\xA9"},
      // Overlong form, surrogate and truncated sequence are not UTF-8.
      {"\xC0\xAF", "\xC3\x80\xC2\xAF"},
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},
      // The code page's own characters in 80-9F; the unassigned 81 8D 8F 90 9D become C1 controls.
      {"\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8A\x8B\x8C\x8D\x8E\x8F",
       "\xE2\x82\xAC\xC2\x81\xE2\x80\x9A\xC6\x92\xE2\x80\x9E\xE2\x80\xA6\xE2\x80\xA0\xE2\x80\xA1"
       "\xCB\x86\xE2\x80\xB0\xC5\xA0\xE2\x80\xB9\xC5\x92\xC2\x8D\xC5\xBD\xC2\x8F"},
      {"\x90\x91\x92\x93\x94\x95\x96\x97\x98\x99\x9A\x9B\x9C\x9D\x9E\x9F",
       "\xC2\x90\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xE2\x80\x93\xE2\x80\x94"
       "\xCB\x9C\xE2\x84\xA2\xC5\xA1\xE2\x80\xBA\xC5\x93\xC2\x9D\xC5\xBE\xC5\xB8"},
      // Latin-1 above 9F.
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},
  };
  TTempDir Dir;
  for (const auto& [Bytes, Utf8] : Cases) {
    const TIniFile Ini(Dir.Write("enc.ini", Text(std::string("[s]\nk=") + std::string(Bytes) + "\n")));
    EXPECT_EQ(Ini.ReadString("s", "k", ""), Utf8) << testing::PrintToString(std::string(Bytes));
  }
}

}  // namespace
