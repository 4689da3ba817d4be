#include "DirectoryListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace velorin {

bool HasMp3Extension(const std::string& Name) {
  const auto Dot = Name.rfind('.');
  if (Dot == std::string::npos || Name.size() - Dot != 4) return false;
  std::string Ext = Name.substr(Dot);
  for (char& C : Ext)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  return Ext == ".MP3";
}

std::string RelativePath(const std::string& Path, const std::string& Root) {
  return Path.size() > Root.size() + 1 ? Path.substr(Root.size() + 1) : std::string();
}

TDirectoryListing ListDirectory(const std::string& Dir) {
  TDirectoryListing Listing;
  const std::unique_ptr<DIR, int (*)(DIR*)> Handle(::opendir(Dir.c_str()), &::closedir);
  if (!Handle) return Listing;
  while (const dirent* Entry = ::readdir(Handle.get())) {
    const std::string Name = Entry->d_name;
    if (Name.empty() || Name[0] == '.') continue;  // hidden, ".", ".."
    const std::string Path = Dir + "/" + Name;
    struct stat Own {};
    if (::lstat(Path.c_str(), &Own) != 0) continue;
    if (S_ISDIR(Own.st_mode)) {
      Listing.Directories.push_back(Name);
      continue;
    }
    if (!HasMp3Extension(Name)) continue;
    struct stat Target = Own;
    if (S_ISLNK(Own.st_mode) && ::stat(Path.c_str(), &Target) != 0) continue;
    if (S_ISREG(Target.st_mode))
      Listing.Mp3Files.push_back({Name, static_cast<int64_t>(Target.st_size), Target.st_mtime});
  }
  std::sort(Listing.Mp3Files.begin(), Listing.Mp3Files.end(),
            [](const auto& A, const auto& B) { return A.Name < B.Name; });
  std::sort(Listing.Directories.begin(), Listing.Directories.end());
  return Listing;
}

}  // namespace velorin
