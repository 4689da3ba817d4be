#pragma once

// Layer II files from a real encoder: a tone clip at the rate and channel count asked for, written
// as a WAV file into a temporary directory and encoded there by twolame; and the frames of a file
// as their headers chain them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "LameEncode.h"
#include "Mp3Bytes.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// A PCM WAV file of two tones with a little noise at Rate (twolame keeps the input's rate).
inline TBytes ToneWav(uint32_t Rate, uint16_t Channels, double Seconds) {
  const uint32_t Frames = static_cast<uint32_t>(Seconds * Rate);
  const uint32_t DataSize = Frames * Channels * 2;
  TBytes B = Text("RIFF");
  PutLittleEndian(B, 36 + DataSize, 4);
  B = Cat({B, Text("WAVEfmt ")});
  PutLittleEndian(B, 16, 4);
  PutLittleEndian(B, 1, 2);  // PCM
  PutLittleEndian(B, Channels, 2);
  PutLittleEndian(B, Rate, 4);
  PutLittleEndian(B, Rate * Channels * 2, 4);
  PutLittleEndian(B, Channels * 2u, 2);
  PutLittleEndian(B, 16, 2);
  B = Cat({B, Text("data")});
  PutLittleEndian(B, DataSize, 4);
  std::mt19937 Random(11);
  std::uniform_real_distribution<double> Noise(-1500, 1500);
  const double W = 2 * std::numbers::pi / Rate;
  for (uint32_t I = 0; I < Frames; ++I)
    for (uint16_t C = 0; C < Channels; ++C) {
      const double V = 8000 * std::sin(W * (440 + 110 * C) * I) + 3000 * std::sin(W * (3000 + 1000 * C) * I) +
                       Noise(Random);
      PutLittleEndian(B, static_cast<uint16_t>(static_cast<int16_t>(V)), 2);
    }
  return B;
}

// Encodes Seconds of the tone clip at Rate with Channels into Name (.mp2) in Dir with the twolame
// options given. Returns what went wrong, or an empty text once the file is there.
inline std::string EncodeTwolame(const TTempDir& Dir, const std::string& Name, uint32_t Rate,
                                 uint16_t Channels, double Seconds, const std::string& Options) {
  if (const std::string Missing = MissingTools({kTwolame}); !Missing.empty()) return Missing;
  const std::string Wav = Dir.Write(Name + ".wav", ToneWav(Rate, Channels, Seconds));
  const std::string Command =
      "twolame --quiet " + Options + " " + ShellQuote(Wav) + " " + ShellQuote(Dir.File(Name + ".mp2"));
  if (std::system(Command.c_str()) != 0) return "twolame failed: " + Command;
  return {};
}

// The frames as their headers chain them, after an ID3v2 tag if there is one; none unless the
// chain accounts for every byte.
inline std::vector<int64_t> FrameStarts(const TBytes& File) {
  int64_t Pos = 0;
  if (File.size() >= 10 && File[0] == 'I' && File[1] == 'D' && File[2] == '3')
    Pos = 10 + ((File[6] << 21) | (File[7] << 14) | (File[8] << 7) | File[9]);
  std::vector<int64_t> Starts;
  TMpegFrameHdr H;
  const int64_t Size = static_cast<int64_t>(File.size());
  while (Pos + 4 <= Size && H.Decode(File.data() + Pos, Size - Pos) && H.FrameLength() > 4 &&
         Pos + H.FrameLength() <= Size) {
    Starts.push_back(Pos);
    Pos += H.FrameLength();
  }
  if (Pos != Size) Starts.clear();
  return Starts;
}

// One twolame encode per test parameter: its name, the clip's rate and channels, twolame's options.
struct TLayer2Encoding {
  const char* Name;
  uint32_t Rate;
  uint16_t Channels;
  const char* Options;
};
inline std::ostream& operator<<(std::ostream& Out, const TLayer2Encoding& E) { return Out << E.Name; }

// A suite over twolame encodes: each made once, in a directory the suite keeps while it runs.
class TLayer2EncodeTest : public ::testing::TestWithParam<TLayer2Encoding> {
 protected:
  static void SetUpTestSuite() { FDir = std::make_unique<TTempDir>(); }
  static void TearDownTestSuite() { FDir.reset(); }
  // Encodes Seconds of the clip with Prefix before the case's options, reads it and finds its
  // frames, of which there must be at least MinFrames.
  void Load(uint32_t Seconds, const std::string& Prefix, std::size_t MinFrames) {
    VELORIN_SKIP_WITHOUT(kTwolame);
    const TLayer2Encoding& E = GetParam();
    const std::string Mp2 = FDir->File(std::string(E.Name) + ".mp2");
    if (!std::filesystem::exists(Mp2)) {
      const std::string Error = EncodeTwolame(*FDir, E.Name, E.Rate, E.Channels, Seconds, Prefix + E.Options);
      if (!Error.empty()) FAIL() << Error;
    }
    FFile = ReadFileBytes(Mp2);
    FStarts = FrameStarts(FFile);
    ASSERT_GE(FStarts.size(), MinFrames) << "the frames do not chain through the file";
  }

  static inline std::unique_ptr<TTempDir> FDir;
  TBytes FFile;
  std::vector<int64_t> FStarts;
};

}  // namespace velorin
