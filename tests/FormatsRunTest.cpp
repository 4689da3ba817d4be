// FLAC and Ogg files through the whole run: which files a run picks by their names and which walk a
// named file gets by its content, the rows, findings and JSON lines velorin-check writes for
// intact and damaged encodes, the decode of --deep, and the catalogue's audio checksum.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "FlacEncode.h"
#include "Formats.h"
#include "LameEncode.h"
#include "Mp3Bytes.h"
#include "OggEncode.h"
#include "RunFixtures.h"
#include "RunOutcome.h"
#include "TestRun.h"
#include "TestTools.h"
#include "flac/FlacCheck.h"

namespace velorin {
namespace {

namespace fs = std::filesystem;

TEST(Formats, ListsNamesAndMarkers) {
  EXPECT_EQ(TFormatSet::Parse("mp3"), TFormatSet::Default());
  EXPECT_EQ(TFormatSet::Parse("ALL"), TFormatSet::All());
  EXPECT_EQ(TFormatSet::Parse("flac,ogg,mp3"), TFormatSet::All());
  EXPECT_EQ(TFormatSet::Parse("flac,MP3")->Text(), "mp3,flac");
  EXPECT_EQ(TFormatSet::All().Text(), "all");
  for (const char* Bad : {"", "wav", "mp3,", ",flac", "mp3 flac", "flac;mp3"})
    EXPECT_FALSE(TFormatSet::Parse(Bad)) << Bad;

  const struct {
    const char* Name;
    std::optional<TFormat> Format;
  } Names[] = {{"a.mp3", TFormat::Mp3},   {"b.MP3", TFormat::Mp3},  {"c.flac", TFormat::Flac},
               {"d.FlAc", TFormat::Flac}, {"e.fla", TFormat::Flac}, {"f.flac.txt", std::nullopt},
               {"h.Opus", TFormat::Ogg},  {"i.oga", TFormat::Ogg},  {"flac", std::nullopt},
               {"g.mp", std::nullopt},    {".mp3x", std::nullopt}};
  for (const auto& N : Names) EXPECT_EQ(FormatOfName(N.Name), N.Format) << N.Name;

  const struct {
    TBytes Bytes;
    std::optional<TFormat> Format;
  } Markers[] = {{Text("fLaC"), TFormat::Flac},
                 {Text("OggS"), TFormat::Ogg},
                 {{0xFF, 0xFB, 0x90, 0x64}, TFormat::Mp3},
                 {{0xFF, 0xF3, 0x80, 0x00}, TFormat::Mp3},
                 // A FLAC frame's sync names no layer; reserved versions, rates and bit rates.
                 {{0xFF, 0xF8, 0x69, 0x08}, std::nullopt},
                 {{0xFF, 0xEB, 0x90, 0x64}, std::nullopt},
                 {{0xFF, 0xFB, 0xF0, 0x64}, std::nullopt},
                 {{0xFF, 0xFB, 0x9C, 0x64}, std::nullopt},
                 {Text("ID3\x04"), std::nullopt},
                 {Text("fLa"), std::nullopt}};
  for (const auto& M : Markers) EXPECT_EQ(FormatOfMarker(M.Bytes.data(), M.Bytes.size()), M.Format);
}

struct TRun {
  int Exit = 0;
  std::string Out;
};

// A tree of FLAC encodes (16-bit stereo with a title, 24-bit mono at 96 kHz) and an MP3 file, and
// damaged copies of the first FLAC file made in the test.
class FormatsRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = std::make_unique<TTempDir>();
    fs::create_directories(Dir->File("tree/sub"));
    EncodeError =
        EncodeFlac(*Dir, "a.wav", ToneWav(44100, 2, 16, 44100 * 3), "-5 -T TITLE=Aaaa", "tree/a.flac");
    if (EncodeError.empty())
      EncodeError = EncodeFlac(*Dir, "b.wav", ToneWav(96000, 1, 24, 96000), "-8 -b 1152", "tree/sub/b.FLA");
    if (EncodeError.empty()) EncodeError = EncodeClip(*Dir, 1, {{"tree/c.mp3", "-b 128"}});
    if (!EncodeError.empty()) return;
    Intact = ReadFileBytes(Dir->File("tree/a.flac"));
  }
  static void TearDownTestSuite() { Dir.reset(); }

