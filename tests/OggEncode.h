#pragma once

// Ogg files from the reference encoders (oggenc, opusenc, flac --ogg) of a synthetic clip, and the
// page level the tests read and write them at: where the pages are, their fields, and the page
// CRC-32 bit by bit, so that the positions and the CRCs a test makes do not come from the code
// under test.

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "FlacEncode.h"
#include "Mp3Bytes.h"
#include "TestTools.h"

namespace velorin {

// Encodes Wav (written to WavName in Dir) into Name with Tool's command: "oggenc" with Options
// such as "-q 5", "opusenc" with "--bitrate 96", or "flac" (written as Ogg FLAC). Returns what
// went wrong, or an empty text once the file is there.
inline std::string EncodeOgg(const TTempDir& Dir, const std::string& WavName, const TBytes& Wav,
                             const std::string& Tool, const std::string& Options, const std::string& Name) {
  const TTool& Needed = Tool == "oggenc" ? kOggenc : Tool == "opusenc" ? kOpusenc : kFlac;
  if (const std::string Missing = MissingTools({Needed}); !Missing.empty()) return Missing;
  const std::string In = Dir.Write(WavName, Wav);
  const std::string Out = ShellQuote(Dir.File(Name));
  const std::string Command =
      Tool == "oggenc"    ? "oggenc -Q " + Options + " -o " + Out + " " + ShellQuote(In)
      : Tool == "opusenc" ? "opusenc --quiet " + Options + " " + ShellQuote(In) + " " + Out
                          : "flac --silent --force --ogg " + Options + " -o " + Out + " " + ShellQuote(In);
  if (std::system(Command.c_str()) != 0) return Tool + " failed: " + Command;
  return {};
}

// The Ogg page CRC-32 (0x04C11DB7, MSB first, from 0), bit by bit.
inline uint32_t BitwiseOggCrc(const uint8_t* Data, std::size_t Count, uint32_t Crc = 0) {
  for (std::size_t I = 0; I < Count; ++I)
    for (int Bit = 7; Bit >= 0; --Bit) {
      const bool Top = (Crc >> 31) != 0;
      Crc <<= 1;
      if (((Data[I] >> Bit) & 1) != static_cast<int>(Top)) Crc ^= 0x04C11DB7u;
    }
  return Crc;
}

// One page as the tests see it.
struct TTestPage {
  std::size_t Pos = 0;
  std::size_t Length = 0;
  uint8_t Flags = 0;
  int64_t Granule = 0;
  uint32_t Serial = 0;
  uint32_t Sequence = 0;
  std::vector<uint8_t> Lacing;
};

// The pages of an intact file, one after the other from the start.
inline std::vector<TTestPage> TestPages(const TBytes& B) {
  std::vector<TTestPage> Pages;
  for (std::size_t P = 0; P + 27 <= B.size();) {
    TTestPage Page;
    Page.Pos = P;
    Page.Flags = B[P + 5];
    for (int I = 7; I >= 0; --I) Page.Granule = (Page.Granule << 8) | B[P + 6 + static_cast<std::size_t>(I)];
    for (int I = 3; I >= 0; --I) Page.Serial = (Page.Serial << 8) | B[P + 14 + static_cast<std::size_t>(I)];
    for (int I = 3; I >= 0; --I)
      Page.Sequence = (Page.Sequence << 8) | B[P + 18 + static_cast<std::size_t>(I)];
    Page.Lacing.assign(B.begin() + static_cast<std::ptrdiff_t>(P + 27),
                       B.begin() + static_cast<std::ptrdiff_t>(P + 27 + B[P + 26]));
    std::size_t Body = 0;
    for (const uint8_t L : Page.Lacing) Body += L;
    Page.Length = 27 + Page.Lacing.size() + Body;
    P += Page.Length;
    Pages.push_back(std::move(Page));
  }
  return Pages;
}

// Writes the CRC of the page at Pos into it, after a change.
inline void FixPageCrc(TBytes& B, std::size_t Pos) {
  std::size_t Length = 27 + B[Pos + 26];
  for (std::size_t I = 0; I < B[Pos + 26]; ++I) Length += B[Pos + 27 + I];
  for (std::size_t I = 0; I < 4; ++I) B[Pos + 22 + I] = 0;
  const uint32_t Crc = BitwiseOggCrc(&B[Pos], Length);
  for (std::size_t I = 0; I < 4; ++I) B[Pos + 22 + I] = static_cast<uint8_t>(Crc >> (8 * I));
}

// A page of the given fields holding Body, its segment table made from Lacing, its CRC right.
inline TBytes MakePage(uint8_t Flags, int64_t Granule, uint32_t Serial, uint32_t Sequence,
                       const std::vector<uint8_t>& Lacing, const TBytes& Body) {
  TBytes B = Text("OggS");
  B.push_back(0);
  B.push_back(Flags);
  PutLittleEndian(B, static_cast<uint32_t>(Granule), 4);
  PutLittleEndian(B, static_cast<uint32_t>(static_cast<uint64_t>(Granule) >> 32), 4);
  PutLittleEndian(B, Serial, 4);
  PutLittleEndian(B, Sequence, 4);
  PutLittleEndian(B, 0, 4);
  B.push_back(static_cast<uint8_t>(Lacing.size()));
  B.insert(B.end(), Lacing.begin(), Lacing.end());
  B.insert(B.end(), Body.begin(), Body.end());
  FixPageCrc(B, 0);
  return B;
}

// A logical stream of Packets, each beginning a page of its own (a long one spanning pages), its
// first page BOS and its last EOS; Granule(I) gives the granule position of the page where packet
// I ends.
inline TBytes OggStream(uint32_t Serial, const std::vector<TBytes>& Packets,
                        const std::function<int64_t(std::size_t)>& Granule, uint32_t FirstSequence = 0) {
  TBytes B;
  uint32_t Sequence = FirstSequence;
  for (std::size_t I = 0; I < Packets.size(); ++I) {
    const TBytes& P = Packets[I];
    std::size_t Done = 0;
    bool Continued = false;
    do {
      // At most 255 segments a page; a packet whose length is a multiple of 255 ends with a 0.
      std::vector<uint8_t> Lacing;
      std::size_t Take = 0;
      while (Lacing.size() < 255 && Done + Take + 255 <= P.size()) {
        Lacing.push_back(255);
        Take += 255;
      }
      const bool Ends = Lacing.size() < 255;
      if (Ends) {
        Lacing.push_back(static_cast<uint8_t>(P.size() - Done - Take));
        Take = P.size() - Done;
      }
      const bool Last = Ends && I + 1 == Packets.size();
      const uint8_t Flags =
          static_cast<uint8_t>((Continued ? 1 : 0) | (Sequence == FirstSequence ? 2 : 0) | (Last ? 4 : 0));
      const TBytes Body(P.begin() + static_cast<std::ptrdiff_t>(Done),
                        P.begin() + static_cast<std::ptrdiff_t>(Done + Take));
      const TBytes Page = MakePage(Flags, Ends ? Granule(I) : -1, Serial, Sequence++, Lacing, Body);
      B.insert(B.end(), Page.begin(), Page.end());
      Done += Take;
      Continued = true;
    } while (Done < P.size());
  }
  return B;
}

}  // namespace velorin
