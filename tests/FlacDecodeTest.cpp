// The full decode of FLAC files encoded here by flac: intact encodes decode with their MD5
// matched and no complaint; damage made in a copy of one encode is reported where it lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FlacBytes.h"
#include "FlacEncode.h"
#include "Globals.h"
#include "Mp3Bytes.h"
#include "flac/FlacDecode.h"

using namespace velorin;

namespace {

struct TEncode {
  std::string Name;
  uint32_t Rate;
  unsigned Channels;
  unsigned Bits;
  uint32_t Samples;
  std::string Options;
  bool Ogg = false;  // FLAC in Ogg (flac --ogg)
};

const std::vector<TEncode>& Encodes() {
  static const std::vector<TEncode> kEncodes = {
      {"level0-44k-16-stereo", 44100, 2, 16, 44100, "-0"},
      {"level0-44k-16-stereo-6s", 44100, 2, 16, 6 * 44100, "-0"},
      {"level5-48k-24-mono", 48000, 1, 24, 30000, "-5"},
      {"level8-96k-24-stereo", 96000, 2, 24, 50000, "-8 -b 1152"},
      {"level8-44k-16-stereo-b4608", 44100, 2, 16, 40000, "-8 -b 4608 -T TITLE=Something --padding=5000"},
      {"ogg-level5-48k-16-stereo", 48000, 2, 16, 30000, "-5 --ogg", true},
  };
  return kEncodes;
}

// The encodes, made once for the suite.
class FlacFiles {
 public:
  FlacFiles() {
    for (const TEncode& E : Encodes()) {
      FError = EncodeFlac(FDir, E.Name + ".wav", ToneWav(E.Rate, E.Channels, E.Bits, E.Samples), E.Options,
                          E.Name + ".flac");
      if (!FError.empty()) return;
    }
  }
  const std::string& Error() const { return FError; }
  std::string Path(const std::string& Name) const { return FDir.File(Name + ".flac"); }
  TBytes Bytes(const std::string& Name) const { return ReadFileBytes(Path(Name)); }

 private:
  TTempDir FDir;
  std::string FError;
};

FlacFiles& Files() {
  static FlacFiles Instance;
  return Instance;
}

std::string Describe(const TDecodeResult& R) {
  std::string S = "decoded " + std::to_string(R.Decoded) + " md5 checked " + std::to_string(R.Md5Checked) +
                  " matches " + std::to_string(R.Md5Matches) + " samples " +
                  std::to_string(R.SamplesDecoded) + " of " + std::to_string(R.SamplesStated) + " errors " +
                  std::to_string(R.Errors) + " failure '" + R.Failure + "':";
  for (const TDecodeError& E : R.First)
    S += " [kind " + std::to_string(static_cast<int>(E.Kind)) + " pos " + std::to_string(E.Pos) + " sample " +
         std::to_string(E.Sample) + " time " + std::to_string(E.Time) + "]";
  return S;
}

TDecodeResult DecodeBytes(const TBytes& Bytes) {
  TTempDir Dir;
  const std::string Path = Dir.Write("damaged.flac", Bytes);
  TFlacDecoder Decoder;
  TDecodeResult R;
  Decoder.Decode(Path, R);
  return R;
}

// Where the metadata ends: the first frame.
std::size_t FirstFrame(const TBytes& B) {
  std::size_t P = 4;
  for (;;) {
    const std::size_t Length = (std::size_t{B[P + 1]} << 16) | (std::size_t{B[P + 2]} << 8) | B[P + 3];
    const bool Last = (B[P] & 0x80) != 0;
    P += 4 + Length;
    if (Last) return P;
  }
}

// The frames' starts: each at a sync code whose header has the next one-byte frame number and a
// matching CRC-8 (these clips have fewer than 128 frames).
std::vector<std::size_t> FramePositions(const TBytes& B) {
  std::vector<std::size_t> Pos{FirstFrame(B)};
  for (std::size_t P = Pos.back() + 1; P + 8 < B.size(); ++P) {
    if (B[P] != 0xFF || B[P + 1] != 0xF8 || B[P + 4] != Pos.size()) continue;
    const unsigned SizeCode = B[P + 2] >> 4;
    const unsigned RateCode = B[P + 2] & 0x0F;
    const std::size_t Length = 5 +
                               (SizeCode == 6   ? 1
                                : SizeCode == 7 ? 2
                                                : 0) +
                               (RateCode == 12  ? 1
                                : RateCode > 12 ? 2
                                                : 0);
    if (FlacHeaderCrc(TBytes(B.begin() + static_cast<std::ptrdiff_t>(P),
                             B.begin() + static_cast<std::ptrdiff_t>(P + Length))) == B[P + Length])
      Pos.push_back(P);
  }
  return Pos;
}

void PrintTo(const TEncode& E, std::ostream* Os) { *Os << E.Name; }

class FlacDecodeIntactTest : public testing::TestWithParam<TEncode> {};

TEST_P(FlacDecodeIntactTest, DecodesWithItsMd5AndNoComplaint) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TEncode& E = GetParam();
  TFlacDecoder Decoder;
  TDecodeResult R;
  if (E.Ogg)
    Decoder.DecodeOgg(Files().Path(E.Name), R);
  else
    Decoder.Decode(Files().Path(E.Name), R);
  EXPECT_TRUE(R.Decoded) << Describe(R);
  EXPECT_TRUE(R.Md5Checked);
  EXPECT_TRUE(R.Md5Matches);
  EXPECT_EQ(R.Errors, 0) << Describe(R);
  EXPECT_TRUE(R.First.empty());
  EXPECT_EQ(R.SamplesDecoded, E.Samples);
  EXPECT_EQ(R.SamplesStated, E.Samples);
  EXPECT_EQ(R.SampleRate, E.Rate);
  EXPECT_EQ(R.Failure, "");
}

