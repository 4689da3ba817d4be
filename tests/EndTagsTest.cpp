// Tags after the audio: which layouts are peeled off the end, what the row then says, and the
// end-of-stream findings.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "MessageTable.h"
#include "Mp3Bytes.h"
#include "TestRun.h"
#include "mpeg/AudioTest.h"

namespace velorin {
namespace {

constexpr int64_t F = kMpeg1L3Length;
constexpr int kFrames = 12;
constexpr int64_t kAudio = kFrames * F;

TBytes Audio() { return Frames(kMpeg1L3, F, kFrames); }

TBytes LittleEndian32(uint32_t V) {
  return {static_cast<uint8_t>(V), static_cast<uint8_t>(V >> 8), static_cast<uint8_t>(V >> 16),
          static_cast<uint8_t>(V >> 24)};
}

// An APE header or footer block: magic, version, size (items + footer), item count, flags.
TBytes ApeBlock(uint32_t Version, uint32_t Size, uint32_t Flags) {
  return Cat({Text("APETAGEX"), LittleEndian32(Version), LittleEndian32(Size), LittleEndian32(1),
              LittleEndian32(Flags), Fill(8)});
}

// One item "Key" = Value.
TBytes ApeItem(std::string_view Key, std::string_view Value) {
  return Cat({LittleEndian32(static_cast<uint32_t>(Value.size())), LittleEndian32(0), Text(Key), Fill(1),
              Text(Value)});
}

constexpr uint32_t kHasHeader = 0x80000000u;
constexpr uint32_t kIsHeader = 0x20000000u;

TBytes ApeV2(const TBytes& Items = ApeItem("REPLAYGAIN_TRACK_GAIN", "-6.5 dB")) {
  const auto Size = static_cast<uint32_t>(Items.size() + 32);
  return Cat({ApeBlock(2000, Size, kHasHeader | kIsHeader), Items, ApeBlock(2000, Size, kHasHeader)});
}

TBytes ApeV1() {
  const TBytes Items = ApeItem("Title", "x");
  return Cat({Items, ApeBlock(1000, static_cast<uint32_t>(Items.size() + 32), 0)});
}

// Lyrics3 v2.00: the size counts LYRICSBEGIN and the fields, and with CountTrailer the 15-byte
// trailer too.
TBytes Lyrics3v2(bool CountTrailer = false) {
  const TBytes Body = Cat({Text("LYRICSBEGIN"), Text("IND00003110"), Text("LYR00005hello")});
  const std::size_t Size = Body.size() + (CountTrailer ? 15 : 0);
  char Digits[7];
  std::snprintf(Digits, sizeof Digits, "%06zu", Size);
  return Cat({Body, Text(Digits), Text("LYRICS200")});
}

TBytes Lyrics3v1() { return Cat({Text("LYRICSBEGIN"), Text("la la la"), Text("LYRICSEND")}); }

TBytes ID3v2AtEnd(bool Footer) {
  const TBytes Body = ID3v2Frame("TIT2", Text("\x03Title"));
  const TBytes Size = Synchsafe(static_cast<uint32_t>(Body.size()));
  if (!Footer) return Cat({ID3v2Header(3, 0, 0, Size), Body});
  return Cat({ID3v2Header(4, 0, 0x10, Size), Body, Text("3DI"), TBytes{4, 0, 0x10}, Size});
}

struct TRowOf {
  TResultRow Row;
  std::vector<TFinding> Findings;
};

TRowOf Check(const TBytes& Bytes) {
  TTempDir Dir;
  const std::string Path = Dir.Write("t.mp3", Bytes);
  TAudioTester Tester;
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = false});
  TRowOf Out;
  Out.Row = TestToRow(Tester, Path, TFileEntry{"t.mp3", "", static_cast<int64_t>(Bytes.size()), 0});
  Out.Findings = Out.Row.Findings;
  return Out;
}

std::vector<std::string> EndTagKinds(const std::vector<TFinding>& Findings) {
  std::vector<std::string> Kinds;
  for (const TFinding& Fd : Findings)
    if (Fd.Id == TFindingId::EndTag) Kinds.push_back(Fd.Kind + "@" + std::to_string(Fd.Pos));
  return Kinds;
}

