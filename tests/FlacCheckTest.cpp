// The FLAC walk on files encoded here by flac: intact encodes of every kind give no fault, and
// each kind of damage, made in a copy of one encode, gives its own fact at its own position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "FlacBytes.h"
#include "FlacEncode.h"
#include "Mp3Bytes.h"
#include "WalkFacts.h"
#include "flac/FlacCheck.h"
#include "flac/FlacCrc.h"
#include "flac/FlacFrameHeader.h"

using namespace velorin;

namespace {

// A 1x1 PNG image, for flac --picture.
const TBytes kPng = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                     0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                     0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0A, 0x49, 0x44, 0x41, 0x54, 0x78,
                     0x9C, 0x63, 0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x01, 0x0D, 0x0A, 0x2D, 0xB4, 0x00,
                     0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

// One encode made by flac. Rate, Channels, Bits and Samples go to ToneWav for the source WAV, and
// Options go to the flac command line. BlockSize is the samples per frame that the intact test
// divides by, rounding up, to expect the frame count. For example, 44100 samples at 1152 give 39
// frames, since 38 frames hold only 43776 samples.
struct TEncode {
  std::string Name;
  uint32_t Rate;
  unsigned Channels;
  unsigned Bits;
  uint32_t Samples;
  std::string Options;
  uint32_t BlockSize;  // what the options make
};

// A function-local static, so the table is built on first use and the reference returned stays
// valid for ValuesIn and for FlacFiles. The tags-picture-padding row is also the base copy that
// every damage case works on.
const std::vector<TEncode>& Encodes() {
  static const std::vector<TEncode> kEncodes = {
      {"level0-44k-16-stereo", 44100, 2, 16, 44100, "-0", 1152},
      {"level5-48k-24-mono", 48000, 1, 24, 30000, "-5", 4096},
      {"level8-96k-24-stereo", 96000, 2, 24, 50000, "-8", 4096},
      {"block1152-44k-16-mono", 44100, 1, 16, 20000, "-5 -b 1152", 1152},
      {"block4608-48k-16-stereo", 48000, 2, 16, 40000, "-8 -b 4608", 4608},
      {"tags-picture-padding", 44100, 2, 16, 30000,
       "-5 -T ARTIST=Someone -T TITLE=Something --padding=9000 "
       "--picture='3|image/png|Cover|1x1x32|COVER'",
       4096},
      {"no-padding", 44100, 2, 16, 9000, "-5 --no-padding", 4096},
  };
  return kEncodes;
}

// The encodes, made once for the suite.
class FlacFiles {
 public:
  // The PNG is written before any encode, because the tags-picture-padding options point at it
  // through the word COVER. Each encode first writes its WAV and then runs flac into Name +
  // ".flac".
  FlacFiles() {
    FDir.Write("cover.png", kPng);
    for (const TEncode& E : Encodes()) {
      std::string Options = E.Options;
      // Only the first COVER is replaced, and 5 is that word's length. Rows without COVER keep
      // their options as written.
      if (const auto At = Options.find("COVER"); At != std::string::npos)
        Options.replace(At, 5, FDir.File("cover.png"));
      FError = EncodeFlac(FDir, E.Name + ".wav", ToneWav(E.Rate, E.Channels, E.Bits, E.Samples), Options,
                          E.Name + ".flac");
      // The first failing encode stops the loop. The later files are then never made, and every
      // test that asserts an empty Error() fails with flac's message.
      if (!FError.empty()) return;
    }
  }
  const std::string& Error() const { return FError; }
  std::string Path(const std::string& Name) const { return FDir.File(Name + ".flac"); }
  TBytes Bytes(const std::string& Name) const { return ReadFileBytes(Path(Name)); }
  const TTempDir& Dir() const { return FDir; }

 private:
  TTempDir FDir;
  std::string FError;
};

// The instance is built on the first call. Each user calls VELORIN_SKIP_WITHOUT(kFlac) before
// Files(), so without flac nothing is encoded.
FlacFiles& Files() {
  static FlacFiles Instance;
  return Instance;
}

// The CRC-8 of a frame header, bit by bit, so that the frame positions do not depend on the code
// under test.
uint8_t Crc8(const uint8_t* Data, std::size_t Bytes) {
  // Initial value 0 and polynomial 0x07, most significant bit first, as FLAC's frame header CRC-8
  // uses.
  unsigned Crc = 0;
  for (std::size_t I = 0; I < Bytes; ++I) {
    Crc ^= Data[I];
    // Crc is wider than 8 bits, so each shift is masked back to a byte. For the single byte 0x01,
    // seven shifts reach 0x80 and the eighth gives (0x100 ^ 0x07) & 0xFF = 0x07.
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80) ? ((Crc << 1) ^ 0x07) & 0xFF : (Crc << 1) & 0xFF;
  }
  return static_cast<uint8_t>(Crc);
}

