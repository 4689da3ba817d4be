#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velorin {

// The audio formats the checker walks.
enum class TFormat : uint8_t { Mp3, Flac, Ogg };
inline constexpr std::size_t kFormatCount = 3;

// The format's name in options, settings and the JSON lines: "mp3", "flac", "ogg".
const char* FormatName(TFormat Format);
// The format by that name, in any letter case.
std::optional<TFormat> FormatNamed(std::string_view Name);

// Which formats a run tests in a directory tree, chosen by the files' extensions.
class TFormatSet {
 public:
  constexpr TFormatSet() = default;
  static constexpr TFormatSet Of(TFormat Format) { return TFormatSet(Bit(Format)); }
  // What a run tests unless told otherwise: MP3 files, as scripts and saved reports expect.
  static constexpr TFormatSet Default() { return Of(TFormat::Mp3); }
  static constexpr TFormatSet All() { return TFormatSet((1u << kFormatCount) - 1); }

  constexpr bool Has(TFormat Format) const { return (FBits & Bit(Format)) != 0; }
  constexpr void Add(TFormat Format) { FBits |= Bit(Format); }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr bool operator==(const TFormatSet&) const = default;

  // "mp3,flac": the names in the order of TFormat, joined by commas; "all" when every one is in.
  std::string Text() const;
  // A list of names joined by commas, or "all"; nothing for an unknown name or an empty list.
  static std::optional<TFormatSet> Parse(std::string_view List);

 private:
  explicit constexpr TFormatSet(unsigned Bits) : FBits(Bits) {}
  static constexpr unsigned Bit(TFormat Format) { return 1u << static_cast<unsigned>(Format); }
  unsigned FBits = 0;
};

// The format a file's name stands for: ".mp3"; ".flac" and ".fla"; ".ogg", ".oga" and ".opus"; in
// any letter case.
std::optional<TFormat> FormatOfName(std::string_view Name);
// The format whose stream begins Data (Count bytes): "fLaC" for FLAC, "OggS" for Ogg, an MPEG
// audio frame header for MP3; nothing for any other bytes.
std::optional<TFormat> FormatOfMarker(const uint8_t* Data, std::size_t Count);
// Bytes FormatOfMarker looks at.
inline constexpr std::size_t kMarkerBytes = 4;

}  // namespace velorin
