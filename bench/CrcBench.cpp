// The CRC-16 methods side by side (Google Benchmark): CRC-16/ARC bytewise, slicing-by-8 and by
// carry-less multiplication over 1 MiB (the music CRC of a file) and 417 bytes (one frame), and
// the frame CRC over the 34 bytes of an MPEG-1 stereo Layer III frame (header bytes 2-3 and the
// side information).
//
//   crc_bench [--benchmark_filter=REGEX] [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Crc16.h"
#include "mpeg/FrameCrc.h"
#include "mpeg/MpegFrameHdr.h"

namespace {

using namespace velorin;

std::vector<uint8_t> RandomBytes(std::size_t Count) {
  std::mt19937 Random(1);
  std::vector<uint8_t> B(Count);
  for (uint8_t& Value : B) Value = static_cast<uint8_t>(Random());
  return B;
}

template <uint16_t (*Method)(uint16_t, const uint8_t*, std::size_t)>
void ArcCrc(benchmark::State& State) {
  if (Method == ArcCrcClmul && !ArcCrcClmulAvailable()) {
    State.SkipWithError("no PCLMULQDQ on this CPU");
    return;
  }
  const std::vector<uint8_t> Data = RandomBytes(static_cast<std::size_t>(State.range(0)));
  for (auto _ : State) {
    benchmark::DoNotOptimize(Method(0, Data.data(), Data.size()));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * State.range(0));
}
BENCHMARK(ArcCrc<ArcCrcTable>)->Name("ArcCrcTable")->Arg(1 << 20)->Arg(417);
BENCHMARK(ArcCrc<ArcCrcSlicing8>)->Name("ArcCrcSlicing8")->Arg(1 << 20)->Arg(417);
BENCHMARK(ArcCrc<ArcCrcClmul>)->Name("ArcCrcClmul")->Arg(1 << 20)->Arg(417);
BENCHMARK(ArcCrc<ArcCrcUpdate>)->Name("ArcCrcUpdate")->Arg(1 << 20)->Arg(417);

void FrameCrc34(benchmark::State& State) {
  const std::vector<uint8_t> Data = RandomBytes(34);
  for (auto _ : State) {
    benchmark::DoNotOptimize(FrameCrcUpdate(kFrameCrcInit, Data.data(), Data.size()));
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(static_cast<int64_t>(State.iterations()) * 34);
}
BENCHMARK(FrameCrc34)->Name("FrameCrcUpdate/34");

// The whole check of one protected MPEG-1 joint-stereo Layer III frame, as the frame walk calls it.
void CheckLayer3Frame(benchmark::State& State) {
  std::vector<uint8_t> Frame = RandomBytes(417);
  const uint8_t Header[] = {0xFF, 0xFA, 0x90, 0x64};
  std::copy(std::begin(Header), std::end(Header), Frame.begin());
  TMpegFrameHdr H;
  H.Decode(Frame.data(), static_cast<int64_t>(Frame.size()));
  for (auto _ : State) {
    benchmark::DoNotOptimize(CheckFrameCrc(H, Frame.data(), Frame.size()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(CheckLayer3Frame);

// The Layer III CRC alone by each method, 32 bytes of side information.
void Layer3CrcTables(benchmark::State& State) {
  const std::vector<uint8_t> Frame = RandomBytes(38);
  for (auto _ : State) {
    benchmark::DoNotOptimize(Layer3FrameCrcMatches<32>(Frame.data()));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Layer3CrcTables);

void Layer3CrcClmul(benchmark::State& State) {
  const std::vector<uint8_t> Frame = RandomBytes(38);
  if (!Layer3FrameCrcClmulAvailable()) {
    State.SkipWithError("no carry-less multiplication on this CPU");
    return;
  }
  for (auto _ : State) {
    benchmark::DoNotOptimize(Layer3FrameCrcClmulMatches(Frame.data(), 32));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(Layer3CrcClmul);

}  // namespace

BENCHMARK_MAIN();
