#include "mpeg/Layer12Samples.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "mpeg/Layer2Tables.h"

namespace velorin {

namespace {

// The audio data follows the header and, in a protected frame, the CRC word.
constexpr std::size_t kHeaderBytes = 4;
constexpr std::size_t kCrcBytes = 2;
constexpr int kSubbands = kLayer12Subbands;
constexpr int kMaxChannels = 2;

// Layer I: 4 allocation bits; allocation A codes samples of A + 1 bits, 15 would code 16 and is
// not allowed.
constexpr int kLayer1AllocationBits = 4;
constexpr uint64_t kLayer1ForbiddenAllocation = 15;
// Scale factor indexes are 6 bits, but the scale factor table has only 63 entries (0-62). Layer II
// encoders write 63 for subbands that are silent, and decoders take it for silence: only Layer I
// forbids it.
constexpr int kScaleFactorBits = 6;
constexpr uint64_t kForbiddenScaleFactor = 63;
// Layer II: 2 bits select how many of a subband's three parts carry a scale factor of their own:
// all three, the first two sharing one, all sharing one, the last two sharing one.
constexpr int kSelectionBits = 2;
constexpr std::array<int, 4> kScaleFactorsBySelection = {3, 2, 1, 2};
// Layer I has 12 samples per subband, Layer II 12 granules of three.
constexpr int kLayer1Samples = 12;
constexpr int kLayer2Granules = 12;

// Reads bits MSB first through a 64-bit cache; bits past the readable bytes read as zeros.
class TBitReader {
 public:
  TBitReader(const uint8_t* Data, std::size_t Bytes, std::size_t FirstByte)
      : FData(Data), FBytes(Bytes), FNext(FirstByte * 8) {}

  // Count from 1 to 57: a refill leaves at least 57 bits in the cache.
  uint64_t Read(int Count) {
    if (FLeft < Count) Refill();
    const uint64_t Value = FCache >> (64 - Count);
    FCache <<= Count;
    FLeft -= Count;
    return Value;
  }
  // Bits from the frame's first byte to the next unread one.
  std::size_t Position() const { return FNext - static_cast<std::size_t>(FLeft); }
  // Moves past Count bits; the next Read loads from there.
  void Skip(std::size_t Count) {
    FNext = Position() + Count;
    FCache = 0;
    FLeft = 0;
  }

  // Count bits (1 to 57) from Bit on, without moving: reads that need not wait for one another.
  uint64_t Peek(std::size_t Bit, int Count) const { return (Load(Bit / 8) << (Bit % 8)) >> (64 - Count); }

  // The eight bytes from Byte on, big-endian, zeros past the end.
  uint64_t Load(std::size_t Byte) const {
    uint64_t Word = 0;
    if (Byte + 8 <= FBytes) {
      std::memcpy(&Word, FData + Byte, sizeof Word);
      if constexpr (std::endian::native == std::endian::little) Word = __builtin_bswap64(Word);
      return Word;
    }
    for (std::size_t I = Byte; I < Byte + 8; ++I) Word = (Word << 8) | (I < FBytes ? FData[I] : 0u);
    return Word;
  }

 private:
  // Loads the eight bytes from the one that holds the next unread bit.
  void Refill() {
    const std::size_t Bit = Position();
    FCache = Load(Bit / 8) << (Bit % 8);
    FLeft = 64 - static_cast<int>(Bit % 8);
    FNext = Bit / 8 * 8 + 64;
  }

