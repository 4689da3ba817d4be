#include "mpeg/layer3/Layer3SideInfo.h"

#include <cstring>

#include "ByteOrder.h"
#include "mpeg/layer3/Layer3SideLayout.h"

namespace velorin {

namespace {

constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kCrcBytes = 2;

// One granule and channel at bit Offset of the side information.
template <bool Lsf>
void DecodeGranule(const uint8_t* Bytes, int Offset, TLayer3Granule& G) {
  constexpr const TLayer3GranuleLayout& L = Layer3GranuleLayout(Lsf);
  const uint64_t W = BitsAt(Bytes, Offset);
  G.Part23Length = static_cast<uint16_t>(Layer3Field<L.Part23Length>(W));
  G.BigValues = static_cast<uint16_t>(Layer3Field<L.BigValues>(W));
  G.GlobalGain = static_cast<uint8_t>(Layer3Field<L.GlobalGain>(W));
  G.ScalefacCompress = static_cast<uint16_t>(Layer3Field<L.ScalefacCompress>(W));
  G.WindowSwitching = Layer3Field<L.WindowSwitchingFlag>(W) != 0;
  // The 22 bits after the flag and the flags that close the granule, from the top of B.
  constexpr int At = L.WindowSwitchingFlag.End();
  const uint64_t B = BitsAt(Bytes, Offset + At);
  if (G.WindowSwitching) {
    G.BlockType = static_cast<uint8_t>(Layer3Field<L.BlockType, At>(B));
    G.MixedBlock = Layer3Field<L.MixedBlockFlag, At>(B) != 0;
    G.TableSelect[0] = static_cast<uint8_t>(Layer3Field<L.SwitchedTableSelect[0], At>(B));
    G.TableSelect[1] = static_cast<uint8_t>(Layer3Field<L.SwitchedTableSelect[1], At>(B));
    G.TableSelect[2] = 0;
    G.SubblockGain[0] = static_cast<uint8_t>(Layer3Field<L.SubblockGain[0], At>(B));
    G.SubblockGain[1] = static_cast<uint8_t>(Layer3Field<L.SubblockGain[1], At>(B));
    G.SubblockGain[2] = static_cast<uint8_t>(Layer3Field<L.SubblockGain[2], At>(B));
    G.Region0Count = G.Region1Count = 0;
  } else {
    G.BlockType = 0;
    G.MixedBlock = false;
    G.TableSelect[0] = static_cast<uint8_t>(Layer3Field<L.TableSelect[0], At>(B));
    G.TableSelect[1] = static_cast<uint8_t>(Layer3Field<L.TableSelect[1], At>(B));
    G.TableSelect[2] = static_cast<uint8_t>(Layer3Field<L.TableSelect[2], At>(B));
    G.SubblockGain[0] = G.SubblockGain[1] = G.SubblockGain[2] = 0;
    G.Region0Count = static_cast<uint8_t>(Layer3Field<L.Region0Count, At>(B));
    G.Region1Count = static_cast<uint8_t>(Layer3Field<L.Region1Count, At>(B));
  }
  G.Preflag = !Lsf && Layer3Field<L.Preflag, At>(B) != 0;
  G.ScalefacScale = Layer3Field<L.ScalefacScale, At>(B) != 0;
  G.Count1Table = static_cast<uint8_t>(Layer3Field<L.Count1TableSelect, At>(B));
}

}  // namespace

bool DecodeLayer3SideInfo(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                          TLayer3SideInfo& Out) {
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
  Out.Intensity = MpegHeaderIntensityStereo(Header.Bytes()[3]);
  Out.Granules = Lsf ? 1 : 2;
  Out.Channels = Channels;
  const uint64_t W = BitsAt(Bytes, 0);
  const TLayer3BitField MainDataBegin = Layer3MainDataBegin(Lsf);
  const TLayer3BitField Private = Layer3PrivateBits(Lsf, Channels);
  Out.MainDataBegin = static_cast<int>((W >> MainDataBegin.ShiftIn(0)) & MainDataBegin.Mask());
  Out.PrivateBits = static_cast<int>((W >> Private.ShiftIn(0)) & Private.Mask());
  Out.Scfsi[0] = Out.Scfsi[1] = 0;
  for (int Ch = 0; Ch < Channels; ++Ch) {
    const TLayer3BitField Scfsi = Layer3Scfsi(Lsf, Channels, Ch);
    Out.Scfsi[Ch] = static_cast<uint8_t>((W >> Scfsi.ShiftIn(0)) & Scfsi.Mask());
  }
  int Offset = Layer3FirstGranule(Lsf, Channels);
  const int Step = Layer3GranuleLayout(Lsf).Bits;
  for (int Gr = 0; Gr < Out.Granules; ++Gr)
    for (int Ch = 0; Ch < Channels; ++Ch, Offset += Step)
      Lsf ? DecodeGranule<true>(Bytes, Offset, Out.Granule[Gr][Ch])
          : DecodeGranule<false>(Bytes, Offset, Out.Granule[Gr][Ch]);
  return true;
}

}  // namespace velorin
