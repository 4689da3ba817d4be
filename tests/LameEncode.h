#pragma once

// Files from a real encoder: one synthetic clip, written as a WAV file into a temporary directory
// and encoded there by lame in as many ways as a suite asks for.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "Mp3Bytes.h"
#include "TestTools.h"

namespace velorin {

// Text in single quotes for the shell, a quote in it closed, escaped and reopened.
inline std::string ShellQuote(const std::string& Text) {
  std::string Q = "'";
  for (char C : Text) Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
  return Q + "'";
}

inline void PutLittleEndian(TBytes& B, uint32_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) B.push_back(static_cast<uint8_t>(Value >> (8 * I)));
}

// The 44-byte header of a 16-bit stereo PCM WAV file at 44100 Hz holding Frames sample frames.
inline TBytes StereoWavHeader(uint32_t Frames) {
  constexpr uint32_t kRate = 44100;
  const uint32_t DataSize = Frames * 4;
  TBytes B = Text("RIFF");
  PutLittleEndian(B, 36 + DataSize, 4);
  B = Cat({B, Text("WAVEfmt ")});
  PutLittleEndian(B, 16, 4);
  PutLittleEndian(B, 1, 2);  // PCM
  PutLittleEndian(B, 2, 2);
  PutLittleEndian(B, kRate, 4);
  PutLittleEndian(B, kRate * 4, 4);
  PutLittleEndian(B, 4, 2);
  PutLittleEndian(B, 16, 2);
  B = Cat({B, Text("data")});
  PutLittleEndian(B, DataSize, 4);
  return B;
}

// Seconds of two sine mixes (left, right) with a little noise, 16-bit stereo at 44100 Hz.
inline TBytes SineMixWav(uint32_t Seconds) {
  constexpr uint32_t kRate = 44100;
  const uint32_t Frames = Seconds * kRate;
  TBytes B = StereoWavHeader(Frames);
  std::mt19937 Random(42);
  std::uniform_real_distribution<double> Noise(-300, 300);
  const double W = 2 * std::numbers::pi / kRate;
  for (uint32_t I = 0; I < Frames; ++I) {
    const double Left = 8000 * std::sin(W * 440 * I) + 4000 * std::sin(W * 660 * I) + Noise(Random);
    const double Right = 7000 * std::sin(W * 550 * I) + 3000 * std::sin(W * 1320 * I) + Noise(Random);
    PutLittleEndian(B, static_cast<uint16_t>(static_cast<int16_t>(Left)), 2);
    PutLittleEndian(B, static_cast<uint16_t>(static_cast<int16_t>(Right)), 2);
  }
  return B;
}

// Seconds of attacks, 16-bit stereo at 44100 Hz: every fifth of a second a loud burst of noise
// starts from near silence and decays, which makes encoders switch to short blocks; a quiet tone
// runs under it.
inline TBytes TransientWav(uint32_t Seconds) {
  constexpr uint32_t kRate = 44100;
  constexpr uint32_t kPeriod = kRate / 5;
  const uint32_t Frames = Seconds * kRate;
  TBytes B = StereoWavHeader(Frames);
  std::mt19937 Random(7);
  std::uniform_real_distribution<double> Noise(-1, 1);
  const double W = 2 * std::numbers::pi / kRate;
  for (uint32_t I = 0; I < Frames; ++I) {
    const double Burst = 30000 * std::exp(-static_cast<double>(I % kPeriod) / 800);
    const double Tone = 500 * std::sin(W * 330 * I);
    const double Left = std::clamp(Burst * Noise(Random) + Tone, -32767.0, 32767.0);
    const double Right = std::clamp(Burst * Noise(Random) - Tone, -32767.0, 32767.0);
    PutLittleEndian(B, static_cast<uint16_t>(static_cast<int16_t>(Left)), 2);
    PutLittleEndian(B, static_cast<uint16_t>(static_cast<int16_t>(Right)), 2);
  }
  return B;
}

// One file to encode: its name below the directory (subdirectories are created) and the lame
// options that make it.
struct TLameOutput {
  std::string Name;
  std::string Options;
};

// Writes Wav to WavName in Dir and encodes it into each output. Returns what went wrong, or an
// empty text once every file is there; a suite fails its tests with it, since they mean nothing
// without the files.
inline std::string EncodeWav(const TTempDir& Dir, const std::string& WavName, const TBytes& WavBytes,
                             const std::vector<TLameOutput>& Outputs) {
  if (const std::string Missing = MissingTools({kLame}); !Missing.empty()) return Missing;
  const std::string Wav = Dir.Write(WavName, WavBytes);
  for (const TLameOutput& Output : Outputs) {
    const std::string Mp3 = Dir.File(Output.Name);
    std::filesystem::create_directories(std::filesystem::path(Mp3).parent_path());
    const std::string Command =
        "lame --quiet --noreplaygain " + Output.Options + " " + ShellQuote(Wav) + " " + ShellQuote(Mp3);
    if (std::system(Command.c_str()) != 0) return "lame failed: " + Command;
  }
  return {};
}

// Writes a sine-mix clip of Seconds to clip.wav in Dir and encodes it into each output.
inline std::string EncodeClip(const TTempDir& Dir, uint32_t Seconds,
                              const std::vector<TLameOutput>& Outputs) {
  return EncodeWav(Dir, "clip.wav", SineMixWav(Seconds), Outputs);
}

}  // namespace velorin