// Where the metadata blocks' headers are, the last one's last.
std::vector<std::size_t> BlockPositions(const TBytes& B) {
  // The result holds one entry per metadata block header, then the first frame's start.
  // Blocks.size() - 2 is therefore the last block's header.
  std::vector<std::size_t> Pos;
  // Position 4 is just past the "fLaC" marker. The walk expects an intact stream and is only given
  // the files flac made.
  std::size_t P = 4;
  while (true) {
    Pos.push_back(P);
    // The length is 24 bits, big-endian, in the three bytes after the flag-and-type byte.
    // STREAMINFO's 34 bytes, for example, put the next header at 4 + 4 + 34 = 42.
    const std::size_t Length = (std::size_t{B[P + 1]} << 16) | (std::size_t{B[P + 2]} << 8) | B[P + 3];
    // Bit 7 of the header's first byte is FLAC's last-metadata-block flag; the low seven bits are
    // the type.
    const bool Last = (B[P] & 0x80) != 0;
    P += 4 + Length;
    if (Last) break;
  }
  // After the last block, P has stepped over its body, so it stands on the first frame.
  Pos.push_back(P);  // the first frame
  return Pos;
}

// Where the frames begin: after the metadata, each at a sync code whose header (with a one-byte
// frame number, as in these short clips) has the next number and a matching CRC-8.
std::vector<std::size_t> FramePositions(const TBytes& B) {
  // Frame 0 needs no search: it starts where the metadata ends. The scan begins one byte later.
  std::vector<std::size_t> Pos{BlockPositions(B).back()};
  for (std::size_t P = Pos.back() + 1; P + 8 < B.size(); ++P) {
    // 0xFF 0xF8 is the sync with a fixed block size. Byte 4 is the one-byte coded frame number,
    // and it must equal Pos.size(), the number the next frame should carry. For example, after
    // frame 0 only a header numbered 1 is taken.
    if (B[P] != 0xFF || B[P + 1] != 0xF8 || B[P + 4] != Pos.size()) continue;
    const unsigned SizeCode = B[P + 2] >> 4;
    const unsigned RateCode = B[P + 2] & 0x0F;
    // Five fixed bytes, counting the frame number. Block size code 6 adds an 8-bit size and code 7
    // a 16-bit one. Rate code 12 adds an 8-bit rate and higher codes a 16-bit one. The CRC-8 byte
    // follows, at P + Length.
    const std::size_t Length = 5 +
                               (SizeCode == 6   ? 1
                                : SizeCode == 7 ? 2
                                                : 0) +
                               (RateCode == 12  ? 1
                                : RateCode > 12 ? 2
                                                : 0);
    // Requiring both the expected number and a matching CRC-8 keeps a 0xFF 0xF8 pair inside audio
    // data from being taken as a frame.
    if (Crc8(&B[P], Length) == B[P + Length]) Pos.push_back(P);
  }
  return Pos;
}

// Checks Bytes as a file, and again through a window of 4 KiB, where every frame takes several
// refills and the reads back to a frame's start leave the window: both must find the same.
TFlacResult CheckBytes(const TBytes& Bytes, bool Checksums = false) {
  TTempDir Dir;
  const std::string Path = Dir.Write("damaged.flac", Bytes);
  TFlacChecker Checker;
  Checker.SetChecksums(Checksums);
  TFlacResult R;
  Checker.Check(Path, R);
  // The constructor argument is the window size.
  TFlacChecker Small(4096);
  TFlacResult S;
  Small.Check(Path, S);
  EXPECT_EQ(S.Facts, R.Facts);
  EXPECT_EQ(S.SyncErrors, R.SyncErrors);
  EXPECT_EQ(S.CalculatedSize, R.CalculatedSize);
  EXPECT_EQ(S.LastFrame, R.LastFrame);
  return R;
}

// Lets gtest print a parameter by its name rather than as raw bytes.
void PrintTo(const TEncode& E, std::ostream* Os) { *Os << E.Name; }

class FlacIntactTest : public testing::TestWithParam<TEncode> {};

// Each encode, checked whole, must give the Ok fact, no problems, and sizes, counts and times that
// follow from its TEncode row.
TEST_P(FlacIntactTest, NoFaultAndTheRowOfAWholeFile) {
  VELORIN_SKIP_WITHOUT(kFlac);
  // Fails here if any encode failed, with flac's own message.
  ASSERT_EQ(Files().Error(), "");
  const TEncode& E = GetParam();
  const TBytes Bytes = Files().Bytes(E.Name);
  TFlacChecker Checker;
  TFlacResult R;
  Checker.Check(Files().Path(E.Name), R);
  ASSERT_TRUE(R.Flac);
  EXPECT_TRUE(Problems(R).empty()) << Describe(R);
  EXPECT_NE(FindFact(R, TFlacFactId::Ok), nullptr) << Describe(R);
  EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete);
  EXPECT_EQ(R.SyncErrorCount, 0);
  EXPECT_EQ(R.SyncErrorList, "");
  // An intact file has nothing after its last frame, so the size the walk reaches and the file's
  // size both equal the byte count.
  EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Bytes.size()));
  EXPECT_EQ(R.RealSize, static_cast<int64_t>(Bytes.size()));
  // Audio begins where BlockPositions, walking the headers independently, finds the first frame.
  EXPECT_EQ(R.AudioBegin, static_cast<int64_t>(BlockPositions(Bytes).back()));
  // Rounded up: level5-48k-24-mono has 30000 samples at 4096 a frame, so 8 frames, the last
  // holding 30000 - 28672 = 1328.
  EXPECT_EQ(R.Frames, (E.Samples + E.BlockSize - 1) / E.BlockSize);
  EXPECT_EQ(R.Samples, E.Samples);
  EXPECT_EQ(R.StreamInfo.SampleRate, E.Rate);
  EXPECT_EQ(R.StreamInfo.Channels, E.Channels);
  EXPECT_EQ(R.StreamInfo.Bits, E.Bits);
  // Milliseconds rounded half up by adding half the rate first. For example, 30000 samples at
  // 48000 Hz give (30000000 + 24000) / 48000 = 625.
  EXPECT_EQ(R.PlayingTime, (int64_t{E.Samples} * 1000 + E.Rate / 2) / E.Rate);
  EXPECT_FALSE(R.Id3v1);
  // A frame count found by FramePositions, without the code under test, must agree with the
  // checker's count.
  EXPECT_EQ(static_cast<int64_t>(FramePositions(Bytes).size()), R.Frames);
}

