#include "Crc16.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Every CRC method against a bit-by-bit reference written from the polynomial alone.

namespace velorin {
namespace {

const std::string kCheckText = "123456789";

const uint8_t* Bytes(const std::string& S) { return reinterpret_cast<const uint8_t*>(S.data()); }

uint16_t ArcReference(uint16_t Crc, const uint8_t* Data, std::size_t Length) {
  for (std::size_t I = 0; I < Length; ++I) {
    Crc ^= Data[I];
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 1) ? (Crc >> 1) ^ 0xA001 : Crc >> 1;
  }
  return Crc;
}

uint16_t FrameReference(uint16_t Crc, const uint8_t* Data, std::size_t Bits) {
  for (std::size_t I = 0; I < Bits; ++I) {
    const bool In = ((Data[I / 8] >> (7 - I % 8)) & 1) != 0;
    const bool Feedback = In != ((Crc & 0x8000) != 0);
    Crc = static_cast<uint16_t>(Crc << 1);
    if (Feedback) Crc ^= 0x8005;
  }
  return Crc;
}

std::vector<uint8_t> RandomBytes(std::size_t Count, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> B(Count);
  for (uint8_t& Value : B) Value = static_cast<uint8_t>(Random());
  return B;
}

using TArcMethod = uint16_t (*)(uint16_t, const uint8_t*, std::size_t);
struct TArcMethodCase {
  const char* Name;
  TArcMethod Method;
};
std::vector<TArcMethodCase> ArcMethods() {
  std::vector<TArcMethodCase> Methods = {
      {"table", ArcCrcTable}, {"slicing8", ArcCrcSlicing8}, {"update", ArcCrcUpdate}};
  if (ArcCrcClmulAvailable()) Methods.push_back({"clmul", ArcCrcClmul});
  if (ArcCrcWideAvailable()) Methods.push_back({"wide", ArcCrcWide});
  return Methods;
}

TEST(Crc16, CheckValues) {
  EXPECT_EQ(FrameCrcUpdate(kFrameCrcInit, Bytes(kCheckText), kCheckText.size()), 0xAEE7);
  EXPECT_EQ(FrameCrcUpdateBits(kFrameCrcInit, Bytes(kCheckText), 8 * kCheckText.size()), 0xAEE7);
  for (const TArcMethodCase& M : ArcMethods())
    EXPECT_EQ(M.Method(0, Bytes(kCheckText), kCheckText.size()), 0xBB3D) << M.Name;
  // The same text long enough for the folding paths: reference checked, not a literal.
  std::string Long;
  while (Long.size() < 5000) Long += kCheckText;
  for (const TArcMethodCase& M : ArcMethods())
    EXPECT_EQ(M.Method(0, Bytes(Long), Long.size()), ArcReference(0, Bytes(Long), Long.size())) << M.Name;
}

// Lengths around the slicing word, the 16-byte block, the 64-byte stride and the point where the
// carry-less method takes over; a frame; big buffers with odd tails.
const std::size_t kLengths[] = {0,   1,   2,   3,   7,   8,    9,    15,   16,    17,   31,  32,
                                33,  63,  64,  65,  79,  80,   95,   111,  112,   127,  128, 129,
                                143, 144, 191, 192, 193, 255,  256,  257,  319,   320,  321, 417,
                                418, 511, 512, 513, 767, 1000, 4096, 4109, 65536, 65543};
const uint16_t kStartCrcs[] = {0x0000, 0xFFFF, 0x1234, 0x8001, 0x00FF};

TEST(Crc16, ArcMethodsEqualTheReferenceAtEveryLengthAlignmentAndStart) {
  const std::vector<uint8_t> Data = RandomBytes(65543 + 16, 1);
  for (const TArcMethodCase& M : ArcMethods())
    for (std::size_t Length : kLengths)
      for (std::size_t Offset : {0, 1, 3, 7, 8, 13})
        for (uint16_t Start : kStartCrcs) {
          const uint8_t* P = Data.data() + Offset;
          ASSERT_EQ(M.Method(Start, P, Length), ArcReference(Start, P, Length))
              << M.Name << " length " << Length << " offset " << Offset << " start " << Start;
        }
}

// The music CRC is updated window by window: any split must give the CRC of the whole.
TEST(Crc16, ArcMethodsChainOverSplits) {
  const std::vector<uint8_t> Data = RandomBytes(3001, 2);
  const uint16_t Whole = ArcReference(0, Data.data(), Data.size());
  for (const TArcMethodCase& M : ArcMethods())
    for (std::size_t Split : {1, 2, 63, 64, 65, 128, 1000, 2937, 3000}) {
      const uint16_t First = M.Method(0, Data.data(), Split);
      EXPECT_EQ(M.Method(First, Data.data() + Split, Data.size() - Split), Whole)
          << M.Name << " split at " << Split;
    }
}

TEST(Crc16, FrameCrcEqualsTheReferenceOnBytesAndBits) {
  const std::vector<uint8_t> Data = RandomBytes(512, 3);
  for (uint16_t Start : kStartCrcs) {
    for (std::size_t Length = 0; Length <= 300; ++Length)
      ASSERT_EQ(FrameCrcUpdate(Start, Data.data() + 5, Length),
                FrameReference(Start, Data.data() + 5, 8 * Length))
          << "bytes " << Length << " start " << Start;
    for (std::size_t Bits = 0; Bits <= 8 * 40; ++Bits)
      ASSERT_EQ(FrameCrcUpdateBits(Start, Data.data() + 1, Bits),
                FrameReference(Start, Data.data() + 1, Bits))
          << "bits " << Bits << " start " << Start;
  }
  // Bits past the count do not matter, even in the last partial byte.
  const uint8_t A[] = {0xA5, 0b1011'0000};
  const uint8_t B[] = {0xA5, 0b1011'0111};
  EXPECT_EQ(FrameCrcUpdateBits(kFrameCrcInit, A, 13), FrameCrcUpdateBits(kFrameCrcInit, B, 13));
  EXPECT_NE(FrameCrcUpdateBits(kFrameCrcInit, A, 14), FrameCrcUpdateBits(kFrameCrcInit, B, 14));
}

}  // namespace
}  // namespace velorin
