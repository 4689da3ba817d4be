#include "FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Exceptions.h"

namespace velorin {

namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer; its reads then fail instead of hanging.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

}  // namespace

int OpenNoAtime(int DirHandle, const char* Name, int Flags, bool TryNoAtime) {
  if (TryNoAtime) {
    const int Handle = ::openat(DirHandle, Name, Flags | O_NOATIME);
    if (Handle >= 0 || errno != EPERM) return Handle;
  }
  return ::openat(DirHandle, Name, Flags);
}

TFileStream::TFileStream(const std::string& FileName, std::size_t WindowSize)
    : FFileName(FileName), FOwnWindow(WindowSize < 4096 ? 4096 : WindowSize), FWindow(FOwnWindow) {
  Open(AT_FDCWD, FFileName.c_str(), kReadFlags, true);
}

TFileStream::TFileStream(const std::string& FileName, std::span<uint8_t> Window)
    : FFileName(FileName), FWindow(Window) {
  Open(AT_FDCWD, FFileName.c_str(), kReadFlags, true);
}

TFileStream::TFileStream(const TFileAt& At, std::string FileName, std::span<uint8_t> Window)
    : FFileName(std::move(FileName)), FWindow(Window) {
  OpenListed(At);
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// One open and one fstat: everything the test needs to know of the file besides its bytes.
void TFileStream::Open(int DirHandle, const char* Name, int Flags, bool TryNoAtime) {
  FHandle = OpenNoAtime(DirHandle, Name, Flags, TryNoAtime);
  if (FHandle < 0) throw EFOpenError(FFileName, errno);
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) Refuse(EFOpenError(FFileName, errno));
  Keep(St);
}

// The entry is first reached with O_PATH, which opens nothing: whatever was swapped in since the
// listing (a device, a FIFO) is looked at with fstat and never opened, so no driver acts on it.
// Only a regular file is then opened for reading, through the handle's own name in /proc: that
// is exactly the file checked, however the entry changes meanwhile. Where /proc is missing it is
// opened by name again and must be the same file (a swap in between still reaches the other).
void TFileStream::OpenListed(const TFileAt& At) {
  FHandle = ::openat(At.DirHandle, At.Name.c_str(), O_PATH | O_CLOEXEC | (At.FollowLink ? 0 : O_NOFOLLOW));
  if (FHandle < 0) throw EFOpenError(FFileName, errno);
  struct stat Checked {};
  if (::fstat(FHandle, &Checked) != 0) Refuse(EFOpenError(FFileName, errno));
  // A link where the listing saw a file fails as an open with O_NOFOLLOW does.
  if (S_ISLNK(Checked.st_mode)) Refuse(EFOpenError(FFileName, ELOOP));
  if (!S_ISREG(Checked.st_mode)) Refuse(EFOpenError(FFileName, std::string("Not a regular file")));
  const int Path = FHandle;
  const std::string Own = "/proc/self/fd/" + std::to_string(Path);
  FHandle = OpenNoAtime(AT_FDCWD, Own.c_str(), kReadFlags, At.TryNoAtime);
  if (FHandle < 0 && errno == ENOENT)
    FHandle = OpenNoAtime(At.DirHandle, At.Name.c_str(), kReadFlags | (At.FollowLink ? 0 : O_NOFOLLOW),
                          At.TryNoAtime);
  const int Error = errno;
  ::close(Path);
  if (FHandle < 0) throw EFOpenError(FFileName, Error);
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) Refuse(EFOpenError(FFileName, errno));
  if (St.st_dev != Checked.st_dev || St.st_ino != Checked.st_ino)
    Refuse(EFOpenError(FFileName, std::string("Not a regular file")));
  Keep(St);
}

void TFileStream::Refuse(const EFOpenError& Error) {
  ::close(FHandle);
  FHandle = -1;
  throw Error;
}

