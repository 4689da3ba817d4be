#pragma once

#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "Stream.h"

namespace velorin {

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
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Position() const override { return FPos; }
  void Seek(int64_t Pos) override { FPos = Pos; }
  // The size at the moment of opening.
  int64_t Size() const override { return FSize; }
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
  const std::string& FileName() const { return FFileName; }
  std::size_t WindowSize() const { return FWindow.size(); }

 private:
  void Open();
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
  int64_t FPos = 0;
  std::vector<uint8_t> FOwnWindow;
  std::span<uint8_t> FWindow;
  int64_t FWindowPos = 0;
  int64_t FWindowLen = 0;
};

}  // namespace velorin
