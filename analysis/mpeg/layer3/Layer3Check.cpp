#include "mpeg/layer3/Layer3Check.h"

#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideSummary.h"

namespace velorin {

void TLayer3Check::Reset() {
  FReservoir.Reset();
  FMainData.Reset();
}

TLayer3Verdict TLayer3Check::Frame(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available,
                                   bool Continuous, bool Deep) {
  TLayer3Verdict V;
  const int64_t Length = Header.FrameLength();
  const int MainBytes = Layer3MainDataBytes(Header);
  if (Length <= 4 || MainBytes < 0 || static_cast<int64_t>(Available) < Length) {
    FReservoir.Break();
    FMainData.Reset();
    return V;
  }
  const TLayer3SideSummary S = SummarizeLayer3SideInfo(Header, Frame, Available);
  if (!S.Valid) {
    FReservoir.Break();
    FMainData.Reset();
    return V;
  }
  // Every field is decoded only where the deep walk needs them, or a field is out of range and the
  // finding names it.
  if (Deep || S.OutOfRange) {
    DecodeLayer3SideInfo(Header, Frame, Available, FSide);
    if (S.OutOfRange) V.BadField = CheckLayer3SideInfo(FSide);
  }
  const TLayer3ReservoirVerdict R =
      FReservoir.Frame(S.MainDataBegin, MainBytes, S.GranuleBits, Continuous, S.Lsf);
  V.ReservoirShort = R.Short;
  V.Asked = R.Asked;
  V.Available = R.Available;
  V.StartBorrow = R.StartBorrow;
  V.Overlap = R.Overlap;
  V.Overlapped = R.Overlapped;
  V.Overflow = R.Overflow;
  if (S.OutOfRange) FReservoir.ForgetGranuleEnd();
  if (!Deep) return V;

  if (!Continuous) FMainData.Reset();
  const uint8_t* Main = FMainData.Append(Frame + (Length - MainBytes), MainBytes);
  // Granules that begin in bytes that are not there cannot be walked.
  if (FSide.MainDataBegin <= FMainData.Before())
    WalkGranules(Header, Main - FSide.MainDataBegin, MainBytes, V);
  return V;
}

void TLayer3Check::WalkGranules(const TMpegFrameHdr& Header, const uint8_t* Data, int MainBytes,
                                TLayer3Verdict& V) {
  const TLayer3Bands& Bands = Layer3Bands(Header.Version(), Header.SampleRate());
  const int64_t DataEnd = 8 * (int64_t{FSide.MainDataBegin} + MainBytes);
  int64_t Start = 0;
  for (int Gr = 0; Gr < FSide.Granules; ++Gr) {
    for (int Ch = 0; Ch < FSide.Channels; ++Ch) {
      const TLayer3Granule& G = FSide.Granule[Gr][Ch];
      const int64_t End = Start + G.Part23Length;
      ++V.Granules;
      // A granule past the frame's end or with a field out of range is not walked.
      bool Bad = End > DataEnd || CheckLayer3Granule(FSide, Gr, Ch) != TLayer3Field::None;
      if (!Bad) {
        const TLayer3GranuleWalk W =
            WalkLayer3Granule(G, Layer3Part2Bits(FSide, Gr, Ch), Bands, FSide.Lsf, Data, Start);
        Bad = W.BadCode || W.End > End;
        if (!Bad && W.End < End) ++(W.Straddle ? V.StraddlingGranules : V.StuffedGranules);
      }
      V.BadGranules += Bad ? 1 : 0;
      Start = End;
    }
  }
}

}  // namespace velorin