// gtest names may hold only letters, digits and underscores, so each hyphen in an encode's name
// becomes an underscore.
INSTANTIATE_TEST_SUITE_P(Encodes, FlacIntactTest, testing::ValuesIn(Encodes()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

TEST(FlacCheck, PictureAndTagsAreMetadataBlocks) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  TFlacChecker Checker;
  TFlacResult R;
  Checker.Check(Files().Path("tags-picture-padding"), R);
  std::vector<unsigned> Types;
  for (const TFlacBlock& B : R.Blocks) Types.push_back(B.Type);
  // FLAC's block type numbers: 0 STREAMINFO, 3 SEEKTABLE, 4 VORBIS_COMMENT, 6 PICTURE and 1
  // PADDING. flac writes the padding last.
  EXPECT_EQ(Types, (std::vector<unsigned>{0, 3, 4, 6, 1}));
  EXPECT_TRUE(R.Blocks.back().Last);
  // 9000 is the --padding value in that encode's options.
  EXPECT_EQ(R.Blocks.back().Length, 9000);
}

// One kind of damage: what is done to a copy of the base encode, given the positions of its
// metadata blocks and frames, and what the walk must find.
struct TDamage {
  // The case's name, which also becomes the gtest parameter name.
  std::string Name;
  // Damage gets the base bytes by value and returns the changed copy. The positions it gets are
  // those of the undamaged base.
  std::function<TBytes(TBytes, const std::vector<std::size_t>& Blocks,
                       const std::vector<std::size_t>& Frames)>
      Damage;
  // Expect also gets the damaged file's size, since several cases change it by a known count of
  // bytes.
  std::function<void(const TFlacResult&, const std::vector<std::size_t>& Blocks,
                     const std::vector<std::size_t>& Frames, std::size_t Size)>
      Expect;
};

// 30000 samples of 44.1 kHz stereo at 4096 samples a frame: 8 frames, which FlacDamageTest asserts
// before any case runs.
const char* kBase = "tags-picture-padding";

// Milliseconds of Samples at the base encode's 44.1 kHz, rounded.
int64_t Ms(int64_t Samples) { return (Samples * 1000 + 22050) / 44100; }

std::vector<TDamage> Damages() {
  using TPos = const std::vector<std::size_t>&;
  return {
      {"bit-in-frame",
       [](TBytes B, TPos, TPos F) {
         // The midpoint of frames 3 and 4 lies in frame 3's body. So only frame 3's CRC-16 fails,
         // its fact sits at F[3] with frame 3's start time, 279 ms, and Part is compared with the
         // 8 frames found.
         B[(F[3] + F[4]) / 2] ^= 0x10;
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t) {
         const TFlacFact* C = FindFact(R, TFlacFactId::Crc16);
         ASSERT_NE(C, nullptr) << Describe(R);
         EXPECT_EQ(C->Count, 1);
         EXPECT_EQ(C->Pos, static_cast<int64_t>(F[3]));
         EXPECT_EQ(C->Part, static_cast<int64_t>(F.size()));
         EXPECT_EQ(C->Times, (std::vector<int64_t>{Ms(3 * 4096)}));
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         EXPECT_EQ(R.SyncErrorCount, 0);
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete);
       }},
      {"bit-in-last-frame",
       [](TBytes B, TPos, TPos F) {
         // 20 bytes in lies past any frame header, inside the last frame. That frame is then
         // Invalid, yet the size the walk reaches is still the whole file.
         B[F.back() + 20] ^= 0x01;
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t Size) {
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Invalid) << Describe(R);
         const TFlacFact* C = FindFact(R, TFlacFactId::Crc16);
         ASSERT_NE(C, nullptr) << Describe(R);
         EXPECT_EQ(C->Pos, static_cast<int64_t>(F.back()));
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size));
       }},
      {"bit-in-frame-header",
       [](TBytes B, TPos, TPos F) {
         // Flipping bit 1 turns frame 5's number 5 into 7. The header's CRC-8 then fails at F[5],
         // but its body is not taken for lost or damaged audio. The one sync error carries frame
         // 5's time, Ms(20480) = 464, and the starts of frames 4, 5 and 6.
         B[F[5] + 4] ^= 0x02;  // the frame number
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t) {
         const TFlacFact* C = FindFact(R, TFlacFactId::Crc8);
         ASSERT_NE(C, nullptr) << Describe(R);
         EXPECT_EQ(C->Pos, static_cast<int64_t>(F[5]));
         EXPECT_EQ(FindFact(R, TFlacFactId::Crc16), nullptr) << Describe(R);
         EXPECT_EQ(FindFact(R, TFlacFactId::LostFrames), nullptr) << Describe(R);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0], (TFlacSyncError{Ms(5 * 4096), static_cast<int64_t>(F[4]),
                                                    static_cast<int64_t>(F[5]), static_cast<int64_t>(F[6])}));
       }},
      {"cut",
       [](TBytes B, TPos, TPos F) {
         // 700 bytes into frame 5. Truncation shows only as LastFrame, not as a problem, and the
         // walk's size stops at the end of frame 4, which is F[5].
         B.resize(F[5] + 700);
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t Size) {
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Truncated) << Describe(R);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(F[5]));
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
         EXPECT_TRUE(Problems(R).empty()) << Describe(R);
       }},
      {"cut-in-header",
       [](TBytes B, TPos, TPos F) {
         // Only 3 bytes of frame 5's header remain, too few even for its fixed part. This is still
         // Truncated at F[5].
         B.resize(F[5] + 3);
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t) {
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Truncated) << Describe(R);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(F[5]));
       }},
      {"lost-frame",
       [](TBytes B, TPos, TPos F) {
         // Frame 4's bytes are removed, so frame 5 now starts at F[4] carrying number 5 where 4 is
         // due. One frame of 4096 samples is lost there. The sync error's Expected and Found are
         // both F[4], because the bytes run on without a gap.
         B.erase(B.begin() + static_cast<std::ptrdiff_t>(F[4]),
                 B.begin() + static_cast<std::ptrdiff_t>(F[5]));
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t) {
         const TFlacFact* L = FindFact(R, TFlacFactId::LostFrames);
         ASSERT_NE(L, nullptr) << Describe(R);
         EXPECT_EQ(L->Pos, static_cast<int64_t>(F[4]));
         EXPECT_EQ(L->Part, 1);
         EXPECT_EQ(L->Stated, 4096);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0].Last, static_cast<int64_t>(F[3]));
         EXPECT_EQ(R.SyncErrors[0].Expected, static_cast<int64_t>(F[4]));
         EXPECT_EQ(R.SyncErrors[0].Found, static_cast<int64_t>(F[4]));
       }},
      {"junk-between-frames",
       [](TBytes B, TPos, TPos F) {
         // 300 bytes from Garbage with seed 9, put in at frame 6's start. Frame 6 is found 300
         // bytes later than expected, and that gap is the largest.
         const TBytes Junk = Garbage(300, 9);
         B.insert(B.begin() + static_cast<std::ptrdiff_t>(F[6]), Junk.begin(), Junk.end());
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t) {
         const TFlacFact* J = FindFact(R, TFlacFactId::SyncJunk);
         ASSERT_NE(J, nullptr) << Describe(R);
         EXPECT_EQ(J->Pos, static_cast<int64_t>(F[6]));
         EXPECT_EQ(J->Part, 300);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0].Expected, static_cast<int64_t>(F[6]));
         EXPECT_EQ(R.SyncErrors[0].Found, static_cast<int64_t>(F[6] + 300));
         EXPECT_EQ(R.LargestGap, 300);
       }},
      {"junk-after-frames",
       [](TBytes B, TPos, TPos) {
         // 500 bytes after the last frame. The frames end complete, and the walk's size stops 500
         // bytes before the file's end.
         return Cat({B, Garbage(500, 4)});
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t Size) {
         const TFlacFact* J = FindFact(R, TFlacFactId::EndJunk);
         ASSERT_NE(J, nullptr) << Describe(R);
         EXPECT_EQ(J->Pos, static_cast<int64_t>(Size - 500));
         EXPECT_EQ(J->Count, 500);
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size - 500));
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
       }},
      {"total-too-large",
       [](TBytes B, TPos Blocks, TPos) {
         // STREAMINFO's body starts 4 bytes after its header. Its 36-bit total sample count ends
         // at byte 17, the low byte. 30000 is 0x7530, so 0x30 + 100 = 0x94 with no carry: 30100
         // are stated against the 30000 counted.
         B[Blocks[0] + 4 + 17] += 100;  // the low byte of the total samples
         return B;
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t) {
         const TFlacFact* T = FindFact(R, TFlacFactId::TotalSamples);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Stated, 30000 + 100);
         EXPECT_EQ(T->Count, 30000);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
       }},
      {"total-too-small",
       [](TBytes B, TPos Blocks, TPos) {
         // Byte 16 holds bits 8 to 15 of the total. 0x75 - 40 = 0x4D gives 30000 - 40 * 256 =
         // 19760.
         B[Blocks[0] + 4 + 16] -= 40;  // 10240 samples fewer
         return B;
       },
       [](const TFlacResult& R, TPos, TPos F, std::size_t Size) {
         const TFlacFact* T = FindFact(R, TFlacFactId::TotalSamples);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Stated, 30000 - 10240);
         // The stream ends, as STREAMINFO says, with the frame that holds its last sample.
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(F[5]));
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
         EXPECT_EQ(R.PlayingTime, Ms(30000 - 10240));
       }},
      {"wrong-md5",
       [](TBytes B, TPos Blocks, TPos) {
         // Byte 20 of the body lies within the 16-byte MD5 at bytes 18 to 33. A wrong MD5 is no
         // problem for this walk, and it is not zero either.
         B[Blocks[0] + 4 + 20] ^= 0xFF;
         return B;
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t) {
         EXPECT_TRUE(Problems(R).empty()) << Describe(R);
         EXPECT_EQ(FindFact(R, TFlacFactId::Md5Zero), nullptr);
       }},
      {"md5-zero",
       [](TBytes B, TPos Blocks, TPos) {
         // An all-zero MD5 gives a fact, but not one counted among the problems.
         std::fill_n(B.begin() + static_cast<std::ptrdiff_t>(Blocks[0] + 4 + 18), 16, 0);
         return B;
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t) {
         EXPECT_TRUE(Problems(R).empty()) << Describe(R);
         EXPECT_NE(FindFact(R, TFlacFactId::Md5Zero), nullptr);
       }},
      {"block-too-long",
       [](TBytes B, TPos Blocks, TPos) {
         // Byte 3 of a block header is the low byte of its 24-bit length. Padding's 9000 is
         // 0x2328, and 0x28 + 50 = 0x5A with no carry gives 9050. The frames are still found at
         // F[0].
         B[Blocks[Blocks.size() - 2] + 3] += 50;  // the padding, the last block
         return B;
       },
       [](const TFlacResult& R, TPos Blocks, TPos F, std::size_t) {
         const TFlacFact* T = FindFact(R, TFlacFactId::BlockTooLong);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Pos, static_cast<int64_t>(Blocks[Blocks.size() - 2]));
         EXPECT_EQ(T->Kind, "PADDING");
         EXPECT_EQ(T->Stated, 9050);
         EXPECT_EQ(T->Count, 9000);
         EXPECT_EQ(R.AudioBegin, static_cast<int64_t>(F[0]));
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete);
       }},
      {"inner-block-too-long",
       [](TBytes B, TPos Blocks, TPos) {
         // Lengthening a block that is not the last moves the next header the walk reads 20 bytes
         // into the following block. Only some problem is required, with the frames still whole.
         B[Blocks[1] + 3] += 20;  // the Vorbis comment: the next header is read inside the picture
         return B;
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t) {
         EXPECT_FALSE(Problems(R).empty()) << Describe(R);
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete) << Describe(R);
       }},
      {"block-past-end",
       [](TBytes B, TPos Blocks, TPos) {
         // Blocks.back() is 9000 bytes past the padding's body start, so 4000 bytes fewer leave
         // 5000 of its 9000. Nothing follows, so there are no frames and LastFrame is None.
         B.resize(Blocks.back() - 4000);  // inside the padding
         return B;
       },
       [](const TFlacResult& R, TPos Blocks, TPos, std::size_t Size) {
         const TFlacFact* T = FindFact(R, TFlacFactId::BlockPastEnd);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Pos, static_cast<int64_t>(Blocks[Blocks.size() - 2]));
         EXPECT_EQ(T->Stated, 9000);
         EXPECT_EQ(T->Count, 5000);
         EXPECT_NE(FindFact(R, TFlacFactId::NoFrames), nullptr);
         EXPECT_EQ(R.LastFrame, TFlacLastFrame::None);
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
       }},
      {"no-last-block-flag",
       [](TBytes B, TPos Blocks, TPos) {
         // Clearing bit 7 removes the last-block flag from the padding. The walk then reads the
         // first frame where a block header should be, yet still starts the audio at F[0].
         B[Blocks[Blocks.size() - 2]] &= 0x7F;
         return B;
       },
       [](const TFlacResult& R, TPos Blocks, TPos F, std::size_t) {
         const TFlacFact* T = FindFact(R, TFlacFactId::NoLastBlock);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Pos, static_cast<int64_t>(Blocks[Blocks.size() - 2]));
         EXPECT_EQ(R.AudioBegin, static_cast<int64_t>(F[0]));
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
       }},
      {"id3v2-before",
       [](TBytes B, TPos, TPos) {
         // The tag comes before "fLaC". Its fact counts the bytes before the marker, which is more
         // than the 10-byte ID3v2 header. The walk's size counts the tag too.
         return Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), B});
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t Size) {
         const TFlacFact* T = FindFact(R, TFlacFactId::Id3v2Start);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Count, R.MarkerPos);
         EXPECT_GT(R.MarkerPos, 10);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size));
       }},
      {"id3v1-after",
       [](TBytes B, TPos, TPos) {
         // An ID3v1 block is 128 bytes at the file's end. RealSize leaves it out, so it matches
         // the size the walk reaches.
         return Cat({B, ID3v1Block("Title")});
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t Size) {
         const TFlacFact* T = FindFact(R, TFlacFactId::EndTag);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Kind, "ID3v1");
         EXPECT_EQ(T->Pos, static_cast<int64_t>(Size - 128));
         EXPECT_TRUE(R.Id3v1);
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size - 128));
         EXPECT_EQ(R.CalculatedSize, R.RealSize);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
       }},
      {"ape-after",
       [](TBytes B, TPos, TPos) {
         // One APEv2 item: a 4-byte value length, 4 for "Valu", then 4 flag bytes and the
         // NUL-ended key, 16 bytes in all.
         const TBytes Item = Cat({TBytes{4, 0, 0, 0, 0, 0, 0, 0}, Text("Key"), TBytes{0}, Text("Valu")});
         auto Footer = [&](uint32_t Flags) {
           // The size field counts the item and one 32-byte footer, not the header: 16 + 32 = 48.
           const auto Size = static_cast<uint32_t>(Item.size() + 32);
           TBytes F = Text("APETAGEX");
           PutLittleEndian(F, 2000, 4);
           PutLittleEndian(F, Size, 4);
           PutLittleEndian(F, 1, 4);
           PutLittleEndian(F, Flags, 4);
           return Cat({F, Fill(8)});
         };
         // Bit 31 of the flags marks a tag with a header and bit 29 marks the header itself, so
         // 0xA0000000 is the header and 0x80000000 the footer. Header, item and footer make 32 +
         // 16 + 32 = 80 bytes.
         return Cat({B, Footer(0xA0000000u), Item, Footer(0x80000000u)});
       },
       [](const TFlacResult& R, TPos, TPos, std::size_t Size) {
         const TFlacFact* T = FindFact(R, TFlacFactId::EndTag);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Kind, "APEv2");
         EXPECT_EQ(T->Count, 32 + 16 + 32);
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size - 80));
         EXPECT_FALSE(R.Id3v1);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
       }},
  };
}

