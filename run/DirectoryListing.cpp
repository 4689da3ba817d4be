#include "DirectoryListing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "FileStream.h"

namespace velorin {

std::string RelativePath(const std::string& Path, const std::string& Root) {
  return Path.size() > Root.size() + 1 ? Path.substr(Root.size() + 1) : std::string();
}

std::shared_ptr<TDirectory> TDirectory::Open(int Parent, const std::string& Name, bool FollowLink,
                                             bool TryNoAtime, int& Error) {
  const int Flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (FollowLink ? 0 : O_NOFOLLOW);
  const int Handle = OpenNoAtime(Parent, Name.c_str(), Flags, TryNoAtime);
  if (Handle < 0) {
    Error = errno;
    return nullptr;
  }
  DIR* Dir = ::fdopendir(Handle);
  if (Dir == nullptr) {
    Error = errno;
    ::close(Handle);
    return nullptr;
  }
  return std::shared_ptr<TDirectory>(new TDirectory(Dir));
}

TDirectory::TDirectory(DIR* Dir) : FDir(Dir), FHandle(::dirfd(Dir)) {}

TDirectory::~TDirectory() { ::closedir(FDir); }

TDirectoryListing TDirectory::List(TFormatSet Formats) {
  TDirectoryListing Listing;
  const uid_t Self = ::geteuid();
  // O_NOATIME is for the file's owner and the privileged; for anyone else it only costs an open.
  const auto NoAtimeAllowed = [Self](const struct stat& St) { return Self == 0 || St.st_uid == Self; };
  while (true) {
    errno = 0;
    const dirent* Entry = ::readdir(FDir);
    if (Entry == nullptr) {
      Listing.Error = errno;
      break;
    }
    const std::string Name = Entry->d_name;
    if (Name.empty() || Name[0] == '.') continue;  // hidden, ".", ".."
    const std::optional<TFormat> Named = FormatOfName(Name);
    const bool Wanted = Named && Formats.Has(*Named);
    const TFormat Format = Named.value_or(TFormat::Mp3);
    struct stat Own {};
    if (::fstatat(FHandle, Name.c_str(), &Own, AT_SYMLINK_NOFOLLOW) != 0) {
      const int Error = errno;
      if (Error == ENOENT) continue;  // removed since the directory was read
      // Named unless the directory itself tells a kind that would never be tested or entered.
      const unsigned char Type = Entry->d_type;
      if (Wanted && (Type == DT_REG || Type == DT_LNK || Type == DT_UNKNOWN))
        Listing.Files.push_back({Name, 0, 0, false, false, Error, 0, 0, 0, Format});
      else if (Type == DT_DIR || Type == DT_UNKNOWN)
        Listing.Directories.push_back({Name, 0, false, Error});
      continue;
    }
    if (S_ISDIR(Own.st_mode)) {
      Listing.Directories.push_back({Name, Own.st_mtime, NoAtimeAllowed(Own), 0});
      continue;
    }
    if (!Wanted) continue;
    struct stat Target = Own;
    if (S_ISLNK(Own.st_mode) && ::fstatat(FHandle, Name.c_str(), &Target, 0) != 0) {
      const int Error = errno;
      // A link that leads nowhere is no file; one the system will not follow is a problem.
      if (Error != ENOENT && Error != ENOTDIR && Error != ELOOP)
        Listing.Files.push_back({Name, 0, 0, false, false, Error, 0, 0, 0, Format});
      continue;
    }
    if (S_ISREG(Target.st_mode))
      Listing.Files.push_back(
          {Name, static_cast<int64_t>(Target.st_size), Target.st_mtime, S_ISLNK(Own.st_mode),
           NoAtimeAllowed(Target), 0, static_cast<uint64_t>(Target.st_dev),
           static_cast<uint64_t>(Target.st_ino),
           static_cast<int64_t>(Target.st_mtim.tv_sec) * 1'000'000'000 + Target.st_mtim.tv_nsec, Format});
  }
  std::sort(Listing.Files.begin(), Listing.Files.end(),
            [](const auto& A, const auto& B) { return A.Name < B.Name; });
  std::sort(Listing.Directories.begin(), Listing.Directories.end(),
            [](const auto& A, const auto& B) { return A.Name < B.Name; });
  return Listing;
}

}  // namespace velorin
