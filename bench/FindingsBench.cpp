// Times what the findings pass adds to the frame walk (TAudioTester::TestFile) over real lame encodes
// whose every frame carries a CRC (lame -p), warm page cache: the bare walk, the walk with findings
// (frame CRCs, Layer III side information and bit reservoir), the walk with findings and the music
// CRC, the same deep (every granule's Huffman data too), and a plain read(2) of the same bytes; also
// a plain read with the music CRC over the audio bytes by each method the CPU has: slicing-by-8,
// carry-less folds of 16 and of 64 bytes. Exits 1 when a file shows a problem finding or its row is
// not intact, 2 on usage or set-up errors.
//
//   findings_bench [--reps N] [--size MB] [--dir DIR] [--wall] [--no-deep]
//                  [--only bare|findings|music|deep]
//
// Rounds are timed in the thread's CPU time (its system calls included), or with --wall in the time
// that passed. --no-deep leaves the deep case out of the rounds (it takes 20 times as long as the
// others), for quick comparisons. --only runs that case of TestFile N times over all files and
// nothing else, for perf and callgrind.
//
// DIR (default: velorin-findings-bench in the temp directory) receives, once, a 5-minute clip
// encoded by lame at CBR 128 and 320 kbit/s and VBR -V 2 (the last with ID3v1 and ID3v2 tags), each
// copied until the set has about MB megabytes; it is kept for the next run.

#include <fcntl.h>
#include <sys/resource.h>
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
#include <string>
#include <string_view>
#include <vector>

#include "BenchArgs.h"
#include "BenchRounds.h"
#include "Crc16.h"
#include "FindingKinds.h"
#include "LameEncode.h"
#include "mpeg/AudioTest.h"
#include "mpeg/VbrHeader.h"

namespace {

using namespace velorin;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t kReadBuffer = 1024 * 1024;
constexpr uint32_t kClipSeconds = 300;
// Names the set's make-up; a directory stamped otherwise is made anew.
constexpr char kStampText[] = "lame -p set 1";

struct TEncode {
  const char* Name;
  const char* Options;
};
constexpr TEncode kEncodes[] = {
    {"cbr128", "-p -b 128"},
    {"cbr320", "-p -b 320"},
    {"vbr-v2", "-p -V 2 --add-id3v2 --pad-id3v2-size 1024 --tt Clip --ta Velorin --tl Bench"},
};

std::string ReadText(const fs::path& Path) {
  std::ifstream In(Path);
  std::string Text;
  std::getline(In, Text);
  return Text;
}

[[noreturn]] void SetupFailure(const std::string& What) {
  std::fprintf(stderr, "%s\n", What.c_str());
  std::exit(2);
}

// The encodes and their copies in Dir, made unless Dir's stamp says they are there for TargetMB.
std::vector<std::string> MakeFiles(const fs::path& Dir, int64_t TargetMB) {
  const std::string Stamp = std::string(kStampText) + ", " + std::to_string(TargetMB) + " MB";
  const fs::path StampFile = Dir / "stamp";
  std::vector<std::string> Files;
  if (ReadText(StampFile) == Stamp) {
    for (const auto& Entry : fs::directory_iterator(Dir))
      if (Entry.path().extension() == ".mp3") Files.push_back(Entry.path().string());
    std::sort(Files.begin(), Files.end());
    return Files;
  }
  if (std::system("lame --version >/dev/null 2>&1") != 0)
    SetupFailure("lame is not installed or does not run");
  std::error_code Error;
  fs::remove_all(Dir, Error);
  fs::create_directories(Dir);
  std::printf("encoding a %u s clip into %s\n", kClipSeconds, Dir.c_str());
  const fs::path Wav = Dir / "clip.wav";
  {
    const TBytes Bytes = SineMixWav(kClipSeconds);
    std::ofstream Out(Wav, std::ios::binary);
    if (!Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size())))
      SetupFailure("cannot write " + Wav.string());
  }
  std::vector<fs::path> Encoded;
  int64_t SetBytes = 0;
  for (const TEncode& E : kEncodes) {
    const fs::path Mp3 = Dir / (std::string(E.Name) + "-1.mp3");
    const std::string Command = "lame --quiet --noreplaygain " + std::string(E.Options) + " " +
                                ShellQuote(Wav.string()) + " " + ShellQuote(Mp3.string());
    if (std::system(Command.c_str()) != 0) SetupFailure("lame failed: " + Command);
    Encoded.push_back(Mp3);
    SetBytes += static_cast<int64_t>(fs::file_size(Mp3));
  }
  fs::remove(Wav);
  // Copies, not links: every file has pages of its own in the cache, as in a collection.
  const int64_t Copies = std::max<int64_t>(1, (TargetMB * 1000 * 1000 + SetBytes - 1) / SetBytes);
  for (const fs::path& Mp3 : Encoded) {
    for (int64_t C = 2; C <= Copies; ++C) {
      std::string Name = Mp3.filename().string();
      Name.replace(Name.size() - 6, 6, "-" + std::to_string(C) + ".mp3");
      fs::copy_file(Mp3, Dir / Name, fs::copy_options::overwrite_existing);
    }
  }
  std::ofstream(StampFile) << Stamp << "\n";
  return MakeFiles(Dir, TargetMB);
}