INSTANTIATE_TEST_SUITE_P(Encodes, FlacDecodeIntactTest, testing::ValuesIn(Encodes()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

// One kind of damage done to a copy of the base encode, given its frames' starts, and what the
// decode must find.
struct TDamage {
  std::string Name;
  std::function<TBytes(TBytes, const std::vector<std::size_t>& Frames)> Damage;
  std::function<void(const TDecodeResult&, const std::vector<std::size_t>& Frames)> Expect;
};

const char* kBase = "level0-44k-16-stereo";  // 1152 samples a frame, 44.1 kHz
constexpr int64_t kBlock = 1152;
constexpr int64_t kBaseSamples = 44100;

int64_t Ms(int64_t Samples) { return (Samples * 1000 + 22050) / 44100; }

// What libFLAC may say of a damaged frame: which of these depends on where the bits land.
bool IsFrameDamage(TDecodeErrorKind Kind) {
  return Kind == TDecodeErrorKind::LostSync || Kind == TDecodeErrorKind::BadHeader ||
         Kind == TDecodeErrorKind::FrameCrc || Kind == TDecodeErrorKind::Unparseable;
}

// One complaint, about the frame at Frames[N], and the MD5 fails. The last frame lost, the
// samples also end early.
void ExpectDamagedFrame(const TDecodeResult& R, const std::vector<std::size_t>& Frames, std::size_t N) {
  const bool Last = N + 1 == Frames.size();
  ASSERT_EQ(R.Errors, Last ? 2 : 1) << Describe(R);
  ASSERT_EQ(R.First.size(), Last ? 2u : 1u);
  EXPECT_TRUE(IsFrameDamage(R.First[0].Kind)) << Describe(R);
  EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(Frames[N]));
  EXPECT_EQ(R.First[0].Sample, static_cast<int64_t>(N) * kBlock);
  EXPECT_EQ(R.First[0].Time, Ms(static_cast<int64_t>(N) * kBlock));
  if (Last) {
    EXPECT_EQ(R.First[1].Kind, TDecodeErrorKind::EndsEarly);
    EXPECT_EQ(R.First[1].Sample, static_cast<int64_t>(N) * kBlock);
  }
  EXPECT_TRUE(R.Decoded);
  EXPECT_TRUE(R.Md5Checked);
  EXPECT_FALSE(R.Md5Matches);
  // libFLAC puts silence in place of a damaged frame where the next frame's number shows its
  // length; a frame it cannot place is missing.
  EXPECT_GE(R.SamplesDecoded, kBaseSamples - kBlock);
  EXPECT_LE(R.SamplesDecoded, kBaseSamples);
}

std::vector<TDamage> Damages() {
  using TPos = const std::vector<std::size_t>&;
  // STREAMINFO's MD5: after "fLaC", the block header and 18 bytes of the block.
  constexpr std::size_t kMd5 = 4 + 4 + 18;
  return {
      {"bit-in-audio",
       [](TBytes B, TPos F) {
         B[(F[3] + F[4]) / 2] ^= 0x10;
         return B;
       },
       [](const TDecodeResult& R, TPos F) { ExpectDamagedFrame(R, F, 3); }},
      {"bit-near-frame-start",
       [](TBytes B, TPos F) {
         B[F[7] + 12] ^= 0x10;
         return B;
       },
       [](const TDecodeResult& R, TPos F) { ExpectDamagedFrame(R, F, 7); }},
      {"bit-in-frame-header",
       [](TBytes B, TPos F) {
         B[F[3] + 4] ^= 0x02;  // the frame number
         return B;
       },
       [](const TDecodeResult& R, TPos F) { ExpectDamagedFrame(R, F, 3); }},
      {"bit-in-first-frame",
       [](TBytes B, TPos F) {
         B[(F[0] + F[1]) / 2] ^= 0x01;
         return B;
       },
       [](const TDecodeResult& R, TPos F) { ExpectDamagedFrame(R, F, 0); }},
      {"bit-in-last-frame",
       [](TBytes B, TPos F) {
         B[F.back() + 20] ^= 0x04;
         return B;
       },
       [](const TDecodeResult& R, TPos F) { ExpectDamagedFrame(R, F, F.size() - 1); }},
      {"cut-in-frame",
       [](TBytes B, TPos F) {
         B.resize(F[5] + 700);
         return B;
       },
       [](const TDecodeResult& R, TPos F) {
         // The cut frame does not decode, and the samples end there.
         ASSERT_EQ(R.Errors, 2) << Describe(R);
         EXPECT_TRUE(IsFrameDamage(R.First[0].Kind));
         EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(F[5]));
         EXPECT_EQ(R.First[1], (TDecodeError{TDecodeErrorKind::EndsEarly, static_cast<int64_t>(F[5]),
                                             5 * kBlock, Ms(5 * kBlock)}));
         EXPECT_TRUE(R.Decoded);
         EXPECT_FALSE(R.Md5Matches);
         EXPECT_EQ(R.SamplesDecoded, 5 * kBlock);
         EXPECT_EQ(R.SamplesStated, kBaseSamples);
       }},
      {"cut-between-frames",
       [](TBytes B, TPos F) {
         B.resize(F[9]);
         return B;
       },
       [](const TDecodeResult& R, TPos F) {
         ASSERT_EQ(R.Errors, 1) << Describe(R);
         EXPECT_EQ(R.First[0], (TDecodeError{TDecodeErrorKind::EndsEarly, static_cast<int64_t>(F[9]),
                                             9 * kBlock, Ms(9 * kBlock)}));
         EXPECT_FALSE(R.Md5Matches);
       }},
      {"junk-between-frames",
       [](TBytes B, TPos F) {
         const TBytes Junk = Garbage(300, 9);
         B.insert(B.begin() + static_cast<std::ptrdiff_t>(F[6]), Junk.begin(), Junk.end());
         return B;
       },
       [](const TDecodeResult& R, TPos F) {
         ASSERT_EQ(R.Errors, 1) << Describe(R);
         EXPECT_EQ(R.First[0], (TDecodeError{TDecodeErrorKind::LostSync, static_cast<int64_t>(F[6]),
                                             6 * kBlock, Ms(6 * kBlock)}));
         // The audio itself is whole.
         EXPECT_TRUE(R.Md5Matches);
       }},
      {"every-frame-damaged",
       [](TBytes B, TPos F) {
         for (std::size_t I = 0; I + 1 < F.size(); ++I) B[(F[I] + F[I + 1]) / 2] ^= 0x20;
         return B;
       },
       [](const TDecodeResult& R, TPos F) {
         // Each frame failing its CRC-16 is a complaint; one that does not parse joins the
         // stretch before.
         EXPECT_GE(R.Errors, static_cast<int64_t>(F.size() / 2)) << Describe(R);
         EXPECT_LE(R.Errors, static_cast<int64_t>(F.size()));
         ASSERT_EQ(R.First.size(), TDecodeResult::kListedErrors);
         EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(F[0]));
         for (std::size_t I = 1; I < R.First.size(); ++I) {
           EXPECT_GT(R.First[I].Pos, R.First[I - 1].Pos);
           EXPECT_TRUE(std::find(F.begin(), F.end(), static_cast<std::size_t>(R.First[I].Pos)) != F.end())
               << Describe(R);
         }
         EXPECT_FALSE(R.Md5Matches);
       }},
      {"wrong-md5",
       [](TBytes B, TPos) {
         B[kMd5 + 5] ^= 0xFF;
         return B;
       },
       [](const TDecodeResult& R, TPos) {
         EXPECT_TRUE(R.Decoded);
         EXPECT_TRUE(R.Md5Checked);
         EXPECT_FALSE(R.Md5Matches);
         EXPECT_EQ(R.Errors, 0) << Describe(R);
         EXPECT_EQ(R.SamplesDecoded, kBaseSamples);
       }},
      {"md5-zero",
       [](TBytes B, TPos) {
         std::fill_n(B.begin() + kMd5, 16, 0);
         return B;
       },
       [](const TDecodeResult& R, TPos) {
         EXPECT_TRUE(R.Decoded);
         EXPECT_FALSE(R.Md5Checked);
         EXPECT_FALSE(R.Md5Matches);
         EXPECT_EQ(R.Errors, 0) << Describe(R);
         EXPECT_EQ(R.SamplesDecoded, kBaseSamples);
       }},
      {"md5-zero-and-bit-in-audio",
       [](TBytes B, TPos F) {
         std::fill_n(B.begin() + kMd5, 16, 0);
         B[(F[2] + F[3]) / 2] ^= 0x08;
         return B;
       },
       [](const TDecodeResult& R, TPos F) {
         EXPECT_FALSE(R.Md5Checked);
         ASSERT_EQ(R.Errors, 1) << Describe(R);
         EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(F[2]));
       }},
      {"id3v2-before-marker",
       [](TBytes B, TPos) {
         return Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\x03Title"))), B});
       },
       [](const TDecodeResult& R, TPos) {
         EXPECT_TRUE(R.Decoded) << Describe(R);
         EXPECT_TRUE(R.Md5Matches);
         EXPECT_EQ(R.Errors, 0) << Describe(R);
         EXPECT_EQ(R.SamplesDecoded, kBaseSamples);
       }},
  };
}