  void SetUp() override {
    VELORIN_SKIP_WITHOUT(kFlac, kLame);
    ASSERT_TRUE(EncodeError.empty()) << EncodeError;
  }

  static TRun Check(const std::vector<std::string>& Args) {
    std::string Command = "LC_ALL=C " + ShellQuote(VELORIN_CHECK) + " -q";
    for (const std::string& A : Args) Command += " " + ShellQuote(A);
    Command += " >" + ShellQuote(Dir->File("out")) + " 2>&1 </dev/null";
    const int Status = std::system(Command.c_str());
    return {WIFEXITED(Status) ? WEXITSTATUS(Status) : -1, ReadFileText(Dir->File("out"))};
  }

  // The JSON objects of a run, one per line.
  static std::vector<nlohmann::json> Objects(const TRun& R) {
    std::vector<nlohmann::json> Objects;
    for (std::size_t Start = 0, End; (End = R.Out.find('\n', Start)) != std::string::npos; Start = End + 1)
      Objects.push_back(nlohmann::json::parse(R.Out.substr(Start, End - Start)));
    return Objects;
  }

  // The codes of a file's findings as --json --findings=all gives them, in their order.
  static std::vector<std::string> Codes(const nlohmann::json& Object) {
    std::vector<std::string> Codes;
    for (const auto& F : Object["findings"]) Codes.push_back(F["code"]);
    return Codes;
  }

  // Where the audio of the intact file begins: its first frame.
  static int64_t FirstFrame() {
    TFlacResult Result;
    TFlacChecker().Check(Dir->File("tree/a.flac"), Result);
    return Result.AudioBegin;
  }

  static inline std::unique_ptr<TTempDir> Dir;
  static inline std::string EncodeError;
  static inline TBytes Intact;
};

TEST_F(FormatsRun, FormatsChooseTheTreesFilesByTheirNames) {
  const auto Names = [](const TRun& R) {
    std::vector<std::string> Listed;
    for (const auto& O : Objects(R))
      Listed.push_back(std::string(O["name"]) + ":" + std::string(O["format"]));
    return Listed;
  };
  const TRun Default = Check({"--json", Dir->File("tree")});
  EXPECT_EQ(Default.Exit, 0) << Default.Out;
  EXPECT_EQ(Names(Default), (std::vector<std::string>{"c.mp3:mp3"}));
  const TRun Flac = Check({"--json", "--formats=flac", Dir->File("tree")});
  EXPECT_EQ(Flac.Exit, 0) << Flac.Out;
  EXPECT_EQ(Names(Flac), (std::vector<std::string>{"a.flac:flac", "b.FLA:flac"}));
  const TRun All = Check({"--json", "--formats", "mp3,flac", Dir->File("tree")});
  EXPECT_EQ(Names(All), (std::vector<std::string>{"a.flac:flac", "b.FLA:flac", "c.mp3:mp3"}));
  for (const auto& O : Objects(All)) {
    SCOPED_TRACE(O.dump());
    EXPECT_EQ(O["calculated_size"], O["real_size"]);
    EXPECT_EQ(O["last_frame"], "");
    EXPECT_EQ(O["sync_error_count"], 0);
  }
  EXPECT_EQ(Objects(All)[0]["playing_time_ms"], 3000);
  EXPECT_EQ(Objects(All)[1]["playing_time_ms"], 1000);

  const TRun Bad = Check({"--formats=wav", Dir->File("tree")});
  EXPECT_EQ(Bad.Exit, 2);
  EXPECT_NE(Bad.Out.find("--formats takes a list of mp3, flac, ogg (or all), not \"wav\""),
            std::string::npos);
}

