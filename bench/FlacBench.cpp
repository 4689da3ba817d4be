// Times the FLAC walk (TFlacChecker::Check, every CRC-8 and CRC-16) over a corpus of flac encodes
// against a plain pread(2) of the same files in 1 MiB pieces, with a warm page cache, on one
// core (the thread's CPU time, system calls included: steadier than the clock on a shared machine). The
// corpus: one clip encoded at levels 0, 5 and 8 with block sizes 1152, 4096 and 4608, 16-bit stereo at 44.1
// kHz and 24-bit stereo at 96 kHz. Exits 1 when a file does not walk intact, 2 on usage errors.
//
//   flac_bench [--deep] [--reps N] [--size MB] [--dir DIR]
//
// --deep times the full decode instead (TFlacDecoder: libFLAC with its MD5 check) against
// `flac -t -s` over the same files, one process for all of them, in rounds of one run each: the
// decoder's thread CPU time against the child's (user + system, from wait4).
// DIR (default: velorin-flac-bench in the temp directory) keeps the corpus for the next run;
// --size is the seconds of each clip (default 30).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchRounds.h"
#include "FlacEncode.h"
#include "PreadBaseline.h"
#include "flac/FlacCheck.h"
#include "flac/FlacDecode.h"

extern char** environ;

using velorin::MeasureRounds;
using velorin::PlainPread;
using velorin::TouchingPread;
using velorin::TTiming;