class FlacDecodeDamageTest : public testing::TestWithParam<TDamage> {};

void PrintTo(const TDamage& D, std::ostream* Os) { *Os << D.Name; }

TEST_P(FlacDecodeDamageTest, FoundWhereItLies) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  const std::vector<std::size_t> Frames = FramePositions(Base);
  ASSERT_EQ(Frames.size(), static_cast<std::size_t>((kBaseSamples + kBlock - 1) / kBlock));
  const TDecodeResult R = DecodeBytes(GetParam().Damage(Base, Frames));
  EXPECT_EQ(R.Failure, "");
  EXPECT_EQ(R.SampleRate, 44100u);
  GetParam().Expect(R, Frames);
}

INSTANTIATE_TEST_SUITE_P(Damages, FlacDecodeDamageTest, testing::ValuesIn(Damages()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

// What is no FLAC stream, or stops short of one, is a failure to decode, never a crash.
TEST(FlacDecode, NoStreamFails) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  const struct {
    const char* Name;
    TBytes Bytes;
  } kCases[] = {
      {"empty", {}},
      {"garbage", Garbage(100000, 5)},
      {"marker only", Text("fLaC")},
      {"cut in STREAMINFO", TBytes(Base.begin(), Base.begin() + 20)},
      {"an MP3 frame run", Frames(kMpeg1L3, kMpeg1L3Length, 20)},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    const TDecodeResult R = DecodeBytes(C.Bytes);
    EXPECT_FALSE(R.Decoded) << Describe(R);
    EXPECT_NE(R.Failure, "");
    EXPECT_FALSE(R.Md5Matches);
    EXPECT_EQ(R.SamplesDecoded, 0);
  }
}

// Frames after the metadata are all garbage: the frames are missing, the stream ends at once.
TEST(FlacDecode, GarbageAfterTheMetadata) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes(kBase);
  const std::size_t First = FirstFrame(Base);
  const TDecodeResult R = DecodeBytes(
      Cat({TBytes(Base.begin(), Base.begin() + static_cast<std::ptrdiff_t>(First)), Garbage(50000, 11)}));
  EXPECT_TRUE(R.Decoded) << Describe(R);
  EXPECT_EQ(R.SamplesDecoded, 0);
  EXPECT_FALSE(R.Md5Matches);
  ASSERT_GE(R.Errors, 1) << Describe(R);
  EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(First));
  EXPECT_EQ(R.First[0].Sample, 0);
}

