#include "DecodeInput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "Exceptions.h"
#include "FileStream.h"

namespace velorin {

TDecodeInput::TDecodeInput(const std::string& FileName)
    : TDecodeInput(TFileAt{AT_FDCWD, FileName, true, true}, FileName) {}

// Opened as the walk opens a file, which refuses all but a regular file without opening it; the
// descriptor is then the reader's own.
TDecodeInput::TDecodeInput(const TFileAt& At, const std::string& FileName) {
  uint8_t Window[4096];
  const TFileStream Stream(At, FileName, Window);
  FHandle = ::fcntl(Stream.Handle(), F_DUPFD_CLOEXEC, 0);
  if (FHandle < 0) throw EFOpenError(FileName, errno);
  FSize = Stream.Size();
}

TDecodeInput::~TDecodeInput() { ::close(FHandle); }

int64_t TDecodeInput::Read(void* Dest, std::size_t Count) {
  if (FOffset >= FSize) return 0;
  Count = static_cast<std::size_t>(std::min<int64_t>(static_cast<int64_t>(Count), FSize - FOffset));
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
  if (Offset < -Base || Offset > INT64_MAX - Base) return false;
  FOffset = Base + Offset;
  return true;
}

}  // namespace velorin