void PrintTo(const TDamage& D, std::ostream* Os) { *Os << D.Name; }

// Runs each TDamage from Damages() as its own test.
class FlacDamageTest : public testing::TestWithParam<TDamage> {};

TEST_P(FlacDamageTest, FoundWithItsFactAndPosition) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  const std::vector<std::size_t> Blocks = BlockPositions(Base);
  const std::vector<std::size_t> Frames = FramePositions(Base);
  // The cases index frames up to F[6] and name frame counts, so the base must have exactly its 8
  // frames.
  ASSERT_EQ(Frames.size(), 8u);
  // Positions come from the undamaged base, and GetParam().Damage gets its own copy, so no case
  // sees another's damage.
  const TBytes Damaged = GetParam().Damage(Base, Blocks, Frames);
  const TFlacResult R = CheckBytes(Damaged);
  ASSERT_TRUE(R.Flac);
  GetParam().Expect(R, Blocks, Frames, Damaged.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FlacDamageTest, testing::ValuesIn(Damages()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

TEST(FlacCheck, OtherFilesAreNotFlac) {
  // None of these needs flac, so they run before the skip: empty bytes, a marker one byte short,
  // garbage, a RIFF header, and an ID3v2 tag followed by RIFF. A tag in front must not be enough.
  for (const TBytes& Bytes : {TBytes{}, Text("fLa"), Garbage(5000, 3), Cat({Text("RIFF"), Fill(100)}),
                              Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), Text("RIFF")})}) {
    const TFlacResult R = CheckBytes(Bytes);
    EXPECT_FALSE(R.Flac);
    EXPECT_TRUE(R.Facts.empty());
    EXPECT_FALSE(LooksLikeFlac(Bytes.data(), Bytes.size()));
  }
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Flac = Files().Bytes(kBase);
  // 14 bytes of the file are enough to tell it is FLAC.
  EXPECT_TRUE(LooksLikeFlac(Flac.data(), 14));
  const TBytes Tagged = Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), Flac});
  // With an ID3v2 tag in front, the marker behind it is still found.
  EXPECT_TRUE(LooksLikeFlac(Tagged.data(), Tagged.size()));
}

