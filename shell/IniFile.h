#pragma once

#include <map>
#include <string>

namespace velorin {

// A read-only INI file following the Windows profile-string rules: "[name]" lines open a section,
// "key=value" lines give its entries, ";" starts a comment line. Section and key names match
// regardless of ASCII case; blanks around names and values are trimmed and one pair of matching
// quotes around a value is removed. Values are otherwise kept verbatim (no escapes, no lists).
// The file is read as UTF-8, or as Windows-1252 when it is not valid UTF-8; values are UTF-8.
class TIniFile {
 public:
  // Reads the whole file now; a missing or unreadable file gives an empty one.
  explicit TIniFile(const std::string& FileName);

  // The value of Key in Section, or Default when either is absent.
  std::string ReadString(const std::string& Section, const std::string& Key,
                         const std::string& Default) const;
  // Whether the file has a "[Section]" line, even one without entries.
  bool SectionExists(const std::string& Section) const;

 private:
  void Parse(const std::string& Text);

  // Lower-case section name -> lower-case key -> value; the first of equal keys is kept.
  std::map<std::string, std::map<std::string, std::string>> FSections;
};

}  // namespace velorin
