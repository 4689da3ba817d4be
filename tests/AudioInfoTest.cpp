#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>

#include "Exceptions.h"
#include "Mp3Bytes.h"
#include "TextFormats.h"
#include "mpeg/AudioInfo.h"

namespace velorin {
namespace {

constexpr int64_t kAny = INT64_MIN;  // a result the case does not pin down

// A tag whose body holds a confirmed frame pair: found only if the tag is not skipped.
TBytes TagHidingFrames() {
  return ID3v2Tag(Cat({ID3v2Frame("PRIV", Frames(kMpeg1L3, kMpeg1L3Length, 2)), Fill(50)}));
}

struct TInfoCase {
  const char* Name;
  std::function<TBytes()> Build;
  int64_t FirstFramePos;
  bool HeaderValid;
  int64_t AudioSize;
  int64_t FrameCount;
  int64_t AvgBitrate;
  int64_t Duration;
  bool ID3v1;
  int64_t ID3v2Size;
};

std::ostream& operator<<(std::ostream& Out, const TInfoCase& C) { return Out << C.Name; }

void ExpectPinned(int64_t Actual, int64_t Expected, const char* What) {
  if (Expected != kAny) {
    EXPECT_EQ(Actual, Expected) << What;
  }
}

void ExpectInfo(const TAudioInfo& Info, const TInfoCase& C) {
  EXPECT_EQ(Info.FirstFramePos(), C.FirstFramePos);
  EXPECT_EQ(Info.Header().Valid(), C.HeaderValid);
  ExpectPinned(Info.AudioSize(), C.AudioSize, "AudioSize");
  ExpectPinned(Info.FrameCount(), C.FrameCount, "FrameCount");
  ExpectPinned(Info.AvgBitrate(), C.AvgBitrate, "AvgBitrate");
  ExpectPinned(Info.Duration(), C.Duration, "Duration");
  EXPECT_EQ(Info.ID3v1().Exists, C.ID3v1);
  EXPECT_EQ(Info.ID3v2().TotalSize(), C.ID3v2Size);
  EXPECT_FALSE(Info.XingFound());
}

// Each case is analysed from memory and as a file: both streams must give the same results.
class Analyse : public ::testing::TestWithParam<TInfoCase> {
 protected:
  TTempDir FDir;
};

TEST_P(Analyse, StreamAndFile) {
  const TInfoCase& C = GetParam();
  const TBytes Bytes = C.Build();
  {
    SCOPED_TRACE("memory");
    TAudioInfo Info;
    TMemoryStream Stream(Bytes);
    Info.AnalyseStream(Stream, static_cast<int64_t>(Bytes.size()));
    ExpectInfo(Info, C);
  }
  {
    SCOPED_TRACE("file");
    TAudioInfo Info;
    Info.AnalyseFile(FDir.Write("case.mp3", Bytes));
    ExpectInfo(Info, C);
    EXPECT_EQ(Info.FileSize(), static_cast<int64_t>(Bytes.size()));
  }
}

const int64_t kTagSize = static_cast<int64_t>(TagHidingFrames().size());

INSTANTIATE_TEST_SUITE_P(
    Files, Analyse,
    ::testing::Values(
        TInfoCase{"Empty", [] { return TBytes{}; }, -1, false, -1, -1, 0, -1, false, 0},
        TInfoCase{"ThreeBytes",
                  [] {
                    return TBytes{0xFF, 0xFB, 0x90};
                  },
                  -1, false, kAny, -1, 0, -1, false, 0},
        TInfoCase{"NoHeaderAnywhere", [] { return Garbage(20000, 1); }, -1, false, kAny, -1, 0, -1, false, 0},
        TInfoCase{"Cbr1000000Bytes",
                  [] {
                    TBytes B = Frames(kMpeg1L3, kMpeg1L3Length, 2399);
                    B.resize(1000000);
                    return B;
                  },
                  0, true, 1000000, 2398, 128000, 62500, false, 0},
        TInfoCase{"CbrWithID3v1",
                  [] {
                    return Cat({Frames(kMpeg1L3, kMpeg1L3Length, 20), ID3v1Block("T")});
                  },
                  0, true, 8340, 20, 128000, 521, true, 0},
        TInfoCase{"ID3v2IsSkipped",
                  [] {
                    return Cat({TagHidingFrames(), Frames(kMpeg1L3, kMpeg1L3Length, 10)});
                  },
                  kTagSize, true, 4170, 10, 128000, 261, false, kTagSize},
        TInfoCase{"ID3v2SizeBeyondTheFile",
                  [] {
                    return Cat({ID3v2Header(3, 0, 0, {0x7F, 0x7F, 0x7F, 0x7F}),
                                Frames(kMpeg1L3, kMpeg1L3Length, 10)});
                  },
                  10, true, 4170, 10, 128000, 261, false, 0},
        // Ten bytes are too few for a tag to be read; eleven are not.
        TInfoCase{"TenBytesNoTagRead", [] { return ID3v2Tag({}); }, -1, false, kAny, -1, 0, -1, false, 0},
        TInfoCase{"ElevenBytesTagRead",
                  [] {
                    return Cat({ID3v2Tag({}), Fill(1)});
                  },
                  -1, false, kAny, -1, 0, -1, false, 10},
        // The header at 0 has no successor; the chain at 50 lies in the same 128-byte block and is
        // only picked up at its frame in the fourth block.
        TInfoCase{"UnconfirmedCandidateSkipsItsBlock",
                  [] {
                    TBytes B = Cat({Fill(50), Frames(kMpeg1L3, kMpeg1L3Length, 5)});
                    Put(B, 0, Frame(kMpeg1L3, 4));
                    return B;
                  },
                  467, true, 1668, 4, 128000, 104, false, 0},
        TInfoCase{"ConfirmedByAnyValidHeader",
                  [] {
                    return Cat({Frame(kMpeg1L3, kMpeg1L3Length), Frame(kMpeg2L3, kMpeg2L3Length)});
                  },
                  0, true, 625, 1, 128000, 39, false, 0},
        // The successor's header must end before the last byte: this one is not taken, and the
        // search goes on to find the successor itself.
        TInfoCase{"SuccessorHeaderEndsTheFile",
                  [] {
                    return Cat({Frame(kMpeg1L3, kMpeg1L3Length), Frame(kMpeg1L3, 4)});
                  },
                  417, true, 4, 0, 128000, 0, false, 0},
        // An ID3v1 tag is only looked for after the first frame.
        TInfoCase{"TagInsideTheFirstFrameIsNone",
                  [] {
                    TBytes B = Frames({0xFF, 0xE3, 0x18, 0x00}, 72, 2);
                    Put(B, 16, Text("TAG"));
                    return B;
                  },
                  0, true, 144, 2, 8000, 144, false, 0},
        TInfoCase{"AfterGarbage",
                  [] {
                    return Cat({Garbage(300, 2), Frames(kMpeg1L3, kMpeg1L3Length, 2)});
                  },
                  300, true, 834, 2, 128000, 52, false, 0},
        TInfoCase{"ScanLimitLastReachable",
                  [] { return Cat({Fill(10292), Frames(kMpeg1L3, kMpeg1L3Length, 2)}); }, 10292, true, 834, 2,
                  128000, 52, false, 0},
        TInfoCase{"ScanLimitOneBeyond",
                  [] { return Cat({Fill(10293), Frames(kMpeg1L3, kMpeg1L3Length, 2)}); }, -1, false, kAny, -1,
                  0, -1, false, 0},
        TInfoCase{"ScanLimitCountsFromTheTagEnd",
                  [] { return Cat({TagHidingFrames(), Fill(10292), Frames(kMpeg1L3, kMpeg1L3Length, 2)}); },
                  kTagSize + 10292, true, 834, 2, 128000, 52, false, kTagSize},
        // A lone frame in the first block is analysed from that frame although nothing confirms it.
        TInfoCase{"LoneShortFrame", [] { return Frame({0xFF, 0xE3, 0x18, 0x00}, 72); }, 0, true, 72, 1, 8000,
                  72, false, 0},
        // A lone frame longer than a block: later blocks have no candidate.
        TInfoCase{"LoneLongFrame", [] { return Frame(kMpeg1L3, kMpeg1L3Length); }, -1, true, kAny, kAny, kAny,
                  kAny, false, 0},
        TInfoCase{"FreeFormat", [] { return Frames({0xFF, 0xFB, 0x00, 0x64}, 4, 100); }, 0, true, 400, 100, 0,
                  0, false, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Xing header ---

struct TXingCase {
  const char* Name;
  std::function<TBytes()> Build;
  bool Found;
  int64_t Flags;
  int64_t Frames;
  int64_t Bytes;
  int64_t Quality;
  uint8_t Toc;
  int64_t FrameCount;
  int64_t AudioSize;
  int64_t AvgBitrate;
  int64_t Duration;
};

std::ostream& operator<<(std::ostream& Out, const TXingCase& C) { return Out << C.Name; }

class Xing : public ::testing::TestWithParam<TXingCase> {};

TEST_P(Xing, FieldsAndFigures) {
  const TXingCase& C = GetParam();
  const TBytes B = C.Build();
  TMemoryStream Stream(B);
  TAudioInfo Info;
  Info.AnalyseStream(Stream, static_cast<int64_t>(B.size()));
  ASSERT_EQ(Info.FirstFramePos(), 0);
  EXPECT_EQ(Info.XingFound(), C.Found);
  EXPECT_EQ(Info.Vbr(), C.Found);
  if (C.Found) {
    EXPECT_EQ(Info.XingFlags(), C.Flags);
    EXPECT_EQ(Info.XingFrames(), C.Frames);
    EXPECT_EQ(Info.XingBytes(), C.Bytes);
    EXPECT_EQ(Info.XingQuality(), C.Quality);
    EXPECT_EQ(Info.XingToc().front(), C.Toc);
    EXPECT_EQ(Info.XingToc().back(), C.Toc);
  }
  EXPECT_EQ(Info.FrameCount(), C.FrameCount);
  EXPECT_EQ(Info.AudioSize(), C.AudioSize);
  EXPECT_EQ(Info.AvgBitrate(), C.AvgBitrate);
  EXPECT_EQ(Info.Duration(), C.Duration);
}

// A Xing frame followed by plain frames of the same kind.
TBytes XingFile(const THeaderBytes& H, int64_t Length, int64_t SideInfo, const TXingFields& X,
                std::string_view Magic = "Xing") {
  return Cat({XingFrame(H, Length, SideInfo, X, Magic), Frames(H, Length, 5)});
}

const THeaderBytes kMpeg25 = {0xFF, 0xE3, 0x18, 0x00};  // 72-byte frames; Xing 21 bytes in

INSTANTIATE_TEST_SUITE_P(
    Files, Xing,
    ::testing::Values(
        TXingCase{"Mpeg1StereoAllFields", [] { return XingFile(kMpeg1L3, 417, 36, {15, 1000, 200000, 7, 55}); },
                  true, 15, 1000, 200000, 55, 7, 1000, 200000, 61251, 26122},
        TXingCase{"Mpeg1Mono", [] { return XingFile(kMpeg1L3Mono, 417, 21, {3, 500, 100000}); }, true, 3, 500,
                  100000, 0, 0, 500, 100000, 61251, 13061},
        TXingCase{"Mpeg2StereoNoByteCount", [] { return XingFile(kMpeg2L3, 208, 21, {1, 1000}); }, true, 1, 1000, 0,
                  0, 0, 1000, 1248, 0, 26122},
        TXingCase{"Mpeg2MonoWithToc", [] { return XingFile(kMpeg2L3Mono, 208, 13, {7, 1000, 50000, 9}); }, true, 7,
                  1000, 50000, 0, 9, 1000, 50000, 15313, 26122},
        // A frame holds 1152 samples in Layer II of every version, 384 in Layer I.
        TXingCase{"Mpeg2Layer2", [] { return XingFile({0xFF, 0xF5, 0x80, 0x00}, 417, 21, {1, 1000}); }, true, 1,
                  1000, 0, 0, 0, 1000, 2502, 0, 52245},
        TXingCase{"Mpeg1Layer1", [] { return XingFile({0xFF, 0xFF, 0xE0, 0x00}, 484, 36, {1, 1000}); }, true, 1,
                  1000, 0, 0, 0, 1000, 2904, 0, 8707},
        TXingCase{"QualityFollowsTheFlags", [] { return XingFile(kMpeg1L3, 417, 36, {8, 0, 0, 0, 55}); }, true, 8, 0,
                  0, 55, 0, 0, 2502, 0, 0},
        TXingCase{"FlagsZero", [] { return XingFile(kMpeg1L3, 417, 36, {0}); }, true, 0, 0, 0, 0, 0, 0, 2502, 0, 0},
        TXingCase{"LargestFrameAndByteCounts",
                  [] { return XingFile(kMpeg1L3, 417, 36, {3, 0x7FFFFFFF, 0x7FFFFFFF}); }, true, 3, 2147483647,
                  2147483647, 0, 0, 2147483647, 2147483647, 306, 56097532003},
        // A count with bit 31 set reads as an absent field, as with FlagsZero: the audio size
        // falls back to the bytes after the first frame, and nothing comes out negative.
        TXingCase{"NegativeCounts", [] { return XingFile(kMpeg1L3, 417, 36, {3, 0xFFFFFFFF, 0x80000000}); }, true,
                  3, 0, 0, 0, 0, 0, 2502, 0, 0},
        TXingCase{"InfoIsNoXing", [] { return XingFile(kMpeg1L3, 417, 36, {3, 1000, 2000}, "Info"); }, false, 0, 0,
                  0, 0, 0, 6, 2502, 128000, 156},
        TXingCase{"LowerCaseIsNoXing", [] { return XingFile(kMpeg1L3, 417, 36, {3, 1000, 2000}, "xing"); }, false,
                  0, 0, 0, 0, 0, 6, 2502, 128000, 156},
        TXingCase{"MonoLooksAt21Not36", [] { return XingFile(kMpeg1L3Mono, 417, 36, {3, 1000, 2000}); }, false, 0,
                  0, 0, 0, 0, 6, 2502, 128000, 156},
        // 120 bytes are read at offset 21: they must end before the last byte of the stream.
        TXingCase{"XingBlockReachesTheEnd",
                  [] {
                    TBytes B = XingFile(kMpeg25, 72, 21, {0});
                    B.resize(141);
                    return B;
                  },
                  false, 0, 0, 0, 0, 0, 1, 141, 8000, 141},
        TXingCase{"XingBlockEndsBeforeTheEnd",
                  [] {
                    TBytes B = XingFile(kMpeg25, 72, 21, {0});
                    B.resize(142);
                    return B;
                  },
                  true, 0, 0, 0, 0, 0, 0, 142, 0, 0},
        // The byte count is the audio size as it stands: the ID3v1 tag is not taken off it.
        TXingCase{"ByteCountAndID3v1",
                  [] { return Cat({XingFile(kMpeg1L3, 417, 36, {3, 10, 5000}), ID3v1Block()}); }, true, 3, 10,
                  5000, 0, 0, 10, 5000, 153257, 261}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- Streams, files and reuse ---

TEST(AnalyseStream, OffsetsAreRelativeToTheStartPosition) {
  const TBytes Region = Cat({TagHidingFrames(), Frames(kMpeg1L3, kMpeg1L3Length, 4), ID3v1Block("Inside")});
  const TBytes Bytes = Cat({Garbage(100, 3), Region, Fill(500), ID3v1Block("Outside")});
  TMemoryStream Stream(Bytes);
  TAudioInfo Info;

  Stream.Seek(100);
  Info.AnalyseStream(Stream, static_cast<int64_t>(Region.size()));
  EXPECT_EQ(Info.FirstFramePos(), kTagSize);
  EXPECT_EQ(Info.ID3v2().TotalSize(), kTagSize);
  EXPECT_EQ(Info.ID3v1().Title, "Inside");
  EXPECT_EQ(Info.AudioSize(), 4 * kMpeg1L3Length);

  // A count beyond the stream's end ends at the stream's end.
  Stream.Seek(100);
  Info.AnalyseStream(Stream, 1'000'000'000);
  EXPECT_EQ(Info.FirstFramePos(), kTagSize);
  EXPECT_EQ(Info.ID3v1().Title, "Outside");
  EXPECT_EQ(Info.AudioSize(), static_cast<int64_t>(Bytes.size()) - 100 - kTagSize - 128);

  Stream.Seek(static_cast<int64_t>(Bytes.size()) + 10);
  Info.AnalyseStream(Stream, 1000);
  EXPECT_EQ(Info.FirstFramePos(), -1);
  EXPECT_EQ(Info.AudioSize(), -1);
}

TEST(AnalyseFile, RecordsSizeDateAndAttributes) {
  TTempDir Dir;
  const std::string Path = Dir.Write("a.mp3", Frames(kMpeg1L3, kMpeg1L3Length, 3));
  const std::time_t When = 1'700'000'000;
  const utimbuf Times{When, When};
  ASSERT_EQ(::utime(Path.c_str(), &Times), 0);
  ::chmod(Path.c_str(), 0640);

  TAudioInfo Info;
  Info.AnalyseFile(Path);
  EXPECT_EQ(Info.FileSize(), 3 * kMpeg1L3Length);
  EXPECT_EQ(Info.FileDate(), DosDateTime(When));
  EXPECT_NE(Info.FileDate(), -1);
  EXPECT_TRUE(S_ISREG(Info.FileAttr()));
  EXPECT_EQ(Info.FileAttr() & 0777, 0640);
}

TEST(AnalyseFile, BlankNamesOpenNothing) {
  for (const std::string Name : {"", " ", " \t\n "}) {
    TAudioInfo Info;
    EXPECT_NO_THROW(Info.AnalyseFile(Name));
    EXPECT_EQ(Info.FileSize(), -1);
    EXPECT_EQ(Info.FileDate(), -1);
    EXPECT_EQ(Info.FileAttr(), 0);
    EXPECT_EQ(Info.FirstFramePos(), -1);
    EXPECT_EQ(Info.AudioSize(), -1);
  }
}

TEST(AnalyseFile, MissingFileThrowsOpenError) {
  TTempDir Dir;
  TAudioInfo Info;
  try {
    Info.AnalyseFile(Dir.File("missing.mp3"));
    FAIL() << "no exception";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.FileName(), Dir.File("missing.mp3"));
    EXPECT_EQ(E.SystemText(), "No such file or directory");
  }
}

// One object serves file after file: nothing of a file may show in the next one's results.
TEST(AnalyseFile, NothingCarriesOverToTheNextFile) {
  TTempDir Dir;
  const TBytes TagBody = Cat({ID3v2Frame("TIT2", Text("\x01One")), ID3v2Frame("TALB", Text("\x01Two"))});
  const std::string Rich = Dir.Write(
      "rich.mp3", Cat({ID3v2Tag(TagBody), XingFile(kMpeg1L3, 417, 36, {3, 10, 3000}), ID3v1Block("Tagged")}));
  const std::string Plain = Dir.Write("plain.mp3", Frames(kMpeg1L3, kMpeg1L3Length, 6));

  TAudioInfo Info;
  Info.AnalyseFile(Rich);
  Info.AnalyseFile(Rich);
  EXPECT_EQ(Info.ID3v2().Frames.Count(), 2u);
  EXPECT_TRUE(Info.XingFound());
  EXPECT_TRUE(Info.ID3v1().Exists);

  Info.AnalyseFile(Plain);
  EXPECT_FALSE(Info.XingFound());
  EXPECT_FALSE(Info.Vbr());
  EXPECT_FALSE(Info.ID3v1().Exists);
  EXPECT_FALSE(Info.ID3v2().Exists());
  EXPECT_EQ(Info.ID3v2().Frames.Count(), 0u);
  EXPECT_EQ(Info.FirstFramePos(), 0);
  EXPECT_EQ(Info.AudioSize(), 6 * kMpeg1L3Length);
  EXPECT_EQ(Info.FrameCount(), 6);
  EXPECT_EQ(Info.AvgBitrate(), kMpeg1L3Bps);

  Info.AnalyseFile(Dir.Write("none.mp3", Garbage(500, 4)));
  EXPECT_FALSE(Info.Header().Valid());
  EXPECT_EQ(Info.FrameCount(), -1);
  EXPECT_EQ(Info.AvgBitrate(), 0);
  EXPECT_EQ(Info.Duration(), -1);
}

}  // namespace
}  // namespace velorin
