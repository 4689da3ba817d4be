#pragma once

#include <cstddef>
#include <string>

namespace velorin {

// A file's version information (the Windows VS_VERSIONINFO block). Texts are UTF-8.
struct TVersionInfo {
  std::string FixedVersion;         // fixed info's file version, "a.b.c.d"
  std::string FixedProductVersion;  // fixed info's product version, "a.b.c.d"
  // The fixed info's flags, as far as its mask declares them valid.
  bool Patched = false;
  bool PreRelease = false;
  bool PrivateBuild = false;
  bool SpecialBuild = false;
  std::string FileOS;    // e.g. "Windows 32 bits + NT"; empty for an OS we have no name for
  std::string FileType;  // e.g. "Application", "Pilote réseau"; empty for an unnamed type
  // From the string table of the first translation.
  std::string FileDescription;
  std::string LegalCopyright;
  std::string FileVersion;
  std::string Comments;
};

// The ELF section our own executables carry their version information block in.
inline constexpr char kVersionSectionName[] = ".velorin_version";

// Reads the version information of a Windows executable (its version resource) or of one of our
// own executables (the section kVersionSectionName), every text cut to Capacity characters. True
// when the file carries a version block; a file without one, unreadable or malformed, leaves
// empty texts and false flags (parts of a damaged block that are intact are still read). Never
// throws.
bool ReadVersionInfo(const std::string& FileName, TVersionInfo& Info, std::size_t Capacity = 255) noexcept;

}  // namespace velorin