int OpenOrExit(const std::string& Path) {
  const int Handle = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (Handle < 0) {
    std::perror(Path.c_str());
    std::exit(2);
  }
  return Handle;
}

// Reads the whole file with read(2); returns the bytes read and folds one byte per buffer into
// Sink so that nothing can be left out.
int64_t PlainRead(const std::string& Path, std::vector<uint8_t>& Buffer, uint64_t& Sink) {
  const int Handle = OpenOrExit(Path);
  int64_t Total = 0;
  for (ssize_t N; (N = ::read(Handle, Buffer.data(), Buffer.size())) > 0; Total += N)
    Sink += Buffer[static_cast<std::size_t>(N) - 1];
  ::close(Handle);
  return Total;
}

// The bytes the music CRC covers: from the end of the LAME tag's frame to the end of the audio.
struct TMusicRange {
  int64_t Begin = 0;
  int64_t End = 0;
  uint16_t Stated = 0;  // the LAME tag's music CRC
};

using TCrcMethod = uint16_t (*)(uint16_t, const uint8_t*, std::size_t);

// Reads the whole file with read(2) and runs Method over the music range as it passes.
uint16_t ReadWithMusicCrc(const std::string& Path, const TMusicRange& Range, TCrcMethod Method,
                          std::vector<uint8_t>& Buffer) {
  const int Handle = OpenOrExit(Path);
  uint16_t Crc = 0;
  int64_t Pos = 0;
  for (ssize_t N; (N = ::read(Handle, Buffer.data(), Buffer.size())) > 0; Pos += N) {
    const int64_t From = std::max(Pos, Range.Begin);
    const int64_t To = std::min(Pos + N, Range.End);
    if (From < To) Crc = Method(Crc, Buffer.data() + (From - Pos), static_cast<std::size_t>(To - From));
  }
  ::close(Handle);
  return Crc;
}

