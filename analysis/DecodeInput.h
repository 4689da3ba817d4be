#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace velorin {

// A file a codec library reads through callbacks: opened read-only (without touching its access
// time where the system allows), a regular file only, read with pread from an offset of its own,
// so a seek is only arithmetic. Nothing here can change the file.
class TDecodeInput {
 public:
  // Opens FileName. Throws EFOpenError, also for anything but a regular file (a device or a FIFO
  // swapped in for the file would never end).
  explicit TDecodeInput(const std::string& FileName);
  ~TDecodeInput();
  TDecodeInput(const TDecodeInput&) = delete;
  TDecodeInput& operator=(const TDecodeInput&) = delete;

  // Reads up to Count bytes at the offset and moves it on. Returns the bytes read, 0 at the end,
  // -1 on a failure (its errno kept in Error()).
  int64_t Read(void* Dest, std::size_t Count);
  // Moves the offset as fseek does (SEEK_SET, SEEK_CUR, SEEK_END); past the end is allowed (reads
  // there give 0). Returns false, the offset unchanged, for a negative one or an unknown Whence.
  bool Seek(int64_t Offset, int Whence);
  int64_t Tell() const { return FOffset; }
  // The size at the moment of opening.
  int64_t Size() const { return FSize; }
  // errno of the last failed read; 0 when none failed.
  int Error() const { return FError; }

 private:
  int FHandle = -1;
  int64_t FSize = 0;
  int64_t FOffset = 0;
  int FError = 0;
};

}  // namespace velorin
