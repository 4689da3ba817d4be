// Writes the seed inputs of every fuzz target, built from the tests' fixtures, into
// DIR/<target>/: make-fuzz-seeds DIR

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "BitWriter.h"
#include "FlacBytes.h"
#include "Mp3Bytes.h"
#include "OggEncode.h"

using namespace velorin;
using namespace std::literals;

namespace {

using TSeeds = std::vector<std::pair<std::string, TBytes>>;

TSeeds FrameHeaderSeeds() {
  return {
      {"mpeg1-l3",
       Cat({TBytes(kMpeg1L3.begin(), kMpeg1L3.end()), TBytes(kMpeg1L3Mono.begin(), kMpeg1L3Mono.end())})},
      {"mpeg2-l3",
       Cat({TBytes(kMpeg2L3.begin(), kMpeg2L3.end()), TBytes(kMpeg2L3Mono.begin(), kMpeg2L3Mono.end())})},
      {"layers", TBytes{0xFF, 0xFF, 0x90, 0x00, 0xFF, 0xFD, 0x94, 0x40, 0xFF, 0xE3, 0x80, 0x00}},
      {"free-and-invalid", TBytes{0xFF, 0xFB, 0x00, 0x00, 0xFF, 0xFB, 0xF0, 0x00, 0xFF, 0xEB, 0x90, 0x00}},
      {"after-garbage", Cat({Garbage(60, 1), TBytes(kMpeg1L3.begin(), kMpeg1L3.end()), Fill(8)})},
  };
}

TBytes CommBody() { return Cat({TBytes{0}, Text("eng"), Text("Note"), TBytes{0}, Text("Recorded live")}); }

TBytes TagFrames() {
  return Cat({ID3v2Frame("TIT2", Cat({TBytes{0}, Text("Title")})), ID3v2Frame("COMM", CommBody()),
              ID3v2Frame("TXXX", Text("\0Key\0Value"sv)), ID3v2Frame("APIC", Fill(20, 7))});
}

TSeeds ID3Seeds() {
  return {
      {"v2-frames", ID3v2Tag(Cat({TagFrames(), Fill(16)}))},
      {"v2.4", ID3v2Tag(ID3v2Frame("TPE1", Text("\3Artist")), 4)},
      {"v2-oversized-frame",
       ID3v2Tag(Cat({ID3v2Frame("TALB", Text("\0Album"sv)), Text("TYER"), BigEndian32(4000), Fill(2)}))},
      {"v2-not-synchsafe", Cat({ID3v2Header(3, 0, 0, TBytes{0, 0, 0x81, 0x00}), Fill(200)})},
      {"v1", ID3v1Block("Title", 17)},
      {"v2-audio-v1",
       Cat({ID3v2Tag(TagFrames()), Frames(kMpeg1L3, kMpeg1L3Length, 1), ID3v1Block("Song", 200)})},
  };
}

// The two CRCs bit by bit, so that the seeds do not depend on the code they test.
uint16_t FrameCrc(const TBytes& Bytes, std::size_t From, std::size_t To, uint16_t Crc = 0xFFFF) {
  for (std::size_t I = From; I < To; ++I)
    for (int Bit = 7; Bit >= 0; --Bit) {
      const bool Top = (Crc & 0x8000) != 0;
      Crc = static_cast<uint16_t>(Crc << 1);
      if (((Bytes[I] >> Bit) & 1) != static_cast<int>(Top)) Crc ^= 0x8005;
    }
  return Crc;
}

uint16_t ArcCrc(const TBytes& Bytes, std::size_t From, std::size_t To) {
  uint16_t Crc = 0;
  for (std::size_t I = From; I < To; ++I) {
    Crc ^= Bytes[I];
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 1) ? static_cast<uint16_t>((Crc >> 1) ^ 0xA001) : Crc >> 1;
  }
  return Crc;
}

void Put16(TBytes& B, std::size_t At, uint16_t Value) {
  B[At] = static_cast<uint8_t>(Value >> 8);
  B[At + 1] = static_cast<uint8_t>(Value);
}

// MPEG-1 Layer III frames with a CRC (protection bit 0): the CRC word after the header covers
// the header's last two bytes and the 32 bytes of side information.
TBytes ProtectedFrames(int Count) {
  constexpr THeaderBytes kProtected = {0xFF, 0xFA, 0x90, 0x64};
  TBytes Out;
  for (int I = 0; I < Count; ++I) {
    TBytes F = Frame(kProtected, kMpeg1L3Length, static_cast<uint8_t>(0x11 * (I + 1)));
    Put16(F, 4, FrameCrc(F, 6, 38, FrameCrc(F, 2, 4)));
    Out = Cat({Out, F});
  }
  return Out;
}

