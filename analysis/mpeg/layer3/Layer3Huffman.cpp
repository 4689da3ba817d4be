#include "mpeg/layer3/Layer3Huffman.h"

#include <array>
#include <bit>
#include <cstring>

namespace velorin {

namespace {

#include "mpeg/layer3/Layer3HuffmanTables.inc"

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
constexpr int kPeekBits = 10;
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

// Runs of pairs: most pairs of the upper bands take a few bits, so one lookup of the next kRunBits
// bits takes every whole pair (code word and sign bits) that they hold, up to 15: the pairs in bits
// 4-7 and their bits in bits 0-3. Zero where the first pair does not fit, or holds a value of 15 in
// a book whose 15 takes linbits after it; the flat lookup takes such a pair.
constexpr int kRunBits = 10;
using TRunLookup = std::array<uint8_t, 1 << kRunBits>;

template <std::size_t N>
constexpr TRunLookup BuildRuns(const std::array<uint32_t, N>& Lookup, bool Escapes) {
  TRunLookup T{};
  for (unsigned V = 0; V < (1u << kRunBits); ++V) {
    int Used = 0, Pairs = 0;
    while (Pairs < 15) {
      const int Left = kRunBits - Used;
      // The next kPeekBits bits, zeros past the run's bits: a word of Left bits or fewer reads right.
      const unsigned Peek = ((V << Used) & ((1u << kRunBits) - 1)) >> (kRunBits - kPeekBits);
      const uint32_t E = Lookup[Peek];
      if (E == 0 || (E & kLink) || LeafBits(E) > Left || (Escapes && LeafEscapes(E) > 0)) break;
      Used += LeafBits(E);
      ++Pairs;
    }
    T[V] = static_cast<uint8_t>(Pairs << 4 | (Pairs > 0 ? Used : 0));
  }
  return T;
}

// Books 16 and 24 serve only the table_selects with linbits.
constexpr TRunLookup kRuns1 = BuildRuns(kLookup1, false);
constexpr TRunLookup kRuns2 = BuildRuns(kLookup2, false);
constexpr TRunLookup kRuns3 = BuildRuns(kLookup3, false);
constexpr TRunLookup kRuns5 = BuildRuns(kLookup5, false);
constexpr TRunLookup kRuns6 = BuildRuns(kLookup6, false);
constexpr TRunLookup kRuns7 = BuildRuns(kLookup7, false);
constexpr TRunLookup kRuns8 = BuildRuns(kLookup8, false);
constexpr TRunLookup kRuns9 = BuildRuns(kLookup9, false);
constexpr TRunLookup kRuns10 = BuildRuns(kLookup10, false);
constexpr TRunLookup kRuns11 = BuildRuns(kLookup11, false);
constexpr TRunLookup kRuns12 = BuildRuns(kLookup12, false);
constexpr TRunLookup kRuns13 = BuildRuns(kLookup13, false);
constexpr TRunLookup kRuns15 = BuildRuns(kLookup15, false);
constexpr TRunLookup kRuns16 = BuildRuns(kLookup16, true);
constexpr TRunLookup kRuns24 = BuildRuns(kLookup24, true);

// table_select: the book's lookups and code data and the linbits after a value of 15. Book 0 codes
// nothing (all its pairs are zero); 4 and 14 do not exist.
struct TSelect {
  const uint32_t* Lookup;
  const TBook* Book;
  uint8_t Linbits;
  const uint8_t* Runs;
};
constexpr TSelect kSelect[32] = {
    {nullptr, nullptr, 0, nullptr},                    // 0
    {kLookup1.data(), &kBook1, 0, kRuns1.data()},      // 1
    {kLookup2.data(), &kBook2, 0, kRuns2.data()},      // 2
    {kLookup3.data(), &kBook3, 0, kRuns3.data()},      // 3
    {nullptr, nullptr, 0, nullptr},                    // 4: not used
    {kLookup5.data(), &kBook5, 0, kRuns5.data()},      // 5
    {kLookup6.data(), &kBook6, 0, kRuns6.data()},      // 6
    {kLookup7.data(), &kBook7, 0, kRuns7.data()},      // 7
    {kLookup8.data(), &kBook8, 0, kRuns8.data()},      // 8
    {kLookup9.data(), &kBook9, 0, kRuns9.data()},      // 9
    {kLookup10.data(), &kBook10, 0, kRuns10.data()},   // 10
    {kLookup11.data(), &kBook11, 0, kRuns11.data()},   // 11
    {kLookup12.data(), &kBook12, 0, kRuns12.data()},   // 12
    {kLookup13.data(), &kBook13, 0, kRuns13.data()},   // 13
    {nullptr, nullptr, 0, nullptr},                    // 14: not used
    {kLookup15.data(), &kBook15, 0, kRuns15.data()},   // 15
    {kLookup16.data(), &kBook16, 1, kRuns16.data()},   // 16
    {kLookup16.data(), &kBook16, 2, kRuns16.data()},   // 17
    {kLookup16.data(), &kBook16, 3, kRuns16.data()},   // 18
    {kLookup16.data(), &kBook16, 4, kRuns16.data()},   // 19
    {kLookup16.data(), &kBook16, 6, kRuns16.data()},   // 20
    {kLookup16.data(), &kBook16, 8, kRuns16.data()},   // 21
    {kLookup16.data(), &kBook16, 10, kRuns16.data()},  // 22
    {kLookup16.data(), &kBook16, 13, kRuns16.data()},  // 23
    {kLookup24.data(), &kBook24, 4, kRuns24.data()},   // 24
    {kLookup24.data(), &kBook24, 5, kRuns24.data()},   // 25
    {kLookup24.data(), &kBook24, 6, kRuns24.data()},   // 26
    {kLookup24.data(), &kBook24, 7, kRuns24.data()},   // 27
    {kLookup24.data(), &kBook24, 8, kRuns24.data()},   // 28
    {kLookup24.data(), &kBook24, 9, kRuns24.data()},   // 29
    {kLookup24.data(), &kBook24, 11, kRuns24.data()},  // 30
    {kLookup24.data(), &kBook24, 13, kRuns24.data()},  // 31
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

// Runs of quadruples, as of pairs: the quadruples whole within the next kRunBits bits (at least
// one, as a quadruple takes at most 10 bits) in bits 4-7, their bits in bits 0-3.
constexpr TRunLookup BuildCount1Runs(const TCount1Lookup& Lookup) {
  TRunLookup T{};
  for (unsigned V = 0; V < (1u << kRunBits); ++V) {
    int Used = 0, Quadruples = 0;
    while (Quadruples < 15) {
      const unsigned Peek = ((V << Used) & ((1u << kRunBits) - 1)) >> (kRunBits - kCount1PeekBits);
      const int Bits = Lookup[Peek] >> 4;
      if (Bits > kRunBits - Used) break;
      Used += Bits;
      ++Quadruples;
    }
    if (Quadruples == 0) throw "a quadruple longer than a run";
    T[V] = static_cast<uint8_t>(Quadruples << 4 | Used);
  }
  return T;
}
constexpr TRunLookup kCount1Runs[2] = {BuildCount1Runs(kCount1Lookup[0]), BuildCount1Runs(kCount1Lookup[1])};

// Reads bits from a position on through a 64-bit cache. A refill tops the cache up to at least 56
// bits with one load whose address depends only on the previous refill, not on the bits taken
// since: the walk's chain from one code word to the next is a shift and a table lookup, with no
// load of the data in it.
class TBitCursor {
 public:
  TBitCursor(const uint8_t* Data, int64_t Position) : FData(Data), FNext(Data + (Position >> 3)) {
    Refill();
    Take(static_cast<int>(Position & 7));
  }
  // At least 56 bits in the cache.
  void Refill() {
    FCache |= Load(FNext) >> FCount;
    FNext += (63 - FCount) >> 3;
    FCount |= 56;
  }
  // The cache: the next bit in the top bit, Count() of them the data's.
  uint64_t Cache() const { return FCache; }
  int Count() const { return FCount; }
  void Take(int Bits) {
    FCache <<= Bits;
    FCount -= Bits;
  }
  int64_t Position() const { return (FNext - FData) * 8 - FCount; }

 private:
  static uint64_t Load(const uint8_t* Bytes) {
    uint64_t V;
    std::memcpy(&V, Bytes, sizeof V);
    if constexpr (std::endian::native == std::endian::little) V = __builtin_bswap64(V);
    return V;
  }

  const uint8_t* FData;
  const uint8_t* FNext;  // the byte whose first bit follows the cache's Count() bits
  uint64_t FCache = 0;
  int FCount = 0;
};

}  // namespace

bool Layer3TableExists(int Table) { return Table == 0 || (Table > 0 && Table < 32 && kSelect[Table].Lookup); }

int Layer3Linbits(int Table) { return Table >= 0 && Table < 32 ? kSelect[Table].Linbits : 0; }

int64_t SkipBigValues(const uint8_t* Data, int64_t Position, int64_t End, int Table, int Pairs) {
  if (Table < 0 || Table >= 32) return -1;
  const TSelect& S = kSelect[Table];
  if (S.Lookup == nullptr) return Table == 0 ? Position : -1;
  const uint32_t* Lookup = S.Lookup;
  const uint8_t* Runs = S.Runs;
  const int Linbits = S.Linbits;
  TBitCursor C(Data, Position);
  // Where the cache is topped up, the walk stops once past End: a granule's values that run past
  // its end cannot be put right by those that follow, and codes of 15 with linbits can make 288
  // pairs of a granule run for thousands of bits past it.
  const auto RefillWithin = [&C, End] {
    if (C.Position() > End) return false;
    C.Refill();
    return true;
  };
  while (Pairs > 0) {
    if (C.Count() < kRunBits && !RefillWithin()) break;
    const unsigned Run = Runs[C.Cache() >> (64 - kRunBits)];
    const int Taken = static_cast<int>(Run >> 4);
    if (Taken != 0 && Taken <= Pairs) {
      C.Take(static_cast<int>(Run & 0x0F));
      Pairs -= Taken;
      continue;
    }
    // One pair by the flat lookup. The longest (19 code bits, two values of 15 with 13 linbits and
    // signs) is 47 bits, within the 56 a refill leaves.
    if (C.Count() < 47 && !RefillWithin()) break;
    const uint64_t W = C.Cache();
    uint32_t E = Lookup[W >> (64 - kPeekBits)];
    if (E & kLink) E = Lookup[(E & 0xFFFF) + ((W << kPeekBits) >> (64 - ((E >> 16) & 0x0F)))];
    if (E == 0) return -1;
    C.Take(LeafBits(E) + LeafEscapes(E) * Linbits);
    --Pairs;
  }
  return C.Position();
}

int64_t SkipCount1(const uint8_t* Data, int64_t Position, int64_t End, int Table, int& Lines) {
  const TCount1Lookup& Lookup = kCount1Lookup[Table & 1];
  const TRunLookup& Runs = kCount1Runs[Table & 1];
  if (Lines >= 576 || Position >= End) return Position;
  TBitCursor C(Data, Position);
  int64_t Room = End - Position;
  while (Lines < 576 && Room > 0) {
    if (C.Count() < kRunBits) C.Refill();
    // A run whose quadruples all fit and keep the lines within the granule is what taking them one
    // by one would take.
    const unsigned Run = Runs[C.Cache() >> (64 - kRunBits)];
    const int Bits = static_cast<int>(Run & 0x0F);
    const int Taken = static_cast<int>(Run >> 4);
    if (Bits <= Room && Lines + 4 * Taken <= 576) {
      C.Take(Bits);
      Room -= Bits;
      Lines += 4 * Taken;
      continue;
    }
    const int One = Lookup[C.Cache() >> (64 - kCount1PeekBits)] >> 4;
    if (One > Room) break;
    C.Take(One);
    Room -= One;
    Lines += 4;
  }
  return C.Position();
}

TLayer3Code Layer3BigValueCode(int Table, int X, int Y) {
  if (Table < 0 || Table >= 32 || kSelect[Table].Book == nullptr) return {};
  const TBook& B = *kSelect[Table].Book;
  if (X < 0 || Y < 0 || X >= B.Size || Y >= B.Size) return {};
  return {B.Codes[X * B.Size + Y], B.Lengths[X * B.Size + Y]};
}

TLayer3Code Layer3Count1Code(int Table, int Quadruple) {
  const int Q = Quadruple & 0x0F;
  return Table == 0 ? TLayer3Code{kCount1CodesA[Q], kCount1LengthsA[Q]}
                    : TLayer3Code{kCount1CodesB[Q], kCount1LengthsB[Q]};
}

}  // namespace velorin
