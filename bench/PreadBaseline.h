#pragma once

// The baselines a walk over whole files is measured against: the same files read with pread(2)
// in pieces, untouched, and with every byte looked at.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velorin {

// Reads the file with pread(2) in pieces of Buffer's size; folds one byte per piece into Sink.
inline int64_t PlainPread(const std::string& Path, std::vector<uint8_t>& Buffer, uint64_t& Sink) {
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    std::perror(Path.c_str());
    std::exit(2);
  }
  int64_t Total = 0;
  for (;;) {
    const ssize_t N = ::pread(Handle, Buffer.data(), Buffer.size(), Total);
    if (N <= 0) break;
    Sink += Buffer[static_cast<std::size_t>(N) - 1];
    Total += N;
  }
  ::close(Handle);
  return Total;
}

// The same reads, every byte looked at (XORed into Sink 8 bytes at a time): what any check that
// reads every byte cannot go below.
inline int64_t TouchingPread(const std::string& Path, std::vector<uint8_t>& Buffer, uint64_t& Sink) {
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    std::perror(Path.c_str());
    std::exit(2);
  }
  int64_t Total = 0;
  uint64_t Xor = 0;
  for (;;) {
    const ssize_t N = ::pread(Handle, Buffer.data(), Buffer.size(), Total);
    if (N <= 0) break;
    for (ssize_t I = 0; I + 8 <= N; I += 8) {
      uint64_t Word;
      std::memcpy(&Word, Buffer.data() + I, sizeof Word);
      Xor ^= Word;
    }
    Total += N;
  }
  Sink += Xor;
  ::close(Handle);
  return Total;
}

}  // namespace velorin
