#include "FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Exceptions.h"

namespace velorin {

TFileStream::TFileStream(const std::string& FileName, std::size_t WindowSize)
    : FFileName(FileName), FOwnWindow(WindowSize < 4096 ? 4096 : WindowSize), FWindow(FOwnWindow) {
  Open();
}

TFileStream::TFileStream(const std::string& FileName, std::span<uint8_t> Window)
    : FFileName(FileName), FWindow(Window) {
  Open();
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::Open() {
  // O_NONBLOCK: opening a FIFO must not wait for a writer; its reads then fail instead of hanging.
  FHandle = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FHandle < 0) throw EFOpenError(FFileName, errno);
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) {
    const int Error = errno;
    ::close(FHandle);
    FHandle = -1;
    throw EFOpenError(FFileName, Error);
  }
  FSize = S_ISREG(St.st_mode) ? static_cast<int64_t>(St.st_size) : 0;
  FModified = St.st_mtime;
  ::posix_fadvise(FHandle, 0, 0, POSIX_FADV_SEQUENTIAL);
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
  FWindowLen = 0;
  const std::size_t Got = PRead(Pos, FWindow.data(), FWindow.size());
  FWindowPos = Pos;
  FWindowLen = static_cast<int64_t>(Got);
  if (Got < Count) throw EReadError(FFileName, 0);
}

void TFileStream::ReadAtSlow(int64_t Pos, void* Dest, std::size_t Count) {
  if (Count > FWindow.size()) {
    // Larger than the window (an ID3v2 tag with pictures): straight into the caller's buffer.
    if (PRead(Pos, static_cast<uint8_t*>(Dest), Count) < Count) throw EReadError(FFileName, 0);
    return;
  }
  Fill(Pos, Count);
  std::memcpy(Dest, FWindow.data(), Count);
}

}  // namespace velorin
