// Times the Layer III check over lame encodes held in memory (no reading, no frame search: the
// frames are found once beforehand): side information and reservoir per frame, and the deep walk of
// every granule's Huffman data in MB/s of MP3. Exits 1 when an intact file shows anything, 2 on
// set-up errors.
//
// Times are the thread's CPU time.
//
//   layer3_bench [--reps N] [--seconds S] [--only walk|side|deep]
//
// --only runs that case N times and nothing else, for perf stat (cycles do not count the time other
// work on the machine takes).
// lame encodes a clip of S seconds (default 60) of the sine mix and of attacks at CBR 128 and 320
// kbit/s and VBR -V 2 into a temporary directory.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "LameEncode.h"
#include "mpeg/layer3/Layer3Check.h"

namespace {

using namespace velorin;

struct TFile {
  std::string Name;
  TBytes Bytes;
  std::vector<int64_t> Positions;
  std::vector<TMpegFrameHdr> Headers;
};

TFile Load(const std::string& Name, const std::string& Path) {
  TFile F{Name, ReadFileBytes(Path), {}, {}};
  TMpegFrameHdr H;
  const auto Size = static_cast<int64_t>(F.Bytes.size());
  for (int64_t Pos = H.FindFrame(F.Bytes.data(), Size);
       Pos >= 0 && H.Decode(F.Bytes.data() + Pos, Size - Pos) && H.FrameLength() > 4 &&
       Pos + H.FrameLength() <= Size;
       Pos += H.FrameLength()) {
    F.Positions.push_back(Pos);
    F.Headers.push_back(H);
  }
  return F;
}

struct TTiming {
  double Median = 0;  // seconds of this thread's CPU time
  double Min = 0;
};

double ThreadSeconds() {
  timespec T{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) / 1e9;
}

// Each case once per round, Reps rounds, in the thread's CPU time: the machine is shared, and time
// spent waiting for a core is not the check's.
std::vector<TTiming> MeasureRounds(int Reps, const std::vector<std::function<void()>>& Cases) {
  std::vector<std::vector<double>> Seconds(Cases.size());
  for (int Round = 0; Round < Reps; ++Round) {
    for (std::size_t C = 0; C < Cases.size(); ++C) {
      const double Start = ThreadSeconds();
      Cases[C]();
      Seconds[C].push_back(ThreadSeconds() - Start);
    }
  }
  std::vector<TTiming> Result;
  for (auto& S : Seconds) {
    std::sort(S.begin(), S.end());
    Result.push_back({S[S.size() / 2], S.front()});
  }
  return Result;
}

// Every frame of File as the walk meets it: its header decoded from the bytes (which brings them
// into the cache, as the walk's read does), then, unless Check is null, through Check. Returns the
// verdicts' flags and bad granules summed.
int64_t Run(TLayer3Check* Check, const TFile& File, bool Deep) {
  if (Check) Check->Reset();
  int64_t Shown = 0;
  TMpegFrameHdr H;
  const auto Size = static_cast<int64_t>(File.Bytes.size());
  for (std::size_t I = 0; I < File.Positions.size(); ++I) {
    const int64_t Pos = File.Positions[I];
    Shown += H.Decode(File.Bytes.data() + Pos, Size - Pos) ? 0 : 1;
    if (!Check) continue;
    const TLayer3Verdict V =
        Check->Frame(H, File.Bytes.data() + Pos, static_cast<std::size_t>(Size - Pos), I > 0, Deep);
    Shown += (V.BadField != TLayer3Field::None) + V.ReservoirShort + V.Overlap + V.Overflow + V.BadGranules +
             V.StraddlingGranules + V.StuffedGranules;
  }
  return Shown;
}

}  // namespace

