#pragma once

// Walks the Layer III frames of an encoded file for the tests: every frame from the first header on,
// and for each granule (and channel) where its Huffman data begins and ends in the file's main data.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "Mp3Bytes.h"
#include "mpeg/MpegFrameHdr.h"
#include "mpeg/layer3/Layer3Bands.h"
#include "mpeg/layer3/Layer3MainData.h"
#include "mpeg/layer3/Layer3ScaleFactors.h"
#include "mpeg/layer3/Layer3SideInfo.h"

namespace velorin {

struct TFrameAt {
  int64_t Pos = 0;
  TMpegFrameHdr Header;
};

// The frames one after another from the first header, up to the first position without one.
inline std::vector<TFrameAt> WalkFrames(const TBytes& File) {
  std::vector<TFrameAt> Frames;
  TMpegFrameHdr H;
  int64_t Pos = H.FindFrame(File.data(), static_cast<int64_t>(File.size()));
  while (Pos >= 0 && H.Decode(File.data() + Pos, static_cast<int64_t>(File.size()) - Pos) &&
         H.FrameLength() > 4 && Pos + H.FrameLength() <= static_cast<int64_t>(File.size())) {
    Frames.push_back({Pos, H});
    Pos += H.FrameLength();
  }
  return Frames;
}

// One granule of one channel as the file holds it.
struct TGranuleAt {
  std::size_t Frame = 0;  // index into the frames
  TLayer3Granule Side;
  int64_t MainBit = 0;     // its first bit in the frames' main data one after another
  int64_t LengthBits = 0;  // part2_3_length
  int64_t WalkedBits = 0;  // where the walk ended, from the granule's start
  bool BadCode = false;
  int Count1Lines = 0;
  int Regions[3] = {0, 0, 0};  // pairs coded in each big-value region
};

struct TWalkedFile {
  std::vector<TGranuleAt> Granules;
  std::vector<int64_t> Offsets;  // the file offset of every main-data byte, in the frames' order

  // The file bit of a main-data bit.
  int64_t FileBit(int64_t MainBit) const {
    return Offsets[static_cast<std::size_t>(MainBit / 8)] * 8 + MainBit % 8;
  }
};

// The granules of every frame whose main data is all in the file, walked with the engine's units.
inline TWalkedFile WalkGranules(const TBytes& File, const std::vector<TFrameAt>& Frames) {
  TWalkedFile Out;
  std::vector<int64_t>& Offsets = Out.Offsets;
  TLayer3MainData MainData;
  for (std::size_t F = 0; F < Frames.size(); ++F) {
    const TMpegFrameHdr& H = Frames[F].Header;
    TLayer3SideInfo Side;
    if (!DecodeLayer3SideInfo(H, File.data() + Frames[F].Pos, File.size() - Frames[F].Pos, Side)) continue;
    const int MainBytes = Layer3MainDataBytes(H);
    const int64_t MainPos = Frames[F].Pos + H.FrameLength() - MainBytes;
    const uint8_t* Main = MainData.Append(File.data() + MainPos, MainBytes);
    const auto First = static_cast<int64_t>(Offsets.size());
    for (int I = 0; I < MainBytes; ++I) Offsets.push_back(MainPos + I);
    if (Side.MainDataBegin > MainData.Before()) continue;
    const TLayer3Bands& Bands = Layer3Bands(H.Version(), H.SampleRate());
    int64_t Start = 0;
    for (int Gr = 0; Gr < Side.Granules; ++Gr) {
      for (int Ch = 0; Ch < Side.Channels; ++Ch) {
        TGranuleAt G;
        G.Frame = F;
        G.Side = Side.Granule[Gr][Ch];
        G.LengthBits = G.Side.Part23Length;
        const TLayer3GranuleWalk W = WalkLayer3Granule(G.Side, Layer3Part2Bits(Side, Gr, Ch), Bands, Side.Lsf,
                                                       Main - Side.MainDataBegin, Start);
        G.WalkedBits = W.End - Start;
        G.BadCode = W.BadCode;
        G.Count1Lines = W.Count1Lines;
        const int BigLines = 2 * G.Side.BigValues;
        const TLayer3Regions R = Layer3Regions(G.Side, Bands, Side.Lsf);
        const int Bounds[4] = {0, std::min(R.Region1, BigLines), std::min(R.Region2, BigLines), BigLines};
        for (int I = 0; I < 3; ++I) G.Regions[I] = std::max(0, (Bounds[I + 1] - Bounds[I]) / 2);
        G.MainBit = (First - Side.MainDataBegin) * 8 + Start;
        Out.Granules.push_back(G);
        Start += G.LengthBits;
      }
    }
  }
  return Out;
}

}  // namespace velorin