TEST(FlacCheck, AudioChecksumCoversTheFramesOnly) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  // The digest is made only with checksums on, which only the full-sized checker in CheckBytes
  // gets.
  const TFlacResult Before = CheckBytes(Base, true);
  ASSERT_NE(Before.Digest, nullptr);
  EXPECT_EQ(Before.Digest->AudioBegin, static_cast<int64_t>(BlockPositions(Base).back()));
  EXPECT_EQ(Before.Digest->AudioEnd, static_cast<int64_t>(Base.size()));

  // A tag changed in place, in the Vorbis comment: the tags' checksum changes, the audio's not.
  TBytes Retagged = Base;
  // The string's trailing NUL is excluded, so only the tag text is sought.
  const auto At =
      std::search(Retagged.begin(), Retagged.end(), std::begin("Someone"), std::end("Someone") - 1);
  ASSERT_NE(At, Retagged.end());
  *At = 'N';
  const TFlacResult Tagged = CheckBytes(Retagged, true);
  EXPECT_EQ(Tagged.Digest->AudioChecksum, Before.Digest->AudioChecksum);
  EXPECT_NE(Tagged.Digest->TagsChecksum, Before.Digest->TagsChecksum);

  TBytes Flipped = Base;
  // 100 bytes before the end lies in the frames, after all the metadata. The audio checksum
  // changes and the tags' does not.
  Flipped[Flipped.size() - 100] ^= 1;
  const TFlacResult Changed = CheckBytes(Flipped, true);
  EXPECT_NE(Changed.Digest->AudioChecksum, Before.Digest->AudioChecksum);
  EXPECT_EQ(Changed.Digest->TagsChecksum, Before.Digest->TagsChecksum);
}

