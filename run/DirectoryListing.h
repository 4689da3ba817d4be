#pragma once

#include <dirent.h>
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "Formats.h"

namespace velorin {

// One directory's entries as the scan sees them, each list in byte order of the names.
struct TDirectoryListing {
  struct TFile {
    std::string Name;
    int64_t Size = 0;
    std::time_t Modified = 0;
    // A symbolic link to a regular file: opened following the link.
    bool Link = false;
    // Whether O_NOATIME may be asked for when it is opened (our own file, or we are privileged).
    bool NoAtimeAllowed = false;
    // The errno of an entry that could not be examined; then only Name is known.
    int Error = 0;
    // Which file it is and its modification time to the nanosecond, for a catalogue.
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t ModifiedNs = 0;
    // The format its name stands for.
    TFormat Format = TFormat::Mp3;
  };
  struct TSubdirectory {
    std::string Name;
    std::time_t Modified = 0;
    bool NoAtimeAllowed = false;
    // The errno of an entry that could not be examined; then only Name is known.
    int Error = 0;
  };
  // Visible regular files (or links to one) whose name stands for one of the listing's formats
  // (".mp3", ".flac"... in any letter case), and visible entries with such a name that could not
  // be examined.
  std::vector<TFile> Files;
  // Visible directories, not "." or ".."; links to directories are left out, so no loops. Also
  // the visible entries that could not be examined and may be directories.
  std::vector<TSubdirectory> Directories;
  // The errno when reading the directory failed part way; the lists hold what was read before.
  int Error = 0;
};

// A directory open for listing and for opening its entries by name. Its handle stays open as
// long as the object, so that entries listed through it can be opened relative to it later, from
// any thread, at any depth: no path longer than one name ever reaches the system.
class TDirectory {
 public:
  // Opens Name in the directory open as Parent (AT_FDCWD: a path from the working directory). A
  // symbolic link in Name's place is followed only with FollowLink. Returns nothing and sets
  // Error to the errno when it cannot be opened.
  static std::shared_ptr<TDirectory> Open(int Parent, const std::string& Name, bool FollowLink,
                                          bool TryNoAtime, int& Error);
  ~TDirectory();
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;

  int Handle() const { return FHandle; }
  // Reads the entries (once: the directory is read from where the last read ended). Hidden
  // entries (names beginning with ".") and everything that is neither a regular file nor a
  // directory (FIFOs, sockets, devices, dangling links) are left out; an entry that vanished
  // since it was read is too. Files are listed when their names stand for one of Formats.
  TDirectoryListing List(TFormatSet Formats = TFormatSet::Default());

 private:
  explicit TDirectory(DIR* Dir);

  DIR* FDir;
  int FHandle;
};

// Path with the root's length + 1 characters removed: empty for the root itself, the bare name
// for an entry directly in it (also when the root was typed with a trailing separator).
std::string RelativePath(const std::string& Path, const std::string& Root);

}  // namespace velorin
