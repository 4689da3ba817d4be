#pragma once

#include <string>

// The message file: an INI file next to the executable, named like it with the extension ".msg",
// holding one section per language, named by the Windows primary-language number in two hex
// digits ("[0C]" for French), with the replacement for MessageTable[N] under the key "N":
//
//   [0C]
//   5=&Exécuter
//
// Files written for the older rule name their section by the low four bits of that number only
// ("[00]" for Italian 0x10); such a section is read when the file has none under the full number.

namespace velorin {

// Windows identifier of the user's language: the first non-empty of LC_ALL, LC_MESSAGES and LANG
// (any may be null), its code before "_", "." or "@", as SUBLANG_DEFAULT << 10 | primary language
// (0x040C for "fr_FR.UTF-8"); "C", "POSIX", empty and unknown languages give English, 0x0409.
int PrimaryLanguageFromLocale(const char* LcAll, const char* LcMessages, const char* Lang);

// The section name for the language: its primary-language number in upper-case hex ("0C").
std::string LanguageSection(int LangId);

// The older section name: the low four bits of the language number in two hex digits ("00" for
// Italian, 0x10).
std::string LegacyLanguageSection(int LangId);

// The message file of the executable: its path with the extension replaced by (or, without one,
// extended by) ".msg".
std::string MessageFileName(const std::string& ExecutablePath);

// The message file the executable reads: MessageFileName(ExecutablePath) when it exists, else
// ../share/velorin/ plus that file's name from the executable's directory when that exists (where
// an installed program keeps it), else MessageFileName(ExecutablePath).
std::string FindMessageFile(const std::string& ExecutablePath);

// Replaces MessageTable entries by the non-empty values of the language's section (or of its
// legacy section when the file has no such section); a missing file changes nothing.
void LoadMessageTable(const std::string& MessageFile, int LangId);

// LoadMessageTable with FindMessageFile(ExecutablePath) and the language of the environment.
void LoadMessageTableForLocale(const std::string& ExecutablePath);

// The section the last LoadMessageTable read from (LanguageSection of English before any load).
extern std::string CurrentLanguageSection;

}  // namespace velorin