// An Info frame with a LAME tag whose music CRC and tag CRC match, then its audio.
TBytes LameTagged(int AudioFrames) {
  const TBytes Audio = Frames(kMpeg1L3, kMpeg1L3Length, AudioFrames, 0x5A);
  const auto Bytes = static_cast<uint32_t>((AudioFrames + 1) * kMpeg1L3Length);
  TBytes Info =
      XingFrame(kMpeg1L3, kMpeg1L3Length, 36, {15, static_cast<uint32_t>(AudioFrames), Bytes, 0, 50}, "Info");
  constexpr std::size_t kTag = 36 + 120;
  Put(Info, kTag, Text("LAME3.100"));
  Put(Info, kTag + 28, BigEndian32(Bytes));
  Put16(Info, kTag + 32, ArcCrc(Audio, 0, Audio.size()));
  Put16(Info, kTag + 34, ArcCrc(Info, 0, 190));
  return Cat({Info, Audio});
}

// A VBRI header 32 bytes after the header: magic, version, delay, quality, bytes, frames.
TBytes VbriFrame(uint32_t Bytes, uint32_t FrameCount) {
  TBytes F = Frame(kMpeg1L3, kMpeg1L3Length);
  Put(F, 36, Cat({Text("VBRI"), TBytes{0, 1, 0, 0, 0, 75}, BigEndian32(Bytes), BigEndian32(FrameCount)}));
  return F;
}

TBytes LittleEndian32(uint32_t V) {
  return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16),
          static_cast<uint8_t>(V >> 24)};
}

TBytes ApeBlock(uint32_t Version, std::size_t Items, uint32_t Count, uint32_t Flags) {
  return Cat({Text("APETAGEX"), LittleEndian32(Version), LittleEndian32(static_cast<uint32_t>(Items + 32)),
              LittleEndian32(Count), LittleEndian32(Flags), Fill(8)});
}

// MPEG-1 Layer III frames whose side information describes their main data: in every granule
// 100 big-value pairs and 50 count1 quads, all coded as zeros (table 1's and count1 table A's
// one-bit "1"), in part2_3_length = 150 bits without scale factors; the main data all ones. Each
// frame after the first begins its granules 20 bytes back in the one before, so the deep walk
// and the reservoir have real work.
TBytes Layer3Stream(int Count) {
  constexpr int kGranuleBits = 59;  // the fields of one granule and channel, MPEG-1
  TBytes B;
  for (int I = 0; I < Count; ++I) {
    TBytes F = Frame(kMpeg1L3, kMpeg1L3Length, 0xFF);
    TBitWriter W(F, 32);
    W.Put(9, I == 0 ? 0 : 20).Put(3, 0).Put(8, 0);  // main_data_begin, private bits, scfsi
    for (int G = 0; G < 4; ++G) {
      W.Put(12, 150).Put(9, 100).Put(8, 150).Put(4, 0).Put(1, 0);  // ... window switching off
      W.Put(5, 1).Put(5, 1).Put(5, 1).Put(4, 7).Put(3, 7);         // tables, region counts
      W.Put(3, 0);                                                 // preflag, scale, count1 table A
    }
    static_assert(20 + 4 * kGranuleBits == 256, "the side information of a stereo frame is 32 bytes");
    B = Cat({B, F});
  }
  return B;
}

TSeeds FileTestSeeds() {
  const TBytes Mpeg1 = Frames(kMpeg1L3, kMpeg1L3Length, 6);
  TXingFields Xing;
  Xing.Flags = 15;
  Xing.Frames = 5;
  Xing.Bytes = 5 * kMpeg1L3Length;
  Xing.TocFill = 3;
  Xing.Quality = 60;
  return {
      {"clean", Mpeg1},
      {"tags", Cat({ID3v2Tag(TagFrames()), Frames(kMpeg1L3, kMpeg1L3Length, 4), ID3v1Block("Song", 12)})},
      {"gap",
       Cat({Frames(kMpeg1L3, kMpeg1L3Length, 3), Garbage(100, 2), Frames(kMpeg1L3, kMpeg1L3Length, 3)})},
      {"truncated", Cat({Frames(kMpeg1L3, kMpeg1L3Length, 4), Fill(200)})},
      {"xing",
       Cat({XingFrame(kMpeg1L3, kMpeg1L3Length, 36, Xing), Frames(kMpeg1L3, kMpeg1L3Length, 5), Fill(64)})},
      {"brava", Cat({Frames(kMpeg1L3, kMpeg1L3Length, 4), Text("18273645"), Fill(1100)})},
      {"mpeg2-mono", Cat({Garbage(30, 3), Frames(kMpeg2L3Mono, kMpeg2L3Length, 8)})},
      {"layer3-side-info", Layer3Stream(6)},
      {"frame-crc", ProtectedFrames(6)},
      {"lame-tag", LameTagged(6)},
      {"vbri", Cat({VbriFrame(7 * kMpeg1L3Length, 6), Frames(kMpeg1L3, kMpeg1L3Length, 6)})},
  };
}

