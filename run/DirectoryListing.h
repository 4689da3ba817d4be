#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace velorin {

// One directory's entries as the scan sees them, each list in byte order of the names.
struct TDirectoryListing {
  struct TFile {
    std::string Name;
    int64_t Size = 0;
    std::time_t Modified = 0;
  };
  // Visible regular files (or links to one) whose name ends in ".mp3" in any letter case.
  std::vector<TFile> Mp3Files;
  // Visible directories, not "." or ".."; links to directories are left out, so no loops.
  std::vector<std::string> Directories;
};

// Lists Dir. Hidden entries (names beginning with ".") and everything that is neither a regular
// file nor a directory (FIFOs, sockets, devices, dangling links) are left out. A directory that
// cannot be read lists as empty.
TDirectoryListing ListDirectory(const std::string& Dir);

// Extension from the last "." to the end, upper-cased in a-z only, is ".MP3".
bool HasMp3Extension(const std::string& Name);

// Path with the root's length + 1 characters removed: empty for the root itself, the bare name
// for an entry directly in it (also when the root was typed with a trailing separator).
std::string RelativePath(const std::string& Path, const std::string& Root);

}  // namespace velorin
