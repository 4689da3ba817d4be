// The full decode of Ogg Vorbis and Opus files encoded here by oggenc and opusenc: intact encodes
// decode without complaint; damage made in a copy of one encode is reported near where it lies.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "FlacEncode.h"
#include "Globals.h"
#include "Mp3Bytes.h"
#include "TestTools.h"
#include "ogg/OpusDecode.h"
#include "ogg/VorbisDecode.h"

using namespace velorin;

namespace {

// Encodes Wav (written to WavName in Dir) with Command ("oggenc -Q -q 5", "opusenc --quiet ...")
// into Name. Returns what went wrong, or an empty text once the file is there.
std::string EncodeOgg(const TTempDir& Dir, const TTool& Tool, const std::string& Options, const TBytes& Wav,
                      const std::string& Name) {
  if (const std::string Missing = MissingTools({Tool}); !Missing.empty()) return Missing;
  const std::string In = Dir.Write(Name + ".wav", Wav);
  const std::string Out = ShellQuote(Dir.File(Name));
  const std::string Command = Tool.Command == std::string("oggenc")
                                  ? "oggenc -Q " + Options + " -o " + Out + " " + ShellQuote(In)
                                  : "opusenc --quiet " + Options + " " + ShellQuote(In) + " " + Out;
  if (std::system(Command.c_str()) != 0) return "encoder failed: " + Command;
  return {};
}

std::string Describe(const TDecodeResult& R) {
  std::string S = "decoded " + std::to_string(R.Decoded) + " samples " + std::to_string(R.SamplesDecoded) +
                  " of " + std::to_string(R.SamplesStated) + " rate " + std::to_string(R.SampleRate) +
                  " errors " + std::to_string(R.Errors) + " failure '" + R.Failure + "':";
  for (const TDecodeError& E : R.First)
    S += " [kind " + std::to_string(static_cast<int>(E.Kind)) + " pos " + std::to_string(E.Pos) + " sample " +
         std::to_string(E.Sample) + " time " + std::to_string(E.Time) + "]";
  return S;
}

// Where the pages begin, walked by their headers: 27 bytes, the segment table, the body.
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

// The page CRC: polynomial 0x04C11DB7, not reflected, initial 0, over the page with its CRC field
// zero; written into the page at P.
void FixPageCrc(TBytes& B, std::size_t P) {
  const std::size_t Segments = B[P + 26];
  std::size_t Length = 27 + Segments;
  for (std::size_t I = 0; I < Segments; ++I) Length += B[P + 27 + I];
  std::fill_n(B.begin() + static_cast<std::ptrdiff_t>(P + 22), 4, 0);
  uint32_t Crc = 0;
  for (std::size_t I = 0; I < Length; ++I) {
    Crc ^= uint32_t{B[P + I]} << 24;
    for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc & 0x80000000u) ? (Crc << 1) ^ 0x04C11DB7u : Crc << 1;
  }
  for (int I = 0; I < 4; ++I) B[P + 22 + I] = static_cast<uint8_t>(Crc >> (8 * I));
}

template <class TDecoder>
TDecodeResult DecodeBytes(const TBytes& Bytes) {
  TTempDir Dir;
  const std::string Path = Dir.Write("damaged.ogg", Bytes);
  TDecoder Decoder;
  TDecodeResult R;
  Decoder.Decode(Path, R);
  return R;
}

enum class TCodec { Vorbis, Opus };

struct TEncode {
  std::string Name;
  TCodec Codec;
  std::string Options;
  uint32_t Rate;
  unsigned Channels;
  uint32_t Seconds;
  std::string ChainedTo;  // the encode whose bytes this one follows, with a serial of its own
};

