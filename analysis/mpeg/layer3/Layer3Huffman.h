#pragma once

#include <cstdint>

namespace velorin {

// The Huffman code books of Layer III spectral data (ISO/IEC 11172-3 Annex B, used unchanged by
// MPEG-2 and 2.5) and a bit-exact walk over coded values that measures them without keeping them.
//
// Big values come in pairs (x, y), each coded by one code word of table_select's book, then for
// each of x and y that is 15 in a book with linbits, linbits more bits (the excess over 15), then a
// sign bit for each non-zero value. Count1 values come in quadruples (v, w, x, y) of 0 or 1, one code
// word from book A or B, then a sign bit for each 1.

// Bytes the caller must keep readable after the end it gives a walk: the walks top up their bit
// cache only while they are not past that end and the cache holds fewer than 47 bits, with a load
// of 8 bytes from the byte after those bits, which is at most 6 bytes after the end's byte.
inline constexpr int kLayer3HuffmanOverread = 16;

// Whether big-value table_select T names a code book (4 and 14 do not exist).
bool Layer3TableExists(int Table);
// Extra bits after a value of 15 in book Table.
int Layer3Linbits(int Table);

// Walks Pairs pairs coded with book Table from bit Position (at most End) of Data (bit 0 = the top
// bit of Data[0]); returns the bit position after them, or -1 when a code word is not in the book or
// the book does not exist. Values that run past bit End are damaged whatever follows: the walk
// stops within 63 bits past End and returns where it stopped, so that it reads no more than the data
// has, however many pairs are left. Data must stay readable kLayer3HuffmanOverread bytes past bit End.
int64_t SkipBigValues(const uint8_t* Data, int64_t Position, int64_t End, int Table, int Pairs);

// Walks count1 quadruples coded with book A (Table 0) or B (1) from bit Position while a whole
// quadruple fits before bit End and Lines (from the first line of the count1 region) stays below 576;
// a quadruple that would cross End is not taken. Returns the position after the last one taken and
// adds 4 to Lines for each.
int64_t SkipCount1(const uint8_t* Data, int64_t Position, int64_t End, int Table, int& Lines);

// A code word of a book, for tests that code values: Length 0 when the book has no such pair.
struct TLayer3Code {
  uint32_t Code = 0;
  int Length = 0;
};
TLayer3Code Layer3BigValueCode(int Table, int X, int Y);  // X, Y up to 15
TLayer3Code Layer3Count1Code(int Table, int Quadruple);   // v w x y as the four bits of Quadruple

}  // namespace velorin
