#include <gtest/gtest.h>

#include <functional>

#include "Exceptions.h"
#include "Mp3Bytes.h"
#include "tags/ID3Tags.h"

namespace velorin {
namespace {

using namespace std::string_view_literals;

// --- ID3v1 ---

struct TID3v1Case {
  const char* Name;
  std::function<void(TBytes&)> Edit;  // applied to a tag block with the magic and title "Song"
  bool Exists;
  std::string Title;
  std::string Comment;
  int Track;
  bool NoTrack;
};

std::ostream& operator<<(std::ostream& Out, const TID3v1Case& C) { return Out << C.Name; }

class ID3v1Decode : public ::testing::TestWithParam<TID3v1Case> {};

TEST_P(ID3v1Decode, Block) {
  const TID3v1Case& C = GetParam();
  TBytes Block = ID3v1Block("Song");
  C.Edit(Block);
  TID3v1Tag Tag;
  Tag.ReadFromBuffer(Block.data(), 128);
  EXPECT_EQ(Tag.Exists, C.Exists);
  if (!C.Exists) return;
  EXPECT_EQ(Tag.Title, C.Title);
  EXPECT_EQ(Tag.Comment, C.Comment);
  EXPECT_EQ(Tag.Track, C.Track);
  EXPECT_EQ(Tag.NoTrack, C.NoTrack);
}

const std::string k30 = "abcdefghijklmnopqrstuvwxyz0123";

INSTANTIATE_TEST_SUITE_P(
    Blocks, ID3v1Decode,
    ::testing::Values(
        TID3v1Case{"Plain", [](TBytes&) {}, true, "Song", "", 0, true},
        TID3v1Case{"LowerCaseMagic", [](TBytes& B) { Put(B, 0, Text("tag")); }, false, "", "", 0, true},
        TID3v1Case{"MagicWithBlank", [](TBytes& B) { Put(B, 0, Text("TA ")); }, false, "", "", 0, true},
        TID3v1Case{"TitleCutAtZeroByte", [](TBytes& B) { Put(B, 3, Text("Abcd\0xyz"sv)); }, true, "Abcd", "",
                   0, true},
        TID3v1Case{"TrailingBlanksAndControlsDropped", [](TBytes& B) { Put(B, 3, Text("Abcd  \t\x01 ")); },
                   true, "Abcd", "", 0, true},
        TID3v1Case{"LeadingBlanksKept", [](TBytes& B) { Put(B, 3, Text("  Abcd")); }, true, "  Abcd", "", 0,
                   true},
        // Bytes above 127 are text, not control characters, and are kept unconverted.
        TID3v1Case{"HighBytesKept", [](TBytes& B) { Put(B, 3, Text("Caf\xE9 \xA0")); }, true, "Caf\xE9 \xA0",
                   "", 0, true},
        TID3v1Case{"FullWidthTitle", [](TBytes& B) { Put(B, 3, Text(k30)); }, true, k30, "", 0, true},
        TID3v1Case{"Track7",
                   [](TBytes& B) {
                     Put(B, 97, Text(k30.substr(0, 28)));
                     B[125] = 0;
                     B[126] = 7;
                   },
                   true, "Song", k30.substr(0, 28), 7, false},
        TID3v1Case{"ZeroTrackIsNoTrack",
                   [](TBytes& B) {
                     Put(B, 97, Text("Note"));
                     B[125] = 0;
                     B[126] = 0;
                   },
                   true, "Song", "Note", 0, true},
        TID3v1Case{"NonZeroByte125IsCommentText",
                   [](TBytes& B) {
                     Put(B, 97, Text(k30));
                     B[126] = '7';
                   },
                   true, "Song", k30.substr(0, 29) + "7", 0, true}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ID3v1Genre, NamesByNumber) {
  const std::vector<std::pair<int, std::string>> Cases = {{0, "Blues"},
                                                          {79, "Hard Rock"},
                                                          {80, "Folk"},
                                                          {136, "Christian Gangs"},
                                                          {140, "Contemporary Ch?"},
                                                          {141, "Cristian Rock"},
                                                          {147, "Synthpop"},
                                                          {148, ""},
                                                          {255, ""}};
  for (const auto& [No, Name] : Cases) {
    SCOPED_TRACE(No);
    TID3v1Tag Tag;
    const TBytes Block = ID3v1Block("", static_cast<uint8_t>(No));
    Tag.ReadFromBuffer(Block.data(), 128);
    EXPECT_EQ(Tag.GenreNo, No);
    EXPECT_EQ(Tag.Genre, Name);
  }
}

// The tag is the last 128 bytes of the region from the stream's position, not of the stream.
TEST(ID3v1Stream, LooksAtTheLastBlockOfTheRegion) {
  const TBytes Bytes = Cat({Fill(50, 0x55), Fill(72), ID3v1Block("Inner"), Fill(20), ID3v1Block("Outer")});
  TMemoryStream Stream(Bytes);
  TID3v1Tag Tag;

  Stream.Seek(50);
  Tag.ReadFromStream(Stream, 200);
  EXPECT_TRUE(Tag.Exists);
  EXPECT_EQ(Tag.Title, "Inner");
  EXPECT_EQ(Stream.Position(), 250);

  Stream.Seek(122);
  Tag.ReadFromStream(Stream, 128);
  EXPECT_TRUE(Tag.Exists);

  Stream.Seek(123);
  Tag.ReadFromStream(Stream, 127);
  EXPECT_FALSE(Tag.Exists);
  EXPECT_EQ(Stream.Position(), 123);

  // A stream shorter than the region claims fails like any short read.
  Stream.Seek(static_cast<int64_t>(Bytes.size()) - 100);
  EXPECT_THROW(Tag.ReadFromStream(Stream, 200), EReadError);
}

// --- ID3v2 header and tag ---

struct TID3v2Case {
  const char* Name;
  TBytes Bytes;
  int64_t CountExtra;  // the region is the bytes plus this (negative: shorter than the tag)
  bool HeaderValid;
  bool Exists;
  int64_t TotalSize;
  std::size_t Frames;
};

std::ostream& operator<<(std::ostream& Out, const TID3v2Case& C) { return Out << C.Name; }

class ID3v2Read : public ::testing::TestWithParam<TID3v2Case> {};

TEST_P(ID3v2Read, ExistsAndTotalSize) {
  const TID3v2Case& C = GetParam();
  TBytes Bytes = C.Bytes;
  if (C.CountExtra > 0) Bytes = Cat({Bytes, Fill(C.CountExtra)});
  TMemoryStream Stream(Bytes);
  TID3v2Tag Tag;
  Tag.ReadFromStream(Stream, static_cast<int64_t>(C.Bytes.size()) + C.CountExtra);
  EXPECT_EQ(Tag.Header.Valid, C.HeaderValid);
  EXPECT_EQ(Tag.Exists(), C.Exists);
  EXPECT_EQ(Tag.TotalSize(), C.TotalSize);
  EXPECT_EQ(Tag.Frames.Count(), C.Frames);
  if (C.Exists) {
    EXPECT_EQ(Stream.Position(), C.TotalSize);
  }
}

const TBytes kTwoFrames =
    Cat({ID3v2Frame("TIT2", Cat({Fill(1), Text("Title")})), ID3v2Frame("TPE1", Text("xA"))});

INSTANTIATE_TEST_SUITE_P(
    Tags, ID3v2Read,
    ::testing::Values(
        TID3v2Case{"Version3", ID3v2Tag(kTwoFrames), 0, true, true, 38, 2},
        TID3v2Case{"Version2ParsedAlike", ID3v2Tag(kTwoFrames, 2), 0, true, true, 38, 2},
        TID3v2Case{"Version4", ID3v2Tag(kTwoFrames, 4), 0, true, true, 38, 2},
        TID3v2Case{"Version5NotRead", ID3v2Tag(kTwoFrames, 5), 0, true, false, 0, 0},
        TID3v2Case{"Version255Invalid", ID3v2Header(255, 0, 0, Synchsafe(0)), 10, false, false, 0, 0},
        TID3v2Case{"Revision255Invalid", ID3v2Header(3, 255, 0, Synchsafe(0)), 10, false, false, 0, 0},
        TID3v2Case{"SizeByte6TopBit", ID3v2Header(3, 0, 0, {0x80, 0, 0, 0}), 10, false, false, 0, 0},
        TID3v2Case{"SizeByte9TopBit", ID3v2Header(3, 0, 0, {0, 0, 0, 0x80}), 200, false, false, 0, 0},
        TID3v2Case{"LowerCaseMagic", Cat({Text("id3"), TBytes{3, 0, 0}, Synchsafe(0)}), 10, false, false, 0,
                   0},
        TID3v2Case{"FlagsNotChecked", ID3v2Header(3, 0, 0xFF, Synchsafe(4)), 4, true, true, 14, 0},
        // A footer (flag 0x10) is never counted.
        TID3v2Case{"FooterNotCounted", ID3v2Tag(kTwoFrames, 4, 0x10), 10, true, true, 38, 2},
        TID3v2Case{"EndsExactlyAtTheRegionEnd", ID3v2Tag(Fill(20)), 0, true, true, 30, 0},
        TID3v2Case{"OneByteBeyondTheRegion", ID3v2Tag(Fill(20)), -1, true, false, 0, 0},
        TID3v2Case{"SizeFarBeyondTheRegion", ID3v2Header(3, 0, 0, {0x7F, 0x7F, 0x7F, 0x7F}), 100, true, false,
                   0, 0},
        TID3v2Case{"EmptyBody", ID3v2Tag({}), 1, true, true, 10, 0},
        TID3v2Case{"ZeroBodyIsPadding", ID3v2Tag(Cat({Fill(30), kTwoFrames})), 0, true, true, 68, 0}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ID3v2Header, SynchsafeSize) {
  TID3V2Header H;
  const TBytes A = ID3v2Header(4, 1, 0x40, {0x00, 0x00, 0x02, 0x01});
  H.ReadFromBuffer(A.data());
  EXPECT_TRUE(H.Valid);
  EXPECT_EQ(H.Size, 257);
  EXPECT_EQ(H.Version, 4);
  EXPECT_EQ(H.Revision, 1);
  EXPECT_EQ(H.Flags, 0x40);
  const TBytes B = ID3v2Header(3, 0, 0, {0x7F, 0x7F, 0x7F, 0x7F});
  H.ReadFromBuffer(B.data());
  EXPECT_EQ(H.Size, 268435455);
  // Without the magic nothing but Valid changes.
  const TBytes C = Cat({Text("XYZ"), TBytes{2, 2, 2, 0, 0, 0, 1}});
  H.ReadFromBuffer(C.data());
  EXPECT_FALSE(H.Valid);
  EXPECT_EQ(H.Size, 268435455);
  EXPECT_EQ(H.Version, 3);
}

// Why a tag is left unread: a header with several faults gets the first of the reasons in this
// order. The reader reads exactly the tags the rule finds nothing against.
struct TUnreadCase {
  const char* Name;
  TBytes Header;
  int64_t Count;  // the region, header included
  TId3v2Reason Reason;
  bool Readable;  // whatever the region
};

std::ostream& operator<<(std::ostream& Out, const TUnreadCase& C) { return Out << C.Name; }

class ID3v2Unreadable : public ::testing::TestWithParam<TUnreadCase> {};

TEST_P(ID3v2Unreadable, ReasonAndReaderAgree) {
  const TUnreadCase& C = GetParam();
  EXPECT_EQ(TID3V2Header::Unreadable(C.Header.data(), C.Count), C.Reason);
  EXPECT_EQ(TID3V2Header::IsReadable(C.Header.data()), C.Readable);
  const TBytes Bytes = Cat({C.Header, Fill(C.Count - TID3V2Header::kSize)});
  TMemoryStream Stream(Bytes);
  TID3v2Tag Tag;
  Tag.ReadFromStream(Stream, C.Count);
  EXPECT_EQ(Tag.Exists(), C.Reason == TId3v2Reason::None);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ID3v2Unreadable,
    ::testing::Values(
        TUnreadCase{"Version3", ID3v2Header(3, 0, 0, Synchsafe(20)), 30, TId3v2Reason::None, true},
        TUnreadCase{"Version0", ID3v2Header(0, 0, 0, Synchsafe(0)), 11, TId3v2Reason::None, true},
        TUnreadCase{"Version4", ID3v2Header(4, 0, 0, Synchsafe(0)), 11, TId3v2Reason::None, true},
        TUnreadCase{"OneBytePastTheRegion", ID3v2Header(3, 0, 0, Synchsafe(20)), 29, TId3v2Reason::PastEnd,
                    true},
        TUnreadCase{"Version5", ID3v2Header(5, 0, 0, Synchsafe(0)), 20, TId3v2Reason::Version, false},
        TUnreadCase{"Version5BeforeTheSizeByte", ID3v2Header(5, 0, 0, {0, 0, 0, 0x80}), 20,
                    TId3v2Reason::Version, false},
        TUnreadCase{"Version255", ID3v2Header(255, 0, 0, Synchsafe(0)), 20, TId3v2Reason::VersionFF, false},
        TUnreadCase{"Revision255BeforeVersion5", ID3v2Header(5, 255, 0, Synchsafe(0)), 20,
                    TId3v2Reason::VersionFF, false},
        TUnreadCase{"SizeByte", ID3v2Header(3, 0, 0, {0x80, 0, 0, 0}), 20, TId3v2Reason::SizeByte, false},
        TUnreadCase{"SizeByteBeforePastTheRegion", ID3v2Header(4, 0, 0, {0x7F, 0x7F, 0x7F, 0xFF}), 20,
                    TId3v2Reason::SizeByte, false}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// --- ID3v2 frames ---

TEST(ID3v2Frames, ClassByIdentifier) {
  const std::vector<std::pair<std::string, std::string>> Cases = {
      {"TIT2", "text"},    {"TALB", "text"},    {"TXXX", "unknown"}, {"COMM", "comm"},
      {"comm", "unknown"}, {"tit2", "unknown"}, {"APIC", "unknown"}, {"T\x01\x02\x03", "text"}};
  TBytes Body;
  for (const auto& [ID, Kind] : Cases) Body = Cat({Body, ID3v2Frame(ID, Text("\x01xyz"))});
  TID3v2Tag Tag;
  Tag.ParseFrames(Body.data(), static_cast<int64_t>(Body.size()));
  ASSERT_EQ(Tag.Frames.Count(), Cases.size());
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].first);
    const TID3Frame& F = Tag.Frames[I];
    EXPECT_EQ(F.ID(), Cases[I].first);
    const std::string Kind = dynamic_cast<const TCommFrame*>(&F)      ? "comm"
                             : dynamic_cast<const TTextFrame*>(&F)    ? "text"
                             : dynamic_cast<const TUnknownFrame*>(&F) ? "unknown"
                                                                      : "?";
    EXPECT_EQ(Kind, Cases[I].second);
  }
}

TEST(ID3v2Frames, BodiesAreRawBytes) {
  const TBytes Body = Cat({
      ID3v2Frame("TIT2", Cat({TBytes{1}, Text("Ti"), Fill(1), Text("tle")})),
      ID3v2Frame("TPE1", TBytes{3}),
      ID3v2Frame("COMM",
                 Cat({TBytes{0}, Text("eng"), Text("desc"), Fill(1), Text("the"), Fill(1), Text("text")})),
      ID3v2Frame("PRIV", {}),
      ID3v2Frame("TXXX", Text("\0k\0v"sv)),
  });
  TID3v2Tag Tag;
  Tag.ParseFrames(Body.data(), static_cast<int64_t>(Body.size()));
  ASSERT_EQ(Tag.Frames.Count(), 5u);
  EXPECT_TRUE(Tag.Exists());

  const auto& Title = dynamic_cast<const TTextFrame&>(Tag.Frames[0]);
  EXPECT_EQ(Title.Encoding, 1);
  EXPECT_EQ(Title.Text, std::string("Ti\0tle", 6));
  const auto& Artist = dynamic_cast<const TTextFrame&>(Tag.Frames[1]);
  EXPECT_EQ(Artist.Encoding, 3);
  EXPECT_EQ(Artist.Text, "");
  const auto& Comment = dynamic_cast<const TCommFrame&>(Tag.Frames[2]);
  EXPECT_EQ(Comment.Language, (std::array<uint8_t, 3>{'e', 'n', 'g'}));
  EXPECT_EQ(Comment.Description, "desc");
  EXPECT_EQ(Comment.Text, std::string("the\0text", 8));
  const auto& Empty = dynamic_cast<const TUnknownFrame&>(Tag.Frames[3]);
  EXPECT_EQ(Empty.TotalSize(), 10);
  EXPECT_TRUE(Empty.Data.empty());
  const auto& User = dynamic_cast<const TUnknownFrame&>(Tag.Frames[4]);
  EXPECT_EQ(User.Data, Text("\0k\0v"sv));
}

// No field of a comment is read beyond the frame's body, however short or unterminated.
TEST(ID3v2Frames, ShortCommentBodies) {
  struct TCase {
    TBytes Body;
    uint8_t Encoding;
    std::array<uint8_t, 3> Language;
    std::string Description;
    std::string Text;
  };
  const std::vector<TCase> Cases = {
      {{}, 0, {0, 0, 0}, "", ""},
      {{1, 'd'}, 1, {'d', 0, 0}, "", ""},
      {Cat({TBytes{1}, Text("deu")}), 1, {'d', 'e', 'u'}, "", ""},
      {Cat({TBytes{1}, Text("deuNoTerminator")}), 1, {'d', 'e', 'u'}, "NoTerminator", ""},
      {Cat({TBytes{1}, Text("deu"), Fill(1)}), 1, {'d', 'e', 'u'}, "", ""},
  };
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(I);
    // A tail after the frame that must not be read as part of it.
    const TBytes Bytes = Cat({ID3v2Frame("COMM", Cases[I].Body), Text("XXXXXXXXXX")});
    TCommFrame F;
    F.ReadFromBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    EXPECT_EQ(F.Size, static_cast<int64_t>(Cases[I].Body.size()));
    EXPECT_EQ(F.Encoding, Cases[I].Encoding);
    EXPECT_EQ(F.Language, Cases[I].Language);
    EXPECT_EQ(F.Description, Cases[I].Description);
    EXPECT_EQ(F.Text, Cases[I].Text);
  }
}

// A frame that claims more than the body holds is kept with its header only and ends the list;
// sizes of 2^31 and more are plain unsigned sizes, not negative ones.
TEST(ID3v2Frames, OversizedFrameEndsTheList) {
  for (const uint32_t Declared : {35u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFF6u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(Declared);
    const TBytes Body = Cat({ID3v2Frame("TIT2", Text("\0One"sv)), Text("APIC"), BigEndian32(Declared),
                             Fill(2), Fill(20, 'x'), ID3v2Frame("TALB", Text("\0Two"sv))});
    TID3v2Tag Tag;
    Tag.ParseFrames(Body.data(), static_cast<int64_t>(Body.size()));
    ASSERT_EQ(Tag.Frames.Count(), 2u);
    const auto& Big = dynamic_cast<const TUnknownFrame&>(Tag.Frames[1]);
    EXPECT_EQ(Big.ID(), "APIC");
    EXPECT_EQ(Big.Size, int64_t{Declared});
    EXPECT_EQ(Big.TotalSize(), int64_t{Declared} + 10);
    EXPECT_TRUE(Big.Data.empty());
  }
}

TEST(ID3v2Frames, ExistsFalseEmptiesTheTag) {
  const TBytes Bytes = ID3v2Tag(kTwoFrames);
  TMemoryStream Stream(Bytes);
  TID3v2Tag Tag;
  Tag.ReadFromStream(Stream, static_cast<int64_t>(Bytes.size()));
  ASSERT_EQ(Tag.Frames.Count(), 2u);
  // Parsing appends; only writing false to Exists empties.
  Tag.ParseFrames(kTwoFrames.data(), static_cast<int64_t>(kTwoFrames.size()));
  EXPECT_EQ(Tag.Frames.Count(), 4u);
  Tag.SetExists(false);
  EXPECT_EQ(Tag.Frames.Count(), 0u);
  EXPECT_FALSE(Tag.Header.Valid);
  EXPECT_EQ(Tag.Header.Version, 3);
  EXPECT_EQ(Tag.TotalSize(), 0);
}

TEST(ID3v2Frames, WriteGivesTheLayoutThatIsRead) {
  TTextFrame Title;
  Title.FrameID = {'T', 'I', 'T', '2'};
  Title.Encoding = 1;
  Title.Text = "Name";
  Title.Size = 5;
  TCommFrame Comment;
  Comment.FrameID = {'C', 'O', 'M', 'M'};
  Comment.Language = {'e', 'n', 'g'};
  Comment.Description = "d";
  Comment.Text = "body";
  Comment.Size = 10;
  TUnknownFrame Other;
  Other.FrameID = {'P', 'R', 'I', 'V'};
  Other.Data = {1, 2, 3};
  Other.Size = 3;
  Other.Flags = {0x40, 0x01};

  TBytes Buffer = Fill(15 + 20 + 13);
  Title.WriteToBuffer(Buffer.data(), 15);
  Comment.WriteToBuffer(Buffer.data() + 15, 20);
  Other.WriteToBuffer(Buffer.data() + 35, 13);
  const TBytes CommBody = Cat({TBytes{0}, Text("eng"), Text("d"), Fill(1), Text("body")});
  EXPECT_EQ(Buffer, Cat({ID3v2Frame("TIT2", Text("\x01Name")), ID3v2Frame("COMM", CommBody), Text("PRIV"),
                         BigEndian32(3), TBytes{0x40, 0x01, 1, 2, 3}}));

  // Too little room: nothing is written.
  TBytes Small = Fill(14, 0xAA);
  Title.WriteToBuffer(Small.data(), 14);
  EXPECT_EQ(Small, Fill(14, 0xAA));
}

}  // namespace
}  // namespace velorin