const std::vector<TEncode>& Encodes() {
  static const std::vector<TEncode> kEncodes = {
      {"vorbis-q0-mono", TCodec::Vorbis, "-q 0", 44100, 1, 2, ""},
      {"vorbis-q5-stereo", TCodec::Vorbis, "-q 5", 44100, 2, 3, ""},
      {"vorbis-q10-stereo-48k", TCodec::Vorbis, "-q 10", 48000, 2, 2, ""},
      {"vorbis-chained", TCodec::Vorbis, "-q 3 --serial 77", 22050, 1, 2, "vorbis-q5-stereo"},
      {"opus-32-mono", TCodec::Opus, "--bitrate 32", 48000, 1, 2, ""},
      {"opus-96-stereo", TCodec::Opus, "--bitrate 96 --max-delay 100", 44100, 2, 3, ""},
      {"opus-256-stereo", TCodec::Opus, "--bitrate 256", 48000, 2, 2, ""},
      {"opus-chained", TCodec::Opus, "--bitrate 64 --serial 77", 48000, 1, 2, "opus-96-stereo"},
      // Longer than a few 256 KiB steps, for the pump.
      {"vorbis-q10-long", TCodec::Vorbis, "-q 10", 44100, 2, 12, ""},
  };
  return kEncodes;
}

const TEncode& Encode(const std::string& Name) {
  return *std::find_if(Encodes().begin(), Encodes().end(), [&](const TEncode& E) { return E.Name == Name; });
}

// Samples per channel an intact encode decodes to: Opus always at 48 kHz; a chain, its links.
int64_t DecodedSamples(const TEncode& E) {
  const int64_t Own = int64_t{E.Codec == TCodec::Opus ? 48000u : E.Rate} * E.Seconds;
  return E.ChainedTo.empty() ? Own : Own + DecodedSamples(Encode(E.ChainedTo));
}

// The encodes, each made on first use (a test process runs one test) and kept for the suite.
class OggFiles {
 public:
  // Encodes Name unless done; returns what went wrong, or an empty text once the file is there.
  std::string Make(const std::string& Name) {
    if (FMade.count(Name) != 0) return {};
    const auto It =
        std::find_if(Encodes().begin(), Encodes().end(), [&](const TEncode& E) { return E.Name == Name; });
    const TEncode& E = *It;
    if (!E.ChainedTo.empty())
      if (std::string Error = Make(E.ChainedTo); !Error.empty()) return Error;
    const TTool& Tool = E.Codec == TCodec::Vorbis ? kOggenc : kOpusenc;
    const auto Seed = static_cast<uint32_t>(It - Encodes().begin()) + 2;
    if (std::string Error = EncodeOgg(FDir, Tool, E.Options,
                                      ToneWav(E.Rate, E.Channels, 16, E.Rate * E.Seconds, Seed), E.Name);
        !Error.empty())
      return Error;
    if (!E.ChainedTo.empty())
      FDir.Write(E.Name, Cat({ReadFileBytes(FDir.File(E.ChainedTo)), ReadFileBytes(FDir.File(E.Name))}));
    FMade.insert(Name);
    return {};
  }
  std::string Path(const std::string& Name) const { return FDir.File(Name); }
  TBytes Bytes(const std::string& Name) const { return ReadFileBytes(Path(Name)); }

 private:
  TTempDir FDir;
  std::set<std::string> FMade;
};

OggFiles& Files() {
  static OggFiles Instance;
  return Instance;
}

TDecodeResult DecodeFile(TCodec Codec, const std::string& Path, const std::function<void()>& Pump = nullptr) {
  TDecodeResult R;
  if (Codec == TCodec::Vorbis) {
    TVorbisDecoder Decoder;
    Decoder.Decode(Path, R, Pump);
  } else {
    TOpusDecoder Decoder;
    Decoder.Decode(Path, R, Pump);
  }
  return R;
}

TDecodeResult DecodeBytes(TCodec Codec, const TBytes& Bytes) {
  TTempDir Dir;
  return DecodeFile(Codec, Dir.Write("damaged.ogg", Bytes));
}

// Skips the test without the encoders, makes the encodes named, or fails.
#define MAKE_ENCODES(...)                  \
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc); \
  for (const char* Name_ : {__VA_ARGS__}) ASSERT_EQ(Files().Make(Name_), "")

void PrintTo(const TEncode& E, std::ostream* Os) { *Os << E.Name; }

class OggDecodeIntactTest : public testing::TestWithParam<TEncode> {};