namespace {

constexpr std::size_t kPiece = 1024 * 1024;

struct TSource {
  std::string Name;
  uint32_t Rate;
  unsigned Bits;
};

// Runs flac -t -s over Files; returns the child's CPU time (user + system) in seconds, or -1 when
// it cannot be run or finds a file damaged.
double FlacTestSeconds(const std::vector<std::string>& Files) {
  std::vector<std::string> Words = {"flac", "-t", "-s"};
  Words.insert(Words.end(), Files.begin(), Files.end());
  std::vector<char*> Argv;
  for (std::string& W : Words) Argv.push_back(W.data());
  Argv.push_back(nullptr);
  pid_t Child = 0;
  if (posix_spawnp(&Child, "flac", nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  rusage Usage{};
  if (wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

// The full decode against flac -t, in rounds; returns the exit code.
int CompareDeep(const std::vector<std::string>& Files, int64_t Bytes, int Reps) {
  velorin::TFlacDecoder Decoder;
  bool Intact = true;
  auto Decode = [&] {
    const double Start = velorin::BenchSeconds(velorin::TBenchClock::ThreadCpu);
    for (const std::string& F : Files) {
      velorin::TDecodeResult R;
      Decoder.Decode(F, R);
      Intact = Intact && R.Decoded && R.Md5Matches && R.Errors == 0;
    }
    return velorin::BenchSeconds(velorin::TBenchClock::ThreadCpu) - Start;
  };
  std::vector<double> Ours;
  std::vector<double> Theirs;
  Decode();  // warms the page cache
  for (int Round = 0; Round < Reps; ++Round) {
    Ours.push_back(Decode());
    Theirs.push_back(FlacTestSeconds(Files));
    if (Theirs.back() < 0) {
      std::fprintf(stderr, "flac -t failed (the package flac installs it)\n");
      return 2;
    }
  }
  std::sort(Ours.begin(), Ours.end());
  std::sort(Theirs.begin(), Theirs.end());
  std::printf(
      "%zu files, %.1f MB (MB = 10^6 bytes), warm page cache, one core, %d rounds; median and min of the CPU "
      "time (ours: the thread's; flac -t: the child's user + system)\n\n",
      Files.size(), static_cast<double>(Bytes) / 1e6, Reps);
  std::printf("%-32s %10s %10s %12s %8s\n", "", "median s", "min s", "MB/s", "ratio");
  const double Base = Theirs[Theirs.size() / 2];
  auto Row = [&](const char* Name, const std::vector<double>& T) {
    const double Median = T[T.size() / 2];
    std::printf("%-32s %10.4f %10.4f %12.0f %8.2f\n", Name, Median, T.front(),
                static_cast<double>(Bytes) / 1e6 / Median, Median / Base);
  };
  Row("flac -t -s, one process", Theirs);
  Row("TFlacDecoder (libFLAC, MD5)", Ours);
  if (!Intact) {
    std::fprintf(stderr, "a file of the corpus did not decode intact\n");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // --deep is ours; the rest is the benchmarks' common command line.
  std::vector<char*> Rest(argv, argv + argc);
  const auto DeepArg =
      std::find_if(Rest.begin(), Rest.end(), [](const char* A) { return std::strcmp(A, "--deep") == 0; });
  const bool Deep = DeepArg != Rest.end();
  if (Deep) Rest.erase(DeepArg);
  const auto Args = velorin::ReadBenchArgs(static_cast<int>(Rest.size()), Rest.data(), 30, "--dir", "DIR");
  if (!Args) return 2;
  const std::filesystem::path Dir = Args->Path.empty()
                                        ? std::filesystem::temp_directory_path() / "velorin-flac-bench"
                                        : std::filesystem::path(Args->Path);
  std::filesystem::create_directories(Dir);
  const auto Seconds = static_cast<uint32_t>(Args->SizeMB);

  const TSource Sources[] = {{"44k-16", 44100, 16}, {"96k-24", 96000, 24}};
  const char* Levels[] = {"-0", "-5", "-8"};
  const uint32_t Blocks[] = {1152, 4096, 4608};
  std::vector<std::string> Files;
  for (const TSource& S : Sources) {
    const std::filesystem::path Wav = Dir / (S.Name + "-" + std::to_string(Seconds) + "s.wav");
    for (const char* Level : Levels)
      for (const uint32_t Block : Blocks) {
        const std::filesystem::path Out = Dir / (S.Name + "-" + std::to_string(Seconds) + "s" + Level + "-b" +
                                                 std::to_string(Block) + ".flac");
        Files.push_back(Out.string());
        if (std::filesystem::exists(Out)) continue;
        if (!std::filesystem::exists(Wav))
          velorin::WriteFileBytes(Wav, velorin::ToneWav(S.Rate, 2, S.Bits, Seconds * S.Rate));
        const std::string Command = std::string("flac --silent --force ") + Level + " -b " +
                                    std::to_string(Block) + " -o " + velorin::ShellQuote(Out.string()) + " " +
                                    velorin::ShellQuote(Wav.string()) + " 2>/dev/null";
        if (std::system(Command.c_str()) != 0) {
          std::fprintf(stderr, "flac failed (the package flac installs it): %s\n", Command.c_str());
          return 2;
        }
      }
    std::filesystem::remove(Wav);
  }
  int64_t Bytes = 0;
  for (const std::string& F : Files) Bytes += static_cast<int64_t>(std::filesystem::file_size(F));
  if (Deep) return CompareDeep(Files, Bytes, Args->Reps);

  std::vector<uint8_t> Buffer(kPiece);
  uint64_t Sink = 0;
  velorin::TFlacChecker Checker;
  velorin::TFlacChecker Digesting;
  Digesting.SetChecksums(true);
  bool Intact = true;
  auto Walk = [&](velorin::TFlacChecker& C) {
    for (const std::string& F : Files) {
      velorin::TFlacResult R;
      C.Check(F, R);
      Intact = Intact && R.LastFrame == velorin::TFlacLastFrame::Complete && R.SyncErrorCount == 0 &&
               R.CalculatedSize == R.RealSize && R.Facts.size() == 1;
    }
  };
  const std::vector<std::function<void()>> Cases = {[&] {
                                                      for (const std::string& F : Files)
                                                        PlainPread(F, Buffer, Sink);
                                                    },
                                                    [&] {
                                                      for (const std::string& F : Files)
                                                        TouchingPread(F, Buffer, Sink);
                                                    },
                                                    [&] { Walk(Checker); }, [&] { Walk(Digesting); }};
  for (const auto& Case : Cases) Case();  // warms the page cache
  const std::vector<TTiming> T = MeasureRounds(Args->Reps, Cases, velorin::TBenchClock::ThreadCpu);

  std::printf(
      "%zu files, %.1f MB (MB = 10^6 bytes), warm page cache, one core, %d rounds; median and min of the "
      "thread's CPU time\n\n",
      Files.size(), static_cast<double>(Bytes) / 1e6, Args->Reps);
  const char* Names[] = {"plain pread(2), 1 MiB pieces", "pread, every byte XORed",
                         "FLAC walk (CRC-8, CRC-16)", "FLAC walk + audio checksum"};
  std::printf("%-32s %10s %10s %12s %8s\n", "", "median s", "min s", "MB/s", "ratio");
  for (std::size_t I = 0; I < T.size(); ++I)
    std::printf("%-32s %10.4f %10.4f %12.0f %8.2f\n", Names[I], T[I].Median, T[I].Min,
                static_cast<double>(Bytes) / 1e6 / T[I].Median, T[I].Median / T[0].Median);
  if (Sink == 1) std::printf("\n");
  if (!Intact) {
    std::fprintf(stderr, "a file of the corpus did not walk intact\n");
    return 1;
  }
  return 0;
}
