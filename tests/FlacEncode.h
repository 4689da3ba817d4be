#pragma once

// FLAC files from the reference encoder: a synthetic clip of any rate, channel count and sample
// size, written as a WAV file and encoded by flac with the options a suite asks for.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>

#include "LameEncode.h"
#include "Mp3Bytes.h"

namespace velorin {

// Samples per channel of tones with a little noise, as a PCM WAV file.
inline TBytes ToneWav(uint32_t Rate, unsigned Channels, unsigned Bits, uint32_t Samples, uint32_t Seed = 3) {
  const unsigned Bytes = Bits / 8;
  const uint32_t DataSize = Samples * Channels * Bytes;
  TBytes B = Text("RIFF");
  PutLittleEndian(B, 36 + DataSize, 4);
  B = Cat({B, Text("WAVEfmt ")});
  PutLittleEndian(B, 16, 4);
  PutLittleEndian(B, 1, 2);
  PutLittleEndian(B, Channels, 2);
  PutLittleEndian(B, Rate, 4);
  PutLittleEndian(B, Rate * Channels * Bytes, 4);
  PutLittleEndian(B, Channels * Bytes, 2);
  PutLittleEndian(B, Bits, 2);
  B = Cat({B, Text("data")});
  PutLittleEndian(B, DataSize, 4);
  B.reserve(B.size() + DataSize);
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Noise(-0.01, 0.01);
  const double W = 2 * std::numbers::pi / Rate;
  const double Full = std::ldexp(1.0, static_cast<int>(Bits) - 1) - 1;
  for (uint32_t I = 0; I < Samples; ++I)
    for (unsigned C = 0; C < Channels; ++C) {
      const double V = 0.3 * std::sin(W * (440 + 110 * C) * I) + 0.2 * std::sin(W * 1320 * I) + Noise(Random);
      PutLittleEndian(B, static_cast<uint32_t>(static_cast<int32_t>(V * Full)), static_cast<int>(Bytes));
    }
  return B;
}

// Encodes Wav (written to WavName in Dir) with flac and Options into Name. Returns what went
// wrong, or an empty text once the file is there.
inline std::string EncodeFlac(const TTempDir& Dir, const std::string& WavName, const TBytes& Wav,
                              const std::string& Options, const std::string& Name) {
  if (const std::string Missing = MissingTools({kFlac}); !Missing.empty()) return Missing;
  const std::string In = Dir.Write(WavName, Wav);
  const std::string Command =
      "flac --silent --force " + Options + " -o " + ShellQuote(Dir.File(Name)) + " " + ShellQuote(In);
  if (std::system(Command.c_str()) != 0) return "flac failed: " + Command;
  return {};
}

}  // namespace velorin
