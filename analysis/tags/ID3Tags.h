#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Stream.h"

namespace velorin {

// The ID3v1 genre names by genre number: 0-79 from the ID3v1 list, 80-147 its common extensions.
extern const std::array<std::string_view, 148> Genres;

// Name of genre number No; empty when the number has none.
std::string_view GenreName(int No);

// The fixed 128-byte tag at the end of a file. Texts are the file's bytes, unconverted.
class TID3v1Tag {
 public:
  static constexpr int64_t kSize = 128;
  static constexpr std::string_view kMagic = "TAG";  // its first bytes

  bool Exists = false;
  bool NoTrack = false;
  std::string Title;
  std::string Artist;
  std::string Album;
  int Track = 0;
  std::string Comment;
  std::string Year;
  int GenreNo = 0;
  std::string Genre;

  // Looks for a tag in the last 128 of the Count bytes from the stream's position and leaves the
  // stream at the end of them (unmoved when Count is below 128).
  void ReadFromStream(TStream& Stream, int64_t Count);
  // Decodes a 128-byte block. Without the "TAG" magic only Exists changes (to false).
  void ReadFromBuffer(const uint8_t* Buffer, int64_t Count);
  // Bytes the tag takes at the end of the file: no audio data.
  int64_t TotalSize() const { return Exists ? kSize : 0; }
};

// Why a leading ID3v2 tag cannot be read, and so not skipped.
enum class TId3v2Reason { None, Version, VersionFF, SizeByte, PastEnd };

// The 10-byte header of an ID3v2 tag: "ID3", version, revision, flags and the synchsafe size of
// what follows. A version 4 tag may end in a footer of the same layout with the magic "3DI".
class TID3V2Header {
 public:
  static constexpr int64_t kSize = 10;
  static constexpr std::string_view kMagic = "ID3";
  static constexpr std::string_view kFooterMagic = "3DI";
  static constexpr uint8_t kFooterFlag = 0x10;  // a footer follows the tag; Size does not count it
  static constexpr uint8_t kMaxVersion = 4;     // the newest version there is, the last one read

  bool Valid = false;
  int64_t Size = 0;  // bytes after the header (synchsafe in the file)
  uint8_t Version = 3;
  uint8_t Revision = 0;
  uint8_t Flags = 0;

  // Decodes 10 bytes when Count is at least 10; otherwise does nothing.
  void ReadFromStream(TStream& Stream, int64_t Count);
  void ReadFromBuffer(const uint8_t* Buffer);
  void Clear() { *this = TID3V2Header{}; }

  // The rules on kSize raw bytes, for whoever meets a header or footer outside the tag reader.
  // Whether they begin with kMagic, or with kFooterMagic.
  static bool IsHeader(const uint8_t* Buffer);
  static bool IsFooter(const uint8_t* Buffer);
  // The validity rule of header and footer alike, the magic aside: neither version nor revision
  // is 0xFF, and every size byte is below 0x80.
  static bool IsValid(const uint8_t* Buffer);
  // The bytes after the header (or before the footer) that it states.
  static int64_t SizeOf(const uint8_t* Buffer);
  // The bytes of the whole tag whose header is at Buffer, footer included; 0 without a valid
  // header there. What a stream that begins after a leading tag is looked for behind.
  static int64_t TagSizeAt(const uint8_t* Buffer);
  // Why the tag reader leaves the tag whose header (magic present) is at Buffer unread, in a
  // region of Count bytes from it; None when it reads it. Of several faults the first of these is
  // given: version or revision 0xFF, a version above kMaxVersion, a size byte of 0x80 or more, a
  // size past the region's end.
  static TId3v2Reason Unreadable(const uint8_t* Buffer, int64_t Count);
  // A header with the magic that the tag reader reads when the region is large enough.
  static bool IsReadable(const uint8_t* Buffer);
};

// One ID3v2 frame: a 10-byte header (identifier, 32-bit big-endian size, two flag bytes) and a
// body. Subclasses decode the bodies they know.
class TID3Frame {
 public:
  static constexpr int64_t kHeaderSize = 10;

  std::array<uint8_t, 4> FrameID{};
  int64_t Size = 0;  // body bytes, an unsigned 32-bit value in the file
  std::array<uint8_t, 2> Flags{};

  virtual ~TID3Frame() = default;
  // Decodes the frame at Buffer, of which Count bytes are available; the body only when all of it is.
  virtual void ReadFromBuffer(const uint8_t* Buffer, int64_t Count);
  // Encodes the frame into Buffer (Count bytes available); writes nothing when it does not fit.
  virtual void WriteToBuffer(uint8_t* Buffer, int64_t Count) const;
  int64_t TotalSize() const { return Size + kHeaderSize; }
  std::string ID() const { return std::string(FrameID.begin(), FrameID.end()); }

 protected:
  bool HasBody(int64_t Count) const { return Count >= kHeaderSize && Count >= TotalSize(); }
};

class TUnknownFrame : public TID3Frame {
 public:
  std::vector<uint8_t> Data;
  void ReadFromBuffer(const uint8_t* Buffer, int64_t Count) override;
  void WriteToBuffer(uint8_t* Buffer, int64_t Count) const override;
};

class TTextFrame : public TID3Frame {
 public:
  std::string Text;
  uint8_t Encoding = 0;
  void ReadFromBuffer(const uint8_t* Buffer, int64_t Count) override;
  void WriteToBuffer(uint8_t* Buffer, int64_t Count) const override;
};

class TCommFrame : public TID3Frame {
 public:
  std::string Description;
  std::string Text;
  uint8_t Encoding = 0;
  std::array<uint8_t, 3> Language{};
  void ReadFromBuffer(const uint8_t* Buffer, int64_t Count) override;
  void WriteToBuffer(uint8_t* Buffer, int64_t Count) const override;
};

// The frames of a tag in file order; owns them.
class TID3FrameList {
 public:
  void Add(std::unique_ptr<TID3Frame> Frame) { FItems.push_back(std::move(Frame)); }
  void Clear();
  std::size_t Count() const { return FItems.size(); }
  TID3Frame& operator[](std::size_t I) const { return *FItems[I]; }
  ~TID3FrameList() { Clear(); }

 private:
  std::vector<std::unique_ptr<TID3Frame>> FItems;
};

// The variable-length tag at the start of a file.
class TID3v2Tag {
 public:
  TID3V2Header Header;
  TID3FrameList Frames;

  bool Exists() const { return FExists; }
  // Writing false to a tag that exists empties Header and Frames.
  void SetExists(bool Value);
  // Reads the tag at the stream's position; Count is the region's size. A tag that
  // TID3V2Header::Unreadable names a reason for leaves Exists false. Frames are parsed from the
  // first MiB of the body only; the stream is left at the tag's end all the same.
  void ReadFromStream(TStream& Stream, int64_t Count);
  // Appends the frames of a tag body to Frames and sets Exists.
  void ParseFrames(const uint8_t* Buffer, int64_t Count);
  // Bytes to skip before the audio: header and body; a footer is never counted.
  int64_t TotalSize() const { return FExists ? Header.Size + TID3V2Header::kSize : 0; }

 private:
  bool FExists = false;
};

}  // namespace velorin
