#pragma once

// Layer I frames built bit by bit for the tests: a frame from its allocations, scale factors and
// sample codes, frames of a tone that a decoder plays back as the tone, and the header, CRC word
// and padding every Layer I or II frame built here shares.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "BitWriter.h"
#include "Crc16.h"
#include "Mp3Bytes.h"
#include "mpeg/FrameCrc.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {

struct THeaderFacts {
  int Channels;
  int Bound;  // Layer I; Layer II tables have their own subband count
  std::size_t Length;
  bool Protected;
};
inline THeaderFacts Facts(const THeaderBytes& Header) {
  TMpegFrameHdr H;
  H.Decode(Header.data(), 4);
  const bool Joint = H.ChannelMode() == 1;
  return {H.Channels(), Joint ? 4 * (H.ModeExtension() + 1) : 32, static_cast<std::size_t>(H.FrameLength()),
          H.Protected()};
}

// Pads the written bits to the frame's length and, in a protected frame, writes the CRC word the
// frame CRC expects.
inline TBytes FinishFrame(TBytes Frame, const THeaderFacts& F) {
  Frame.resize(F.Length);
  if (F.Protected) {
    TMpegFrameHdr H;
    H.Decode(Frame.data(), 4);
    const int64_t Bits = FrameCrcProtectedBits(H, Frame.data(), Frame.size());
    uint16_t Crc = FrameCrcUpdate(kFrameCrcInit, Frame.data() + 2, 2);
    Crc = FrameCrcUpdateBits(Crc, Frame.data() + 6, static_cast<std::size_t>(Bits));
    Frame[4] = static_cast<uint8_t>(Crc >> 8);
    Frame[5] = static_cast<uint8_t>(Crc);
  }
  return Frame;
}

inline void PutHeader(TBitWriter& W, const THeaderBytes& Header, const THeaderFacts& F) {
  for (uint8_t B : Header) W.Put(8, B);
  if (F.Protected) W.Put(16, 0);
}

// The content of a Layer I frame per channel and subband; from the bound up channel 0's allocation
// and codes stand for both.
struct TLayer1Content {
  std::array<std::array<int, 32>, 2> Allocation{};
  std::array<std::array<int, 32>, 2> ScaleFactor{};
  std::array<std::array<std::array<int, 32>, 2>, 12> Codes{};
};

inline TBytes WriteLayer1(const THeaderBytes& Header, const TLayer1Content& C) {
  const THeaderFacts F = Facts(Header);
  TBytes Frame;
  TBitWriter W(Frame);
  PutHeader(W, Header, F);
  auto Coded = [&](int Subband) { return Subband < F.Bound ? F.Channels : 1; };
  auto Allocation = [&](int Channel, int Subband) {
    return C.Allocation[Subband < F.Bound ? Channel : 0][Subband];
  };
  for (int Sb = 0; Sb < 32; ++Sb)
    for (int Ch = 0; Ch < Coded(Sb); ++Ch) W.Put(4, static_cast<uint64_t>(C.Allocation[Ch][Sb]));
  for (int Sb = 0; Sb < 32; ++Sb)
    for (int Ch = 0; Ch < F.Channels; ++Ch)
      if (Allocation(Ch, Sb) != 0) W.Put(6, static_cast<uint64_t>(C.ScaleFactor[Ch][Sb]));
  for (int S = 0; S < 12; ++S)
    for (int Sb = 0; Sb < 32; ++Sb)
      for (int Ch = 0; Ch < Coded(Sb); ++Ch)
        if (C.Allocation[Ch][Sb] != 0)
          W.Put(C.Allocation[Ch][Sb] + 1, static_cast<uint64_t>(C.Codes[S][Ch][Sb]));
  return FinishFrame(std::move(Frame), F);
}

// Layer I frames of a tone: subband 2 of every channel carries a sine of a quarter cycle per
// subband sample, which comes out at 5/128 of the sampling rate whichever way the subband is
// mirrored. The other subbands get allocations from 1 to 14 and legal codes, the extremes
// included, at scale factors too small to be heard, as many as the frame holds; with Shared
// false none from the joint-stereo bound up.
inline constexpr int kToneSubband = 2;
inline constexpr int kToneAllocation = 11;
inline constexpr int kToneScaleFactor = 6;  // 2 x 2^(-6/3) = 0.5, the tone's amplitude

inline TBytes ToneLayer1(const THeaderBytes& Header, int Frames, uint32_t Seed, bool Shared = true) {
  const THeaderFacts F = Facts(Header);
  std::mt19937 Random(Seed);
  TBytes File;
  for (int Frame = 0; Frame < Frames; ++Frame) {
    TLayer1Content C;
    auto Coded = [&](int Subband) { return Subband < F.Bound ? F.Channels : 1; };
    int64_t Budget = static_cast<int64_t>(F.Length * 8) - 32 - (F.Protected ? 16 : 0);
    for (int Sb = 0; Sb < 32; ++Sb) Budget -= 4 * Coded(Sb);
    for (int Ch = 0; Ch < F.Channels; ++Ch) {
      C.Allocation[Ch][kToneSubband] = kToneAllocation;
      C.ScaleFactor[Ch][kToneSubband] = kToneScaleFactor;
      const int Levels = (1 << (kToneAllocation + 1)) - 1;
      for (int S = 0; S < 12; ++S) {
        const double X = std::sin(std::numbers::pi / 2 * (Frame * 12 + S) + Ch);
        C.Codes[S][Ch][kToneSubband] =
            std::clamp(static_cast<int>(std::lround(X * Levels / 2 + (Levels - 1) / 2.0)), 0, Levels - 1);
      }
      Budget -= 6 + 12 * (kToneAllocation + 1);
    }
    std::vector<int> Order;
    for (int Sb = 0; Sb < 32; ++Sb)
      if (Sb != kToneSubband && (Shared || Sb < F.Bound)) Order.push_back(Sb);
    std::shuffle(Order.begin(), Order.end(), Random);
    bool First = true;
    for (int Sb : Order) {
      const int A = std::uniform_int_distribution<int>(1, 14)(Random);
      const int64_t Cost = 6 * F.Channels + 12 * (A + 1) * Coded(Sb);
      if (Cost > Budget) continue;
      Budget -= Cost;
      for (int Ch = 0; Ch < Coded(Sb); ++Ch) C.Allocation[Ch][Sb] = A;
      for (int Ch = 0; Ch < F.Channels; ++Ch)
        C.ScaleFactor[Ch][Sb] = First ? 62 : std::uniform_int_distribution<int>(40, 62)(Random);
      const int Largest = (1 << (A + 1)) - 2;
      for (int S = 0; S < 12; ++S)
        for (int Ch = 0; Ch < Coded(Sb); ++Ch)
          C.Codes[S][Ch][Sb] = S == 0   ? Largest
                               : S == 1 ? 0
                                        : std::uniform_int_distribution<int>(0, Largest)(Random);
      First = false;
    }
    File = Cat({File, WriteLayer1(Header, C)});
  }
  return File;
}

// One coded subband, the rest zero, for frames damaged or pushed to a limit on purpose.
inline TBytes OneSubbandLayer1(const THeaderBytes& Header, int Subband, int Allocation, int ScaleFactor,
                               int Code) {
  TLayer1Content C;
  C.Allocation[0][Subband] = Allocation;
  C.ScaleFactor[0][Subband] = ScaleFactor;
  C.Codes[0][0][Subband] = Code;
  return WriteLayer1(Header, C);
}

}  // namespace velorin