// Where the Ogg pages begin, walked by their headers: 27 bytes, the segment table, the body.
std::vector<std::size_t> PagePositions(const TBytes& B) {
  std::vector<std::size_t> Pos;
  std::size_t P = 0;
  while (P + 27 <= B.size() && std::equal(B.begin() + P, B.begin() + P + 4, "OggS")) {
    Pos.push_back(P);
    const std::size_t Segments = B[P + 26];
    std::size_t Body = 0;
    for (std::size_t I = 0; I < Segments; ++I) Body += B[P + 27 + I];
    P += 27 + Segments + Body;
  }
  return Pos;
}

// FLAC in Ogg: libFLAC drops a page that fails its CRC and puts silence in place of its frames
// without a complaint; the MD5 shows it. A cut stream ends early.
TEST(FlacDecode, OggDamage) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes("ogg-level5-48k-16-stereo");
  const std::vector<std::size_t> Pages = PagePositions(Base);
  ASSERT_GE(Pages.size(), 6u);
  auto DecodeOgg = [](const TBytes& Bytes) {
    TTempDir Dir;
    TFlacDecoder Decoder;
    TDecodeResult R;
    Decoder.DecodeOgg(Dir.Write("damaged.oga", Bytes), R);
    return R;
  };
  TBytes Flipped = Base;
  Flipped[(Pages[3] + Pages[4]) / 2] ^= 0x10;
  TDecodeResult R = DecodeOgg(Flipped);
  EXPECT_TRUE(R.Decoded) << Describe(R);
  EXPECT_TRUE(R.Md5Checked);
  EXPECT_FALSE(R.Md5Matches);

  R = DecodeOgg(TBytes(Base.begin(), Base.begin() + static_cast<std::ptrdiff_t>((Pages[3] + Pages[4]) / 2)));
  EXPECT_FALSE(R.Md5Matches);
  ASSERT_GE(R.Errors, 1) << Describe(R);
  EXPECT_EQ(R.First.back().Kind, TDecodeErrorKind::EndsEarly);
  EXPECT_LT(R.First.back().Sample, 30000);
  EXPECT_EQ(R.First.back().Sample, R.SamplesDecoded);

  R = DecodeOgg(Garbage(20000, 3));
  EXPECT_FALSE(R.Decoded);
  EXPECT_NE(R.Failure, "");
}