// Header codes one by one: every reserved or forbidden value makes the bytes no header.
TEST(FlacFrameHeader, ReservedCodesAreNoHeader) {
  // Fixed block size 4096, 44.1 kHz, stereo, 16 bits, frame 0.
  TBytes H = {0xFF, 0xF8, 0xC9, 0x18, 0x00, 0x00};
  // The CRC-8 covers the five bytes before it: 0xC9 holds block size code 12 (4096) and rate code
  // 9 (44.1 kHz). 0x18 holds channel code 1 (stereo), sample size code 4 (16 bits) and a zero
  // reserved bit.
  H[5] = FlacCrc8(H.data(), 5);
  TFlacFrameHeader F;
  ASSERT_EQ(F.Decode(H.data(), H.size()), TFlacHeaderStatus::Valid);
  EXPECT_EQ(F.BlockSize, 4096u);
  EXPECT_EQ(F.SampleRate, 44100u);
  EXPECT_EQ(F.Channels, 2u);
  EXPECT_EQ(F.Bits, 16u);
  EXPECT_EQ(F.Length, 6u);
  struct TCase {
    std::size_t Byte;
    uint8_t Value;
  };
  // Each case sets one forbidden or reserved value. In order: the reserved bit after the sync,
  // block size code 0, rate code 15, channel codes 11 and 15, sample size code 3, the reserved bit
  // of byte 3, and the coded-number bytes 0x80 and 0xFF. The CRC-8 is recomputed so only the code
  // can make the rejection.
  for (const TCase& C : {TCase{1, 0xFA}, TCase{2, 0x09}, TCase{2, 0xCF}, TCase{3, 0xB8}, TCase{3, 0xF8},
                         TCase{3, 0x06}, TCase{3, 0x09}, TCase{4, 0x80}, TCase{4, 0xFF}}) {
    TBytes B = H;
    B[C.Byte] = C.Value;
    B[5] = FlacCrc8(B.data(), 5);
    EXPECT_EQ(F.Decode(B.data(), B.size()), TFlacHeaderStatus::NotHeader) << C.Byte << " " << int{C.Value};
  }
  TBytes Bad = H;
  Bad[5] ^= 1;
  // Only the CRC byte is wrong here, so the status is BadCrc8 rather than NotHeader.
  EXPECT_EQ(F.Decode(Bad.data(), Bad.size()), TFlacHeaderStatus::BadCrc8);
  // A coded number of two bytes (frame 200), an 8-bit block size and a 16-bit rate in Hz.
  TBytes Long = {0xFF, 0xF8, 0x6D, 0x18, 0xC3, 0x88, 0x1F, 0x56, 0x22};
  // 0xC3 0x88 codes 200 in two bytes (00011 and 001000). Block size code 6 is followed by the size
  // minus one, 0x1F, giving 32. Rate code 13 is followed by 0x5622, 22050 Hz.
  Long.push_back(FlacCrc8(Long.data(), Long.size()));
  ASSERT_EQ(F.Decode(Long.data(), Long.size()), TFlacHeaderStatus::Valid);
  EXPECT_EQ(F.Number, 200u);
  EXPECT_EQ(F.BlockSize, 32u);
  EXPECT_EQ(F.SampleRate, 22050u);
  EXPECT_EQ(F.Channels, 2u);
  EXPECT_EQ(F.ChannelCode, 1u);
  EXPECT_EQ(F.Length, 10u);
  // Without its CRC byte the header is incomplete, so the bytes are no header at all.
  EXPECT_EQ(F.Decode(Long.data(), 9), TFlacHeaderStatus::NotHeader);
}

}  // namespace