bool Has(const std::vector<TFinding>& Findings, TFindingId Id) {
  return std::any_of(Findings.begin(), Findings.end(), [&](const TFinding& Fd) { return Fd.Id == Id; });
}

struct TLayoutCase {
  const char* Name;
  std::function<TBytes()> Tail;
  bool Id3v1Field;                // the row's ID3v1 sub-item
  std::vector<std::string> Tags;  // the end-tag findings, last tag first, as kind@pos
};

std::ostream& operator<<(std::ostream& Out, const TLayoutCase& C) { return Out << C.Name; }

class EndTagLayout : public ::testing::TestWithParam<TLayoutCase> {};

// Every recognised layout leaves an intact row: the audio's end is the real size, the last
// frame complete, and only an ID3v1 tag at the very end shows in the ID3v1 field.
TEST_P(EndTagLayout, IntactAudioGivesAnIntactRow) {
  const TLayoutCase& C = GetParam();
  const TBytes Tail = C.Tail();
  const TRowOf R = Check(Cat({Audio(), Tail}));
  EXPECT_EQ(R.Row.SubItem(siCalculatedSize), std::to_string(kAudio));
  EXPECT_EQ(R.Row.SubItem(siPhysicalSize), std::to_string(kAudio));
  EXPECT_EQ(R.Row.SubItem(siLastFrame), "");
  EXPECT_EQ(R.Row.SubItem(siId3v1), C.Id3v1Field ? Msg(msgEndsWithId3v1) : "");
  EXPECT_EQ(R.Row.StateIndex, 0);
  EXPECT_EQ(EndTagKinds(R.Findings), C.Tags);
  EXPECT_FALSE(R.Row.HasProblemFinding());
}

const std::string A = std::to_string(kAudio);
std::string At(int64_t Offset) { return std::to_string(kAudio + Offset); }