TEST_F(FormatsRun, NamedFilesAreTestedByTheirContent) {
  // FLAC under an MP3 name, MP3 under a FLAC name, and neither under a FLAC name.
  fs::create_directories(Dir->File("named"));
  fs::copy_file(Dir->File("tree/a.flac"), Dir->File("named/flac.mp3"), fs::copy_options::overwrite_existing);
  fs::copy_file(Dir->File("tree/c.mp3"), Dir->File("named/mp3.flac"), fs::copy_options::overwrite_existing);
  Dir->Write("named/text.flac", Text("nothing but text, no stream"));
  const TRun R = Check({"--json", "--findings", Dir->File("named/flac.mp3"), Dir->File("named/mp3.flac"),
                        Dir->File("named/text.flac")});
  const auto O = Objects(R);
  ASSERT_EQ(O.size(), 3u) << R.Out;
  EXPECT_EQ(O[0]["format"], "flac");
  EXPECT_EQ(O[0]["problem"], false);
  EXPECT_EQ(O[1]["format"], "mp3");
  EXPECT_EQ(O[1]["problem"], false);
  EXPECT_EQ(O[2]["format"], "flac");
  EXPECT_EQ(Codes(O[2]), (std::vector<std::string>{"flac-no-marker"}));
  EXPECT_EQ(R.Exit, 1);
}

// Each damage with the line and the finding it gives; the intact file has no finding at all but
// info lines, with and without --deep.
TEST_F(FormatsRun, DamageIsFoundWithItsFindingAndPlace) {
  const int64_t First = FirstFrame();
  TBytes Flipped = Intact;
  Flipped[Intact.size() / 2] ^= 0x04;
  TBytes WrongMd5 = Intact;
  // STREAMINFO's MD5 is its last 16 bytes: after "fLaC", the block header and 18 bytes.
  WrongMd5[4 + 4 + 18] ^= 0x01;
  TBytes Junk = Intact;
  Junk.insert(Junk.begin() + static_cast<std::ptrdiff_t>(First), 300, 0x55);
  fs::remove_all(Dir->File("damaged"));
  Dir->Write("damaged/intact.flac", Intact);
  Dir->Write("damaged/flipped.flac", Flipped);
  Dir->Write("damaged/cut.flac",
             TBytes(Intact.begin(), Intact.begin() + static_cast<std::ptrdiff_t>(Intact.size() * 2 / 3)));
  Dir->Write("damaged/md5.flac", WrongMd5);
  Dir->Write("damaged/junk.flac", Junk);
  Dir->Write("damaged/tagged.flac", Cat({Intact, ID3v1Block("t")}));

  const TRun Plain = Check({"--json", "--findings=all", "--formats=flac", Dir->File("damaged")});
  EXPECT_EQ(Plain.Exit, 1);
  const TRun Deep = Check({"--json", "--findings=all", "--deep", "--formats=flac", Dir->File("damaged")});
  EXPECT_EQ(Deep.Exit, 1);
  const auto P = Objects(Plain);
  const auto D = Objects(Deep);
  ASSERT_EQ(P.size(), 6u) << Plain.Out;
  ASSERT_EQ(D.size(), 6u) << Deep.Out;
  const struct {
    const char* Name;
    std::vector<std::string> Plain;
    std::vector<std::string> Deep;  // with --deep: errors first, then warnings, then info
    const char* LastFrame;
    int SyncErrors;
  } Cases[] = {
      {"cut.flac", {"flac-cut"}, {"flac-cut", "decode", "flac-md5"}, "Last frame truncated", 0},
      {"flipped.flac", {"flac-crc16"}, {"flac-crc16", "decode", "flac-md5"}, "", 0},
      {"intact.flac", {"flac-ok"}, {"flac-ok", "flac-md5"}, "", 0},
      {"junk.flac",
       {"flac-junk-start", "flac-ok"},
       {"flac-junk-start", "decode", "flac-ok", "flac-md5"},
       "",
       0},
      {"md5.flac", {"flac-ok"}, {"flac-md5", "flac-ok"}, "", 0},
      {"tagged.flac", {"flac-end-tag", "flac-ok"}, {"flac-end-tag", "flac-ok", "flac-md5"}, "", 0},
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const auto& C = Cases[I];
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(P[I]["name"], C.Name);
    EXPECT_EQ(Codes(P[I]), C.Plain);
    EXPECT_EQ(Codes(D[I]), C.Deep);
    EXPECT_EQ(P[I]["last_frame"], C.LastFrame);
    EXPECT_EQ(P[I]["sync_error_count"], C.SyncErrors);
  }
  // The flipped frame is named where it begins, with its time; the decoder names the same frame.
  const auto& Crc = P[1]["findings"][0]["values"];
  const int64_t Frame = Crc["places"][0]["pos"];
  EXPECT_LT(Frame, static_cast<int64_t>(Intact.size() / 2));
  EXPECT_GT(Frame, static_cast<int64_t>(Intact.size() / 2) - 16384);
  EXPECT_EQ(D[1]["findings"][1]["values"]["places"][0]["pos"], Frame);
  EXPECT_EQ(D[1]["findings"][2]["severity"], "error");
  // Only the decode sees a wrong MD5; an intact file's matches.
  EXPECT_EQ(D[4]["findings"][0]["severity"], "error");
  EXPECT_EQ(D[2]["findings"][1]["severity"], "info");
  EXPECT_EQ(D[2]["findings"][1]["values"]["stated"], 44100 * 3);
  // The junk before the first frame: how much, and where the frame is.
  EXPECT_EQ(P[3]["findings"][0]["values"]["count"], 300);
  EXPECT_EQ(P[3]["findings"][0]["values"]["pos"], First + 300);
}

