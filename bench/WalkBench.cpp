// Times the frame walk (TAudioTester::TestFile) over a ~100 MB intact MP3 file against a plain
// sequential read(2) of the same bytes, both with a warm page cache, and tries several read-window
// sizes of the tester. Exits 1 when the walk does not report the file intact, 2 on usage errors.
//
//   walk_bench [--reps N] [--size MB] [FILE]
//
// FILE (default: velorin-walk-bench.mp3 in the temp directory) is written when it does not exist
// with the expected size, and kept for the next run.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchRounds.h"
#include "mpeg/AudioTest.h"

using velorin::MeasureRounds;
using velorin::TTiming;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 144 * 128000 / 44100 = 417.96 bytes per frame, so a
// frame is 417 bytes plus a padding byte whenever the accumulated remainder exceeds a slot.
constexpr int64_t kSlotNumerator = 144 * 128000;
constexpr int64_t kSlotDenominator = 44100;
constexpr uint8_t kHeader0 = 0xFF;
constexpr uint8_t kHeader1 = 0xFB;  // MPEG-1, Layer III, no CRC
constexpr uint8_t kHeader2 = 0x90;  // 128 kbit/s, 44.1 kHz; bit 1 is the padding bit
constexpr uint8_t kPaddingBit = 0x02;
// Joint stereo, original; the mode extension (bits 5-4) switches between plain and mid/side
// stereo from frame to frame as in a real encode, so consecutive headers are not all equal.
constexpr uint8_t kHeader3Plain = 0x44;
constexpr uint8_t kHeader3MidSide = 0x64;

// Small deterministic generator, so that every run writes the same file.
struct TRandom {
  uint64_t State;
  uint64_t Next() {
    State ^= State << 13;
    State ^= State >> 7;
    State ^= State << 17;
    return State;
  }
};

// Bytes of the whole frames that fit into TargetBytes, from the same sequence every time.
int64_t IntactSize(int64_t TargetBytes) {
  int64_t Size = 0;
  int64_t Remainder = 0;
  for (;;) {
    Remainder += kSlotNumerator % kSlotDenominator;
    const int64_t Length = kSlotNumerator / kSlotDenominator + (Remainder >= kSlotDenominator ? 1 : 0);
    if (Remainder >= kSlotDenominator) Remainder -= kSlotDenominator;
    if (Size + Length > TargetBytes) return Size;
    Size += Length;
  }
}

void WriteFile(const std::string& Path, int64_t TargetBytes) {
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  if (!Out) {
    std::fprintf(stderr, "cannot create %s\n", Path.c_str());
    std::exit(2);
  }
  TRandom Random{0x9E3779B97F4A7C15ULL};
  std::vector<uint8_t> Frame(kSlotNumerator / kSlotDenominator + 1);
  int64_t Size = 0;
  int64_t Remainder = 0;
  for (;;) {
    Remainder += kSlotNumerator % kSlotDenominator;
    const bool Padding = Remainder >= kSlotDenominator;
    if (Padding) Remainder -= kSlotDenominator;
    const std::size_t Length = kSlotNumerator / kSlotDenominator + (Padding ? 1 : 0);
    if (Size + static_cast<int64_t>(Length) > TargetBytes) break;
    const uint64_t Mode = Random.Next();
    Frame[0] = kHeader0;
    Frame[1] = kHeader1;
    Frame[2] = static_cast<uint8_t>(kHeader2 | (Padding ? kPaddingBit : 0));
    Frame[3] = (Mode & 3) == 0 ? kHeader3Plain : kHeader3MidSide;
    for (std::size_t I = 4; I < Length; I += 8) {
      const uint64_t Word = Random.Next();
      for (std::size_t J = 0; J < 8 && I + J < Length; ++J)
        Frame[I + J] = static_cast<uint8_t>(Word >> (8 * J));
    }
    // Keep the last frame, which holds the last 128 bytes, from looking like an ID3v1 tag.
    if (Size + static_cast<int64_t>(Length) + kSlotNumerator / kSlotDenominator > TargetBytes) {
      for (std::size_t I = 4; I < Length; ++I)
        if (Frame[I] == 'T') Frame[I] = 'U';
    }
    Out.write(reinterpret_cast<const char*>(Frame.data()), static_cast<std::streamsize>(Length));
    Size += static_cast<int64_t>(Length);
  }
  if (!Out.flush()) {
    std::fprintf(stderr, "cannot write %s\n", Path.c_str());
    std::exit(2);
  }
}

// Reads the whole file sequentially with read(2) into a buffer of BufferSize; returns the bytes
// read and folds one byte per buffer into Sink so that nothing can be left out.
int64_t PlainRead(const std::string& Path, std::vector<uint8_t>& Buffer, uint64_t& Sink) {
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    std::perror(Path.c_str());
    std::exit(2);
  }
  int64_t Total = 0;
  for (;;) {
    const ssize_t N = ::read(Handle, Buffer.data(), Buffer.size());
    if (N < 0) {
      std::perror(Path.c_str());
      std::exit(2);
    }
    if (N == 0) break;
    Sink += Buffer[static_cast<std::size_t>(N) - 1];
    Total += N;
  }
  ::close(Handle);
  return Total;
}

std::string SizeText(std::size_t Bytes) {
  return Bytes % MiB == 0 ? std::to_string(Bytes / MiB) + " MiB" : std::to_string(Bytes / KiB) + " KiB";
}

void PrintRow(const std::string& Name, const TTiming& T, int64_t Bytes, double Baseline) {
  std::printf("%-34s %9.2f ms %9.2f ms %9.0f MB/s %7.2fx\n", Name.c_str(), T.Median * 1e3, T.Min * 1e3,
              static_cast<double>(Bytes) / 1e6 / T.Median, T.Median / Baseline);
}

