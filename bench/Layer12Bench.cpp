// Times the deep check of Layer I and II audio data (CheckLayer12Samples) over every frame of
// twolame encodes held in memory, and, on the protected ones, the frame CRC for comparison. Exits 1
// when a frame shows a fault, 2 on set-up errors.
//
//   layer12_bench [--reps N] [--seconds S]
//
// The encodes (a tone clip of S seconds, default 60, at 48, 44.1, 32, 24 and 16 kHz) are written
// to a temporary directory and removed afterwards.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "BenchRounds.h"
#include "TwolameEncode.h"
#include "mpeg/FrameCrc.h"
#include "mpeg/Layer12Samples.h"

namespace {

using namespace velorin;

struct TEncode {
  const char* Name;
  uint32_t Rate;
  uint16_t Channels;
  const char* Options;
};
constexpr TEncode kEncodes[] = {
    {"48k-stereo-384", 48000, 2, "-m s -b 384"},        {"44k-joint-192-crc", 44100, 2, "-p -m j -b 192"},
    {"44k-stereo-256", 44100, 2, "-m s -b 256"},        {"32k-mono-64", 32000, 1, "-m m -b 64"},
    {"24k-stereo-160-crc", 24000, 2, "-p -m s -b 160"}, {"16k-mono-32", 16000, 1, "-m m -b 32"},
};

struct TFile {
  std::string Name;
  TBytes Bytes;
  std::vector<int64_t> Starts;
};

}  // namespace

int main(int Argc, char** Argv) {
  int Reps = 21;
  double Seconds = 60;
  for (int I = 1; I + 1 < Argc; I += 2) {
    const std::string Option = Argv[I];
    if (Option == "--reps")
      Reps = std::atoi(Argv[I + 1]);
    else if (Option == "--seconds")
      Seconds = std::atof(Argv[I + 1]);
    else {
      std::fprintf(stderr, "usage: layer12_bench [--reps N] [--seconds S]\n");
      return 2;
    }
  }
  TTempDir Dir;
  std::vector<TFile> Files;
  int64_t Total = 0;
  for (const TEncode& E : kEncodes) {
    const std::string Error = EncodeTwolame(Dir, E.Name, E.Rate, E.Channels, Seconds, E.Options);
    if (!Error.empty()) {
      std::fprintf(stderr, "%s\n", Error.c_str());
      return 2;
    }
    TFile F{E.Name, ReadFileBytes(Dir.File(std::string(E.Name) + ".mp2")), {}};
    F.Starts = FrameStarts(F.Bytes);
    if (F.Starts.empty()) {
      std::fprintf(stderr, "%s: the frames do not chain\n", E.Name);
      return 2;
    }
    Total += static_cast<int64_t>(F.Bytes.size());
    Files.push_back(std::move(F));
  }
  // Headers decoded once, outside the timing: the walk has them already.
  std::vector<std::vector<TMpegFrameHdr>> Headers;
  for (const TFile& F : Files) {
    Headers.emplace_back();
    for (int64_t Start : F.Starts) {
      Headers.back().emplace_back();
      Headers.back().back().Decode(F.Bytes.data() + Start, 4);
    }
  }
  int Faults = 0;
  uint64_t Sink = 0;
  std::vector<std::function<void()>> Cases;
  for (std::size_t I = 0; I < Files.size(); ++I)
    Cases.push_back([&, I] {
      const TFile& F = Files[I];
      for (std::size_t N = 0; N < F.Starts.size(); ++N) {
        const auto Start = static_cast<std::size_t>(F.Starts[N]);
        Faults += CheckLayer12Samples(Headers[I][N], F.Bytes.data() + Start, F.Bytes.size() - Start) !=
                  TL12Fault::None;
      }
    });
  for (std::size_t I = 0; I < Files.size(); ++I)
    Cases.push_back([&, I] {
      const TFile& F = Files[I];
      for (std::size_t N = 0; N < F.Starts.size(); ++N) {
        const auto Start = static_cast<std::size_t>(F.Starts[N]);
        Sink += static_cast<uint64_t>(
            CheckFrameCrc(Headers[I][N], F.Bytes.data() + Start, F.Bytes.size() - Start));
      }
    });
  const std::vector<TTiming> T = MeasureRounds(Reps, Cases);
  if (Faults != 0) {
    std::fprintf(stderr, "%d faults in intact frames\n", Faults);
    return 1;
  }
  std::printf("%-22s %8s %7s %12s %12s\n", "file", "bytes", "frames", "deep MB/s", "CRC MB/s");
  double DeepSeconds = 0;
  double DeepBest = 0;
  for (std::size_t I = 0; I < Files.size(); ++I) {
    const double Bytes = static_cast<double>(Files[I].Bytes.size());
    DeepSeconds += T[I].Median;
    DeepBest += T[I].Min;
    std::printf("%-22s %8zu %7zu %12.0f %12.0f\n", Files[I].Name.c_str(), Files[I].Bytes.size(),
                Files[I].Starts.size(), Bytes / 1e6 / T[I].Median, Bytes / 1e6 / T[Files.size() + I].Median);
  }
  std::printf("all %.1f MB: deep check %.0f MB/s median, %.0f MB/s best of %d rounds%s\n",
              static_cast<double>(Total) / 1e6, static_cast<double>(Total) / 1e6 / DeepSeconds,
              static_cast<double>(Total) / 1e6 / DeepBest, Reps, Sink == 1 ? " " : "");
  return 0;
}