// The catalogue keeps FLAC files' audio checksums over the frames alone: a changed title is a tag
// change, a bit flipped in the audio with the modification time kept is damage.
TEST_F(FormatsRun, CatalogueTellsTagEditsFromDamage) {
  fs::remove_all(Dir->File("cat"));
  const std::string File = Dir->Write("cat/a.flac", Intact);
  const auto HourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(File, HourAgo);
  const std::string Catalogue = Dir->File("catalogue.sqlite");
  fs::remove(Catalogue);
  const std::vector<std::string> Args = {"--catalogue=" + Catalogue, "--formats=flac", "--findings", "--json",
                                         Dir->File("cat")};
  const TRun First = Check(Args);
  ASSERT_EQ(First.Exit, 0) << First.Out;

  TBytes Tagged = Intact;
  const std::string Title = "TITLE=Aaaa";
  const auto At = std::search(Tagged.begin(), Tagged.end(), Title.begin(), Title.end());
  ASSERT_NE(At, Tagged.end());
  *(At + 6) = 'B';
  WriteFileBytes(File, Tagged);
  fs::last_write_time(File, HourAgo + std::chrono::minutes(1));
  const TRun Tags =
      Check({"--catalogue=" + Catalogue, "--formats=flac", "--findings=all", "--json", Dir->File("cat")});
  EXPECT_EQ(Tags.Exit, 0) << Tags.Out;
  EXPECT_EQ(Codes(Objects(Tags).at(0)), (std::vector<std::string>{"flac-ok", "tags-changed"}));

  Tagged[Tagged.size() / 2] ^= 0x10;
  WriteFileBytes(File, Tagged);
  fs::last_write_time(File, HourAgo + std::chrono::minutes(1));
  const TRun Damaged = Check(Args);
  EXPECT_EQ(Damaged.Exit, 1);
  EXPECT_EQ(Codes(Objects(Damaged).at(0)), (std::vector<std::string>{"flac-crc16", "audio-changed"}));
}

