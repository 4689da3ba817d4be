#pragma once

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "Exceptions.h"
#include "Stream.h"

namespace velorin {

// A file as a directory listing found it: its name in the directory open as DirHandle, so that
// no path longer than one name is ever handed to the system, however deep the file lies.
struct TFileAt {
  int DirHandle = -1;
  std::string Name;
  // The listing saw a symbolic link to a regular file: the link is followed. Otherwise a link
  // found in the entry's place (swapped in since the listing) is not, and the open fails.
  bool FollowLink = false;
  // False when the system is known to refuse O_NOATIME for the file (another user's), which
  // saves an open that would fail.
  bool TryNoAtime = true;
};

// openat with O_NOATIME added where the system allows it (the file's owner, or a privileged
// caller): a check must not change the access times it finds. Refused (EPERM), it opens without.
// Returns the handle, or -1 with errno set.
int OpenNoAtime(int DirHandle, const char* Name, int Flags, bool TryNoAtime = true);

// A file opened read-only (nobody else is locked out) and read through a window: one pread
// fills the window, and reads inside it are plain copies, so a frame walk that reads 4 bytes per
// frame costs about one system call per window. No mmap: a file that shrinks while it is read
// gives EReadError, not a crash.
class TFileStream final : public TStream {
 public:
  static constexpr std::size_t kDefaultWindow = 256 * 1024;

  // Opens FileName with a window of its own. Throws EFOpenError.
  explicit TFileStream(const std::string& FileName, std::size_t WindowSize = kDefaultWindow);
  // Opens FileName reading through a caller's buffer, which must outlive the stream.
  TFileStream(const std::string& FileName, std::span<uint8_t> Window);
  // Opens the listed file At reading through a caller's buffer; FileName names it in messages.
  // Anything but a regular file is refused without being opened: EFOpenError "Not a regular
  // file" (the other constructors read such a file as empty).
  TFileStream(const TFileAt& At, std::string FileName, std::span<uint8_t> Window);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Position() const override { return FPos; }
  void Seek(int64_t Pos) override { FPos = Pos; }
  // The size at the moment of opening.
  int64_t Size() const override { return FSize; }
  // The open file's descriptor, for a reader of its own to duplicate.
  int Handle() const { return FHandle; }
  void ReadBuffer(void* Dest, std::size_t Count) override {
    ReadAt(FPos, Dest, Count);
    FPos += static_cast<int64_t>(Count);
  }

  // Reads exactly Count bytes at Pos without moving Position, or throws EReadError.
  void ReadAt(int64_t Pos, void* Dest, std::size_t Count) {
    // Nothing to copy: an empty ID3v2 tag body has no buffer, and memcpy must not get null.
    if (Count == 0) return;
    if (InWindow(Pos, Count)) {
      std::memcpy(Dest, FWindow.data() + (Pos - FWindowPos), Count);
      return;
    }
    ReadAtSlow(Pos, Dest, Count);
  }

  // The Count bytes at Pos, valid until the next read. Count must not exceed the window size.
  // Throws EReadError when the file has fewer bytes there.
  const uint8_t* Map(int64_t Pos, std::size_t Count) {
    if (!InWindow(Pos, Count)) Fill(Pos, Count);
    return FWindow.data() + (Pos - FWindowPos);
  }

  // Last-modification time reported for the open file.
  std::time_t ModificationTime() const { return FModified; }
  // Its mode bits (st_mode) at the moment of opening.
  int64_t Mode() const { return FMode; }
  // Which file it is and when it was last modified, to the nanosecond, at the moment of opening.
  uint64_t Device() const { return FDevice; }
  uint64_t Inode() const { return FInode; }
  int64_t ModifiedNs() const { return FModifiedNs; }
  const std::string& FileName() const { return FFileName; }
  std::size_t WindowSize() const { return FWindow.size(); }
  // Where the bytes in the window end: reads before it and after the window's start are copies.
  int64_t WindowEnd() const { return FWindowPos + FWindowLen; }

  // The most bytes a refill of the window reads (at least what is asked for, never more than
  // the window nor past the size at opening); the whole window unless set.
  std::size_t ReadAhead() const { return FReadAhead; }
  void SetReadAhead(std::size_t Bytes) { FReadAhead = Bytes; }
  // Tells the system the rest is read front to back, worth it when it takes more than a window.
  void AdviseSequential() const;
  // Where the first byte the file stores at or after Pos lies: a sparse file's holes read as
  // zeros without being stored, so a search for a non-zero byte skips them. Pos when the system
  // cannot tell; Size() when nothing but a hole follows.
  int64_t NextData(int64_t Pos) const;

  // Hands each window to Sink before a refill replaces it (null: none, the default), so that a
  // region read front to back is hashed on its one read. Sink must outlive its use here.
  void SetChecksum(TRegionChecksum* Sink) { FChecksum = Sink; }
  // Hashes the rest of Sink's region: what the window holds, then window-sized reads.
  void CompleteChecksum(TRegionChecksum& Sink);

 private:
  void Open(int DirHandle, const char* Name, int Flags, bool TryNoAtime);
  void OpenListed(const TFileAt& At);
  // Closes the handle and throws Error.
  [[noreturn]] void Refuse(const EFOpenError& Error);
  // Takes the size, time and mode of the open file.
  void Keep(const struct stat& St);
  bool InWindow(int64_t Pos, std::size_t Count) const {
    return Pos >= FWindowPos && static_cast<int64_t>(Count) <= FWindowLen - (Pos - FWindowPos);
  }
  void ReadAtSlow(int64_t Pos, void* Dest, std::size_t Count);
  void Fill(int64_t Pos, std::size_t Count);
  // Reads up to Count bytes at Pos, retrying short reads; returns the bytes read (less only at
  // the end of the file).
  std::size_t PRead(int64_t Pos, uint8_t* Dest, std::size_t Count);

  std::string FFileName;
  int FHandle = -1;
  int64_t FSize = 0;
  std::time_t FModified = 0;
  int64_t FMode = 0;
  uint64_t FDevice = 0;
  uint64_t FInode = 0;
  int64_t FModifiedNs = 0;
  TRegionChecksum* FChecksum = nullptr;
  int64_t FPos = 0;
  std::vector<uint8_t> FOwnWindow;
  std::span<uint8_t> FWindow;
  std::size_t FReadAhead = static_cast<std::size_t>(-1);
  int64_t FWindowPos = 0;
  int64_t FWindowLen = 0;
};

}  // namespace velorin
