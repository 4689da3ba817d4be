#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velorin {

// A readable, seekable byte stream: what the tag readers and the file analysis need of a file.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Position() const = 0;
  // Any position is accepted; only a read beyond the end fails.
  virtual void Seek(int64_t Pos) = 0;
  virtual int64_t Size() const = 0;
  // Reads exactly Count bytes at Position and moves past them, or throws EReadError.
  virtual void ReadBuffer(void* Dest, std::size_t Count) = 0;
};

// Bytes held in memory, read through the same interface as a file.
class TMemoryStream final : public TStream {
 public:
  explicit TMemoryStream(std::vector<uint8_t> Bytes, std::string Name = "<memory>")
      : FBytes(std::move(Bytes)), FName(std::move(Name)) {}
  int64_t Position() const override { return FPos; }
  void Seek(int64_t Pos) override { FPos = Pos; }
  int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
  void ReadBuffer(void* Dest, std::size_t Count) override;

 private:
  std::vector<uint8_t> FBytes;
  std::string FName;
  int64_t FPos = 0;
};

}  // namespace velorin