// Vorbis and Opus files: picked as "ogg", intact ones clean with and without --deep, a flipped
// bit, a cut and a lost page each found, the flipped bit by the decoder too.
TEST_F(FormatsRun, OggFilesAreWalkedPageByPage) {
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc);
  fs::remove_all(Dir->File("ogg"));
  fs::create_directories(Dir->File("ogg"));
  const TBytes Wav = ToneWav(48000, 2, 16, 48000 * 4);
  ASSERT_EQ(EncodeOgg(*Dir, "o.wav", Wav, "oggenc", "-q 4", "ogg/intact.ogg"), "");
  ASSERT_EQ(EncodeOgg(*Dir, "o.wav", Wav, "opusenc", "--bitrate 64", "ogg/intact.opus"), "");
  const TBytes Vorbis = ReadFileBytes(Dir->File("ogg/intact.ogg"));
  const TBytes Opus = ReadFileBytes(Dir->File("ogg/intact.opus"));
  TBytes Flipped = Vorbis;
  Flipped[Vorbis.size() / 2] ^= 0x08;
  Dir->Write("ogg/flipped.ogg", Flipped);
  Dir->Write("ogg/cut.opus",
             TBytes(Opus.begin(), Opus.begin() + static_cast<std::ptrdiff_t>(Opus.size() / 2)));
  // The third page of the Opus file left out: the first audio page after the two header pages.
  const std::vector<TTestPage> Pages = TestPages(Opus);
  ASSERT_GT(Pages.size(), 4u);
  TBytes Lost(Opus.begin(), Opus.begin() + static_cast<std::ptrdiff_t>(Pages[3].Pos));
  Lost.insert(Lost.end(), Opus.begin() + static_cast<std::ptrdiff_t>(Pages[4].Pos), Opus.end());
  Dir->Write("ogg/lost.opus", Lost);

  const TRun Plain = Check({"--json", "--findings", "--formats=ogg", Dir->File("ogg")});
  const TRun Deep = Check({"--json", "--findings", "--deep", "--formats=ogg", Dir->File("ogg")});
  EXPECT_EQ(Plain.Exit, 1);
  const auto P = Objects(Plain);
  const auto D = Objects(Deep);
  ASSERT_EQ(P.size(), 5u) << Plain.Out;
  ASSERT_EQ(D.size(), 5u) << Deep.Out;
  const struct {
    const char* Name;
    std::vector<std::string> Plain;
    std::vector<std::string> Deep;
    const char* LastFrame;
  } Cases[] = {
      {"cut.opus", {"ogg-eos"}, {"ogg-eos"}, "Last frame truncated"},
      {"flipped.ogg", {"ogg-crc"}, {"ogg-crc", "decode"}, ""},
      {"intact.ogg", {}, {}, ""},
      {"intact.opus", {}, {}, ""},
      {"lost.opus", {"ogg-lost"}, {"ogg-lost", "decode"}, ""},
  };
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    EXPECT_EQ(P[I]["name"], Cases[I].Name);
    EXPECT_EQ(P[I]["format"], "ogg");
    EXPECT_EQ(Codes(P[I]), Cases[I].Plain);
    EXPECT_EQ(Codes(D[I]), Cases[I].Deep);
    EXPECT_EQ(P[I]["last_frame"], Cases[I].LastFrame);
  }
  EXPECT_EQ(P[2]["playing_time_ms"], 4000);
  EXPECT_EQ(P[3]["playing_time_ms"], 4000);
  // The lost page is named where the stream goes on (where it was), and breaks the sequence.
  EXPECT_EQ(P[4]["findings"][0]["values"]["places"][0]["pos"], Pages[3].Pos);
  EXPECT_EQ(P[4]["sync_error_count"], 1);
}

// An Ogg Vorbis file re-tagged with a comment long enough to take pages of its own (every later
// page renumbered, its CRC recomputed) is a tag change; a flipped bit with the time kept is damage.
TEST_F(FormatsRun, CatalogueTellsOggRetagsFromDamage) {
  VELORIN_SKIP_WITHOUT(kOggenc, kVorbiscomment);
  fs::remove_all(Dir->File("ogg-cat"));
  fs::create_directories(Dir->File("ogg-cat"));
  ASSERT_EQ(EncodeOgg(*Dir, "v.wav", ToneWav(44100, 2, 16, 44100 * 3), "oggenc", "-q 3", "ogg-cat/a.ogg"),
            "");
  const std::string File = Dir->File("ogg-cat/a.ogg");
  const auto HourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(File, HourAgo);
  const std::string Catalogue = Dir->File("ogg-catalogue.sqlite");
  fs::remove(Catalogue);
  const std::vector<std::string> Args = {"--catalogue=" + Catalogue, "--formats=ogg", "--findings=all",
                                         "--json", Dir->File("ogg-cat")};
  ASSERT_EQ(Check(Args).Exit, 0);

  const std::string Retag = "vorbiscomment -w -t COMMENT=" + std::string(9000, 'x') + " " + ShellQuote(File);
  ASSERT_EQ(std::system(Retag.c_str()), 0);
  fs::last_write_time(File, HourAgo + std::chrono::minutes(1));
  const TRun Tags = Check(Args);
  EXPECT_EQ(Tags.Exit, 0) << Tags.Out;
  EXPECT_EQ(Codes(Objects(Tags).at(0)), (std::vector<std::string>{"ogg-ok", "tags-changed"}));

  TBytes Damaged = ReadFileBytes(File);
  Damaged[Damaged.size() * 3 / 4] ^= 0x01;
  WriteFileBytes(File, Damaged);
  fs::last_write_time(File, HourAgo + std::chrono::minutes(1));
  const TRun Flipped = Check(Args);
  EXPECT_EQ(Flipped.Exit, 1);
  EXPECT_EQ(Codes(Objects(Flipped).at(0)), (std::vector<std::string>{"ogg-crc", "audio-changed"}));
}