TEST(FlacDecode, OpenFailures) {
  TTempDir Dir;
  TFlacDecoder Decoder;
  TDecodeResult R;
  EXPECT_THROW(Decoder.Decode(Dir.File("missing.flac"), R), EFOpenError);
  EXPECT_THROW(Decoder.Decode(Dir.File(""), R), EFOpenError);  // the directory itself
}

// One decoder from file to file: nothing of a damaged file, of a failure or of an abort stays for
// the next.
TEST(FlacDecode, ReusedAfterDamageFailureAndAbort) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  TBytes Damaged = Files().Bytes(kBase);
  Damaged.resize(Damaged.size() / 2);
  TTempDir Dir;
  const std::string DamagedPath = Dir.Write("cut.flac", Damaged);
  const std::string GarbagePath = Dir.Write("garbage.flac", Garbage(5000, 2));
  const std::string Intact = Files().Path(kBase);
  TFlacDecoder Decoder;
  auto ExpectIntact = [&] {
    TDecodeResult R;
    Decoder.Decode(Intact, R);
    EXPECT_TRUE(R.Decoded && R.Md5Matches) << Describe(R);
    EXPECT_EQ(R.Errors, 0);
    EXPECT_EQ(R.SamplesDecoded, kBaseSamples);
  };
  TDecodeResult R;
  Decoder.Decode(DamagedPath, R);
  EXPECT_EQ(R.Errors, 1);
  ExpectIntact();
  Decoder.Decode(GarbagePath, R);
  EXPECT_FALSE(R.Decoded);
  ExpectIntact();
  // Aborted before it began, and at the first pump of a file of several 256 KiB steps.
  const std::string Long = Files().Path("level0-44k-16-stereo-6s");
  int Pumps = 0;
  QuitRequested = true;
  EXPECT_THROW(Decoder.Decode(Long, R, [&] { ++Pumps; }), EAbort);
  QuitRequested = false;
  EXPECT_EQ(Pumps, 0);
  ExpectIntact();
  // A pump that throws leaves the decoder as usable.
  EXPECT_THROW(Decoder.Decode(Long, R, [] { throw EAbort(); }), EAbort);
  ExpectIntact();
  Decoder.Decode(Long, R, [&] { ++Pumps; });
  EXPECT_TRUE(R.Md5Matches);
  EXPECT_GE(Pumps, 2);
}

}  // namespace