TSeeds FlacSeeds() {
  const TBytes Clean = HandMadeFlac(6, false, 6 * 192);
  TBytes Flipped = Clean;
  Flipped[Flipped.size() - 20] ^= 4;
  return {
      {"clean", Clean},
      {"variable", HandMadeFlac(5, true, 5 * 192)},
      {"many", HandMadeFlac(150, false, 0)},
      {"tags", Cat({ID3v2Tag(TagFrames()), HandMadeFlac(3, false, 3 * 192), ID3v1Block("Song", 12)})},
      {"gap", Cat({HandMadeFlac(3, false, 6 * 192), Garbage(40, 5)})},
      {"flipped", Flipped},
  };
}

// Ogg streams made packet by packet: headers of each codec the walk reads, a few audio packets.
TSeeds OggSeeds() {
  auto Comments = [](const std::string& Magic, bool Framing) {
    TBytes B = Text(Magic);
    PutLittleEndian(B, 6, 4);
    B = Cat({B, Text("vendor")});
    PutLittleEndian(B, 1, 4);
    PutLittleEndian(B, 5, 4);
    B = Cat({B, Text("A=b c")});
    if (Framing) B.push_back(1);
    return B;
  };
  TBytes VorbisId = Text("\x01vorbis");
  PutLittleEndian(VorbisId, 0, 4);
  VorbisId.push_back(2);
  PutLittleEndian(VorbisId, 44100, 4);
  VorbisId = Cat({VorbisId, Fill(12), TBytes{0xB8, 0x01}});
  const auto Time = [](std::size_t I) { return static_cast<int64_t>(I) * 1024; };
  const TBytes Vorbis =
      OggStream(1,
                {VorbisId, Comments("\x03vorbis", true), Cat({Text("\x05vorbis"), Garbage(60, 2)}),
                 Garbage(90, 3), Garbage(300, 4), Garbage(40, 5)},
                Time);
  TBytes OpusHead = Text("OpusHead");
  OpusHead = Cat({OpusHead, TBytes{1, 2, 0x38, 0x01}});
  PutLittleEndian(OpusHead, 48000, 4);
  OpusHead = Cat({OpusHead, TBytes{0, 0, 0}});
  const TBytes Opus =
      OggStream(2, {OpusHead, Comments("OpusTags", false), Garbage(120, 6), Garbage(600, 7)}, Time);
  // Ogg FLAC: the mapping with STREAMINFO, a comment block, then the frames as one packet.
  const TBytes Flac = HandMadeFlac(3, false, 3 * 192);
  const TBytes Mapping = Cat({Text("\x7F"
                                   "FLAC"),
                              TBytes{1, 0, 0, 1}, Text("fLaC"), TBytes(Flac.begin() + 4, Flac.begin() + 42)});
  const TBytes OggFlac = OggStream(
      3, {Mapping, Cat({TBytes{0x84, 0, 0, 4}, Fill(4)}), TBytes(Flac.begin() + 42, Flac.end())}, Time);
  TBytes Long = Garbage(12000, 8);
  const TBytes Spanning =
      OggStream(4, {VorbisId, Comments("\x03vorbis", true), Text("\x05vorbis"), Long}, Time);
  TBytes Flipped = Vorbis;
  Flipped[Flipped.size() - 30] ^= 8;
  return {
      {"vorbis", Vorbis},
      {"opus", Opus},
      {"flac", OggFlac},
      {"chained", Cat({Vorbis, Opus, OggFlac})},
      {"spanning", Spanning},
      {"tagged", Cat({ID3v2Tag(TagFrames()), Opus, ID3v1Block("Song", 12)})},
      {"junk", Cat({Vorbis, Garbage(50, 9), Opus})},
      {"flipped", Flipped},
      {"cut", TBytes(Opus.begin(), Opus.end() - 100)},
  };
}

