#include "mpeg/layer3/Layer3SideInfo.h"

#include <bit>
#include <cstring>

#include "ByteOrder.h"
#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"

namespace velorin {

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kCrcBytes = 2;
constexpr int kJointStereo = 1;
// Mode extension bit 0 (byte 3, bit 4): intensity stereo on.
constexpr int kIntensityBit = 0x01;
constexpr int kMaxBigValues = kLayer3Lines / 2;

// The bits of one granule and channel after main_data_begin, the private bits and scfsi:
// part2_3_length 12, big_values 9, global_gain 8, scalefac_compress 4 (LSF 9), window_switching 1,
// then 22 bits that differ with window switching, then preflag (MPEG-1 only), scalefac_scale,
// count1table_select.
constexpr int kMpeg1GranuleBits = 59;
constexpr int kLsfGranuleBits = 63;
// Where the 22 bits after the window-switching flag begin within a granule's bits.
constexpr int kMpeg1BlockBits = 34;
constexpr int kLsfBlockBits = 39;

// One granule and channel at bit Offset of the side information.
void DecodeGranule(const uint8_t* Bytes, int Offset, bool Lsf, TL3Granule& G) {
  const uint64_t W = BitsAt(Bytes, Offset);
  G.Part23Length = static_cast<uint16_t>(TakeBits<12>(W, 52));
  G.BigValues = static_cast<uint16_t>(TakeBits<9>(W, 43));
  G.GlobalGain = static_cast<uint8_t>(TakeBits<8>(W, 35));
  G.ScalefacCompress = static_cast<uint16_t>(Lsf ? TakeBits<9>(W, 26) : TakeBits<4>(W, 31));
  G.WindowSwitching = TakeBits<1>(W, Lsf ? 25 : 30) != 0;
  // The 22 bits after the flag and the flags that close the granule, from the top of B.
  const uint64_t B = BitsAt(Bytes, Offset + (Lsf ? kLsfBlockBits : kMpeg1BlockBits));
  if (G.WindowSwitching) {
    // block_type 2, mixed_block_flag 1, two table_select, three subblock_gain.
    G.BlockType = static_cast<uint8_t>(TakeBits<2>(B, 62));
    G.MixedBlock = TakeBits<1>(B, 61) != 0;
    G.TableSelect[0] = static_cast<uint8_t>(TakeBits<5>(B, 56));
    G.TableSelect[1] = static_cast<uint8_t>(TakeBits<5>(B, 51));
    G.TableSelect[2] = 0;
    G.SubblockGain[0] = static_cast<uint8_t>(TakeBits<3>(B, 48));
    G.SubblockGain[1] = static_cast<uint8_t>(TakeBits<3>(B, 45));
    G.SubblockGain[2] = static_cast<uint8_t>(TakeBits<3>(B, 42));
    G.Region0Count = G.Region1Count = 0;
  } else {
    // Three table_select, region0_count 4, region1_count 3.
    G.BlockType = 0;
    G.MixedBlock = false;
    G.TableSelect[0] = static_cast<uint8_t>(TakeBits<5>(B, 59));
    G.TableSelect[1] = static_cast<uint8_t>(TakeBits<5>(B, 54));
    G.TableSelect[2] = static_cast<uint8_t>(TakeBits<5>(B, 49));
    G.SubblockGain[0] = G.SubblockGain[1] = G.SubblockGain[2] = 0;
    G.Region0Count = static_cast<uint8_t>(TakeBits<4>(B, 45));
    G.Region1Count = static_cast<uint8_t>(TakeBits<3>(B, 42));
  }
  // Bits 22 on: preflag (MPEG-1), scalefac_scale, count1table_select.
  const int Tail = Lsf ? 41 : 40;
  G.Preflag = !Lsf && TakeBits<1>(B, 41) != 0;
  G.ScalefacScale = TakeBits<1>(B, Tail) != 0;
  G.Count1Table = static_cast<uint8_t>(TakeBits<1>(B, Tail - 1));
}

}  // namespace