namespace {

// The folded CRC against the bytewise one on every length around its steps and any start.
TEST(FlacCrc16, FoldedEqualsBytewise) {
  const TBytes Data = Garbage(2000, 11);
  // Bit by bit, most significant first, with polynomial 0x8005: a register shift, then the
  // polynomial XORed in when the data bit differs from the bit shifted out.
  auto Bytewise = [&](uint16_t Crc, std::size_t From, std::size_t Count) {
    for (std::size_t I = From; I < From + Count; ++I)
      for (int Bit = 7; Bit >= 0; --Bit) {
        const bool Top = (Crc & 0x8000) != 0;
        Crc = static_cast<uint16_t>(Crc << 1);
        if (((Data[I] >> Bit) & 1) != static_cast<int>(Top)) Crc ^= 0x8005;
      }
    return Crc;
  };
  // Counts from 0 to 299 start at offset 3, off any alignment, with four start values, including
  // 0xFFFF and the polynomial itself.
  for (std::size_t Count = 0; Count < 300; ++Count)
    for (const uint16_t Start : {0, 1, 0xFFFF, 0x8005})
      ASSERT_EQ(FlacCrc16(Start, Data.data() + 3, Count), Bytewise(Start, 3, Count)) << Count << " " << Start;
  // Longer runs from offset 1, on both sides of each length where the folded code may change its
  // step.
  for (const std::size_t Count : {511, 512, 513, 575, 576, 767, 768, 1000, 1023, 1024, 1090, 1997})
    for (const uint16_t Start : {0, 0xA5C3})
      EXPECT_EQ(FlacCrc16(Start, Data.data() + 1, Count), Bytewise(Start, 1, Count)) << Count << " " << Start;
  // "123456789" gives the check value of CRC-16/UMTS (this polynomial, MSB first, from 0).
  const TBytes Check = Text("123456789");
  EXPECT_EQ(FlacCrc16(0, Check.data(), Check.size()), 0xFEE8);
}

}  // namespace

