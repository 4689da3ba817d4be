#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace velorin {

// XXH3-64 of one region of a file, fed in order by whatever reads the region: the frame walk's
// read window hands over each window before it moves on, so the audio is hashed at memory speed
// on bytes already read, never read twice.
class TRegionChecksum {
 public:
  TRegionChecksum();
  ~TRegionChecksum();
  TRegionChecksum(const TRegionChecksum&) = delete;
  TRegionChecksum& operator=(const TRegionChecksum&) = delete;

  // Starts over on the bytes [From, To).
  void Begin(int64_t From, int64_t To);
  // Bytes Data[0, Count) of the file at Pos: the part from the next byte still to be hashed on,
  // up to the region's end, is taken when the next byte lies among them; other bytes are not.
  void Take(int64_t Pos, const uint8_t* Data, std::size_t Count);
  // The next byte to hash; End() once the region is done.
  int64_t Next() const { return FNext; }
  int64_t End() const { return FEnd; }
  uint64_t Digest() const;

 private:
  struct TState;
  std::unique_ptr<TState> FState;
  int64_t FNext = 0;
  int64_t FEnd = 0;
};

// The XXH3-64 of Count bytes.
uint64_t ChecksumOf(const void* Data, std::size_t Count);

// What a catalogue keeps of a tested file to tell later whether its audio changed: which file it
// was (device and inode), its size and modification time, where its audio lies, the checksum of
// those bytes and of the rest (the tags), and a gain tool's undo record.
struct TFileDigest {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  int64_t Size = 0;
  int64_t ModifiedNs = 0;  // nanoseconds since the epoch
  int64_t AudioBegin = 0;  // the first frame, or 0 in a file without one
  int64_t AudioEnd = 0;    // where the tags after the audio begin
  uint64_t AudioChecksum = 0;
  uint64_t TagsChecksum = 0;  // the bytes before AudioBegin and from AudioEnd on, in that order
  std::string GainUndo;       // the MP3GAIN_UNDO item's value, empty when there is none

  bool operator==(const TFileDigest&) const = default;
};

}  // namespace velorin
