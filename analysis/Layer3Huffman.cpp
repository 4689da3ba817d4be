#include "Layer3Huffman.h"

#include <array>
#include <bit>
#include <cstring>

namespace velorin {

namespace {

#include "Layer3HuffmanTables.inc"

// A code book as the tables give it: Size x Size pairs, row x, column y.
struct TBook {
  const uint16_t* Codes;
  const uint8_t* Lengths;
  int Size;
};
constexpr TBook kBook1{kCodes1, kLengths1, 2};
constexpr TBook kBook2{kCodes2, kLengths2, 3};
constexpr TBook kBook3{kCodes3, kLengths3, 3};
constexpr TBook kBook5{kCodes5, kLengths5, 4};
constexpr TBook kBook6{kCodes6, kLengths6, 4};
constexpr TBook kBook7{kCodes7, kLengths7, 6};
constexpr TBook kBook8{kCodes8, kLengths8, 6};
constexpr TBook kBook9{kCodes9, kLengths9, 6};
constexpr TBook kBook10{kCodes10, kLengths10, 8};
constexpr TBook kBook11{kCodes11, kLengths11, 8};
constexpr TBook kBook12{kCodes12, kLengths12, 8};
constexpr TBook kBook13{kCodes13, kLengths13, 16};
constexpr TBook kBook15{kCodes15, kLengths15, 16};
constexpr TBook kBook16{kCodes16, kLengths16, 16};
constexpr TBook kBook24{kCodes24, kLengths24, 16};

constexpr int kLongestCode = 19;

// Every code word of a book fits the others: no word is the start of another, and the lengths
// fill the code space exactly (so that any bits decode to some pair).
constexpr bool Complete(const TBook& B) {
  uint64_t Space = 0;
  for (int I = 0; I < B.Size * B.Size; ++I) Space += uint64_t{1} << (kLongestCode - B.Lengths[I]);
  return Space == uint64_t{1} << kLongestCode;
}
static_assert(Complete(kBook1) && Complete(kBook2) && Complete(kBook3) && Complete(kBook5) &&
              Complete(kBook6) && Complete(kBook7) && Complete(kBook8) && Complete(kBook9) &&
              Complete(kBook10) && Complete(kBook11) && Complete(kBook12) && Complete(kBook13) &&
              Complete(kBook15) && Complete(kBook16) && Complete(kBook24));

// Flat lookup: the first kPeekBits bits of a code word index the first level; words longer than
// that continue in a second level of their own width below the first level's entry.
constexpr int kPeekBits = 8;
// A first-level entry for longer words: bit 31, the second level's offset in bits 0-15 and its
// index width in bits 16-19.
constexpr uint32_t kLink = 0x80000000u;
// A word's entry: its length in bits 0-4, its bits with the sign bits in bits 5-9, the values of 15
// (which linbits follow in books 16-31) in bits 10-11, x in bits 12-15, y in bits 16-19. Zero for no
// word.
constexpr uint32_t Leaf(int Length, int X, int Y) {
  const int Signs = (X != 0) + (Y != 0);
  const int Escapes = (X == 15) + (Y == 15);
  return static_cast<uint32_t>(Length | (Length + Signs) << 5 | Escapes << 10 | X << 12 | Y << 16);
}
constexpr int LeafLength(uint32_t E) { return E & 0x1F; }
constexpr int LeafBits(uint32_t E) { return (E >> 5) & 0x1F; }
constexpr int LeafEscapes(uint32_t E) { return (E >> 10) & 0x03; }

// Index width of the second level under first-level index Prefix: what the longest word that
// starts with it needs beyond kPeekBits; 0 when no word is longer than kPeekBits there.
constexpr int SecondLevelBits(const TBook& B, unsigned Prefix) {
  int Bits = 0;
  for (int I = 0; I < B.Size * B.Size; ++I) {
    const int L = B.Lengths[I];
    if (L > kPeekBits && static_cast<unsigned>(B.Codes[I] >> (L - kPeekBits)) == Prefix &&
        L - kPeekBits > Bits)
      Bits = L - kPeekBits;
  }
  return Bits;
}

constexpr std::size_t LookupSize(const TBook& B) {
  std::size_t Size = std::size_t{1} << kPeekBits;
  for (unsigned P = 0; P < (1u << kPeekBits); ++P)
    if (const int Bits = SecondLevelBits(B, P); Bits > 0) Size += std::size_t{1} << Bits;
  return Size;
}

// Fills the entries of a word into a table level of Width index bits where the word has Bits left
// (Value their value): all entries that start with those bits.
template <std::size_t N>
constexpr void Place(std::array<uint32_t, N>& T, std::size_t Base, int Width, uint32_t Value, int Bits,
                     uint32_t Entry) {
  const int Free = Width - Bits;
  for (uint32_t Tail = 0; Tail < (1u << Free); ++Tail) {
    uint32_t& Slot = T[Base + ((Value << Free) | Tail)];
    if (Slot != 0) throw "two code words share a prefix";
    Slot = Entry;
  }
}

template <std::size_t N>
constexpr std::array<uint32_t, N> BuildLookup(const TBook& B) {
  std::array<uint32_t, N> T{};
  std::size_t Next = std::size_t{1} << kPeekBits;
  for (unsigned P = 0; P < (1u << kPeekBits); ++P) {
    if (const int Bits = SecondLevelBits(B, P); Bits > 0) {
      T[P] = kLink | static_cast<uint32_t>(Next) | static_cast<uint32_t>(Bits) << 16;
      Next += std::size_t{1} << Bits;
    }
  }
  for (int I = 0; I < B.Size * B.Size; ++I) {
    const int L = B.Lengths[I];
    const uint32_t Entry = Leaf(L, I / B.Size, I % B.Size);
    if (L <= kPeekBits) {
      Place(T, 0, kPeekBits, B.Codes[I], L, Entry);
    } else {
      const uint32_t Link = T[B.Codes[I] >> (L - kPeekBits)];
      const int Width = static_cast<int>((Link >> 16) & 0x0F);
      const uint32_t Rest = B.Codes[I] & ((1u << (L - kPeekBits)) - 1);
      Place(T, Link & 0xFFFF, Width, Rest, L - kPeekBits, Entry);
    }
  }
  return T;
}

#define VELORIN_LOOKUP(Book) BuildLookup<LookupSize(Book)>(Book)
constexpr auto kLookup1 = VELORIN_LOOKUP(kBook1);
constexpr auto kLookup2 = VELORIN_LOOKUP(kBook2);
constexpr auto kLookup3 = VELORIN_LOOKUP(kBook3);
constexpr auto kLookup5 = VELORIN_LOOKUP(kBook5);
constexpr auto kLookup6 = VELORIN_LOOKUP(kBook6);
constexpr auto kLookup7 = VELORIN_LOOKUP(kBook7);
constexpr auto kLookup8 = VELORIN_LOOKUP(kBook8);
constexpr auto kLookup9 = VELORIN_LOOKUP(kBook9);
constexpr auto kLookup10 = VELORIN_LOOKUP(kBook10);
constexpr auto kLookup11 = VELORIN_LOOKUP(kBook11);
constexpr auto kLookup12 = VELORIN_LOOKUP(kBook12);
constexpr auto kLookup13 = VELORIN_LOOKUP(kBook13);
constexpr auto kLookup15 = VELORIN_LOOKUP(kBook15);
constexpr auto kLookup16 = VELORIN_LOOKUP(kBook16);
constexpr auto kLookup24 = VELORIN_LOOKUP(kBook24);
#undef VELORIN_LOOKUP

// table_select: the book's lookup and code data and the linbits after a value of 15. Book 0 codes
// nothing (all its pairs are zero); 4 and 14 do not exist.
struct TSelect {
  const uint32_t* Lookup;
  const TBook* Book;
  uint8_t Linbits;
};
constexpr TSelect kSelect[32] = {
    {nullptr, nullptr, 0},             // 0
    {kLookup1.data(), &kBook1, 0},     // 1
    {kLookup2.data(), &kBook2, 0},     // 2
    {kLookup3.data(), &kBook3, 0},     // 3
    {nullptr, nullptr, 0},             // 4: not used
    {kLookup5.data(), &kBook5, 0},     // 5
    {kLookup6.data(), &kBook6, 0},     // 6
    {kLookup7.data(), &kBook7, 0},     // 7
    {kLookup8.data(), &kBook8, 0},     // 8
    {kLookup9.data(), &kBook9, 0},     // 9
    {kLookup10.data(), &kBook10, 0},   // 10
    {kLookup11.data(), &kBook11, 0},   // 11
    {kLookup12.data(), &kBook12, 0},   // 12
    {kLookup13.data(), &kBook13, 0},   // 13
    {nullptr, nullptr, 0},             // 14: not used
    {kLookup15.data(), &kBook15, 0},   // 15
    {kLookup16.data(), &kBook16, 1},   // 16
    {kLookup16.data(), &kBook16, 2},   // 17
    {kLookup16.data(), &kBook16, 3},   // 18
    {kLookup16.data(), &kBook16, 4},   // 19
    {kLookup16.data(), &kBook16, 6},   // 20
    {kLookup16.data(), &kBook16, 8},   // 21
    {kLookup16.data(), &kBook16, 10},  // 22
    {kLookup16.data(), &kBook16, 13},  // 23
    {kLookup24.data(), &kBook24, 4},   // 24
    {kLookup24.data(), &kBook24, 5},   // 25
    {kLookup24.data(), &kBook24, 6},   // 26
    {kLookup24.data(), &kBook24, 7},   // 27
    {kLookup24.data(), &kBook24, 8},   // 28
    {kLookup24.data(), &kBook24, 9},   // 29
    {kLookup24.data(), &kBook24, 11},  // 30
    {kLookup24.data(), &kBook24, 13},  // 31
};

// Count1 books are at most 6 bits long: one level of 64 entries, each the word's length in bits
// 0-3 and its bits with the sign bits in bits 4-7.
constexpr int kCount1PeekBits = 6;
using TCount1Lookup = std::array<uint8_t, 1 << kCount1PeekBits>;
constexpr TCount1Lookup BuildCount1(const uint8_t* Codes, const uint8_t* Lengths) {
  TCount1Lookup T{};
  for (int Q = 0; Q < 16; ++Q) {
    const int L = Lengths[Q];
    const int Bits = L + std::popcount(static_cast<unsigned>(Q));
    const int Free = kCount1PeekBits - L;
    for (int Tail = 0; Tail < (1 << Free); ++Tail) {
      uint8_t& Slot = T[static_cast<std::size_t>((Codes[Q] << Free) | Tail)];
      if (Slot != 0) throw "two code words share a prefix";
      Slot = static_cast<uint8_t>(L | Bits << 4);
    }
  }
  return T;
}
constexpr TCount1Lookup kCount1Lookup[2] = {BuildCount1(kCount1CodesA, kCount1LengthsA),
                                            BuildCount1(kCount1CodesB, kCount1LengthsB)};

// 64 bits from bit Position on, the first in the top bit; at least 57 of them are the data's.
inline uint64_t BitsAt(const uint8_t* Data, int64_t Position) {
  uint64_t V;
  std::memcpy(&V, Data + (Position >> 3), sizeof V);
  if constexpr (std::endian::native == std::endian::little) V = __builtin_bswap64(V);
  return V << (Position & 7);
}

}  // namespace

bool Layer3TableExists(int Table) { return Table == 0 || (Table > 0 && Table < 32 && kSelect[Table].Lookup); }

int Layer3Linbits(int Table) { return Table >= 0 && Table < 32 ? kSelect[Table].Linbits : 0; }

int64_t SkipBigValues(const uint8_t* Data, int64_t Position, int Table, int Pairs) {
  if (Table < 0 || Table >= 32) return -1;
  const TSelect& S = kSelect[Table];
  if (S.Lookup == nullptr) return Table == 0 ? Position : -1;
  const uint32_t* Lookup = S.Lookup;
  const int Linbits = S.Linbits;
  // The longest pair (19 code bits, two values of 15 with 13 linbits and signs) is 47 bits, within
  // the 57 one load gives.
  for (int I = 0; I < Pairs; ++I) {
    const uint64_t W = BitsAt(Data, Position);
    uint32_t E = Lookup[W >> (64 - kPeekBits)];
    if (E & kLink) E = Lookup[(E & 0xFFFF) + ((W << kPeekBits) >> (64 - ((E >> 16) & 0x0F)))];
    if (E == 0) return -1;
    Position += LeafBits(E) + LeafEscapes(E) * Linbits;
  }
  return Position;
}

int64_t SkipCount1(const uint8_t* Data, int64_t Position, int64_t End, int Table, int& Lines) {
  const TCount1Lookup& Lookup = kCount1Lookup[Table & 1];
  while (Lines < 576 && Position < End) {
    const uint8_t E = Lookup[BitsAt(Data, Position) >> (64 - kCount1PeekBits)];
    const int64_t Next = Position + (E >> 4);
    if (Next > End) break;
    Position = Next;
    Lines += 4;
  }
  return Position;
}

TL3Code Layer3BigValueCode(int Table, int X, int Y) {
  if (Table < 0 || Table >= 32 || kSelect[Table].Book == nullptr) return {};
  const TBook& B = *kSelect[Table].Book;
  if (X < 0 || Y < 0 || X >= B.Size || Y >= B.Size) return {};
  return {B.Codes[X * B.Size + Y], B.Lengths[X * B.Size + Y]};
}

TL3Code Layer3Count1Code(int Table, int Quadruple) {
  const int Q = Quadruple & 0x0F;
  return Table == 0 ? TL3Code{kCount1CodesA[Q], kCount1LengthsA[Q]}
                    : TL3Code{kCount1CodesB[Q], kCount1LengthsB[Q]};
}

}  // namespace velorin