namespace {

// The sync search against a byte-by-byte one, over bytes with many 0xFF and sync codes planted at
// every offset of a 64-byte block and at the edges.
TEST(FlacFrameHeader, FindSyncFindsTheFirst) {
  TBytes Data = Garbage(700, 5);
  // With no 0xF8 or 0xF9 left, no sync can occur by chance. The 0xFF put in every 7th byte then
  // gives many first halves with no second.
  for (uint8_t& B : Data)
    if (B == 0xF8 || B == 0xF9) B = 0x11;
  for (std::size_t I = 0; I < Data.size(); I += 7) Data[I] = 0xFF;
  // The end passed is one byte short of the data's end.
  EXPECT_EQ(FindFlacSync(Data.data(), Data.data() + Data.size() - 1), nullptr);
  for (const std::size_t At : {0, 1, 15, 16, 62, 63, 64, 65, 127, 200, 640, 697, 698}) {
    TBytes B = Data;
    B[At] = 0xFF;
    // Alternating 0xF8 and 0xF9 makes both block-strategy values be found.
    B[At + 1] = At % 2 ? 0xF9 : 0xF8;
    for (const std::size_t From : {0, 1, 3}) {
      const uint8_t* Found = FindFlacSync(B.data() + From, B.data() + B.size() - 1);
      // The planted pair is the only sync, so a search that starts after it finds nothing.
      if (At < From)
        EXPECT_EQ(Found, nullptr);
      else
        EXPECT_EQ(Found, B.data() + At) << At << " from " << From;
    }
  }
}

}  // namespace

namespace {

// A flipped bit anywhere in any frame's body is that frame's CRC-16 mismatch, never taken for
// the frame's end and unknown bytes after it.
TEST(FlacCheck, EveryFlippedBitIsItsFramesCrc16) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  // The file's size is appended as an end, so the last frame has a span too.
  std::vector<std::size_t> F = FramePositions(Base);
  F.push_back(Base.size());
  std::mt19937 Random(17);
  for (std::size_t I = 0; I + 1 < F.size(); ++I)
    for (int Flip = 0; Flip < 6; ++Flip) {
      TBytes B = Base;
      // 16 bytes are skipped so the flip lands past the frame header. Seed 17 makes the 6 flips
      // for each of the 8 frames the same every run.
      const std::size_t At = F[I] + 16 + Random() % (F[I + 1] - F[I] - 16);
      B[At] ^= static_cast<uint8_t>(1u << (Random() % 8));
      // A single full-sized checker here; the small-window comparison of CheckBytes is not made.
      TFlacChecker Checker;
      TFlacResult R;
      const TTempDir Dir;
      Checker.Check(Dir.Write("flipped.flac", B), R);
      const TFlacFact* C = FindFact(R, TFlacFactId::Crc16);
      ASSERT_NE(C, nullptr) << "byte " << At << ": " << Describe(R);
      EXPECT_EQ(C->Pos, static_cast<int64_t>(F[I])) << At;
      EXPECT_EQ(Problems(R).size(), 1u) << At << ": " << Describe(R);
      EXPECT_EQ(R.SyncErrorCount, 0) << At;
    }
}

}  // namespace

namespace {

// Frames numbered by their first sample, which flac does not write: in sequence they are intact;
// a frame taken out is its samples lost; numbers of three bytes are read.
TEST(FlacCheck, VariableBlockSizeStreams) {
  // 40 frames of 192 samples, as the expectations count: 7680 samples.
  const TBytes Stream = HandMadeFlac(40, true, 40 * 192);
  const TFlacResult R = CheckBytes(Stream);
  EXPECT_TRUE(Problems(R).empty()) << Describe(R);
  EXPECT_EQ(R.Frames, 40);
  EXPECT_EQ(R.Samples, 40 * 192);
  EXPECT_EQ(R.LastFrame, TFlacLastFrame::Complete);
  EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Stream.size()));

  // Frame 20 begins where frame 19's bytes end; frame lengths grow with their numbers.
  const TBytes Before = HandMadeFlac(20, true, 0);
  const TBytes Through = HandMadeFlac(21, true, 0);
  const auto From = static_cast<std::ptrdiff_t>(Before.size());
  const auto To = static_cast<std::ptrdiff_t>(Through.size());
  TBytes Lost = Stream;
  // The bytes between the 20-frame and 21-frame streams' lengths are frame 20. Taking them out
  // loses that one frame's 192 samples at From.
  Lost.erase(Lost.begin() + From, Lost.begin() + To);
  const TFlacResult L = CheckBytes(Lost);
  const TFlacFact* F = FindFact(L, TFlacFactId::LostFrames);
  ASSERT_NE(F, nullptr) << Describe(L);
  EXPECT_EQ(F->Pos, From);
  EXPECT_EQ(F->Stated, 192);
  EXPECT_EQ(F->Part, 1);
  EXPECT_EQ(Problems(L).size(), 1u) << Describe(L);
}

}  // namespace