bool DecodeLayer3SideInfo(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                          TL3SideInfo& Out) {
  if (!Header.Valid() || Header.Layer() != 3) return false;
  const auto Length = static_cast<std::size_t>(SideInfoLength(Header.Version(), Header.ChannelMode()));
  const std::size_t Start = kHeaderBytes + (Header.Protected() ? kCrcBytes : 0);
  if (Available < Start + Length) return false;
  // Every field is a fixed-offset 8-byte load, which may reach 8 bytes past the side information:
  // from the frame itself where it is that long (nearly always), else from a copy with zeros after
  // it. (Copying every time would cost more than the decoding: the loads would wait for the copy's
  // stores.)
  uint8_t Copy[40] = {};
  const uint8_t* Bytes = Frame + Start;
  if (Available < Start + Length + 8) {
    std::memcpy(Copy, Frame + Start, Length);
    Bytes = Copy;
  }

  const bool Lsf = Header.Version() != 1;
  const int Channels = Header.Channels();
  Out.Lsf = Lsf;
  Out.Intensity = Header.ChannelMode() == kJointStereo && (Header.ModeExtension() & kIntensityBit) != 0;
  Out.Granules = Lsf ? 1 : 2;
  Out.Channels = Channels;
  const uint64_t W = BitsAt(Bytes, 0);
  int Offset = 0;
  if (Lsf) {
    // main_data_begin 8, private bits 1 (mono) or 2.
    Out.MainDataBegin = static_cast<int>(W >> 56);
    Out.PrivateBits = static_cast<int>((W >> (64 - 8 - Channels)) & ((1u << Channels) - 1));
    Out.Scfsi[0] = Out.Scfsi[1] = 0;
    Offset = 8 + Channels;
  } else {
    // main_data_begin 9, private bits 5 (mono) or 3, then four scfsi bits per channel.
    const int Private = Channels == 1 ? 5 : 3;
    Out.MainDataBegin = static_cast<int>(W >> 55);
    Out.PrivateBits = static_cast<int>((W >> (55 - Private)) & ((1u << Private) - 1));
    for (int Ch = 0; Ch < Channels; ++Ch)
      Out.Scfsi[Ch] = static_cast<uint8_t>((W >> (55 - Private - 4 * (Ch + 1))) & 0x0F);
    if (Channels == 1) Out.Scfsi[1] = 0;
    Offset = 9 + Private + 4 * Channels;
  }
  const int Step = Lsf ? kLsfGranuleBits : kMpeg1GranuleBits;
  for (int Gr = 0; Gr < Out.Granules; ++Gr)
    for (int Ch = 0; Ch < Channels; ++Ch, Offset += Step)
      DecodeGranule(Bytes, Offset, Lsf, Out.Granule[Gr][Ch]);
  return true;
}

const char* L3FieldName(TL3Field Field) {
  switch (Field) {
    case TL3Field::BigValues:
      return "big_values";
    case TL3Field::BlockType:
      return "block_type";
    case TL3Field::RegionCount:
      return "region_count";
    case TL3Field::Part23Length:
      return "part2_3_length";
    case TL3Field::None:
      break;
  }
  return "";
}

TL3Field CheckLayer3Granule(const TL3SideInfo& Side, int Granule, int Channel) {
  const TL3Granule& G = Side.Granule[Granule][Channel];
  if (G.BigValues > kMaxBigValues) return TL3Field::BigValues;
  if (G.WindowSwitching && G.BlockType == 0) return TL3Field::BlockType;
  // Region 2 of long blocks begins at band edge region0_count + region1_count + 2.
  if (!G.WindowSwitching && G.Region0Count + G.Region1Count + 2 > kLongBands) return TL3Field::RegionCount;
  if (G.Part23Length < Layer3Part2Bits(Side, Granule, Channel)) return TL3Field::Part23Length;
  return TL3Field::None;
}

TL3Field CheckLayer3SideInfo(const TL3SideInfo& Side) {
  for (int Gr = 0; Gr < Side.Granules; ++Gr)
    for (int Ch = 0; Ch < Side.Channels; ++Ch)
      if (const TL3Field F = CheckLayer3Granule(Side, Gr, Ch); F != TL3Field::None) return F;
  return TL3Field::None;
}

}  // namespace velorin