TEST_P(OggDecodeIntactTest, DecodesEverySampleWithoutComplaint) {
  const TEncode& E = GetParam();
  MAKE_ENCODES(E.Name.c_str());
  const TDecodeResult R = DecodeFile(E.Codec, Files().Path(E.Name));
  EXPECT_TRUE(R.Decoded) << Describe(R);
  EXPECT_EQ(R.Errors, 0) << Describe(R);
  EXPECT_EQ(R.Failure, "");
  EXPECT_EQ(R.SamplesDecoded, DecodedSamples(E));
  EXPECT_EQ(R.SamplesStated, DecodedSamples(E));
  // The first link's rate; Opus decodes at 48 kHz whatever it was given.
  EXPECT_EQ(R.SampleRate, E.Codec == TCodec::Opus ? 48000u
                          : E.ChainedTo.empty()   ? E.Rate
                                                  : Encode(E.ChainedTo).Rate);
  EXPECT_FALSE(R.Md5Checked);
}

INSTANTIATE_TEST_SUITE_P(Encodes, OggDecodeIntactTest, testing::ValuesIn(Encodes()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

// One kind of damage done to a copy of a base encode, given its pages' starts, and what the
// decode must find.
struct TDamage {
  std::string Name;
  std::function<TBytes(TBytes, const std::vector<std::size_t>& Pages)> Damage;
  std::function<void(const TDecodeResult&, const std::vector<std::size_t>& Pages, int64_t Full)> Expect;
};

struct TDamageCase {
  TCodec Codec;
  TDamage Damage;
};

void PrintTo(const TDamageCase& C, std::ostream* Os) {
  *Os << (C.Codec == TCodec::Vorbis ? "vorbis-" : "opus-") << C.Damage.Name;
}

constexpr std::size_t kPage = 5;  // the page damaged; the base encodes have more than 12

// A hole where page kPage was: one complaint at its start, and its samples missing.
void ExpectHole(const TDecodeResult& R, const std::vector<std::size_t>& Pages, int64_t Full) {
  ASSERT_EQ(R.Errors, 1) << Describe(R);
  EXPECT_EQ(R.First[0].Kind, TDecodeErrorKind::Hole);
  EXPECT_EQ(R.First[0].Pos, static_cast<int64_t>(Pages[kPage]));
  EXPECT_GT(R.First[0].Sample, 0);
  EXPECT_EQ(R.First[0].Time, SamplesToMs(R.First[0].Sample, R.SampleRate));
  EXPECT_TRUE(R.Decoded);
  EXPECT_LT(R.SamplesDecoded, Full);
}

std::vector<TDamage> Damages() {
  using TPos = const std::vector<std::size_t>&;
  return {
      {"bit-in-page",
       [](TBytes B, TPos P) {
         B[(P[kPage] + P[kPage + 1]) / 2] ^= 0x10;
         return B;
       },
       ExpectHole},
      {"bit-in-page-header",
       [](TBytes B, TPos P) {
         B[P[kPage] + 18] ^= 0x01;  // the sequence number
         return B;
       },
       ExpectHole},
      {"page-lost",
       [](TBytes B, TPos P) {
         B.erase(B.begin() + static_cast<std::ptrdiff_t>(P[kPage]),
                 B.begin() + static_cast<std::ptrdiff_t>(P[kPage + 1]));
         return B;
       },
       ExpectHole},
      {"packet-rejected",
       [](TBytes B, TPos P) {
         // The first packet that begins a page from kPage on, made one the codec rejects (Vorbis:
         // the header-packet bit; Opus: frame count code 3 with no frames), the CRC made good.
         std::size_t K = kPage;
         while (B[P[K] + 5] & 1) ++K;
         const std::size_t Body = P[K] + 27 + B[P[K] + 26];
         const bool Opus = std::equal(B.begin() + 28, B.begin() + 36, "OpusHead");
         B[Body] |= Opus ? 3 : 1;
         if (Opus) B[Body + 1] = 0;
         FixPageCrc(B, P[K]);
         return B;
       },
       [](const TDecodeResult& R, TPos P, int64_t Full) {
         ASSERT_EQ(R.Errors, 1) << Describe(R);
         EXPECT_EQ(R.First[0].Kind, TDecodeErrorKind::BadPacket);
         EXPECT_GE(R.First[0].Pos, static_cast<int64_t>(P[kPage]));
         EXPECT_LE(R.First[0].Pos, static_cast<int64_t>(P[kPage + 2]));
         EXPECT_LT(R.SamplesDecoded, Full);
       }},
      {"junk-between-pages",
       [](TBytes B, TPos P) {
         const TBytes Junk = Garbage(300, 7);
         B.insert(B.begin() + static_cast<std::ptrdiff_t>(P[kPage]), Junk.begin(), Junk.end());
         return B;
       },
       [](const TDecodeResult& R, TPos, int64_t Full) {
         // The pages are all there: the decoder loses nothing (the page walk reports the junk).
         EXPECT_EQ(R.Errors, 0) << Describe(R);
         EXPECT_EQ(R.SamplesDecoded, Full);
       }},
      {"cut-in-page",
       [](TBytes B, TPos P) {
         B.resize((P[kPage] + P[kPage + 1]) / 2);
         return B;
       },
       [](const TDecodeResult& R, TPos, int64_t Full) {
         // What is there decodes; the end it lacks is the page walk's to report (no EOS).
         EXPECT_TRUE(R.Decoded);
         EXPECT_EQ(R.Errors, 0) << Describe(R);
         EXPECT_LT(R.SamplesDecoded, Full);
         EXPECT_EQ(R.SamplesDecoded, R.SamplesStated);
       }},
      {"header-page-damaged",
       [](TBytes B, TPos P) {
         B[P[1] + 40] ^= 0x10;
         return B;
       },
       [](const TDecodeResult& R, TPos, int64_t) {
         EXPECT_FALSE(R.Decoded);
         EXPECT_NE(R.Failure, "") << Describe(R);
         EXPECT_EQ(R.SamplesDecoded, 0);
       }},
      {"every-other-page-lost",
       [](TBytes B, TPos P) {
         for (std::size_t K = P.size() - 2; K >= 3; K -= 2)
           B.erase(B.begin() + static_cast<std::ptrdiff_t>(P[K]),
                   B.begin() + static_cast<std::ptrdiff_t>(P[K + 1]));
         return B;
       },
       [](const TDecodeResult& R, TPos P, int64_t) {
         EXPECT_GE(R.Errors, static_cast<int64_t>(P.size() / 2 - 2)) << Describe(R);
         ASSERT_EQ(R.First.size(), TDecodeResult::kListedErrors);
         for (std::size_t I = 1; I < R.First.size(); ++I) EXPECT_GT(R.First[I].Pos, R.First[I - 1].Pos);
       }},
  };
}

std::vector<TDamageCase> DamageCases() {
  std::vector<TDamageCase> Cases;
  for (const TCodec Codec : {TCodec::Vorbis, TCodec::Opus})
    for (const TDamage& D : Damages()) Cases.push_back({Codec, D});
  return Cases;
}

class OggDecodeDamageTest : public testing::TestWithParam<TDamageCase> {};

TEST_P(OggDecodeDamageTest, FoundNearWhereItLies) {
  const TDamageCase& C = GetParam();
  const std::string Base = C.Codec == TCodec::Vorbis ? "vorbis-q5-stereo" : "opus-96-stereo";
  MAKE_ENCODES(Base.c_str());
  const TBytes Bytes = Files().Bytes(Base);
  const std::vector<std::size_t> Pages = PagePositions(Bytes);
  ASSERT_GT(Pages.size(), 12u);
  const TDecodeResult R = DecodeBytes(C.Codec, C.Damage.Damage(Bytes, Pages));
  C.Damage.Expect(R, Pages, DecodedSamples(Encode(Base)));
}

INSTANTIATE_TEST_SUITE_P(Damages, OggDecodeDamageTest, testing::ValuesIn(DamageCases()),
                         [](const auto& Info) {
                           std::string N =
                               std::string(Info.param.Codec == TCodec::Vorbis ? "vorbis_" : "opus_") +
                               Info.param.Damage.Name;
                           std::replace(N.begin(), N.end(), '-', '_');
                           return N;
                         });

// What is no stream of the codec is a failure to decode, never a crash.
TEST(OggDecode, NoStreamFails) {
  MAKE_ENCODES("vorbis-q5-stereo", "opus-96-stereo");
  const TBytes Vorbis = Files().Bytes("vorbis-q5-stereo");
  const TBytes Opus = Files().Bytes("opus-96-stereo");
  const struct {
    const char* Name;
    TCodec Codec;
    TBytes Bytes;
  } kCases[] = {
      {"empty to Vorbis", TCodec::Vorbis, {}},
      {"empty to Opus", TCodec::Opus, {}},
      {"garbage to Vorbis", TCodec::Vorbis, Garbage(100000, 5)},
      {"garbage to Opus", TCodec::Opus, Garbage(100000, 5)},
      {"Opus to Vorbis", TCodec::Vorbis, Opus},
      {"Vorbis to Opus", TCodec::Opus, Vorbis},
      {"Vorbis cut in its headers", TCodec::Vorbis, TBytes(Vorbis.begin(), Vorbis.begin() + 200)},
      {"Opus cut in its headers", TCodec::Opus, TBytes(Opus.begin(), Opus.begin() + 60)},
  };
  for (const auto& C : kCases) {
    SCOPED_TRACE(C.Name);
    const TDecodeResult R = DecodeBytes(C.Codec, C.Bytes);
    EXPECT_FALSE(R.Decoded) << Describe(R);
    EXPECT_NE(R.Failure, "");
    EXPECT_EQ(R.SamplesDecoded, 0);
  }
}

TEST(OggDecode, OpenFailures) {
  TTempDir Dir;
  for (const TCodec Codec : {TCodec::Vorbis, TCodec::Opus}) {
    EXPECT_THROW(DecodeFile(Codec, Dir.File("missing.ogg")), EFOpenError);
    EXPECT_THROW(DecodeFile(Codec, Dir.File("")), EFOpenError);  // the directory itself
  }
}

// One decoder from file to file, through a failure and an abort; the pump is called as it goes.
TEST(OggDecode, ReusedAfterFailureAndAbort) {
  MAKE_ENCODES("vorbis-q10-long", "opus-96-stereo");
  TTempDir Dir;
  const std::string GarbagePath = Dir.Write("garbage.ogg", Garbage(5000, 2));
  const std::string Long = Files().Path("vorbis-q10-long");
  ASSERT_GT(Files().Bytes("vorbis-q10-long").size(), 2u * 256 * 1024);
  const std::string Opus = Files().Path("opus-96-stereo");
  TVorbisDecoder Vorbis;
  TOpusDecoder OpusDecoder;
  TDecodeResult R;
  auto ExpectIntact = [&] {
    Vorbis.Decode(Long, R);
    EXPECT_TRUE(R.Decoded) << Describe(R);
    EXPECT_EQ(R.SamplesDecoded, DecodedSamples(Encode("vorbis-q10-long")));
    OpusDecoder.Decode(Opus, R);
    EXPECT_TRUE(R.Decoded) << Describe(R);
    EXPECT_EQ(R.SamplesDecoded, DecodedSamples(Encode("opus-96-stereo")));
  };
  Vorbis.Decode(GarbagePath, R);
  EXPECT_FALSE(R.Decoded);
  OpusDecoder.Decode(GarbagePath, R);
  EXPECT_FALSE(R.Decoded);
  ExpectIntact();
  QuitRequested = true;
  EXPECT_THROW(Vorbis.Decode(Long, R), EAbort);
  EXPECT_THROW(OpusDecoder.Decode(Opus, R), EAbort);
  QuitRequested = false;
  ExpectIntact();
  EXPECT_THROW(Vorbis.Decode(Long, R, [] { throw EAbort(); }), EAbort);
  ExpectIntact();
  int Pumps = 0;
  Vorbis.Decode(Long, R, [&] { ++Pumps; });
  EXPECT_TRUE(R.Decoded);
  EXPECT_GE(Pumps, 2);
}

}  // namespace