// CPU time of the machine and of this process, to tell how much other work ran alongside.
struct TCpuSample {
  double Busy = 0;  // seconds of all CPUs not idle
  double All = 0;
  double Own = 0;
  static TCpuSample Take() {
    TCpuSample S;
    std::ifstream Stat("/proc/stat");
    std::string Cpu;
    double User = 0, Nice = 0, System = 0, Idle = 0, IoWait = 0, Irq = 0, SoftIrq = 0;
    Stat >> Cpu >> User >> Nice >> System >> Idle >> IoWait >> Irq >> SoftIrq;
    const double Tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    S.Busy = (User + Nice + System + Irq + SoftIrq) / Tick;
    S.All = S.Busy + (Idle + IoWait) / Tick;
    rusage Usage{};
    ::getrusage(RUSAGE_SELF, &Usage);
    S.Own = static_cast<double>(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
            static_cast<double>(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
    return S;
  }
};

void PrintRow(const char* Name, const TTiming& T, int64_t Bytes, double Baseline) {
  std::printf("%-44s %9.2f ms %9.2f ms %9.0f MB/s %7.2fx\n", Name, T.Median * 1e3, T.Min * 1e3,
              static_cast<double>(Bytes) / 1e6 / T.Median, T.Median / Baseline);
}

bool HasFinding(const TTestResult& R, TFindingId Id) {
  return std::any_of(R.Findings.begin(), R.Findings.end(), [Id](const TFinding& F) { return F.Id == Id; });
}

// What is wrong with one file's result, or an empty text: the row as the run makes it (sizes
// equal, last frame complete, no synchronisation error), no problem finding and, with findings on,
// every frame's CRC checked and, with the music CRC on, the music CRC checked.
std::string Problem(const std::string& Path, int64_t Size, int64_t Frames, const TTestResult& R,
                    const TFindingOptions& Options) {
  if (R.CalculatedSize != Size - R.EndTagsSize || !R.LastFrameComplete || R.SyncErrorCount != 0 ||
      R.BravaTagFound)
    return Path + ": row not intact (calculated " + std::to_string(R.CalculatedSize) + " of " +
           std::to_string(Size - R.EndTagsSize) + " bytes, " + std::to_string(R.SyncErrorCount) +
           " sync errors)";
  for (const TFinding& F : R.Findings)
    if (IsProblem(F)) return Path + ": problem finding " + FindingCode(F.Id);
  if (!Options.Enabled) return {};
  // The LAME tag's frame count agrees with the walk (VbrOk) and leaves out its own frame, which
  // is protected as well as the frames after it.
  const auto Crc = std::find_if(R.Findings.begin(), R.Findings.end(),
                                [](const TFinding& F) { return F.Id == TFindingId::FrameCrcOk; });
  const int64_t Checked = Crc == R.Findings.end() ? 0 : Crc->Count;
  if (!HasFinding(R, TFindingId::VbrOk) || Checked != Frames)
    return Path + ": CRC checked in " + std::to_string(Checked) + " of " + std::to_string(Frames) + " frames";
  if (Options.MusicCrc && !HasFinding(R, TFindingId::MusicCrcOk)) return Path + ": music CRC not checked";
  if (Options.Deep && !HasFinding(R, TFindingId::AudioOk)) return Path + ": audio data not checked";
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  TBenchClock Clock = TBenchClock::ThreadCpu;
  std::string_view Only;
  bool NoDeep = false;
  std::vector<char*> Rest;
  for (int I = 0; I < argc; ++I) {
    if (I > 0 && std::string_view(argv[I]) == "--wall")
      Clock = TBenchClock::Wall;
    else if (I > 0 && std::string_view(argv[I]) == "--no-deep")
      NoDeep = true;
    else if (I > 0 && std::string_view(argv[I]) == "--only" && I + 1 < argc)
      Only = argv[++I];
    else
      Rest.push_back(argv[I]);
  }
  const auto Args = ReadBenchArgs(static_cast<int>(Rest.size()), Rest.data(), 150, "--dir", "DIR");
  if (!Args) return 2;
  const int Reps = Args->Reps;
  const int64_t TargetMB = Args->SizeMB;
  const fs::path Dir =
      Args->Path.empty() ? fs::temp_directory_path() / "velorin-findings-bench" : fs::path(Args->Path);

  const std::vector<std::string> Files = MakeFiles(Dir, TargetMB);
  std::vector<int64_t> Sizes;
  int64_t Total = 0;
  for (const std::string& F : Files) Total += Sizes.emplace_back(static_cast<int64_t>(fs::file_size(F)));

  // Warm the page cache, check every file in every mode and find its music range.
  uint64_t Sink = 0;
  std::vector<uint8_t> Buffer(kReadBuffer);
  for (const std::string& F : Files) PlainRead(F, Buffer, Sink);
  const TFindingOptions Bare{};
  const TFindingOptions WithFindings{.Enabled = true, .MusicCrc = false};
  const TFindingOptions WithMusic{.Enabled = true, .MusicCrc = true};
  const TFindingOptions Deep{.Enabled = true, .MusicCrc = true, .Deep = true};
  std::vector<TMusicRange> Ranges;
  int64_t MusicBytes = 0;
  for (std::size_t I = 0; I < Files.size(); ++I) {
    TVbrHeader Vbr;
    for (const TFindingOptions& Options : {Bare, WithFindings, WithMusic, Deep}) {
      TAudioTester Tester;
      Tester.SetFindingOptions(Options);
      TTestResult R;
      Tester.TestFile(Files[I], R);
      if (!Options.Enabled) {
        TFileStream Stream(Files[I]);
        const int64_t First = Tester.FirstFramePos();
        const auto Length = static_cast<std::size_t>(Tester.Header().FrameLength());
        Vbr = ReadVbrHeader(Tester.Header(), Stream.Map(First, Length), Length);
        const TMusicRange& M = Ranges.emplace_back(
            TMusicRange{First + static_cast<int64_t>(Length), Tester.AudioEnd(), Vbr.MusicCrc});
        MusicBytes += M.End - M.Begin;
      }
      if (const std::string P = Problem(Files[I], Sizes[I], Vbr.Frames + 1, R, Options); !P.empty()) {
        std::fprintf(stderr, "FAIL: %s\n", P.c_str());
        return 1;
      }
    }
  }
  std::printf("%zu files in %s, %" PRId64 " bytes, %" PRId64 " of them under the music CRC\n", Files.size(),
              Dir.c_str(), Total, MusicBytes);
  std::printf("every frame protected; all intact, no problem finding\n");
  std::printf("music CRC by ArcCrcUpdate: %s\n", ArcCrcWideAvailable()    ? "carry-less folds of 64 bytes"
                                                 : ArcCrcClmulAvailable() ? "carry-less folds of 16 bytes"
                                                                          : "slicing-by-8");
  std::printf("warm page cache, %d rounds of all cases; median and min over all files; %s; MB = 10^6 bytes\n",
              Reps, Clock == TBenchClock::Wall ? "time that passed" : "the thread's CPU time");
  std::printf("ratio = median / bare walk\n\n");

  // One tester per case, kept from file to file as a run keeps its own.
  TAudioTester BareTester, FindingsTester, MusicTester, DeepTester;
  FindingsTester.SetFindingOptions(WithFindings);
  MusicTester.SetFindingOptions(WithMusic);
  DeepTester.SetFindingOptions(Deep);
  bool AllSilent = true;
  auto TestAll = [&](TAudioTester& Tester) {
    for (std::size_t I = 0; I < Files.size(); ++I) {
      TTestResult R;
      Tester.TestFile(Files[I], R);
      AllSilent = AllSilent && R.CalculatedSize == Sizes[I] - R.EndTagsSize && R.SyncErrorCount == 0 &&
                  std::none_of(R.Findings.begin(), R.Findings.end(), IsProblem);
    }
  };
  if (!Only.empty()) {
    TAudioTester* Tester = Only == "bare"       ? &BareTester
                           : Only == "findings" ? &FindingsTester
                           : Only == "music"    ? &MusicTester
                           : Only == "deep"     ? &DeepTester
                                                : nullptr;
    if (Tester == nullptr) SetupFailure("--only takes bare, findings, music or deep");
    for (int Round = 0; Round < Reps; ++Round) TestAll(*Tester);
    if (!AllSilent) {
      std::fprintf(stderr, "FAIL: a timed test did not leave every file intact and silent\n");
      return 1;
    }
    return 0;
  }
  bool CrcsMatch = true;
  auto ReadAllWithCrc = [&](TCrcMethod Method) {
    for (std::size_t I = 0; I < Files.size(); ++I)
      CrcsMatch = ReadWithMusicCrc(Files[I], Ranges[I], Method, Buffer) == Ranges[I].Stated && CrcsMatch;
  };
  std::vector<std::function<void()>> Cases = {
      [&] {
        for (const std::string& F : Files) PlainRead(F, Buffer, Sink);
      },
      [&] { TestAll(BareTester); },
      [&] { TestAll(FindingsTester); },
      [&] { TestAll(MusicTester); },
      [&] {
        if (!NoDeep) TestAll(DeepTester);
      },
      [&] { ReadAllWithCrc(ArcCrcSlicing8); },
  };
  std::vector<const char*> CrcRows = {"plain read(2) + music CRC, slicing-by-8"};
  if (ArcCrcClmulAvailable()) {
    Cases.push_back([&] { ReadAllWithCrc(ArcCrcClmul); });
    CrcRows.push_back("plain read(2) + music CRC, carry-less 16 B");
  }
  if (ArcCrcWideAvailable()) {
    Cases.push_back([&] { ReadAllWithCrc(ArcCrcWide); });
    CrcRows.push_back("plain read(2) + music CRC, carry-less 64 B");
  }

  const TCpuSample Before = TCpuSample::Take();
  const std::vector<TTiming> T = MeasureRounds(Reps, Cases, Clock);
  const TCpuSample After = TCpuSample::Take();

  const double Bare0 = T[1].Median;
  std::printf("%-44s %12s %12s %14s %8s\n", "", "median", "min", "throughput", "ratio");
  PrintRow("plain read(2), 1 MiB buffer", T[0], Total, Bare0);
  PrintRow("TestFile, bare walk", T[1], Total, Bare0);
  PrintRow("TestFile, findings", T[2], Total, Bare0);
  PrintRow("TestFile, findings + music CRC", T[3], Total, Bare0);
  if (!NoDeep) PrintRow("TestFile, findings + music CRC, deep", T[4], Total, Bare0);
  for (std::size_t R = 0; R < CrcRows.size(); ++R) PrintRow(CrcRows[R], T[5 + R], Total, Bare0);
  if (!AllSilent) {
    std::fprintf(stderr, "FAIL: a timed test did not leave every file intact and silent\n");
    return 1;
  }
  if (!CrcsMatch) {
    std::fprintf(stderr, "FAIL: a music CRC of the plain reads differs from the LAME tag's\n");
    return 1;
  }

  const double Findings = T[2].Median / Bare0;
  const double Music = T[3].Median / Bare0;
  std::printf("\nbare walk / plain read: %.2fx\n", Bare0 / T[0].Median);
  std::printf("findings / bare walk: %.2fx (goal <= 1.15x) %s\n", Findings,
              Findings <= 1.15 ? "met" : "MISSED");
  std::printf("findings + music CRC / bare walk: %.2fx (goal <= 1.3x) %s\n", Music,
              Music <= 1.3 ? "met" : "MISSED");
  if (!NoDeep) std::printf("deep: %.0f MB/s on one thread\n", static_cast<double>(Total) / 1e6 / T[4].Median);
  const double Wall = After.All - Before.All;
  const double Other = Wall > 0 ? (After.Busy - Before.Busy - (After.Own - Before.Own)) / Wall : 0;
  std::printf("other work on the machine during the timing: %.0f %% of all CPUs\n",
              std::max(0.0, Other) * 100);
  if (Sink == 1) std::printf(" ");  // keeps the reads observable
  return 0;
}
