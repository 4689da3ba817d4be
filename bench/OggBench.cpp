// Times the Ogg walk (TOggChecker::Check: every page CRC-32, the streams, the codec headers, and
// in Ogg FLAC every frame's CRC-8 and CRC-16) over a corpus of oggenc, opusenc and flac --ogg
// encodes against a plain pread(2) of the same files in 1 MiB pieces, with a warm page cache, on one
// core (the thread's CPU time, system calls included: steadier than the clock on a shared machine).
// In the same run, when it is installed, ogginfo on the same files (its CPU time as a child). The
// corpus: one clip encoded by oggenc at -q 0, 5 and 10, by opusenc at 32, 96 and 256 kbit/s and by
// flac --ogg at level 5, 16-bit stereo at 44.1 kHz. Exits 1 when a file does not walk intact, 2 on
// usage errors.
//
//   ogg_bench [--reps N] [--size SECONDS] [--dir DIR]
//
// DIR (default: velorin-ogg-bench in the temp directory) keeps the corpus for the next run;
// --size is the seconds of each clip (default 60).

#include <fcntl.h>
#include <sys/resource.h>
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
#include "OggEncode.h"
#include "PreadBaseline.h"
#include "ogg/OggCheck.h"

using velorin::MeasureRounds;
using velorin::PlainPread;
using velorin::TouchingPread;
using velorin::TTiming;

namespace {

constexpr std::size_t kPiece = 1024 * 1024;

// The CPU time the children that ended have taken, seconds.
double ChildrenSeconds() {
  rusage U{};
  getrusage(RUSAGE_CHILDREN, &U);
  return static_cast<double>(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
         static_cast<double>(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  const auto Args = velorin::ReadBenchArgs(argc, argv, 60, "--dir", "DIR");
  if (!Args) return 2;
  const std::filesystem::path Dir = Args->Path.empty()
                                        ? std::filesystem::temp_directory_path() / "velorin-ogg-bench"
                                        : std::filesystem::path(Args->Path);
  std::filesystem::create_directories(Dir);
  const auto Seconds = static_cast<uint32_t>(Args->SizeMB);

  struct TEncode {
    const char* Tool;
    const char* Options;
    const char* Name;
  };
  const TEncode Encodes[] = {
      {"oggenc", "-q 0", "vorbis-q0"},
      {"oggenc", "-q 5", "vorbis-q5"},
      {"oggenc", "-q 10", "vorbis-q10"},
      {"opusenc", "--bitrate 32", "opus-32"},
      {"opusenc", "--bitrate 96", "opus-96"},
      {"opusenc", "--bitrate 256", "opus-256"},
      {"flac", "-5", "flac-5"},
  };
  const velorin::TTempDir Work;
  const std::string Tag = std::to_string(Seconds) + "s";
  std::vector<std::string> Files;
  velorin::TBytes Wav;
  for (const TEncode& E : Encodes) {
    const std::filesystem::path Out = Dir / (std::string(E.Name) + "-" + Tag + ".ogg");
    Files.push_back(Out.string());
    if (std::filesystem::exists(Out)) continue;
    if (Wav.empty()) Wav = velorin::ToneWav(44100, 2, 16, Seconds * 44100);
    const std::string Error = velorin::EncodeOgg(Work, "clip.wav", Wav, E.Tool, E.Options, "out.ogg");
    if (!Error.empty()) {
      std::fprintf(stderr, "%s\n", Error.c_str());
      return 2;
    }
    std::filesystem::rename(Work.File("out.ogg"), Out);
  }
  int64_t Bytes = 0;
  for (const std::string& F : Files) Bytes += static_cast<int64_t>(std::filesystem::file_size(F));

  std::vector<uint8_t> Buffer(kPiece);
  uint64_t Sink = 0;
  velorin::TOggChecker Checker;
  velorin::TOggChecker Digesting;
  Digesting.SetChecksums(true);
  bool Intact = true;
  auto Walk = [&](velorin::TOggChecker& C) {
    for (const std::string& F : Files) {
      velorin::TOggResult R;
      C.Check(F, R);
      Intact = Intact && R.LastFrame == velorin::TOggLastFrame::Complete && R.SyncErrorCount == 0 &&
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

  // ogginfo on every file, a few rounds: the median of its CPU time.
  std::vector<double> Ogginfo;
  if (std::system("command -v ogginfo >/dev/null 2>&1") == 0) {
    std::string Command = "ogginfo -q -q";
    for (const std::string& F : Files) Command += " " + velorin::ShellQuote(F);
    Command += " >/dev/null 2>&1";
    for (int Round = 0; Round < std::max(3, Args->Reps / 4); ++Round) {
      const double Start = ChildrenSeconds();
      if (std::system(Command.c_str()) != 0) break;
      Ogginfo.push_back(ChildrenSeconds() - Start);
    }
    std::sort(Ogginfo.begin(), Ogginfo.end());
  }

  std::printf(
      "%zu files, %.1f MB (MB = 10^6 bytes), warm page cache, one core, %d rounds; median and min of the "
      "thread's CPU time\n\n",
      Files.size(), static_cast<double>(Bytes) / 1e6, Args->Reps);
  const char* Names[] = {"plain pread(2), 1 MiB pieces", "pread, every byte XORed", "Ogg walk (every CRC)",
                         "Ogg walk + audio checksum"};
  std::printf("%-32s %10s %10s %12s %8s\n", "", "median s", "min s", "MB/s", "ratio");
  for (std::size_t I = 0; I < T.size(); ++I)
    std::printf("%-32s %10.4f %10.4f %12.0f %8.2f\n", Names[I], T[I].Median, T[I].Min,
                static_cast<double>(Bytes) / 1e6 / T[I].Median, T[I].Median / T[0].Median);
  if (!Ogginfo.empty()) {
    const double Median = Ogginfo[Ogginfo.size() / 2];
    std::printf("%-32s %10.4f %10.4f %12.0f %8.2f\n", "ogginfo -q -q (child CPU time)", Median,
                Ogginfo.front(), static_cast<double>(Bytes) / 1e6 / Median, Median / T[0].Median);
  }
  if (Sink == 1) std::printf("\n");
  if (!Intact) {
    std::fprintf(stderr, "a file of the corpus did not walk intact\n");
    return 1;
  }
  return 0;
}
