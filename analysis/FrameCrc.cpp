#include "FrameCrc.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "ByteOrder.h"
#include "Crc16.h"
#include "Layer2Tables.h"

namespace velorin {

namespace {

constexpr int kSubbands = kLayer12Subbands;

// Reads Layer II allocations MSB first from the bytes after the CRC word; fails past their end.
class TAllocationReader {
 public:
  TAllocationReader(const uint8_t* Data, std::size_t Bytes) : FData(Data), FBits(Bytes * 8) {}
  bool Read(int Count, unsigned& Value) {
    if (FPosition + static_cast<std::size_t>(Count) > FBits) return false;
    Value = 0;
    for (int I = 0; I < Count; ++I, ++FPosition)
      Value = (Value << 1) | ((FData[FPosition / 8] >> (7 - FPosition % 8)) & 1u);
    return true;
  }
  std::size_t Position() const { return FPosition; }

 private:
  const uint8_t* FData;
  std::size_t FBits;
  std::size_t FPosition = 0;
};

// The allocations, then two scale-factor selection bits per channel of every subband with a
// non-zero allocation; a subband shared above the bound counts for both channels.
int64_t Layer2ProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  const TAllocationTable* Table = Layer2Table(Header);
  if (Table == nullptr || Available < kFrameCrcProtectedOffset) return -1;
  const int Channels = Header.Channels();
  const int Bound = JointStereoBound(Header, Table->Subbands);
  TAllocationReader Reader(Frame + kFrameCrcProtectedOffset, Available - kFrameCrcProtectedOffset);
  int64_t SelectionBits = 0;
  unsigned Allocation = 0;
  for (int Subband = 0; Subband < Table->Subbands; ++Subband) {
    const bool Shared = Subband >= Bound;
    for (int Channel = 0; Channel < (Shared ? 1 : Channels); ++Channel) {
      if (!Reader.Read(Table->AllocationBits[Subband], Allocation)) return -1;
      if (Allocation != 0) SelectionBits += Shared ? 2 * Channels : 2;
    }
  }
  return static_cast<int64_t>(Reader.Position()) + SelectionBits;
}

}  // namespace

constexpr TFrameCrcTables<kLayer3CrcBytes> kLayer3CrcTables = MakeFrameCrcTables<kLayer3CrcBytes>();

int64_t FrameCrcProtectedBits(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  if (!Header.Valid() || !Header.Protected()) return -1;
  switch (Header.Layer()) {
    case 1: {
      // Four allocation bits per subband and channel, once above the bound.
      const int Bound = JointStereoBound(Header, kSubbands);
      return 4 * (Bound * Header.Channels() + (kSubbands - Bound));
    }
    case 2:
      return Layer2ProtectedBits(Header, Frame, Available);
    case 3:
      return 8 * SideInfoLength(Header.Version(), Header.ChannelMode());
    default:
      return -1;
  }
}

TFrameCrcCheck CheckFrameCrc(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  if (!Header.Valid()) return TFrameCrcCheck::Unknown;
  // A protected Layer III frame (layer bits 01, protection bit 0), the frames of nearly every
  // file, straight from the header bytes.
  const auto& Bytes = Header.Bytes();
  if ((Bytes[1] & 0x07) == 0x02) {
    const auto Side = static_cast<std::size_t>(SideInfoLength(Header.Version(), Bytes[3] >> 6));
    if (Available < kFrameCrcProtectedOffset + Side) return TFrameCrcCheck::Unknown;
    const bool Match = Side == 32   ? Layer3FrameCrcMatches<32>(Frame)
                       : Side == 17 ? Layer3FrameCrcMatches<17>(Frame)
                                    : Layer3FrameCrcMatches<9>(Frame);
    return Match ? TFrameCrcCheck::Match : TFrameCrcCheck::Mismatch;
  }
  if (!Header.Protected()) return TFrameCrcCheck::NotProtected;
  const int64_t Bits = FrameCrcProtectedBits(Header, Frame, Available);
  if (Bits < 0 || Available < kFrameCrcProtectedOffset ||
      static_cast<std::size_t>(Bits + 7) / 8 > Available - kFrameCrcProtectedOffset)
    return TFrameCrcCheck::Unknown;
  // Header bytes 2 and 3, then the protected bits: the sync word, version, layer and protection
  // bit, and the CRC word itself, are left out.
  uint16_t Crc = FrameCrcUpdate(kFrameCrcInit, Frame + 2, 2);
  Crc = FrameCrcUpdateBits(Crc, Frame + kFrameCrcProtectedOffset, static_cast<std::size_t>(Bits));
  const auto Stored = static_cast<uint16_t>(BigEndian16(Frame + kFrameCrcOffset));
  return Crc == Stored ? TFrameCrcCheck::Match : TFrameCrcCheck::Mismatch;
}

}  // namespace velorin