  const uint8_t* FData;
  std::size_t FBytes;
  std::size_t FNext;  // the bit after the cache
  uint64_t FCache = 0;
  int FLeft = 0;
};

// The codes of one subband and channel in a Layer I sample round or a Layer II granule, Width bits
// read at once. A grouped code must not exceed Limit. Ungrouped, the fields of equal width must not
// be all ones: the XOR with Ones turns such a field into zero, and (X - Low) & ~X & High, with a
// bit at each field's lowest and highest position, is not zero exactly when a field of X is zero.
// Each kind leaves the other's test passing (Limit all ones; Ones, Low and High zero), so that
// the check needs no branch.
// No member initialisers: a plan's array of them is filled as the allocations come, not first.
struct TCodeCheck {
  int Width;
  uint64_t Limit;
  uint64_t Ones;
  uint64_t Low;
  uint64_t High;
};

constexpr TCodeCheck FieldsCheck(int Bits, int Fields) {
  TCodeCheck C{0, ~uint64_t{0}, 0, 0, 0};
  C.Width = Bits * Fields;
  for (int F = 0; F < Fields; ++F) {
    C.Ones = (C.Ones << Bits) | ((uint64_t{1} << Bits) - 1);
    C.Low = (C.Low << Bits) | 1;
    C.High = (C.High << Bits) | (uint64_t{1} << (Bits - 1));
  }
  return C;
}

constexpr TCodeCheck GroupedCheck(int Bits, uint64_t Limit) { return {Bits, Limit, 0, 0, 0}; }

constexpr bool Forbidden(const TCodeCheck& C, uint64_t Codes) {
  const uint64_t X = Codes ^ C.Ones;
  return (Codes > C.Limit) | (((X - C.Low) & ~X & C.High) != 0);
}

// Layer I by allocation: one sample of allocation + 1 bits; allocation 0 and 15 code none.
constexpr std::array<TCodeCheck, 16> kLayer1Checks = [] {
  std::array<TCodeCheck, 16> T{};
  for (int A = 1; A < 15; ++A) T[A] = FieldsCheck(A + 1, 1);
  return T;
}();

// Layer II by quantisation class: a grouped code, or three samples.
constexpr std::array<TCodeCheck, kQuantClasses.size()> kLayer2Checks = [] {
  std::array<TCodeCheck, kQuantClasses.size()> T{};
  for (std::size_t I = 0; I < T.size(); ++I) {
    const TQuantClass& Q = kQuantClasses[I];
    T[I] = Q.Grouped ? GroupedCheck(Q.Bits, uint64_t{Q.Levels} * Q.Levels * Q.Levels - 1)
                     : FieldsCheck(Q.Bits, 3);
  }
  return T;
}();

using TPerChannel = std::array<std::array<uint8_t, kSubbands>, kMaxChannels>;

// The codes of one sample round or granule in the order they are written: subbands from 0 up,
// in each the channels, once from the bound up; each with its bit offset in the round.
struct TRoundPlan {
  std::array<TCodeCheck, kSubbands * kMaxChannels> Checks;
  std::array<std::size_t, kSubbands * kMaxChannels> Offsets;
  std::size_t Count = 0;
  std::size_t Bits = 0;
  void Add(const TCodeCheck& C) {
    Checks[Count] = C;
    Offsets[Count++] = Bits;
    Bits += static_cast<std::size_t>(C.Width);
  }
};

// The rounds from the reader's position on. Every code is checked, each read at its own offset,
// so the reads do not wait for one another and the loop has no exit but its end.
TL12Fault CheckRounds(const TRoundPlan& Plan, int Rounds, const TBitReader& Reader) {
  bool Bad = false;
  std::size_t Start = Reader.Position();
  for (int Round = 0; Round < Rounds; ++Round, Start += Plan.Bits)
    for (std::size_t I = 0; I < Plan.Count; ++I) {
      const TCodeCheck& C = Plan.Checks[I];
      Bad |= Forbidden(C, Reader.Peek(Start + Plan.Offsets[I], C.Width));
    }
  return Bad ? TL12Fault::SampleCode : TL12Fault::None;
}

// Allocations (subbands, in each the channels, once from the bound up), scale factors of the
// allocated subbands and channels, then 12 rounds of one sample per allocated subband.
TL12Fault CheckLayer1(const TMpegFrameHdr& Header, TBitReader& Reader, std::size_t FrameBits) {
  const int Channels = Header.Channels();
  const int Bound = JointStereoBound(Header, kSubbands);
  TPerChannel Allocation{};
  TRoundPlan Plan;
  int ScaleFactors = 0;
  for (int Subband = 0; Subband < kSubbands; ++Subband) {
    const bool Shared = Subband >= Bound;
    for (int Channel = 0; Channel < (Shared ? 1 : Channels); ++Channel) {
      const uint64_t A = Reader.Read(kLayer1AllocationBits);
      if (A == kLayer1ForbiddenAllocation) return TL12Fault::Allocation;
      Allocation[Channel][Subband] = static_cast<uint8_t>(A);
      if (A == 0) continue;
      Plan.Add(kLayer1Checks[A]);
      ScaleFactors += Shared ? Channels : 1;
    }
    if (Shared) Allocation[1][Subband] = Allocation[0][Subband];
  }
  if (Reader.Position() + static_cast<std::size_t>(ScaleFactors * kScaleFactorBits) +
          kLayer1Samples * Plan.Bits >
      FrameBits)
    return TL12Fault::PastEnd;
  for (int Subband = 0; Subband < kSubbands; ++Subband)
    for (int Channel = 0; Channel < Channels; ++Channel)
      if (Allocation[Channel][Subband] != 0 && Reader.Read(kScaleFactorBits) == kForbiddenScaleFactor)
        return TL12Fault::ScaleFactor;
  return CheckRounds(Plan, kLayer1Samples, Reader);
}

// Allocations up to the table's last subband, scale-factor selections and scale factors of the
// allocated subbands and channels (every channel has its own from the bound up too; any index
// is taken), then 12 granules of grouped codes or three samples per allocated subband.
TL12Fault CheckLayer2(const TMpegFrameHdr& Header, TBitReader& Reader, std::size_t FrameBits) {
  const TAllocationTable* Table = Layer2Table(Header);
  if (Table == nullptr) return TL12Fault::None;
  const int Channels = Header.Channels();
  const int Subbands = Table->Subbands;
  const int Bound = JointStereoBound(Header, Subbands);
  TPerChannel Allocation{};
  TRoundPlan Plan;
  for (int Subband = 0; Subband < Subbands; ++Subband) {
    const TAllocationRow& Row = kAllocationRows[Table->Rows[Subband]];
    const bool Shared = Subband >= Bound;
    for (int Channel = 0; Channel < (Shared ? 1 : Channels); ++Channel) {
      const uint64_t A = Reader.Read(Row.Bits);
      Allocation[Channel][Subband] = static_cast<uint8_t>(A);
      if (A != 0) Plan.Add(kLayer2Checks[Row.Classes[A - 1]]);
    }
    if (Shared) Allocation[1][Subband] = Allocation[0][Subband];
  }
  int ScaleFactors = 0;
  for (int Subband = 0; Subband < Subbands; ++Subband)
    for (int Channel = 0; Channel < Channels; ++Channel)
      if (Allocation[Channel][Subband] != 0)
        ScaleFactors += kScaleFactorsBySelection[Reader.Read(kSelectionBits)];
  if (Reader.Position() + static_cast<std::size_t>(ScaleFactors * kScaleFactorBits) +
          kLayer2Granules * Plan.Bits >
      FrameBits)
    return TL12Fault::PastEnd;
  // Every index, 63 included, is one that encoders write.
  Reader.Skip(static_cast<std::size_t>(ScaleFactors * kScaleFactorBits));
  return CheckRounds(Plan, kLayer2Granules, Reader);
}

constexpr std::array<const char*, 5> kFaultNames = {"None", "Allocation", "ScaleFactor", "SampleCode",
                                                    "PastEnd"};
static_assert(kFaultNames.size() == static_cast<std::size_t>(TL12Fault::PastEnd) + 1);

}  // namespace

TL12Fault CheckLayer12Samples(const TMpegFrameHdr& Header, const uint8_t* Frame, std::size_t Available) {
  const int Layer = Header.Layer();
  if (!Header.Valid() || (Layer != 1 && Layer != 2) || Header.Bitrate() <= 0) return TL12Fault::None;
  const auto FrameLength = static_cast<std::size_t>(Header.FrameLength());
  TBitReader Reader(Frame, std::min(Available, FrameLength),
                    kHeaderBytes + (Header.Protected() ? kCrcBytes : 0));
  return Layer == 1 ? CheckLayer1(Header, Reader, 8 * FrameLength)
                    : CheckLayer2(Header, Reader, 8 * FrameLength);
}

const char* L12FaultName(TL12Fault Fault) { return kFaultNames[static_cast<std::size_t>(Fault)]; }

}  // namespace velorin
