#pragma once

// How Layers I and II lay out their audio data: the joint-stereo bound, the quantisation classes
// and the Layer II bit-allocation tables. The frame CRC counts the allocation with them, the deep
// check walks the whole layout.

#include <algorithm>
#include <array>
#include <cstdint>

#include "mpeg/MpegFrameHdr.h"

namespace velorin {

inline constexpr int kLayer12Subbands = 32;
inline constexpr int kJointStereoMode = 1;

// Layers I and II code subbands from the bound up once for both channels; the mode extension
// (0-3) puts it at 4, 8, 12 or 16, never past the table's last subband.
inline int JointStereoBound(const TMpegFrameHdr& Header, int Subbands) {
  if (Header.ChannelMode() != kJointStereoMode) return Subbands;
  return std::min(4 * (Header.ModeExtension() + 1), Subbands);
}

// A Layer II quantisation class: samples of Bits bits each, or, grouped, three samples in one
// code of Bits bits (Levels cubed codes of them allowed). Ungrouped classes have 2^Bits - 1
// levels, so the all-ones code is never a sample.
struct TQuantClass {
  uint16_t Levels;
  bool Grouped;
  uint8_t Bits;
};

inline constexpr std::array<TQuantClass, 17> kQuantClasses = {{
    {3, true, 5},        // 0
    {5, true, 7},        // 1
    {7, false, 3},       // 2
    {9, true, 10},       // 3
    {15, false, 4},      // 4
    {31, false, 5},      // 5
    {63, false, 6},      // 6
    {127, false, 7},     // 7
    {255, false, 8},     // 8
    {511, false, 9},     // 9
    {1023, false, 10},   // 10
    {2047, false, 11},   // 11
    {4095, false, 12},   // 12
    {8191, false, 13},   // 13
    {16383, false, 14},  // 14
    {32767, false, 15},  // 15
    {65535, false, 16},  // 16
}};

// One kind of subband in the allocation tables: Bits allocation bits, and the quantisation class
// that each allocation from 1 up selects (Classes[Allocation - 1]); allocation 0 codes nothing.
// Every value of the Bits has a class, so no Layer II allocation is forbidden.
struct TAllocationRow {
  uint8_t Bits;
  std::array<uint8_t, 15> Classes;
};

enum TAllocationRowKind : uint8_t {
  kRowWide4,
  kRowHigh4,
  kRowHigh3,
  kRowHigh2,
  kRowLow4,
  kRowLow3,
  kRowLsf4,
  kRowLsf2
};

// Indexed by TAllocationRowKind; the levels each row's allocations select, in order.
inline constexpr std::array<TAllocationRow, 8> kAllocationRows = {{
    {4, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},  // 3, 7, 15, 31 ... 65535
    {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16}},    // 3, 5, 7, 9, 15 ... 8191, 65535
    {3, {0, 1, 2, 3, 4, 5, 16}},                                // 3, 5, 7, 9, 15, 31, 65535
    {2, {0, 1, 16}},                                            // 3, 5, 65535
    {4, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},   // 3, 5, 9, 15 ... 32767
    {3, {0, 1, 3, 4, 5, 6, 7}},                                 // 3, 5, 9, 15, 31, 63, 127
    {4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},    // 3, 5, 7, 9, 15 ... 16383
    {2, {0, 1, 3}},                                             // 3, 5, 9
}};

// A Layer II bit-allocation table: how many subbands are coded and the row kind of each, with
// each one's allocation bits at hand for the frame CRC, which needs no more.
struct TAllocationTable {
  int Subbands = 0;
  std::array<uint8_t, kLayer12Subbands> AllocationBits{};
  std::array<uint8_t, kLayer12Subbands> Rows{};
};

// Runs of subbands of one row kind each, from subband 0 up.
struct TRowRun {
  TAllocationRowKind Row;
  int Count;
};
template <std::size_t N>
constexpr TAllocationTable MakeAllocationTable(const std::array<TRowRun, N>& Runs) {
  TAllocationTable T;
  for (const TRowRun& Run : Runs)
    for (int I = 0; I < Run.Count; ++I) {
      T.AllocationBits[T.Subbands] = kAllocationRows[Run.Row].Bits;
      T.Rows[T.Subbands++] = Run.Row;
    }
  return T;
}

// MPEG-1 at 56 to 80 kbit/s per channel, and higher at 48 kHz: 27 subbands.
inline constexpr TAllocationTable kLayer2TableA = MakeAllocationTable(
    std::array<TRowRun, 4>{{{kRowWide4, 3}, {kRowHigh4, 8}, {kRowHigh3, 12}, {kRowHigh2, 4}}});
// MPEG-1 above 80 kbit/s per channel at 44.1 and 32 kHz: table A and three more subbands.
inline constexpr TAllocationTable kLayer2TableB = MakeAllocationTable(
    std::array<TRowRun, 4>{{{kRowWide4, 3}, {kRowHigh4, 8}, {kRowHigh3, 12}, {kRowHigh2, 7}}});
// MPEG-1 up to 48 kbit/s per channel at 44.1 and 48 kHz: 8 subbands.
inline constexpr TAllocationTable kLayer2TableC =
    MakeAllocationTable(std::array<TRowRun, 2>{{{kRowLow4, 2}, {kRowLow3, 6}}});
// MPEG-1 up to 48 kbit/s per channel at 32 kHz: 12 subbands.
inline constexpr TAllocationTable kLayer2TableD =
    MakeAllocationTable(std::array<TRowRun, 2>{{{kRowLow4, 2}, {kRowLow3, 10}}});
// MPEG-2 and 2.5, every bit rate: 30 subbands.
inline constexpr TAllocationTable kLayer2TableLsf =
    MakeAllocationTable(std::array<TRowRun, 3>{{{kRowLsf4, 4}, {kRowLow3, 7}, {kRowLsf2, 19}}});

// The table an encoder had to use, or nullptr for free format in MPEG-1, whose choice depends
// on the unknown bit rate.
inline const TAllocationTable* Layer2Table(const TMpegFrameHdr& Header) {
  if (Header.Version() != 1) return &kLayer2TableLsf;
  if (Header.Bitrate() <= 0) return nullptr;
  const int64_t PerChannel = Header.Bitrate() / Header.Channels();
  if (PerChannel <= 48) return Header.SampleRate() == 32000 ? &kLayer2TableD : &kLayer2TableC;
  if (PerChannel <= 80) return &kLayer2TableA;
  return Header.SampleRate() == 48000 ? &kLayer2TableA : &kLayer2TableB;
}

}  // namespace velorin
