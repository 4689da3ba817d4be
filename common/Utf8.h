#pragma once

// UTF-8, the encoding of every text the engine hands out: one encoder and one strict decoder.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velorin {

// The surrogates, D800-DBFF (high) then DC00-DFFF (low): a UTF-16 pair of them stands for a code
// point above U+FFFF; alone they stand for nothing, so UTF-8 never holds them.
inline constexpr char32_t kHighSurrogateFirst = 0xD800;
inline constexpr char32_t kLowSurrogateFirst = 0xDC00;
inline constexpr char32_t kSurrogateEnd = 0xE000;
// The first code point a UTF-16 pair stands for, and the last there is.
inline constexpr char32_t kFirstSupplementary = 0x10000;
inline constexpr char32_t kLastCodePoint = 0x10FFFF;
// What stands for a character that cannot be told.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsSurrogate(char32_t C) { return C >= kHighSurrogateFirst && C < kSurrogateEnd; }

// Appends C, a code point up to kLastCodePoint that is no surrogate, as UTF-8.
void AppendUtf8(std::string& Out, char32_t C);

struct TUtf8Character {
  char32_t CodePoint;
  std::size_t Length;  // bytes
};

// The character Text begins with, or nothing when Text is empty or does not begin with strict
// UTF-8 (RFC 3629: shortest form, no surrogates, nothing above kLastCodePoint).
std::optional<TUtf8Character> DecodeUtf8(std::string_view Text);

// Whether all of Text is strict UTF-8.
bool IsValidUtf8(std::string_view Text);

}  // namespace velorin