INSTANTIATE_TEST_SUITE_P(
    Layouts, EndTagLayout,
    ::testing::Values(
        TLayoutCase{"ApeV2WithHeader", [] { return ApeV2(); }, false, {"APEv2@" + A}},
        TLayoutCase{"ApeV2ThenID3v1",
                    [] {
                      return Cat({ApeV2(), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(ApeV2().size())), "APEv2@" + A}},
        // Some taggers append the APE tag after an existing ID3v1 tag.
        TLayoutCase{"ID3v1ThenApeV2",
                    [] {
                      return Cat({ID3v1Block(), ApeV2()});
                    },
                    false,
                    {"APEv2@" + At(128), "ID3v1@" + A}},
        TLayoutCase{"ApeV1ThenID3v1",
                    [] {
                      return Cat({ApeV1(), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(ApeV1().size())), "APEv1@" + A}},
        TLayoutCase{"Lyrics3v2ThenID3v1",
                    [] {
                      return Cat({Lyrics3v2(), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(Lyrics3v2().size())), "Lyrics3v2@" + A}},
        TLayoutCase{"Lyrics3v2CountingItsTrailer",
                    [] {
                      return Cat({Lyrics3v2(true), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(Lyrics3v2(true).size())), "Lyrics3v2@" + A}},
        TLayoutCase{"Lyrics3v1ThenID3v1",
                    [] {
                      return Cat({Lyrics3v1(), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(Lyrics3v1().size())), "Lyrics3v1@" + A}},
        TLayoutCase{"ID3v2WithFooter", [] { return ID3v2AtEnd(true); }, false, {"ID3v2@" + A}},
        TLayoutCase{"ID3v2WithoutFooter",
                    [] {
                      return Cat({ID3v2AtEnd(false), ID3v1Block()});
                    },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(ID3v2AtEnd(false).size())), "ID3v2@" + A}},
        TLayoutCase{"EverythingStacked",
                    [] { return Cat({ID3v2AtEnd(true), Lyrics3v2(), ApeV2(), ID3v1Block()}); },
                    true,
                    {"ID3v1@" + At(static_cast<int64_t>(ID3v2AtEnd(true).size() + Lyrics3v2().size() +
                                                        ApeV2().size())),
                     "APEv2@" + At(static_cast<int64_t>(ID3v2AtEnd(true).size() + Lyrics3v2().size())),
                     "Lyrics3v2@" + At(static_cast<int64_t>(ID3v2AtEnd(true).size())), "ID3v2@" + A}}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(EndTags, ASecondID3v1TagIsPeeledAndNamed) {
  const TRowOf R = Check(Cat({Audio(), ID3v1Block("one"), ID3v1Block("two")}));
  EXPECT_EQ(R.Row.SubItem(siPhysicalSize), A);
  EXPECT_EQ(R.Row.SubItem(siLastFrame), "");
  ASSERT_TRUE(Has(R.Findings, TFindingId::EndTagTwice));
  EXPECT_TRUE(R.Row.HasProblemFinding());
}

// A tag whose own size does not agree is left as data: the row reads it as it did before, and a
// finding says what was seen.
TEST(EndTags, ATagWhoseSizeDisagreesStaysData) {
  struct TCase {
    const char* Name;
    TBytes Tail;
    TFindingId Finding;
  };
  TBytes NoHeader = ApeV2();
  NoHeader.erase(NoHeader.begin(), NoHeader.begin() + 32);  // footer says there is a header
  TBytes TooLarge = ApeV2();
  Put(TooLarge, static_cast<int64_t>(TooLarge.size()) - 20, LittleEndian32(100000));
  TBytes Lyrics = Lyrics3v2();
  Lyrics[0] = 'X';  // no LYRICSBEGIN where the size points
  for (const TCase& C : {TCase{"ApeWithoutItsHeader", NoHeader, TFindingId::EndTagApeSize},
                         TCase{"ApeReachingIntoTheAudio", TooLarge, TFindingId::EndTagApeSize},
                         TCase{"Lyrics3v2WithoutBegin", Lyrics, TFindingId::EndTagLyricsBegin}}) {
    SCOPED_TRACE(C.Name);
    const TBytes File = Cat({Audio(), C.Tail, ID3v1Block()});
    const TRowOf R = Check(File);
    EXPECT_EQ(R.Row.SubItem(siPhysicalSize), std::to_string(File.size() - 128));
    EXPECT_EQ(R.Row.SubItem(siId3v1), Msg(msgEndsWithId3v1));
    EXPECT_TRUE(Has(R.Findings, C.Finding));
    EXPECT_TRUE(Has(R.Findings, TFindingId::EndJunk));
  }
}

// A footer with no header before it is taken only when its item count and its items fill the tag
// exactly; otherwise the footer and what its size claims are audio, and damage there shows.
TEST(EndTags, AHeaderlessTagIsTakenOnlyWhenItsItemsFillIt) {
  const auto Footer = [](uint32_t Version, std::size_t Items, uint32_t Count) {
    TBytes B = ApeBlock(Version, static_cast<uint32_t>(Items + 32), 0);
    Put(B, 16, LittleEndian32(Count));
    return B;
  };
  const TBytes Two = Cat({ApeItem("Title", "x"), ApeItem("Artist", "")});
  // The first frames, junk, then the other frames and a footer whose size claims them and the junk.
  const TBytes Rest = Cat({Garbage(300, 3), Frames(kMpeg1L3, F, kFrames - 3)});
  const TBytes Hidden = Cat({Frames(kMpeg1L3, F, 3), Rest, Footer(1000, Rest.size(), 1)});
  struct TCase {
    const char* Name;
    TBytes File;
    std::vector<std::string> Tags;
    const char* SyncErrors;
  };
  for (const TCase& C : {
           TCase{"V2ItemsFillIt", Cat({Audio(), Two, Footer(2000, Two.size(), 2)}), {"APEv2@" + A}, ""},
           TCase{"V1ItemsFillIt", Cat({Audio(), Two, Footer(1000, Two.size(), 2)}), {"APEv1@" + A}, ""},
           TCase{"CountTooHigh", Cat({Audio(), Two, Footer(2000, Two.size(), 3)}), {}, ""},
           TCase{"CountTooLow", Cat({Audio(), Two, Footer(1000, Two.size(), 1)}), {}, ""},
           TCase{"ValueOverTheFooter", Cat({Audio(), ApeItem("K", "v"), Footer(2000, 6, 1)}), {}, ""},
           TCase{"ClaimsTheAudio", Hidden, {}, "1 / 300"},
       }) {
    SCOPED_TRACE(C.Name);
    const TRowOf R = Check(C.File);
    EXPECT_EQ(EndTagKinds(R.Findings), C.Tags);
    EXPECT_EQ(R.Row.SubItem(siSynchroErrors), C.SyncErrors);
    EXPECT_EQ(R.Row.SubItem(siPhysicalSize), C.Tags.empty() ? std::to_string(C.File.size()) : A);
    EXPECT_EQ(Has(R.Findings, TFindingId::EndTagApeSize), C.Tags.empty());
  }
}

// A tag of many MiB is taken, but it is worth a look: it may be claiming audio.
TEST(EndTags, ALargeTagIsAWarning) {
  for (const std::size_t Value : {std::size_t{1} << 20, std::size_t{9} << 20}) {
    SCOPED_TRACE(Value);
    const TRowOf R = Check(Cat({Audio(), ApeV2(ApeItem("Cover Art (Front)", std::string(Value, 'p')))}));
    EXPECT_EQ(EndTagKinds(R.Findings), std::vector<std::string>{"APEv2@" + A});
    const auto Large = std::find_if(R.Findings.begin(), R.Findings.end(),
                                    [](const TFinding& Fd) { return Fd.Id == TFindingId::EndTagLarge; });
    ASSERT_EQ(Large != R.Findings.end(), Value > (8u << 20));
    if (Large != R.Findings.end()) {
      EXPECT_EQ(Large->Pos, kAudio);
      EXPECT_GT(Large->Count, static_cast<int64_t>(Value));
    }
  }
}

// A tag never reaches into the first frame's header: an APE tag claiming the whole file is
// refused.
TEST(EndTags, NoTagReachesIntoTheFirstFrame) {
  const TBytes Items = Cat({Frames(kMpeg1L3, F, 3), ApeItem("k", "v")});
  const auto Size = static_cast<uint32_t>(Items.size() + 32);
  const TBytes File = Cat({Items, ApeBlock(2000, Size, 0)});
  const TRowOf R = Check(File);
  EXPECT_EQ(R.Row.SubItem(siPhysicalSize), std::to_string(File.size()));
  EXPECT_TRUE(Has(R.Findings, TFindingId::EndTagApeSize));
}

// A stream that is cut, or tailed by junk, before an end tag keeps the row's message it has
// without the tag; the findings say which it is.
TEST(EndTags, DamageBeforeATagKeepsItsMessage) {
  struct TCase {
    const char* Name;
    TBytes Stream;
    TFindingId Finding;
  };
  TBytes Cut = Audio();
  Cut.resize(Cut.size() - 100);
  const TBytes Junk = Cat({Audio(), Garbage(300, 7)});
  const TBytes Zeros = Cat({Audio(), Fill(50)});
  for (const TCase& C : {TCase{"Cut", Cut, TFindingId::EndCut}, TCase{"Junk", Junk, TFindingId::EndJunk},
                         TCase{"Zeros", Zeros, TFindingId::EndZeros}}) {
    SCOPED_TRACE(C.Name);
    const TRowOf Plain = Check(C.Stream);
    const TRowOf Tagged = Check(Cat({C.Stream, ApeV2(), ID3v1Block()}));
    EXPECT_NE(Plain.Row.SubItem(siLastFrame), "");
    EXPECT_EQ(Tagged.Row.SubItem(siLastFrame), Plain.Row.SubItem(siLastFrame));
    EXPECT_EQ(Tagged.Row.SubItem(siCalculatedSize), Plain.Row.SubItem(siCalculatedSize));
    EXPECT_EQ(Tagged.Row.SubItem(siPhysicalSize), std::to_string(C.Stream.size()));
    EXPECT_TRUE(Has(Plain.Findings, C.Finding));
    EXPECT_TRUE(Has(Tagged.Findings, C.Finding));
  }
  const TRowOf Cutting = Check(Cat({Cut, ApeV2()}));
  const auto End = std::find_if(Cutting.Findings.begin(), Cutting.Findings.end(),
                                [](const TFinding& Fd) { return Fd.Id == TFindingId::EndCut; });
  ASSERT_NE(End, Cutting.Findings.end());
  EXPECT_EQ(End->Pos, kAudio - F);
  EXPECT_EQ(End->Part, F - 100);
  EXPECT_EQ(End->Count, F);
}

}  // namespace
}  // namespace velorin