bool Intact(const velorin::TTestResult& R, int64_t FileSize) {
  return R.CalculatedSize == FileSize && R.SyncErrorCount == 0 && R.LastFrameComplete && !R.BravaTagFound;
}

}  // namespace

int main(int argc, char** argv) {
  const auto Args = velorin::ReadBenchArgs(argc, argv, 100, "", "FILE");
  if (!Args) return 2;
  const int Reps = Args->Reps;
  const int64_t TargetMB = Args->SizeMB;
  std::string Path = Args->Path;
  if (Path.empty()) Path = (std::filesystem::temp_directory_path() / "velorin-walk-bench.mp3").string();

  const int64_t Size = IntactSize(TargetMB * 1000 * 1000);
  std::error_code Error;
  if (std::filesystem::file_size(Path, Error) != static_cast<uintmax_t>(Size) || Error) {
    std::printf("writing %s (%" PRId64 " bytes)\n", Path.c_str(), Size);
    WriteFile(Path, Size);
  }

  // Warm the page cache and check the file before anything is timed.
  uint64_t Sink = 0;
  std::vector<uint8_t> PlainSmall(128 * KiB);
  std::vector<uint8_t> PlainLarge(1 * MiB);
  if (PlainRead(Path, PlainLarge, Sink) != Size) {
    std::fprintf(stderr, "FAIL: %s does not have %" PRId64 " bytes\n", Path.c_str(), Size);
    return 1;
  }
  {
    velorin::TAudioTester Tester;
    velorin::TTestResult R;
    Tester.TestFile(Path, R);
    if (!Intact(R, Size)) {
      std::fprintf(stderr,
                   "FAIL: walk does not report the file intact: calculated %" PRId64 " of %" PRId64
                   " bytes, %" PRId64 " sync errors, last frame %s\n",
                   R.CalculatedSize, Size, R.SyncErrorCount, R.LastFrameComplete ? "complete" : "incomplete");
      return 1;
    }
    std::printf("file: %s, %" PRId64 " bytes, %" PRId64 " frames, playing time %" PRId64
                " ms; walk: intact\n",
                Path.c_str(), Size, Tester.FrameCount(), R.PlayingTime);
  }
  std::printf(
      "warm page cache, %d rounds of all cases; median and min; MB = 10^6 bytes; ratio = median / plain "
      "read\n\n",
      Reps);

  const std::size_t Windows[] = {64 * KiB, 256 * KiB, 1 * MiB, 4 * MiB};
  std::vector<std::unique_ptr<velorin::TAudioTester>> Testers;
  std::vector<std::function<void()>> Cases = {[&] { PlainRead(Path, PlainSmall, Sink); },
                                              [&] { PlainRead(Path, PlainLarge, Sink); }};
  bool AllIntact = true;
  for (const std::size_t Window : Windows) {
    velorin::TAudioTester* Tester =
        Testers.emplace_back(std::make_unique<velorin::TAudioTester>(Window)).get();
    Cases.push_back([&AllIntact, Tester, &Path, Size] {
      velorin::TTestResult R;
      Tester->TestFile(Path, R);
      AllIntact = AllIntact && Intact(R, Size);
    });
  }
  // The default window with the catalogue's checksums taken on the walk's reads.
  velorin::TAudioTester* Checksums =
      Testers.emplace_back(std::make_unique<velorin::TAudioTester>(velorin::TAudioTester::kDefaultReadWindow))
          .get();
  Checksums->SetChecksums(true);
  bool Digested = true;
  Cases.push_back([&AllIntact, &Digested, Checksums, &Path, Size] {
    velorin::TTestResult R;
    Checksums->TestFile(Path, R);
    AllIntact = AllIntact && Intact(R, Size);
    Digested = Digested && R.Digest && R.Digest->AudioEnd == Size;
  });
  const std::vector<TTiming> T = MeasureRounds(Reps, Cases);

  // The stricter baseline of the two buffer sizes.
  const bool SmallFaster = T[0].Median <= T[1].Median;
  const double Baseline = std::min(T[0].Median, T[1].Median);
  std::printf("%-34s %12s %12s %14s %8s\n", "", "median", "min", "throughput", "ratio");
  PrintRow("plain read(2), 128 KiB buffer", T[0], Size, Baseline);
  PrintRow("plain read(2), 1 MiB buffer", T[1], Size, Baseline);
  double DefaultRatio = 0;
  for (std::size_t W = 0; W < std::size(Windows); ++W) {
    std::string Name = "TestFile, window " + SizeText(Windows[W]);
    if (Windows[W] == velorin::TAudioTester::kDefaultReadWindow) {
      Name += " (default)";
      DefaultRatio = T[2 + W].Median / Baseline;
    }
    PrintRow(Name, T[2 + W], Size, Baseline);
  }
  const TTiming& WithChecksums = T[2 + std::size(Windows)];
  PrintRow("TestFile, default window, checksums", WithChecksums, Size, Baseline);
  if (!AllIntact || !Digested) {
    std::fprintf(stderr, "FAIL: a timed walk did not report the file intact, or gave no digest\n");
    return 1;
  }

  std::printf("\nwalk / plain read (default window %s vs read(2) with %s buffer): %.2fx (goal <= 1.30x)\n",
              SizeText(velorin::TAudioTester::kDefaultReadWindow).c_str(), SmallFaster ? "128 KiB" : "1 MiB",
              DefaultRatio);
  std::printf("walk with checksums / walk (default window): %.2fx (goal <= 1.15x)\n",
              WithChecksums.Median / (DefaultRatio * Baseline));
  if (Sink == 1) std::printf(" ");  // keeps the reads observable
  return 0;
}
