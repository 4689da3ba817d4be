/*
 * Implements the reader a codec library pulls a file through: the constructor opens it read-only
 * and non-blocking, rejects anything but a regular file and records its size. Read then uses pread
 * at a private offset that Seek moves by arithmetic alone.
 */
#include "DecodeInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "Exceptions.h"
#include "FileStream.h"

namespace velorin {

TDecodeInput::TDecodeInput(const std::string& FileName) {
  // O_NONBLOCK: opening a FIFO swapped in for the file must not wait for a writer.
  FHandle = OpenNoAtime(AT_FDCWD, FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (FHandle < 0) throw EFOpenError(FileName, errno);
  struct stat St {};
  if (::fstat(FHandle, &St) != 0) {
    // errno is saved first because close may overwrite it.
    const int Error = errno;
    ::close(FHandle);
    throw EFOpenError(FileName, Error);
  }
  if (!S_ISREG(St.st_mode)) {
    ::close(FHandle);
    throw EFOpenError(FileName, std::string("Not a regular file"));
  }
  FSize = static_cast<int64_t>(St.st_size);
}

TDecodeInput::~TDecodeInput() { ::close(FHandle); }

int64_t TDecodeInput::Read(void* Dest, std::size_t Count) {
  for (;;) {
    const ssize_t N = ::pread(FHandle, Dest, Count, static_cast<off_t>(FOffset));
    if (N >= 0) {
      FOffset += N;
      return N;
    }
    if (errno == EINTR) continue;
    FError = errno;
    return -1;
  }
}

bool TDecodeInput::Seek(int64_t Offset, int Whence) {
  int64_t Base = 0;
  if (Whence == SEEK_CUR)
    Base = FOffset;
  else if (Whence == SEEK_END)
    Base = FSize;
  else if (Whence != SEEK_SET)
    return false;
  // Rejects results below 0 or above INT64_MAX without overflowing: with Base 100, Offset -150
  // fails since -150 < -100.
  if (Offset < -Base || Offset > INT64_MAX - Base) return false;
  FOffset = Base + Offset;
  return true;
}

}  // namespace velorin