int main(int argc, char** argv) {
  int Reps = 9;
  uint32_t Seconds = 60;
  std::string Only;
  for (int I = 1; I + 1 < argc; I += 2) {
    const std::string Arg = argv[I];
    if (Arg == "--reps")
      Reps = std::atoi(argv[I + 1]);
    else if (Arg == "--only")
      Only = argv[I + 1];
    else if (Arg == "--seconds")
      Seconds = static_cast<uint32_t>(std::atoi(argv[I + 1]));
    else {
      std::fprintf(stderr, "usage: layer3_bench [--reps N] [--seconds S]\n");
      return 2;
    }
  }
  TTempDir Dir;
  const std::vector<TLameOutput> Outputs = {
      {"cbr128.mp3", "-b 128"}, {"cbr320.mp3", "-b 320"}, {"vbr2.mp3", "-V 2"}};
  std::vector<TFile> Files;
  for (const auto& [Clip, Wav] :
       {std::pair{"sine", SineMixWav(Seconds)}, std::pair{"attacks", TransientWav(Seconds)}}) {
    TTempDir ClipDir;
    if (const std::string Failure = EncodeWav(ClipDir, "clip.wav", Wav, Outputs); !Failure.empty()) {
      std::fprintf(stderr, "%s\n", Failure.c_str());
      return 2;
    }
    for (const TLameOutput& O : Outputs)
      Files.push_back(Load(std::string(Clip) + " " + O.Name, ClipDir.File(O.Name)));
  }

  TLayer3Check Check;
  int Status = 0;
  int64_t Frames = 0, Bytes = 0;
  for (const TFile& F : Files) {
    Frames += static_cast<int64_t>(F.Positions.size());
    Bytes += static_cast<int64_t>(F.Bytes.size());
    if (Run(&Check, F, true) != 0) {
      std::fprintf(stderr, "%s: the intact file shows damage\n", F.Name.c_str());
      Status = 1;
    }
  }
  int64_t Sink = 0;
  if (!Only.empty()) {
    for (int R = 0; R < Reps; ++R)
      for (const TFile& F : Files) Sink += Run(Only == "walk" ? nullptr : &Check, F, Only == "deep");
    std::printf("%lld frames, %lld bytes per round\n", static_cast<long long>(Frames),
                static_cast<long long>(Bytes));
    return Sink < 0 ? 3 : Status;
  }
  const std::vector<TTiming> T = MeasureRounds(Reps, {
                                                         [&] {
                                                           for (const TFile& F : Files)
                                                             Sink += Run(nullptr, F, false);
                                                         },
                                                         [&] {
                                                           for (const TFile& F : Files)
                                                             Sink += Run(&Check, F, false);
                                                         },
                                                         [&] {
                                                           for (const TFile& F : Files)
                                                             Sink += Run(&Check, F, true);
                                                         },
                                                     });
  const auto PerFrame = [&](double Time) { return Time * 1e9 / static_cast<double>(Frames); };
  std::printf("%zu files, %lld frames, %.1f MB, %d rounds (median, min)\n", Files.size(),
              static_cast<long long>(Frames), static_cast<double>(Bytes) / 1e6, Reps);
  std::printf("headers only:                 %6.1f ns/frame (%6.1f)\n", PerFrame(T[0].Median),
              PerFrame(T[0].Min));
  std::printf("side information + reservoir: %6.1f ns/frame (%6.1f) more\n",
              PerFrame(T[1].Median - T[0].Median), PerFrame(T[1].Min - T[0].Min));
  std::printf("deep (with the above):        %6.0f MB/s   (%6.0f), %6.0f ns/frame more\n",
              static_cast<double>(Bytes) / 1e6 / (T[2].Median - T[0].Median),
              static_cast<double>(Bytes) / 1e6 / (T[2].Min - T[0].Min), PerFrame(T[2].Median - T[0].Median));
  for (const TFile& F : Files) {
    const std::vector<TTiming> One =
        MeasureRounds(Reps, {[&] { Sink += Run(&Check, F, true); }});  // headers included
    std::printf("  deep %-20s %6.0f MB/s\n", F.Name.c_str(),
                static_cast<double>(F.Bytes.size()) / 1e6 / One[0].Median);
  }
  return Sink < 0 ? 3 : Status;
}
