#pragma once

// Builds MP3 fixtures byte by byte (frame headers, frames, ID3 tags, Xing frames) and writes them
// into a temporary directory of the test's own.

#include <stdlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace velorin {

using TBytes = std::vector<uint8_t>;
using THeaderBytes = std::array<uint8_t, 4>;

// Headers the tests use most, with the frame lengths the format gives them.
inline constexpr THeaderBytes kMpeg1L3 = {0xFF, 0xFB, 0x90, 0x64};  // 128 kbit/s, 44100 Hz, joint stereo
inline constexpr int64_t kMpeg1L3Length = 417;
inline constexpr int64_t kMpeg1L3Bps = 128000;
inline constexpr THeaderBytes kMpeg1L3Mono = {0xFF, 0xFB, 0x90, 0xC4};
inline constexpr THeaderBytes kMpeg2L3 = {0xFF, 0xF3, 0x80, 0x00};  // 64 kbit/s, 22050 Hz, stereo
inline constexpr int64_t kMpeg2L3Length = 208;
inline constexpr THeaderBytes kMpeg2L3Mono = {0xFF, 0xF3, 0x80, 0xC0};

inline TBytes Fill(int64_t Count, uint8_t Value = 0) {
  return TBytes(static_cast<std::size_t>(Count), Value);
}

inline TBytes Text(std::string_view S) { return TBytes(S.begin(), S.end()); }

inline TBytes Cat(std::initializer_list<TBytes> Parts) {
  TBytes All;
  for (const TBytes& Part : Parts) All.insert(All.end(), Part.begin(), Part.end());
  return All;
}

inline void Put(TBytes& Target, int64_t Offset, const TBytes& Part) {
  if (Offset < 0 || Offset + static_cast<int64_t>(Part.size()) > static_cast<int64_t>(Target.size()))
    throw std::out_of_range("Put beyond the fixture");
  std::copy(Part.begin(), Part.end(), Target.begin() + Offset);
}

inline TBytes BigEndian32(uint32_t Value) {
  return {static_cast<uint8_t>(Value >> 24), static_cast<uint8_t>(Value >> 16),
          static_cast<uint8_t>(Value >> 8), static_cast<uint8_t>(Value)};
}

inline TBytes Synchsafe(uint32_t Value) {
  return {static_cast<uint8_t>((Value >> 21) & 0x7F), static_cast<uint8_t>((Value >> 14) & 0x7F),
          static_cast<uint8_t>((Value >> 7) & 0x7F), static_cast<uint8_t>(Value & 0x7F)};
}

// One frame: the header, then Length - 4 payload bytes of Payload.
inline TBytes Frame(const THeaderBytes& Header, int64_t Length, uint8_t Payload = 0) {
  TBytes B = Fill(Length, Payload);
  std::copy(Header.begin(), Header.end(), B.begin());
  return B;
}

inline TBytes Frames(const THeaderBytes& Header, int64_t Length, int Count, uint8_t Payload = 0) {
  TBytes B;
  for (int I = 0; I < Count; ++I) {
    const TBytes F = Frame(Header, Length, Payload);
    B.insert(B.end(), F.begin(), F.end());
  }
  return B;
}

// A 128-byte ID3v1 block: the magic, the title, everything else zero but the genre.
inline TBytes ID3v1Block(std::string_view Title = "", uint8_t Genre = 0) {
  TBytes B = Fill(128);
  Put(B, 0, Text("TAG"));
  Put(B, 3, Text(Title.substr(0, 30)));
  B[127] = Genre;
  return B;
}

// An ID3v2 frame: identifier, big-endian size of Body, two zero flag bytes, Body.
inline TBytes ID3v2Frame(std::string_view ID, const TBytes& Body) {
  return Cat({Text(ID), BigEndian32(static_cast<uint32_t>(Body.size())), Fill(2), Body});
}

// The 10-byte ID3v2 header with its size bytes as given (they need not be synchsafe).
inline TBytes ID3v2Header(uint8_t Version, uint8_t Revision, uint8_t Flags, const TBytes& SizeBytes) {
  return Cat({Text("ID3"), TBytes{Version, Revision, Flags}, SizeBytes});
}

inline TBytes ID3v2Tag(const TBytes& Body, uint8_t Version = 3, uint8_t Flags = 0) {
  return Cat({ID3v2Header(Version, 0, Flags, Synchsafe(static_cast<uint32_t>(Body.size()))), Body});
}

struct TXingFields {
  uint32_t Flags = 0;
  uint32_t Frames = 0;
  uint32_t Bytes = 0;
  uint8_t TocFill = 0;
  uint32_t Quality = 0;
};

// A frame of Length bytes carrying a Xing header SideInfo bytes after the frame start, with the
// optional fields its flags announce.
inline TBytes XingFrame(const THeaderBytes& Header, int64_t Length, int64_t SideInfo, const TXingFields& X,
                        std::string_view Magic = "Xing") {
  TBytes Fields = Cat({Text(Magic), BigEndian32(X.Flags)});
  if (X.Flags & 1) Fields = Cat({Fields, BigEndian32(X.Frames)});
  if (X.Flags & 2) Fields = Cat({Fields, BigEndian32(X.Bytes)});
  if (X.Flags & 4) Fields = Cat({Fields, Fill(100, X.TocFill)});
  if (X.Flags & 8) Fields = Cat({Fields, BigEndian32(X.Quality)});
  TBytes B = Frame(Header, Length);
  Put(B, SideInfo, Fields);
  return B;
}

// Bytes no header can begin with (0xFF never occurs), reproducible from Seed.
inline TBytes Garbage(int64_t Count, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::uniform_int_distribution<int> Byte(0, 0xFE);
  TBytes B(static_cast<std::size_t>(Count));
  for (uint8_t& Value : B) Value = static_cast<uint8_t>(Byte(Random));
  return B;
}

inline TBytes ReadFileBytes(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  if (!In) throw std::runtime_error("cannot read " + Path.string());
  return TBytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// For output compared as text, which failed expectations then print readably.
inline std::string ReadFileText(const std::filesystem::path& Path) {
  const TBytes Bytes = ReadFileBytes(Path);
  return std::string(Bytes.begin(), Bytes.end());
}

// Writes Bytes to Path, creating the directories on the way.
inline void WriteFileBytes(const std::filesystem::path& Path, const TBytes& Bytes) {
  if (Path.has_parent_path()) std::filesystem::create_directories(Path.parent_path());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  if (!Out.flush()) throw std::runtime_error("cannot write " + Path.string());
}

// A directory of its own below the system's temporary directory, removed with everything in it
// (symbolic links are removed, not followed) when the object goes.
class TTempDir {
 public:
  TTempDir() {
    std::string Pattern = (std::filesystem::temp_directory_path() / "velorin-test-XXXXXX").string();
    if (::mkdtemp(Pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + Pattern);
    FPath = Pattern;
  }
  ~TTempDir() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // The path of Name, which may run through subdirectories, below the directory.
  std::string File(const std::string& Name) const { return (FPath / Name).string(); }
  std::string Write(const std::string& Name, const TBytes& Bytes) const {
    const std::string P = File(Name);
    WriteFileBytes(P, Bytes);
    return P;
  }

 private:
  std::filesystem::path FPath;
};

}  // namespace velorin