TSeeds EndTagSeeds() {
  const TBytes Audio = Frames(kMpeg1L3, kMpeg1L3Length, 2);
  const TBytes Floor = {0x00, 0x04};  // the first frame's header
  const TBytes Item = Cat({LittleEndian32(3), LittleEndian32(0), Text("Title"), Fill(1), Text("abc")});
  const TBytes Lyrics2 = Cat({Text("LYRICSBEGIN"), Text("IND00003110"), Text("000022LYRICS200")});
  const TBytes Id3v2Body = ID3v2Frame("TIT2", Text("\3T"));
  const TBytes Size = Synchsafe(static_cast<uint32_t>(Id3v2Body.size()));
  return {
      {"apev2", Cat({Floor, Audio, ApeBlock(2000, Item.size(), 1, 0xA0000000u), Item,
                     ApeBlock(2000, Item.size(), 1, 0x80000000u), ID3v1Block("t")})},
      {"apev2-headerless", Cat({Floor, Audio, Item, ApeBlock(2000, Item.size(), 1, 0)})},
      {"apev1", Cat({Floor, Audio, Item, ApeBlock(1000, Item.size(), 1, 0), ID3v1Block("t")})},
      {"lyrics3v2", Cat({Floor, Audio, Lyrics2, ID3v1Block("t")})},
      {"lyrics3v1", Cat({Floor, Audio, Text("LYRICSBEGINla la"), Text("LYRICSEND"), ID3v1Block("t")})},
      {"id3v2-footer",
       Cat({Floor, Audio, ID3v2Header(4, 0, 0x10, Size), Id3v2Body, Text("3DI"), TBytes{4, 0, 0x10}, Size})},
      {"id3v2-header", Cat({Floor, Audio, ID3v2Header(3, 0, 0, Size), Id3v2Body})},
      {"id3v1-twice", Cat({Floor, Audio, ID3v1Block("a"), ID3v1Block("b")})},
  };
}

TSeeds VbrHeaderSeeds() {
  TXingFields Xing;
  Xing.Flags = 15;
  Xing.Frames = 5;
  Xing.Bytes = 6 * kMpeg1L3Length;
  Xing.TocFill = 3;
  Xing.Quality = 60;
  const TBytes Lame = LameTagged(3);
  return {
      {"lame-tag", TBytes(Lame.begin(), Lame.begin() + kMpeg1L3Length)},
      {"xing", XingFrame(kMpeg1L3, kMpeg1L3Length, 36, Xing)},
      {"xing-mono", XingFrame(kMpeg1L3Mono, kMpeg1L3Length, 21, Xing)},
      {"mpeg2", XingFrame(kMpeg2L3, kMpeg2L3Length, 21, Xing, "Info")},
      {"vbri", VbriFrame(6 * kMpeg1L3Length, 5)},
  };
}

TSeeds CrcSeeds() {
  const TBytes Protected = ProtectedFrames(1);
  return {
      {"frame", Cat({TBytes{0xFF, 0xFF, 13}, TBytes(Protected.begin() + 2, Protected.begin() + 38)})},
      {"long", Cat({TBytes{0x12, 0x34, 200}, Garbage(300, 9)})},
      {"short", TBytes{0, 0, 1, 0xFF}},
  };
}

TSeeds VersionInfoSeeds() {
  // Only the start of each kind of file: the reader must find its way to where a block would be.
  TBytes Elf = Cat({TBytes{0x7F, 'E', 'L', 'F', 2, 1, 1}, Fill(57)});
  TBytes Pe = Cat({Text("MZ"), Fill(58), LittleEndian32(64), Text("PE"), Fill(2), Fill(200)});
  return {{"elf", Cat({TBytes{255}, Elf})}, {"pe", Cat({TBytes{40}, Pe})}};
}

TSeeds IniSeeds() {
  return {
      {"sections", Text("; comment\n[0C]\n0=&Dossier\n 1 = \"quoted\" \n[07]\nKEY=Wert\r\n\n[empty]\n")},
      {"latin1", Text("[09]\n5=caf\xE9\n5=second\n")},
  };
}

TSeeds SyncListSeeds() {
  return {
      {"one", Text("00:00:00/000000/0001A1/0001A5")},
      {"two", Text("00:00:01/0001A1/000342/000350#00:00:02/000350/0004F1/000400")},
      {"odd-fields", Text("x/1/2#/#00:00:03/FFFFFFFF/12345678/9/extra")},
      {"sizes", Text("00:01:00/1000/-417/90000")},
  };
}

}  // namespace

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", Argv[0]);
    return 2;
  }
  const std::filesystem::path Dir = Argv[1];
  const std::pair<const char*, TSeeds> Targets[] = {
      {"frame_header_fuzz", FrameHeaderSeeds()},
      {"id3_fuzz", ID3Seeds()},
      {"file_test_fuzz", FileTestSeeds()},
      {"sync_list_fuzz", SyncListSeeds()},
      {"end_tags_fuzz", EndTagSeeds()},
      {"vbr_header_fuzz", VbrHeaderSeeds()},
      {"crc_fuzz", CrcSeeds()},
      {"flac_check_fuzz", FlacSeeds()},
      {"ogg_check_fuzz", OggSeeds()},
      {"version_info_fuzz", VersionInfoSeeds()},
      {"ini_fuzz", IniSeeds()},
  };
  for (const auto& [Target, Seeds] : Targets)
    for (const auto& [Name, Bytes] : Seeds) WriteFileBytes(Dir / Target / Name, Bytes);
  return 0;
}