// The status line's counts are those of the findings: a tree with every kind of damage, MP3 and
// FLAC, run by the engine as the window runs it and by velorin-check --findings; each file counts
// once by its worst finding, and the checker's lines of a file come errors first.
TEST_F(FormatsRun, StatusCountsAreTheFindingsFiles) {
  fs::remove_all(Dir->File("counts"));
  fs::create_directories(Dir->File("counts"));
  const TBytes Mp3 = Frames(kMpeg1L3, kMpeg1L3Length, 20);
  const auto Part = [](const TBytes& B, std::size_t From, std::size_t To) {
    return TBytes(B.begin() + static_cast<std::ptrdiff_t>(From), B.begin() + static_cast<std::ptrdiff_t>(To));
  };
  const std::size_t Mid = 10 * kMpeg1L3Length;
  Dir->Write("counts/intact.mp3", Mp3);
  Dir->Write("counts/cut.mp3", Part(Mp3, 0, Mp3.size() - 100));
  Dir->Write("counts/gap.mp3", Cat({Part(Mp3, 0, Mid), Fill(500, 0x55), Part(Mp3, Mid, Mp3.size())}));
  Dir->Write("counts/two gaps.mp3",
             Cat({Part(Mp3, 0, Mid), Fill(70, 0x55), Part(Mp3, Mid, Mid + 2 * kMpeg1L3Length), Fill(9, 0x55),
                  Part(Mp3, Mid + 2 * kMpeg1L3Length, Mp3.size())}));
  Dir->Write("counts/tail.mp3", Cat({Mp3, Fill(300, 'J')}));
  Dir->Write("counts/start.mp3", Cat({Fill(300, 'J'), Mp3}));
  Dir->Write("counts/no frames.mp3", Fill(3000, 'x'));
  Dir->Write("counts/tag only.mp3", ID3v1Block("t"));
  const std::size_t Frame = static_cast<std::size_t>(FirstFrame());
  Dir->Write("counts/intact.flac", Intact);
  Dir->Write("counts/cut.flac", Part(Intact, 0, Intact.size() - 100));
  Dir->Write("counts/gap.flac", Cat({Part(Intact, 0, Frame + 5000), Fill(700, 0x55),
                                     Part(Intact, Frame + 5000, Intact.size())}));
  Dir->Write("counts/tail.flac", Cat({Intact, Fill(300, 'J')}));
  Dir->Write("counts/not.flac", Fill(3000, 'x'));

  fixtures::TFakeWindow W(Dir->File("counts"));
  TTestRun Run(W);
  Run.SetFormats(TFormatSet::All());
  Run.SetFindingOptions({.Enabled = true, .MusicCrc = true});
  Run.btn_ExecuteClick();
  ASSERT_EQ(W.Rows.size(), 13u) << testing::PrintToString(fixtures::Captions(W.Rows));
  TRunCounts Counts;
  std::map<std::string, std::string> Worst;
  for (const TResultRow& Row : W.Rows) {
    Counts.Add(Row);
    const TRowSeverity S = RowSeverity(Row);
    if (S != TRowSeverity::Fine) Worst[Row.Caption] = S == TRowSeverity::Error ? "error" : "warning";
    // Every fault the status picture shows is told by an error or warning.
    EXPECT_TRUE(Row.StateIndex == 0 || Row.HasProblemFinding()) << Row.Caption;
  }

  const TRun R = Check({"--findings", "--formats=all", Dir->File("counts")});
  EXPECT_EQ(R.Exit, 1) << R.Out;
  std::map<std::string, std::string> Listed;
  std::map<std::string, std::vector<std::string>> Severities;
  for (std::size_t Start = 0, End; (End = R.Out.find("\r\n", Start)) != std::string::npos; Start = End + 2) {
    const std::string Line = R.Out.substr(Start, End - Start);
    const std::size_t Name = Line.find('\t') + 1;
    const std::size_t Severity = Line.find('\t', Name) + 1;
    const std::string File = Line.substr(Name, Severity - 1 - Name);
    const std::string What = Line.substr(Severity, Line.find('\t', Severity) - Severity);
    Severities[File].push_back(What);
    if (What == "error" || !Listed.count(File)) Listed[File] = What;
  }
  EXPECT_EQ(Listed, Worst) << R.Out;
  EXPECT_EQ(Counts.Errors,
            std::count_if(Listed.begin(), Listed.end(), [](auto& L) { return L.second == "error"; }));
  EXPECT_EQ(Counts.Warnings,
            std::count_if(Listed.begin(), Listed.end(), [](auto& L) { return L.second == "warning"; }));
  for (const auto& [File, List] : Severities)
    EXPECT_TRUE(std::is_sorted(List.begin(), List.end())) << File;  // "error" < "warning"
  // What each kind of damage comes to.
  const std::map<std::string, std::string> Expected = {
      {"cut.mp3", "error"},      {"gap.mp3", "error"},     {"two gaps.mp3", "error"},
      {"tail.mp3", "warning"},   {"start.mp3", "warning"}, {"no frames.mp3", "error"},
      {"tag only.mp3", "error"}, {"cut.flac", "error"},    {"gap.flac", "error"},
      {"tail.flac", "warning"},  {"not.flac", "error"}};
  EXPECT_EQ(Worst, Expected);
  EXPECT_NE(
      R.Out.find("\tgap.mp3\terror\tsync\tSynchronization errors: 1, the largest gap 500 bytes (at 00104A"),
      std::string::npos)
      << R.Out;
  EXPECT_NE(R.Out.find("\tno frames.mp3\terror\tno-frames\t"), std::string::npos) << R.Out;

  // Problems first: errors, then warnings, then the rest, each by name.
  const TRun Sorted = Check({"--formats=all", "--sort", "problems", Dir->File("counts")});
  std::vector<std::string> Names;
  for (std::size_t Start = 0, End; (End = Sorted.Out.find("\r\n", Start)) != std::string::npos;
       Start = End + 2)
    Names.push_back(Sorted.Out.substr(Start, Sorted.Out.find('\t', Start) - Start));
  // Without findings a fault of the row's fields is an error: the tails count with the cuts, and
  // the FLAC frame the junk went into, which only its CRC tells, with the intact files.
  EXPECT_EQ(Names, (std::vector<std::string>{"cut.flac", "cut.mp3", "gap.mp3", "no frames.mp3", "not.flac",
                                             "tag only.mp3", "tail.flac", "tail.mp3", "two gaps.mp3",
                                             "gap.flac", "intact.flac", "intact.mp3", "start.mp3"}))
      << Sorted.Out;
  const TRun WithFindings =
      Check({"--json", "--findings", "--formats=all", "--sort=problems", Dir->File("counts")});
  Names.clear();
  for (const nlohmann::json& Object : Objects(WithFindings)) Names.push_back(Object["name"]);
  EXPECT_EQ(Names, (std::vector<std::string>{"cut.flac", "cut.mp3", "gap.flac", "gap.mp3", "no frames.mp3",
                                             "not.flac", "tag only.mp3", "two gaps.mp3", "start.mp3",
                                             "tail.flac", "tail.mp3", "intact.flac", "intact.mp3"}))
      << WithFindings.Out;
}

}  // namespace
}  // namespace velorin