void TFileStream::Keep(const struct stat& St) {
  FSize = S_ISREG(St.st_mode) ? static_cast<int64_t>(St.st_size) : 0;
  FModified = St.st_mtime;
  FMode = static_cast<int64_t>(St.st_mode);
  FDevice = static_cast<uint64_t>(St.st_dev);
  FInode = static_cast<uint64_t>(St.st_ino);
  FModifiedNs = static_cast<int64_t>(St.st_mtim.tv_sec) * 1'000'000'000 + St.st_mtim.tv_nsec;
}

void TFileStream::CompleteChecksum(TRegionChecksum& Sink) {
  FChecksum = nullptr;
  Sink.Take(FWindowPos, FWindow.data(), static_cast<std::size_t>(FWindowLen));
  while (Sink.Next() < Sink.End()) {
    const auto Count = static_cast<std::size_t>(std::min<int64_t>(Sink.End() - Sink.Next(), FWindow.size()));
    const int64_t Pos = Sink.Next();
    Sink.Take(Pos, Map(Pos, Count), Count);
  }
}

void TFileStream::AdviseSequential() const { ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL); }

int64_t TFileStream::NextData(int64_t Pos) const {
  // The handle's offset is free to move: every read gives its own position.
  const off_t Data = ::lseek(FHandle, static_cast<off_t>(Pos), SEEK_DATA);
  if (Data >= 0) return std::clamp<int64_t>(Data, Pos, std::max(FSize, Pos));
  if (errno != ENXIO) return Pos;
  // Past the end, or a hole up to it; a file cut since it was opened is read, and the read fails.
  struct stat St {};
  if (::fstat(FHandle, &St) != 0 || St.st_size < FSize) return Pos;
  return std::max(FSize, Pos);
}

std::size_t TFileStream::PRead(int64_t Pos, uint8_t* Dest, std::size_t Count) {
  if (Pos < 0) throw EReadError(FFileName, EINVAL);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t N = ::pread(FHandle, Dest + Done, Count - Done, static_cast<off_t>(Pos) + Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EReadError(FFileName, errno);
    }
    if (N == 0) break;
    Done += static_cast<std::size_t>(N);
  }
  return Done;
}

void TFileStream::Fill(int64_t Pos, std::size_t Count) {
  int64_t From = Pos;
  if (FChecksum != nullptr) {
    FChecksum->Take(FWindowPos, FWindow.data(), static_cast<std::size_t>(FWindowLen));
    // The walk reads only each frame's header, so the window may move past a frame's last bytes;
    // it starts at the next byte to hash instead while that leaves room for what is asked.
    const int64_t Next = FChecksum->Next();
    if (Next < Pos && Next < FChecksum->End() &&
        Pos - Next <= static_cast<int64_t>(FWindow.size()) - static_cast<int64_t>(Count))
      From = Next;
  }
  const auto Needed = static_cast<std::size_t>(Pos - From) + Count;
  FWindowLen = 0;
  // Asking for no more than the file holds saves the read that would only find its end.
  std::size_t Want = std::max(Needed, std::min(FReadAhead, FWindow.size()));
  if (From >= 0 && From < FSize && static_cast<uint64_t>(FSize - From) < Want)
    Want = std::max(Needed, static_cast<std::size_t>(FSize - From));
  const std::size_t Got = PRead(From, FWindow.data(), Want);
  FWindowPos = From;
  FWindowLen = static_cast<int64_t>(Got);
  if (Got < Needed) throw EReadError(FFileName, 0);
}

void TFileStream::ReadAtSlow(int64_t Pos, void* Dest, std::size_t Count) {
  if (Count > FWindow.size()) {
    // Larger than the window (an ID3v2 tag with pictures): straight into the caller's buffer.
    if (PRead(Pos, static_cast<uint8_t*>(Dest), Count) < Count) throw EReadError(FFileName, 0);
    return;
  }
  Fill(Pos, Count);
  std::memcpy(Dest, FWindow.data() + (Pos - FWindowPos), Count);
}

}  // namespace velorin
