/*
 * Maps formats to and from their names, file extensions and first bytes. kNames is indexed by
 * TFormat's value, so its order must follow the enum and its size must be kFormatCount.
 * FormatNamed, Text and Parse all walk it by index. SameLetters folds only its first argument, so
 * each name it is compared with must already be lower case, as every literal and kNames entry here
 * is.
 */
#include "Formats.h"

#include <array>
#include <cstring>

namespace velorin {

namespace {

constexpr std::array<const char*, kFormatCount> kNames = {"mp3", "flac", "ogg"};

// Only A is folded, and only ASCII A to Z: ("FLAC", "flac") matches, but ("flac", "FLAC") does
// not.
bool SameLetters(std::string_view A, std::string_view B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I) {
    char C = A[I];
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
    if (C != B[I]) return false;
  }
  return true;
}

}  // namespace

const char* FormatName(TFormat Format) { return kNames[static_cast<std::size_t>(Format)]; }

std::optional<TFormat> FormatNamed(std::string_view Name) {
  for (std::size_t I = 0; I < kNames.size(); ++I)
    if (SameLetters(Name, kNames[I])) return static_cast<TFormat>(I);
  return std::nullopt;
}

std::string TFormatSet::Text() const {
  // All is tested first, so a set holding every format prints "all" rather than "mp3,flac,ogg".
  if (*this == All()) return "all";
  std::string Text;
  for (std::size_t I = 0; I < kFormatCount; ++I)
    if (Has(static_cast<TFormat>(I))) {
      if (!Text.empty()) Text += ',';
      Text += kNames[I];
    }
  return Text;
}

// Splits at each comma without trimming. An empty piece fails, as in "" or "mp3,", and so does
// "mp3, flac" with its space. A repeated name sets the same bit again.
std::optional<TFormatSet> TFormatSet::Parse(std::string_view List) {
  if (SameLetters(List, "all")) return All();
  TFormatSet Set;
  while (true) {
    const auto Comma = List.find(',');
    const std::optional<TFormat> Format = FormatNamed(List.substr(0, Comma));
    if (!Format) return std::nullopt;
    Set.Add(*Format);
    if (Comma == std::string_view::npos) return Set;
    List.remove_prefix(Comma + 1);
  }
}

std::optional<TFormat> FormatOfName(std::string_view Name) {
  // The last dot decides, so "a.b.mp3" is MP3. A name with no dot, or one that ends in a dot,
  // gives nothing.
  const auto Dot = Name.rfind('.');
  if (Dot == std::string_view::npos) return std::nullopt;
  const std::string_view Extension = Name.substr(Dot + 1);
  if (SameLetters(Extension, "mp3")) return TFormat::Mp3;
  if (SameLetters(Extension, "flac") || SameLetters(Extension, "fla")) return TFormat::Flac;
  if (SameLetters(Extension, "ogg") || SameLetters(Extension, "oga") || SameLetters(Extension, "opus"))
    return TFormat::Ogg;
  return std::nullopt;
}

std::optional<TFormat> FormatOfMarker(const uint8_t* Data, std::size_t Count) {
  if (Count < 4) return std::nullopt;
  if (std::memcmp(Data, "fLaC", 4) == 0) return TFormat::Flac;
  if (std::memcmp(Data, "OggS", 4) == 0) return TFormat::Ogg;
  // An MPEG audio frame header: the sync, a layer, a bit rate and a sampling rate that exist.
  // A FLAC frame's sync (0xFFF8) names no layer.
  const bool Mpeg = Data[0] == 0xFF && (Data[1] & 0xE0) == 0xE0 && (Data[1] & 0x18) != 0x08 &&
                    (Data[1] & 0x06) != 0 && (Data[2] & 0xF0) != 0xF0 && (Data[2] & 0x0C) != 0x0C;
  if (Mpeg) return TFormat::Mp3;
  return std::nullopt;
}

}  // namespace velorin
