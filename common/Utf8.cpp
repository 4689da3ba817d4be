#include "Utf8.h"

#include <cstdint>

namespace velorin {

namespace {

// A character takes one byte up to U+007F, then a lead byte and up to three continuation bytes of
// 6 bits each. Each row: the lead byte's marker bits and their mask, the continuation bytes that
// follow, and the first code point that needs this length (shorter forms are not UTF-8).
struct TUtf8Form {
  std::uint8_t LeadMask;
  std::uint8_t Lead;
  std::size_t Trail;
  char32_t First;
};
constexpr TUtf8Form kForms[] = {
    {0x80, 0x00, 0, 0x0000},   // 0xxxxxxx
    {0xE0, 0xC0, 1, 0x0080},   // 110xxxxx 10xxxxxx
    {0xF0, 0xE0, 2, 0x0800},   // 1110xxxx 10xxxxxx 10xxxxxx
    {0xF8, 0xF0, 3, 0x10000},  // 11110xxx 10xxxxxx 10xxxxxx 10xxxxxx
};
constexpr std::uint8_t kTrailMask = 0xC0;
constexpr std::uint8_t kTrail = 0x80;
constexpr char32_t kTrailBits = 0x3F;
constexpr int kBitsPerTrail = 6;

}  // namespace

void AppendUtf8(std::string& Out, char32_t C) {
  std::size_t Form = 0;
  while (Form + 1 < std::size(kForms) && C >= kForms[Form + 1].First) ++Form;
  const std::size_t Trail = kForms[Form].Trail;
  Out += static_cast<char>(kForms[Form].Lead | C >> (kBitsPerTrail * Trail));
  for (std::size_t K = Trail; K-- > 0;)
    Out += static_cast<char>(kTrail | (C >> (kBitsPerTrail * K) & kTrailBits));
}

std::optional<TUtf8Character> DecodeUtf8(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  const auto Lead = static_cast<std::uint8_t>(Text[0]);
  for (const TUtf8Form& F : kForms) {
    if ((Lead & F.LeadMask) != F.Lead) continue;
    if (Text.size() <= F.Trail) return std::nullopt;
    char32_t C = Lead & static_cast<std::uint8_t>(~F.LeadMask);
    for (std::size_t K = 1; K <= F.Trail; ++K) {
      const auto B = static_cast<std::uint8_t>(Text[K]);
      if ((B & kTrailMask) != kTrail) return std::nullopt;
      C = C << kBitsPerTrail | (B & kTrailBits);
    }
    if (C < F.First || C > kLastCodePoint || IsSurrogate(C)) return std::nullopt;
    return TUtf8Character{C, F.Trail + 1};
  }
  return std::nullopt;  // a continuation byte, or 0xF8 and above
}

bool IsValidUtf8(std::string_view Text) {
  while (!Text.empty()) {
    const auto C = DecodeUtf8(Text);
    if (!C) return false;
    Text.remove_prefix(C->Length);
  }
  return true;
}

}  // namespace velorin
