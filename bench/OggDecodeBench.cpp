// Times the full decode of Ogg Vorbis and Opus files (TVorbisDecoder, TOpusDecoder) against the
// codecs' own command-line decoders on the same files, with a warm page cache, on one core: the
// decoder's thread CPU time against each child's user + system time (from wait4), one process per
// file, in rounds of one run of each case. The corpus: one tone clip, 16-bit stereo at 44.1 kHz,
// encoded by oggenc at -q 0, 5 and 10 and by opusenc at 32, 96 and 256 kbit/s. Exits 1 when a file
// does not decode intact, 2 on usage errors or when an encoder or decoder is missing.
//
//   ogg_decode_bench [--reps N] [--size SECONDS] [--dir DIR]
//
// DIR (default: velorin-ogg-decode-bench in the temp directory) keeps the corpus for the next
// run; --size is the seconds of the clip (default 30).

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchArgs.h"
#include "BenchRounds.h"
#include "FlacEncode.h"
#include "ogg/OpusDecode.h"
#include "ogg/VorbisDecode.h"

extern char** environ;

namespace {

// Runs Words as a child; returns its CPU time (user + system) in seconds, or -1 when it cannot
// be run or fails.
double ChildSeconds(std::vector<std::string> Words) {
  std::vector<char*> Argv;
  for (std::string& W : Words) Argv.push_back(W.data());
  Argv.push_back(nullptr);
  pid_t Child = 0;
  if (posix_spawnp(&Child, Argv[0], nullptr, nullptr, Argv.data(), environ) != 0) return -1;
  int Status = 0;
  rusage Usage{};
  if (wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0) return -1;
  auto Seconds = [](const timeval& T) {
    return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_usec) / 1e6;
  };
  return Seconds(Usage.ru_utime) + Seconds(Usage.ru_stime);
}

double Median(std::vector<double> T) {
  std::sort(T.begin(), T.end());
  return T[T.size() / 2];
}

struct TCorpus {
  const char* Codec;
  std::vector<std::string> Files;
  int64_t Bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const auto Args = velorin::ReadBenchArgs(argc, argv, 30, "--dir", "DIR");
  if (!Args) return 2;
  const std::filesystem::path Dir = Args->Path.empty()
                                        ? std::filesystem::temp_directory_path() / "velorin-ogg-decode-bench"
                                        : std::filesystem::path(Args->Path);
  std::filesystem::create_directories(Dir);
  const auto Seconds = static_cast<uint32_t>(Args->SizeMB);
  const std::string Clip = std::to_string(Seconds) + "s";
  const std::filesystem::path Wav = Dir / (Clip + ".wav");

  TCorpus Vorbis{"Vorbis", {}};
  TCorpus Opus{"Opus", {}};
  const struct {
    TCorpus* Corpus;
    std::string Name;
    std::string Command;  // with IN and OUT to fill in
  } kEncodes[] = {
      {&Vorbis, "q0.ogg", "oggenc -Q -q 0 -o OUT IN"},
      {&Vorbis, "q5.ogg", "oggenc -Q -q 5 -o OUT IN"},
      {&Vorbis, "q10.ogg", "oggenc -Q -q 10 -o OUT IN"},
      {&Opus, "32k.opus", "opusenc --quiet --bitrate 32 IN OUT"},
      {&Opus, "96k.opus", "opusenc --quiet --bitrate 96 IN OUT"},
      {&Opus, "256k.opus", "opusenc --quiet --bitrate 256 IN OUT"},
  };
  for (const auto& E : kEncodes) {
    const std::filesystem::path Out = Dir / (Clip + "-" + E.Name);
    E.Corpus->Files.push_back(Out.string());
    if (!std::filesystem::exists(Out)) {
      if (!std::filesystem::exists(Wav))
        velorin::WriteFileBytes(Wav, velorin::ToneWav(44100, 2, 16, Seconds * 44100));
      std::string Command = E.Command;
      Command.replace(Command.find("OUT"), 3, velorin::ShellQuote(Out.string()));
      Command.replace(Command.find("IN"), 2, velorin::ShellQuote(Wav.string()));
      if (std::system(Command.c_str()) != 0) {
        std::fprintf(stderr, "encoder failed (vorbis-tools and opus-tools install them): %s\n",
                     Command.c_str());
        return 2;
      }
    }
    E.Corpus->Bytes += static_cast<int64_t>(std::filesystem::file_size(Out));
  }
  std::filesystem::remove(Wav);

  velorin::TVorbisDecoder VorbisDecoder;
  velorin::TOpusDecoder OpusDecoder;
  bool Intact = true;
  auto Ours = [&](const TCorpus& C) {
    const double Start = velorin::BenchSeconds(velorin::TBenchClock::ThreadCpu);
    for (const std::string& F : C.Files) {
      velorin::TDecodeResult R;
      if (&C == &Vorbis)
        VorbisDecoder.Decode(F, R);
      else
        OpusDecoder.Decode(F, R);
      Intact = Intact && R.Decoded && R.Errors == 0;
    }
    return velorin::BenchSeconds(velorin::TBenchClock::ThreadCpu) - Start;
  };
  auto Theirs = [&](const TCorpus& C) {
    double Total = 0;
    for (const std::string& F : C.Files) {
      const double T = &C == &Vorbis ? ChildSeconds({"oggdec", "-Q", "-o", "/dev/null", F})
                                     : ChildSeconds({"opusdec", "--quiet", F, "/dev/null"});
      if (T < 0) return -1.0;
      Total += T;
    }
    return Total;
  };
  std::printf(
      "%zu + %zu files of %u s, warm page cache, one core, %d rounds; median and min of the CPU time (ours: "
      "the thread's; the tools: each child's user + system)\n\n",
      Vorbis.Files.size(), Opus.Files.size(), Seconds, Args->Reps);
  std::printf("%-34s %10s %10s %12s %8s\n", "", "median s", "min s", "MB/s", "ratio");
  for (const TCorpus* C : {&Vorbis, &Opus}) {
    std::vector<double> Mine;
    std::vector<double> Tool;
    Ours(*C);  // warms the page cache
    for (int Round = 0; Round < Args->Reps; ++Round) {
      Mine.push_back(Ours(*C));
      Tool.push_back(Theirs(*C));
      if (Tool.back() < 0) {
        std::fprintf(stderr, "oggdec or opusdec failed (vorbis-tools and opus-tools install them)\n");
        return 2;
      }
    }
    const double Base = Median(Tool);
    auto Row = [&](const std::string& Name, const std::vector<double>& T) {
      std::printf("%-34s %10.4f %10.4f %12.1f %8.2f\n", Name.c_str(), Median(T),
                  *std::min_element(T.begin(), T.end()), static_cast<double>(C->Bytes) / 1e6 / Median(T),
                  Median(T) / Base);
    };
    Row(C == &Vorbis ? "oggdec -o /dev/null" : "opusdec to /dev/null", Tool);
    Row(C == &Vorbis ? "TVorbisDecoder (libvorbisfile)" : "TOpusDecoder (libopusfile)", Mine);
  }
  if (!Intact) {
    std::fprintf(stderr, "a file of the corpus did not decode intact\n");
    return 1;
  }
  return 0;
}
