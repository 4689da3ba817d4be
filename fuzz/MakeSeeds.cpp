// Writes the seed inputs of every fuzz target, built from the tests' fixtures, into
// DIR/<target>/: make-fuzz-seeds DIR

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Layer3Bits.h"
#include "Mp3Bytes.h"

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
  };
  for (const auto& [Target, Seeds] : Targets)
    for (const auto& [Name, Bytes] : Seeds) WriteFileBytes(Dir / Target / Name, Bytes);
  return 0;
}
