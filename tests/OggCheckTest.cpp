// The Ogg walk on files encoded here by oggenc, opusenc and flac --ogg: intact encodes of every
// kind, chained ones included, give no fault, and each kind of damage, made in a copy of one
// encode of each codec, gives its own fact at its own position.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Mp3Bytes.h"
#include "OggEncode.h"
#include "WalkFacts.h"
#include "flac/FlacCrc.h"
#include "ogg/OggCheck.h"
#include "ogg/OggCrc.h"
#include "ogg/OggHeaders.h"

using namespace velorin;

namespace {

// Sample rate of every tone encoded here; Ms() divides by it to turn sample counts into
// milliseconds, so it must match the rate passed to ToneWav.
constexpr uint32_t kRate = 44100;

// One encode to make: the tool and its options, the tone's channels and length, and the codec the
// walk must report. Name is both the file stem in the suite's directory and, with dashes made
// underscores, the test name, so each Name must be unique.
struct TEncode {
  std::string Name;
  std::string Tool;
  std::string Options;
  unsigned Channels;
  uint32_t Samples;  // at kRate
  TOggCodec Codec;
};

// Built once on first call; the damage tests and the chained test pick encodes from it by Name, so
// renaming an entry means changing those names too.
const std::vector<TEncode>& Encodes() {
  static const std::vector<TEncode> kEncodes = {
      {"vorbis-q0-mono", "oggenc", "-q 0", 1, 2 * kRate, TOggCodec::Vorbis},
      {"vorbis-q0-stereo", "oggenc", "-q 0", 2, 2 * kRate, TOggCodec::Vorbis},
      {"vorbis-q5-mono", "oggenc", "-q 5", 1, 2 * kRate, TOggCodec::Vorbis},
      {"vorbis-q5-stereo", "oggenc", "-q 5", 2, 4 * kRate, TOggCodec::Vorbis},
      {"vorbis-q10-mono", "oggenc", "-q 10", 1, 2 * kRate, TOggCodec::Vorbis},
      {"vorbis-q10-stereo", "oggenc", "-q 10", 2, 2 * kRate, TOggCodec::Vorbis},
      {"opus-32", "opusenc", "--bitrate 32", 2, 2 * kRate, TOggCodec::Opus},
      {"opus-96", "opusenc", "--bitrate 96", 2, 8 * kRate, TOggCodec::Opus},
      {"opus-256", "opusenc", "--bitrate 256", 2, 2 * kRate, TOggCodec::Opus},
      {"opus-64-mono", "opusenc", "--bitrate 64", 1, 2 * kRate, TOggCodec::Opus},
      {"flac-stereo", "flac", "-5", 2, 4 * kRate, TOggCodec::Flac},
      {"flac-mono-tags", "flac", "-8 -T ARTIST=Someone --padding=5000", 1, 2 * kRate, TOggCodec::Flac},
  };
  return kEncodes;
}

// The encodes, made once for the suite.
class OggFiles {
 public:
  // Makes every encode in order into FDir, each from a fresh tone of its channel count and length.
  // FError holds what EncodeOgg returns.
  OggFiles() {
    for (const TEncode& E : Encodes()) {
      FError = EncodeOgg(FDir, E.Name + ".wav", ToneWav(kRate, E.Channels, 16, E.Samples), E.Tool, E.Options,
                         E.Name + ".ogg");
      // A failure stops the loop, so later encodes are never made; every test that reads files
      // first asserts Error() is empty for this reason.
      if (!FError.empty()) return;
    }
  }
  const std::string& Error() const { return FError; }
  std::string Path(const std::string& Name) const { return FDir.File(Name + ".ogg"); }
  TBytes Bytes(const std::string& Name) const { return ReadFileBytes(Path(Name)); }
  const TTempDir& Dir() const { return FDir; }

 private:
  // The directory holding all encodes; it lives as long as this object, which Files() keeps to the
  // end of the process.
  TTempDir FDir;
  std::string FError;
};

// The first call runs every encoder; later calls return the same object. Tests call
// VELORIN_SKIP_WITHOUT before this so a machine lacking the tools skips rather than failing in the
// encoders.
OggFiles& Files() {
  static OggFiles Instance;
  return Instance;
}

// Checks Bytes as a file, and again through a window of 4 KiB, where a page takes several maps
// and the packets cross them: both must find the same.
TOggResult CheckBytes(const TBytes& Bytes, bool Checksums = false) {
  // Each call writes into its own temporary directory, so checks do not share files.
  TTempDir Dir;
  const std::string Path = Dir.Write("damaged.ogg", Bytes);
  TOggChecker Checker;
  Checker.SetChecksums(Checksums);
  TOggResult R;
  Checker.Check(Path, R);
  // The second checker reads through a window of 4096 bytes; the default one is the reference it
  // must agree with.
  TOggChecker Small(4096);
  Small.SetChecksums(Checksums);
  TOggResult S;
  Small.Check(Path, S);
  EXPECT_EQ(S.Facts, R.Facts);
  EXPECT_EQ(S.SyncErrors, R.SyncErrors);
  EXPECT_EQ(S.CalculatedSize, R.CalculatedSize);
  EXPECT_EQ(S.LastFrame, R.LastFrame);
  EXPECT_EQ(S.Streams, R.Streams);
  // Digest is only compared when checksums were asked for, as it is only dereferenced then.
  if (Checksums) {
    EXPECT_EQ(S.Digest->AudioChecksum, R.Digest->AudioChecksum);
  }
  // Only the default checker's result goes back; the windowed one serves just for the comparisons
  // above.
  return R;
}

// Rounds to the nearest millisecond by adding half of kRate before the integer division. Example:
// 2 * 44100 = 88200 samples gives (88200000 + 22050) / 44100 = 2000; 23 samples give 45050 / 44100
// = 1.
int64_t Ms(int64_t Samples) { return (Samples * 1000 + kRate / 2) / kRate; }

// A page header has 27 fixed bytes, then one lacing byte per segment, then the body. Example: a
// page at 4000 with 17 lacing values has its body at 4000 + 27 + 17 = 4044.
std::size_t BodyPos(const TTestPage& P) { return P.Pos + 27 + P.Lacing.size(); }

// gtest prints a parameter through this overload, so failures show the encode's name instead of
// its raw bytes.
void PrintTo(const TEncode& E, std::ostream* Os) { *Os << E.Name; }

class OggIntactTest : public testing::TestWithParam<TEncode> {};

// Each encode checked whole; TestPages, the test's own parse of the pages, is the reference for
// counts, serial, granule and positions.
TEST_P(OggIntactTest, NoFaultAndTheRowOfAWholeFile) {
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc, kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TEncode& E = GetParam();
  const TBytes Bytes = Files().Bytes(E.Name);
  const std::vector<TTestPage> Pages = TestPages(Bytes);
  const TOggResult R = CheckBytes(Bytes);
  ASSERT_TRUE(R.Ogg);
  EXPECT_TRUE(Problems(R).empty()) << Describe(R);
  EXPECT_NE(FindFact(R, TOggFactId::Ok), nullptr) << Describe(R);
  EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);
  EXPECT_EQ(R.SyncErrorCount, 0);
  EXPECT_EQ(R.SyncErrorList, "");
  EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Bytes.size()));
  EXPECT_EQ(R.RealSize, static_cast<int64_t>(Bytes.size()));
  // Frames counts pages: every page of the file must be walked.
  EXPECT_EQ(R.Frames, static_cast<int64_t>(Pages.size()));
  EXPECT_EQ(R.Links, 1);
  EXPECT_EQ(R.Codec, E.Codec);
  ASSERT_EQ(R.Streams.size(), 1u);
  EXPECT_EQ(R.Streams[0].Codec, E.Codec);
  EXPECT_EQ(R.Streams[0].Channels, E.Channels);
  EXPECT_EQ(R.Streams[0].Rate, kRate);
  EXPECT_EQ(R.Streams[0].Serial, Pages[0].Serial);
  EXPECT_EQ(R.Streams[0].Pages, static_cast<int64_t>(Pages.size()));
  EXPECT_TRUE(R.Streams[0].Eos);
  EXPECT_EQ(R.Streams[0].LastGranule, Pages.back().Granule);
  // Opus playing time may differ from the tone's length by 1 ms either way; Vorbis and FLAC must
  // round to Ms(Samples) exactly.
  if (E.Codec == TOggCodec::Opus) {
    EXPECT_GT(R.Streams[0].PreSkip, 0u);
    EXPECT_NEAR(static_cast<double>(R.PlayingTime), static_cast<double>(Ms(E.Samples)), 1);
  } else {
    EXPECT_EQ(R.PlayingTime, Ms(E.Samples));
  }
  // The audio begins on the first page after the headers: the first with a granule position
  // beyond 0 (Vorbis, Opus) or the first holding a frame (FLAC).
  const auto First = std::find_if(Pages.begin(), Pages.end(), [&](const TTestPage& P) {
    // A FLAC frame's body starts with the byte 0xFF; Vorbis and Opus header pages carry granule
    // position 0, so the first page past 0 is the first audio page.
    return E.Codec == TOggCodec::Flac ? Bytes[BodyPos(P)] == 0xFF : P.Granule > 0;
  });
  ASSERT_NE(First, Pages.end());
  EXPECT_EQ(R.AudioBegin, static_cast<int64_t>(First->Pos));
}

// gtest test names may hold only letters, digits and underscores, so the dashes in encode names
// become underscores.
INSTANTIATE_TEST_SUITE_P(Encodes, OggIntactTest, testing::ValuesIn(Encodes()), [](const auto& Info) {
  std::string N = Info.param.Name;
  std::replace(N.begin(), N.end(), '-', '_');
  return N;
});

// Encodes one after the other: one link each, the playing times added, nothing wrong.
TEST(OggCheck, ChainedLinks) {
  // Three chains: two of Vorbis, two of Opus, and one mixing all three codecs that uses the same
  // encode twice.
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc, kFlac);
  ASSERT_EQ(Files().Error(), "");
  struct TChain {
    std::vector<std::string> Names;
  };
  for (const TChain& C : {TChain{{"vorbis-q0-mono", "vorbis-q5-stereo"}}, TChain{{"opus-32", "opus-256"}},
                          TChain{{"vorbis-q10-mono", "opus-96", "flac-stereo", "vorbis-q10-mono"}}}) {
    TBytes Bytes;
    int64_t Ms = 0;
    for (const std::string& Name : C.Names) {
      // Cat joins the parts, so each file is appended after the ones before it.
      Bytes = Cat({Bytes, Files().Bytes(Name)});
      // Each file is checked alone and its own playing time summed, so the chain's total is
      // compared with what the walk reports per file rather than with Ms().
      TOggChecker Checker;
      TOggResult One;
      Checker.Check(Files().Path(Name), One);
      Ms += One.PlayingTime;
    }
    const TOggResult R = CheckBytes(Bytes);
    EXPECT_TRUE(Problems(R).empty()) << C.Names[0] << ": " << Describe(R);
    EXPECT_EQ(R.Links, static_cast<int64_t>(C.Names.size()));
    EXPECT_EQ(R.StreamCount, static_cast<int64_t>(C.Names.size()));
    EXPECT_EQ(R.PlayingTime, Ms);
    EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);
    EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Bytes.size()));
    for (std::size_t I = 0; I < R.Streams.size(); ++I) EXPECT_EQ(R.Streams[I].Link, static_cast<int64_t>(I));
  }
}

// One kind of damage: what is done to a copy of a base encode, given its pages, and what the walk
// must find.
struct TDamage {
  // Used as the test name, joined after the base encode's name.
  std::string Name;
  // Takes the base encode by value and returns the damaged copy; an empty result means the damage
  // found no place to go, which the test rejects.
  std::function<TBytes(TBytes, const std::vector<TTestPage>&)> Damage;
  // Receives the pages of the undamaged file, so positions through At() are those before the
  // damage, and the damaged file's size.
  std::function<void(const TOggResult&, const std::vector<TTestPage>&, std::size_t Size)> Expect;
};

// The page the damage goes to: one of the audio pages in the middle.
std::size_t Middle(const std::vector<TTestPage>& P) { return P.size() / 2; }

// A page's offset in the undamaged file, as the int64_t the facts use for positions.
int64_t At(const std::vector<TTestPage>& P, std::size_t I) { return static_cast<int64_t>(P[I].Pos); }

// The fact must be present once, at Pos, with one listed position and one time, and be the only
// problem. The ASSERT returns from this helper only; the caller goes on.
void ExpectOnly(const TOggResult& R, TOggFactId Id, int64_t Pos) {
  const TOggFact* F = FindFact(R, Id);
  ASSERT_NE(F, nullptr) << Describe(R);
  EXPECT_EQ(F->Pos, Pos) << Describe(R);
  EXPECT_EQ(F->Count, 1) << Describe(R);
  EXPECT_EQ(F->Positions, (std::vector<int64_t>{Pos}));
  EXPECT_EQ(F->Times.size(), 1u);
  EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
}

std::vector<TDamage> Damages() {
  using TPages = const std::vector<TTestPage>&;
  return {
      {"bit-in-page",
       [](TBytes B, TPages P) {
         // Flips a bit halfway into the middle page, so its CRC fails while the page still has its
         // length and the next page is where expected: no sync error.
         B[P[Middle(P)].Pos + P[Middle(P)].Length / 2] ^= 0x10;
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::PageCrc, At(P, Middle(P)));
         EXPECT_EQ(FindFact(R, TOggFactId::PageCrc)->Part, static_cast<int64_t>(P.size()));
         EXPECT_EQ(R.SyncErrorCount, 0);
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);
       }},
      {"bit-in-last-page",
       [](TBytes B, TPages P) {
         // Three bytes before the file's end lies inside the last page's body, so the last page
         // fails its CRC and LastFrame is Invalid, yet the size still covers the whole file.
         B[P.back().Pos + P.back().Length - 3] ^= 0x01;
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t Size) {
         ExpectOnly(R, TOggFactId::PageCrc, At(P, P.size() - 1));
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Invalid);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size));
       }},
      {"bit-in-serial",
       [](TBytes B, TPages P) {
         // Bytes 14 to 17 of a page header hold the stream serial number; the bit flipped in its
         // second byte fails the CRC but does not move the next page.
         B[P[Middle(P)].Pos + 15] ^= 0x04;
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::PageCrc, At(P, Middle(P)));
         EXPECT_EQ(R.SyncErrorCount, 0);
       }},
      {"bit-in-segment-table",
       [](TBytes B, TPages P) {
         // Byte 27 is the first lacing value; flipping its low bit makes the page's computed
         // length differ by one byte, so besides the CRC fact one sync error names the page
         // before, the damaged page and the page after it.
         B[P[Middle(P)].Pos + 27] ^= 0x01;
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::PageCrc, At(P, Middle(P)));
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         // The time is copied from the found error, as only the three positions are checked.
         EXPECT_EQ(R.SyncErrors[0], (TOggSyncError{R.SyncErrors[0].Time, At(P, Middle(P) - 1),
                                                   At(P, Middle(P)), At(P, Middle(P) + 1)}));
       }},
      {"lost-page",
       [](TBytes B, TPages P) {
         const TTestPage& L = P[Middle(P)];
         // Removes the middle page whole: the later pages move down by its length, so the next
         // page sits at the middle page's old position, where the gap is both expected and found.
         B.erase(B.begin() + static_cast<std::ptrdiff_t>(L.Pos),
                 B.begin() + static_cast<std::ptrdiff_t>(L.Pos + L.Length));
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::LostPages, At(P, Middle(P)));
         // Part holds how many pages are missing: 1 here, 2 in the next case.
         EXPECT_EQ(FindFact(R, TOggFactId::LostPages)->Part, 1);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0].Last, At(P, Middle(P) - 1));
         EXPECT_EQ(R.SyncErrors[0].Expected, At(P, Middle(P)));
         EXPECT_EQ(R.SyncErrors[0].Found, At(P, Middle(P)));
         EXPECT_EQ(R.Frames, static_cast<int64_t>(P.size() - 1));
       }},
      {"two-pages-lost",
       [](TBytes B, TPages P) {
         const std::size_t K = Middle(P);
         // Erases from the start of the page before the middle to the end of the middle page: two
         // consecutive pages gone.
         B.erase(B.begin() + static_cast<std::ptrdiff_t>(P[K - 1].Pos),
                 B.begin() + static_cast<std::ptrdiff_t>(P[K].Pos + P[K].Length));
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::LostPages, At(P, Middle(P) - 1));
         EXPECT_EQ(FindFact(R, TOggFactId::LostPages)->Part, 2);
       }},
      {"repeated-page",
       [](TBytes B, TPages P) {
         const TTestPage& L = P[Middle(P)];
         // The copy is taken first; inserting a range of B into B itself would read through
         // iterators the insert invalidates.
         const TBytes Copy(B.begin() + static_cast<std::ptrdiff_t>(L.Pos),
                           B.begin() + static_cast<std::ptrdiff_t>(L.Pos + L.Length));
         // The copy goes straight after the original, so it sits where page Middle + 1 used to
         // start, the position the fact must name.
         B.insert(B.begin() + static_cast<std::ptrdiff_t>(L.Pos + L.Length), Copy.begin(), Copy.end());
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::RepeatedPages, At(P, Middle(P) + 1));
         EXPECT_EQ(FindFact(R, TOggFactId::RepeatedPages)->Part, 1);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0].Found, At(P, Middle(P) + 1));
       }},
      {"cut",
       [](TBytes B, TPages P) {
         // Ends the file 100 bytes into the middle page: the walk keeps up to the last whole page,
         // Middle - 1, which lacks the end-of-stream flag, so CalculatedSize stops at the middle
         // page while RealSize is the cut file's length.
         B.resize(P[Middle(P)].Pos + 100);
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t Size) {
         ExpectOnly(R, TOggFactId::NoEos, At(P, Middle(P) - 1));
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Truncated);
         EXPECT_EQ(R.CalculatedSize, At(P, Middle(P)));
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
       }},
      {"cut-in-capture",
       [](TBytes B, TPages P) {
         // Only two bytes of the middle page's four-byte capture pattern remain, yet the result
         // must match the cut above.
         B.resize(P[Middle(P)].Pos + 2);
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::NoEos, At(P, Middle(P) - 1));
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Truncated);
         EXPECT_EQ(R.CalculatedSize, At(P, Middle(P)));
       }},
      {"junk-between-pages",
       [](TBytes B, TPages P) {
         // 300 bytes of garbage put just before the middle page: the walk expects a page there,
         // finds it 300 bytes on, and still counts every page.
         const TBytes Junk = Garbage(300, 9);
         B.insert(B.begin() + static_cast<std::ptrdiff_t>(P[Middle(P)].Pos), Junk.begin(), Junk.end());
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::SyncJunk, At(P, Middle(P)));
         EXPECT_EQ(FindFact(R, TOggFactId::SyncJunk)->Part, 300);
         ASSERT_EQ(R.SyncErrors.size(), 1u);
         EXPECT_EQ(R.SyncErrors[0].Expected, At(P, Middle(P)));
         EXPECT_EQ(R.SyncErrors[0].Found, At(P, Middle(P)) + 300);
         EXPECT_EQ(R.LargestGap, 300);
         EXPECT_EQ(R.Frames, static_cast<int64_t>(P.size()));
       }},
      {"granule-back",
       [](TBytes B, TPages P) {
         const std::size_t K = Middle(P);
         // Bytes 6 to 13 of the header hold the granule position; zeroing them puts this page's
         // granule below the earlier pages'. The CRC is then recomputed so only the granule is at
         // fault.
         for (std::size_t I = 0; I < 8; ++I) B[P[K].Pos + 6 + I] = 0;
         FixPageCrc(B, P[K].Pos);
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::Granule, At(P, Middle(P)));
         EXPECT_EQ(R.SyncErrorCount, 0);
       }},
      {"granule-ahead",
       [](TBytes B, TPages P) {
         const std::size_t K = Middle(P);
         B[P[K].Pos + 6 + 4] = 0x01;  // 2^32 samples on
         FixPageCrc(B, P[K].Pos);
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::Granule, At(P, Middle(P)));
       }},
      {"eos-cleared",
       [](TBytes B, TPages P) {
         // Byte 5 holds the header flags, where 4 marks end of stream; clearing it on the last
         // page gives NoEos there while the file itself still ends complete.
         B[P.back().Pos + 5] &= ~4;
         FixPageCrc(B, P.back().Pos);
         return B;
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         ExpectOnly(R, TOggFactId::NoEos, At(P, P.size() - 1));
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);
       }},
      {"continued-flag-set",
       [](TBytes B, TPages P) {
         // A page after one that ends with a whole packet says it goes on with one.
         for (std::size_t K = Middle(P); K + 1 < P.size(); ++K)
           if (P[K].Lacing.back() != 255) {
             // Flag 1 means the page goes on with a packet begun before. A page whose last lacing
             // value is 255 ends mid-packet, making the flag right on its successor, so the search
             // skips such pages.
             B[P[K + 1].Pos + 5] |= 1;
             FixPageCrc(B, P[K + 1].Pos);
             return B;
           }
         // No page past the middle ends a packet; the empty result fails the test's check.
         return TBytes{};
       },
       [](const TOggResult& R, TPages P, std::size_t) {
         // Repeats the damage's search to find which page got the flag.
         std::size_t K = Middle(P);
         while (P[K].Lacing.back() == 255) ++K;
         ExpectOnly(R, TOggFactId::Continuation, At(P, K + 1));
       }},
      {"junk-after-pages",
       [](TBytes B, TPages) {
         // 500 bytes of garbage after the last page: the walk must stop its size at the old end
         // and report the rest as junk of 500 bytes.
         return Cat({B, Garbage(500, 4)});
       },
       [](const TOggResult& R, TPages, std::size_t Size) {
         const TOggFact* J = FindFact(R, TOggFactId::EndJunk);
         ASSERT_NE(J, nullptr) << Describe(R);
         EXPECT_EQ(J->Pos, static_cast<int64_t>(Size - 500));
         EXPECT_EQ(J->Count, 500);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size - 500));
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size));
       }},
      {"id3v2-before",
       [](TBytes B, TPages) {
         // An ID3v2 tag put before the first page. MarkerPos, where the pages begin, is the tag's
         // length, so it must exceed the 10-byte ID3v2 header; the size counts the tag.
         return Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), B});
       },
       [](const TOggResult& R, TPages, std::size_t Size) {
         const TOggFact* T = FindFact(R, TOggFactId::Id3v2Start);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Count, R.MarkerPos);
         EXPECT_GT(R.MarkerPos, 10);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
         EXPECT_EQ(R.CalculatedSize, static_cast<int64_t>(Size));
       }},
      {"id3v1-after",
       [](TBytes B, TPages) {
         // ID3v1 is a fixed 128-byte block at the end, so the real size and the computed one both
         // stop 128 bytes short.
         return Cat({B, ID3v1Block("Title")});
       },
       [](const TOggResult& R, TPages, std::size_t Size) {
         const TOggFact* T = FindFact(R, TOggFactId::EndTag);
         ASSERT_NE(T, nullptr) << Describe(R);
         EXPECT_EQ(T->Kind, "ID3v1");
         EXPECT_EQ(T->Pos, static_cast<int64_t>(Size - 128));
         EXPECT_TRUE(R.Id3v1);
         EXPECT_EQ(R.RealSize, static_cast<int64_t>(Size - 128));
         EXPECT_EQ(R.CalculatedSize, R.RealSize);
         EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
       }},
  };
}

// One encode of each codec; Combine pairs each with every damage, so 3 bases times 17 damages make
// 51 tests.
const std::vector<std::string> kBases = {"vorbis-q5-stereo", "opus-96", "flac-stereo"};

void PrintTo(const TDamage& D, std::ostream* Os) { *Os << D.Name; }

class OggDamageTest : public testing::TestWithParam<std::tuple<std::string, TDamage>> {};

TEST_P(OggDamageTest, FoundWithItsFactAndPosition) {
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc, kFlac);
  ASSERT_EQ(Files().Error(), "");
  // Structured binding over the tuple: the base encode's name and the damage.
  const auto& [Base, D] = GetParam();
  const TBytes Bytes = Files().Bytes(Base);
  const std::vector<TTestPage> Pages = TestPages(Bytes);
  // At least seven pages so that the pages before and after the middle one are audio pages that
  // exist.
  ASSERT_GE(Pages.size(), 7u);
  const TBytes Damaged = D.Damage(Bytes, Pages);
  ASSERT_FALSE(Damaged.empty());
  const TOggResult R = CheckBytes(Damaged);
  ASSERT_TRUE(R.Ogg);
  D.Expect(R, Pages, Damaged.size());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OggDamageTest,
                         testing::Combine(testing::ValuesIn(kBases), testing::ValuesIn(Damages())),
                         [](const auto& Info) {
                           // Names such as opus_96_bit_in_page: base first, then the damage.
                           std::string N = std::get<0>(Info.param) + "_" + std::get<1>(Info.param).Name;
                           std::replace(N.begin(), N.end(), '-', '_');
                           return N;
                         });

// A codec header changed (the page's CRC made right again): damaged where a field cannot be,
// missing where another packet stands in its place.
TEST(OggCheck, CodecHeaders) {
  VELORIN_SKIP_WITHOUT(kOggenc, kOpusenc, kFlac);
  ASSERT_EQ(Files().Error(), "");
  struct TCase {
    std::string Base;
    // Pages 0 and 1 are the first two header pages, each holding a single codec header in these
    // encodes.
    std::size_t Page;    // 0 the first header's, 1 the next
    std::size_t Offset;  // into the page's body
    uint8_t Value;
    TOggFactId Id;
    std::string Kind;
  };
  // Offsets follow each header's layout: Vorbis channels at 11 and block sizes at 28, the comment
  // packet's type at 0 and vendor length from 7; OpusHead version at 8 and channels at 9, OpusTags
  // ending its signature at 7 and its vendor length at 8 to 11; the FLAC mapping's version at 5
  // and its fLaC marker at 9, then the metadata block's type at 0 and length from 1 to 3.
  const TCase Cases[] = {
      {"vorbis-q5-stereo", 0, 11, 0, TOggFactId::HeaderDamaged, "Vorbis identification: channels"},
      {"vorbis-q5-stereo", 0, 28, 0xE5, TOggFactId::HeaderDamaged, "Vorbis identification: block sizes"},
      {"vorbis-q5-stereo", 1, 0, 7, TOggFactId::HeaderMissing, "Vorbis comment"},
      {"vorbis-q5-stereo", 1, 7, 0xFF, TOggFactId::HeaderDamaged, "Vorbis comment: comment lengths"},
      {"opus-96", 0, 8, 0x10, TOggFactId::HeaderDamaged, "OpusHead: version"},
      {"opus-96", 0, 9, 0, TOggFactId::HeaderDamaged, "OpusHead: channels"},
      {"opus-96", 1, 7, 'z', TOggFactId::HeaderMissing, "OpusTags"},
      {"opus-96", 1, 11, 0x7F, TOggFactId::HeaderDamaged, "OpusTags: comment lengths"},
      {"flac-stereo", 0, 5, 2, TOggFactId::HeaderDamaged, "FLAC mapping: version"},
      {"flac-stereo", 0, 9, 'F', TOggFactId::HeaderDamaged, "FLAC mapping: marker"},
      {"flac-stereo", 1, 0, 0x7F, TOggFactId::HeaderMissing, "FLAC metadata"},
      {"flac-stereo", 1, 3, 0xFF, TOggFactId::HeaderDamaged, "FLAC metadata: length"},
  };
  for (const TCase& C : Cases) {
    TBytes B = Files().Bytes(C.Base);
    const std::vector<TTestPage> Pages = TestPages(B);
    // Writes the byte into the body and recomputes the page's CRC, so only the header check can
    // find it; the last assertion makes sure no CRC fact appears.
    B[BodyPos(Pages[C.Page]) + C.Offset] = C.Value;
    FixPageCrc(B, Pages[C.Page].Pos);
    const TOggResult R = CheckBytes(B);
    const TOggFact* F = FindFact(R, C.Id);
    ASSERT_NE(F, nullptr) << C.Kind << ": " << Describe(R);
    EXPECT_EQ(F->Kind, C.Kind) << Describe(R);
    EXPECT_EQ(F->Pos, static_cast<int64_t>(Pages[C.Page].Pos)) << C.Kind;
    EXPECT_EQ(FindFact(R, TOggFactId::PageCrc), nullptr) << C.Kind;
  }
}

// An Ogg FLAC frame whose bytes changed before its page was made: the page is intact, the frame's
// CRC-16 (or its header's CRC-8) tells.
TEST(OggCheck, OggFlacFrameCrcs) {
  VELORIN_SKIP_WITHOUT(kFlac);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Base = Files().Bytes("flac-stereo");
  const std::vector<TTestPage> Pages = TestPages(Base);
  // The first page that begins with a frame, and how long its first packet is.
  const auto P = std::find_if(Pages.begin(), Pages.end(), [&](const TTestPage& X) {
    // The body must start with 0xFF and the page must not carry flag 1, so the body opens with the
    // start of a frame and not the rest of an earlier packet.
    return Base[BodyPos(X)] == 0xFF && (X.Flags & 1) == 0;
  });
  ASSERT_NE(P, Pages.end());
  struct TCase {
    std::size_t Offset;
    TOggFactId Id;
  };
  // 200 bytes in lies past the frame header, failing the frame's CRC-16; 4 bytes in lies within
  // the header, failing its CRC-8.
  for (const TCase& C : {TCase{200, TOggFactId::FlacCrc16}, TCase{4, TOggFactId::FlacHeader}}) {
    TBytes B = Base;
    B[BodyPos(*P) + C.Offset] ^= 0x01;
    // The page CRC is made right again so the page itself stays intact.
    FixPageCrc(B, P->Pos);
    const TOggResult R = CheckBytes(B);
    ExpectOnly(R, C.Id, static_cast<int64_t>(P->Pos));
    if (C.Id == TOggFactId::FlacCrc16) {
      EXPECT_GT(FindFact(R, C.Id)->Part, 10);
    }
  }
}

TEST(OggCheck, OtherFilesAreNotOgg) {
  // Empty input, a three-byte start, garbage, a native FLAC start and an ID3v2 tag before a WAV
  // start: none is Ogg, none gives a fact or a page. This part needs no encoder and runs before
  // the skip.
  for (const TBytes& Bytes : {TBytes{}, Text("Ogg"), Garbage(5000, 3), Cat({Text("fLaC"), Fill(100)}),
                              Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), Text("RIFF")})}) {
    const TOggResult R = CheckBytes(Bytes);
    EXPECT_FALSE(R.Ogg);
    EXPECT_TRUE(R.Facts.empty());
    EXPECT_EQ(R.Frames, 0);
    EXPECT_FALSE(LooksLikeOgg(Bytes.data(), Bytes.size()));
  }
  VELORIN_SKIP_WITHOUT(kOggenc);
  ASSERT_EQ(Files().Error(), "");
  const TBytes Ogg = Files().Bytes("vorbis-q0-mono");
  // The first 14 bytes of a real encode are enough for the sniff to say Ogg.
  EXPECT_TRUE(LooksLikeOgg(Ogg.data(), 14));
  const TBytes Tagged = Cat({ID3v2Tag(ID3v2Frame("TIT2", Text("\3Title"))), Ogg});
  // The sniff looks past a leading ID3v2 tag to the pages after it.
  EXPECT_TRUE(LooksLikeOgg(Tagged.data(), Tagged.size()));
}

// A re-tag that adds a header page renumbers every audio page and makes their CRCs anew: the
// audio checksum stays, the tags' changes; a flipped audio bit changes the audio checksum alone.
TEST(OggCheck, AudioChecksumCoversTheAudioPacketsOnly) {
  VELORIN_SKIP_WITHOUT(kOggenc, kVorbiscomment);
  ASSERT_EQ(Files().Error(), "");
  const std::string Base = "vorbis-q5-stereo";
  const TBytes Bytes = Files().Bytes(Base);
  const TOggResult Before = CheckBytes(Bytes, true);
  ASSERT_NE(Before.Digest, nullptr);
  // Without damage the audio runs to the file's last byte.
  EXPECT_EQ(Before.Digest->AudioEnd, static_cast<int64_t>(Bytes.size()));

  const std::string Retagged = Files().Dir().File("retagged.ogg");
  // An 80000-byte comment makes the comment header fill more pages, so every later page gets a new
  // sequence number and CRC; the assertion below checks the last page's number moved.
  const std::string Command = "vorbiscomment -w -t ARTIST=Someone -t COMMENT=" + std::string(80000, 'x') +
                              " " + ShellQuote(Files().Path(Base)) + " " + ShellQuote(Retagged);
  ASSERT_EQ(std::system(Command.c_str()), 0) << Command;
  const TBytes Tagged = ReadFileBytes(Retagged);
  ASSERT_NE(TestPages(Tagged).back().Sequence, TestPages(Bytes).back().Sequence);
  const TOggResult After = CheckBytes(Tagged, true);
  EXPECT_TRUE(Problems(After).empty()) << Describe(After);
  EXPECT_EQ(After.Digest->AudioChecksum, Before.Digest->AudioChecksum);
  EXPECT_NE(After.Digest->TagsChecksum, Before.Digest->TagsChecksum);

  TBytes Flipped = Bytes;
  // 100 bytes before the end lies in the last page's audio, so only the audio checksum may change;
  // the page CRC fails too, but only the checksums are compared.
  Flipped[Flipped.size() - 100] ^= 1;
  const TOggResult Changed = CheckBytes(Flipped, true);
  EXPECT_NE(Changed.Digest->AudioChecksum, Before.Digest->AudioChecksum);
  EXPECT_EQ(Changed.Digest->TagsChecksum, Before.Digest->TagsChecksum);
}

// A stream of a codec the walk does not read, made here: a BOS page, then pages of one byte each.
TBytes OneBytePages(int Count) {
  // MakePage takes flags, granule, serial, sequence, lacing and body: here a BOS page (flag 2) of
  // serial 77 with a 5-byte body, then Count pages of one byte each, granule and sequence both I,
  // the last flagged end of stream (4). The result has Count + 1 pages.
  TBytes B = MakePage(2, 0, 77, 0, {5}, Text("\x80kate"));
  for (int I = 1; I <= Count; ++I) {
    const TBytes Page =
        MakePage(I == Count ? 4 : 0, I, 77, static_cast<uint32_t>(I), {1}, TBytes{static_cast<uint8_t>(I)});
    B.insert(B.end(), Page.begin(), Page.end());
  }
  return B;
}

// Bad input: the walk ends, with a clear finding, its lists bounded.
TEST(OggCheck, ManyPagesAndPagesPastTheEnd) {
  // 100000 pages plus the BOS page: the walk must reach the end and name the codec as Kate without
  // counting it a problem.
  const TBytes Many = OneBytePages(100000);
  const TOggResult R = CheckBytes(Many);
  EXPECT_TRUE(Problems(R).empty()) << Describe(R);
  EXPECT_EQ(R.Frames, 100001);
  const TOggFact* Other = FindFact(R, TOggFactId::OtherCodec);
  ASSERT_NE(Other, nullptr);
  EXPECT_EQ(Other->Kind, "Kate");
  EXPECT_EQ(R.LastFrame, TOggLastFrame::Complete);

  // A page claiming 255 segments of 255 bytes after the last.
  TBytes Claim = Text("OggS");
  // The 27 header bytes hold only the capture pattern and zeroes; byte 26, the segment count,
  // becomes 255, and each of the 255 lacing values 255, claiming 65025 body bytes where only 1000
  // follow. The walk must stop before this page, keeping Small's 21 pages.
  Claim.resize(27, 0);
  Claim[26] = 255;
  Claim.resize(27 + 255, 255);
  const TBytes Small = OneBytePages(20);
  const TOggResult C = CheckBytes(Cat({Small, Claim, Fill(1000, 7)}));
  EXPECT_EQ(C.LastFrame, TOggLastFrame::Truncated) << Describe(C);
  EXPECT_EQ(C.CalculatedSize, static_cast<int64_t>(Small.size()));
  EXPECT_EQ(C.Frames, 21);

  // Pages whose every CRC fails, and junk holding capture patterns.
  TBytes Bad = Small;
  // The BOS page is 33 bytes and each later page 29, so the 21 changes fall one per page: the
  // first in its CRC field, each later one 18 bytes in; every CRC fails.
  for (std::size_t I = 22; I < Bad.size(); I += 29) Bad[I] ^= 0x55;
  const TOggResult F = CheckBytes(Bad);
  // However many faults, the lists stay within their limits.
  EXPECT_LE(static_cast<int64_t>(F.SyncErrors.size()), TOggChecker::kMaxListedSyncErrors);
  for (const TOggFact& X : F.Facts) EXPECT_LE(X.Positions.size(), kListedPositions + 1);
  TBytes Junk;
  for (int I = 0; I < 2000; ++I) {
    // Each piece is a capture pattern, version 0 and flags 0, then 30 garbage bytes: 36 bytes,
    // 72000 for the 2000 pieces, placed between two complete streams.
    const TBytes Piece = Cat({Text("OggS"), TBytes{0, 0}, Garbage(30, static_cast<uint32_t>(I))});
    Junk.insert(Junk.end(), Piece.begin(), Piece.end());
  }
  const TBytes Second = OneBytePages(3);
  const TOggResult J = CheckBytes(Cat({Small, Junk, Second}));
  // The junk is found (as junk, or as pages failing their CRC where it looks like page headers),
  // and the second link after it.
  ASSERT_FALSE(J.SyncErrors.empty()) << Describe(J);
  // The first sync error starts where Small ends, the last finds the page at the start of Second.
  EXPECT_EQ(J.SyncErrors[0].Expected, static_cast<int64_t>(Small.size()));
  EXPECT_EQ(J.SyncErrors.back().Found, static_cast<int64_t>(Small.size() + Junk.size()));
  EXPECT_TRUE(FindFact(J, TOggFactId::PageCrc) != nullptr || FindFact(J, TOggFactId::SyncJunk) != nullptr);
  // Second begins after Small's end of stream, so it is a new link.
  EXPECT_EQ(J.Links, 2);
  EXPECT_EQ(J.LastFrame, TOggLastFrame::Complete);
}

// Streams begun more than a link keeps: their pages are walked for the CRC alone.
TEST(OggCheck, StreamsBeyondTheLimit) {
  TBytes B;
  // 100 BOS pages of serials 0 to 99, then one end-of-stream page for each: a single link starting
  // 100 streams.
  for (uint32_t S = 0; S < 100; ++S) B = Cat({B, MakePage(2, 0, S, 0, {5}, Text("\x80kate"))});
  for (uint32_t S = 0; S < 100; ++S) B = Cat({B, MakePage(4, 1, S, 1, {1}, TBytes{1})});
  const TOggResult R = CheckBytes(B);
  EXPECT_EQ(R.Frames, 200);
  EXPECT_EQ(R.StreamCount, static_cast<int64_t>(TOggChecker::kMaxStreams));
  EXPECT_EQ(R.Links, 1);
  EXPECT_EQ(R.Streams.size(), TOggChecker::kMaxListedStreams);
  const TOggFact* T = FindFact(R, TOggFactId::TooManyStreams);
  ASSERT_NE(T, nullptr) << Describe(R);
  // Each stream past kMaxStreams has two pages, its BOS page and its end page, and each counts
  // once.
  EXPECT_EQ(T->Count, 2 * (100 - static_cast<int64_t>(TOggChecker::kMaxStreams)));
  EXPECT_EQ(Problems(R).size(), 1u) << Describe(R);
}

// Flags and page fields that break a stream's rules, on pages made here: each is its own fact at
// its page.
TEST(OggCheck, StreamRules) {
  // Every page made here belongs to serial 77.
  auto Kate = [](uint8_t Flags, int64_t Granule, uint32_t Sequence, const std::vector<uint8_t>& Lacing,
                 const TBytes& Body) { return MakePage(Flags, Granule, 77, Sequence, Lacing, Body); };
  // A BOS page, then pages 1 to 5 of one byte, granule and sequence equal to their index, the
  // fifth ending the stream: six pages with no fault.
  std::vector<TBytes> Pages = {Kate(2, 0, 0, {5}, Text("\x80kate"))};
  for (uint32_t I = 1; I <= 5; ++I) Pages.push_back(Kate(I == 5 ? 4 : 0, I, I, {1}, TBytes{1}));
  auto Join = [](const std::vector<TBytes>& P) {
    TBytes B;
    for (const TBytes& X : P) B.insert(B.end(), X.begin(), X.end());
    return B;
  };
  // Offset of page Index in the joined bytes: the sum of the sizes before it.
  auto PosOf = [&](const std::vector<TBytes>& P, std::size_t Index) {
    int64_t Pos = 0;
    for (std::size_t I = 0; I < Index; ++I) Pos += static_cast<int64_t>(P[I].size());
    return Pos;
  };
  struct TCase {
    std::string Name;
    std::function<void(std::vector<TBytes>&)> Change;
    TOggFactId Id;
    std::size_t Page;  // where the fact is, counted in the changed pages
  };
  // no-bos removes the BOS page, so the fact sits at the new first page; after-eos adds a page
  // past the end of stream; bos-inside flags page 3 BOS; packet-cut ends the stream on a page
  // whose only lacing value is 255, leaving its packet unfinished; version sets the page's version
  // byte; granule-unset gives -1 to a page ending a packet; old-page-again repeats page 1 after
  // page 3.
  const TCase Cases[] = {
      {"no-bos", [](std::vector<TBytes>& P) { P.erase(P.begin()); }, TOggFactId::NoBos, 0},
      {"after-eos", [&](std::vector<TBytes>& P) { P.push_back(Kate(0, 6, 6, {1}, TBytes{1})); },
       TOggFactId::AfterEos, 6},
      {"bos-inside", [&](std::vector<TBytes>& P) { P[3] = Kate(2, 3, 3, {1}, TBytes{1}); },
       TOggFactId::BosInside, 3},
      {"packet-cut", [&](std::vector<TBytes>& P) { P[5] = Kate(4, -1, 5, {255}, Fill(255, 3)); },
       TOggFactId::PacketCut, 5},
      {"version",
       [](std::vector<TBytes>& P) {
         P[2][4] = 1;
         // Each page is its own buffer, so its header starts at 0 within it.
         FixPageCrc(P[2], 0);
       },
       TOggFactId::Version, 2},
      {"granule-unset", [&](std::vector<TBytes>& P) { P[2] = Kate(0, -1, 2, {1}, TBytes{1}); },
       TOggFactId::GranuleUnset, 2},
      {"old-page-again", [&](std::vector<TBytes>& P) { P.insert(P.begin() + 4, P[1]); },
       TOggFactId::RepeatedPages, 4},
  };
  for (const TCase& C : Cases) {
    std::vector<TBytes> P = Pages;
    C.Change(P);
    const TOggResult R = CheckBytes(Join(P));
    const TOggFact* F = FindFact(R, C.Id);
    ASSERT_NE(F, nullptr) << C.Name << ": " << Describe(R);
    EXPECT_EQ(F->Pos, PosOf(P, C.Page)) << C.Name;
    EXPECT_EQ(Problems(R).size(), 1u) << C.Name << ": " << Describe(R);
  }
  // The repeat of an older page is no copy of the page before.
  std::vector<TBytes> Old = Pages;
  Old.insert(Old.begin() + 4, Old[1]);
  // A repeat of an older page carries Part 0, where the copy of the page just before gave Part 1
  // in the damage tests.
  EXPECT_EQ(FindFact(CheckBytes(Join(Old)), TOggFactId::RepeatedPages)->Part, 0);
}

// Two streams in one link, their pages interleaved: one link, no fault; a page lost in one stream
// is that stream's alone.
TEST(OggCheck, MultiplexedStreams) {
  std::vector<TBytes> Pages;
  // Two BOS pages first, both in one link, then pages 1 to 5 of each stream in turn, 12 pages in
  // all.
  for (uint32_t Serial : {77u, 78u}) Pages.push_back(MakePage(2, 0, Serial, 0, {5}, Text("\x80kate")));
  for (uint32_t I = 1; I <= 5; ++I)
    for (uint32_t Serial : {77u, 78u})
      Pages.push_back(MakePage(I == 5 ? 4 : 0, I, Serial, I, {2}, TBytes{static_cast<uint8_t>(I), 9}));
  auto Join = [](const std::vector<TBytes>& P) {
    TBytes B;
    for (const TBytes& X : P) B.insert(B.end(), X.begin(), X.end());
    return B;
  };
  const TOggResult R = CheckBytes(Join(Pages));
  EXPECT_TRUE(Problems(R).empty()) << Describe(R);
  EXPECT_EQ(R.Links, 1);
  EXPECT_EQ(R.StreamCount, 2);
  EXPECT_EQ(R.Frames, 12);
  // Stream 77's page 4 (the 9th page) lost: the gap shows at its page 5, the 11th, now the 10th.
  std::vector<TBytes> Lost = Pages;
  // Index 8 is stream 77's page 4, so its page 5 moves from index 10 to index 9, whose offset the
  // loop below sums.
  Lost.erase(Lost.begin() + 8);
  const TOggResult L = CheckBytes(Join(Lost));
  int64_t Pos = 0;
  for (std::size_t I = 0; I < 9; ++I) Pos += static_cast<int64_t>(Lost[I].size());
  ExpectOnly(L, TOggFactId::LostPages, Pos);
}

// The folded CRC against the bitwise one on every length around its steps and any start.
TEST(OggCrc, FoldedEqualsBitwise) {
  const TBytes Data = Garbage(3000, 11);
  // Starting 3 bytes in keeps the data unaligned; lengths 0 to 299 with four start values,
  // including 0 and all ones.
  for (std::size_t Count = 0; Count < 300; ++Count)
    for (const uint32_t Start : {0u, 1u, 0xFFFFFFFFu, 0x04C11DB7u})
      ASSERT_EQ(OggCrc32(Start, Data.data() + 3, Count), BitwiseOggCrc(Data.data() + 3, Count, Start))
          << Count << " " << Start;
  // Lengths on and around multiples of 64 and 256 up to 2997, which starting 1 byte in keeps
  // within the 3000 bytes; the table-driven CRC is checked against the bitwise one too.
  for (const std::size_t Count : {511, 512, 513, 575, 576, 767, 768, 1000, 1023, 1024, 1090, 2047, 2997})
    for (const uint32_t Start : {0u, 0xA5C3F00Du}) {
      EXPECT_EQ(OggCrc32(Start, Data.data() + 1, Count), BitwiseOggCrc(Data.data() + 1, Count, Start))
          << Count;
      EXPECT_EQ(OggCrc32Tables(Start, Data.data() + 1, Count), BitwiseOggCrc(Data.data() + 1, Count, Start));
    }
}

// The comment walk fed whole and byte by byte: complete, a length past the end, no framing bit.
TEST(OggHeaders, CommentWalk) {
  // A four-byte little-endian length, then the text, as each Vorbis comment field is stored.
  auto Lengthed = [](const std::string& S) {
    TBytes B;
    PutLittleEndian(B, static_cast<uint32_t>(S.size()), 4);
    return Cat({B, Text(S)});
  };
  // The type byte and name, the vendor, a count of 2, the comments A=1 and an empty one, then a
  // framing byte of 1.
  const TBytes Two = Cat(
      {Text("\x03vorbis"), Lengthed("vendor"), TBytes{2, 0, 0, 0}, Lengthed("A=1"), Lengthed(""), TBytes{1}});
  struct TCase {
    TBytes Bytes;
    bool Complete;
    bool PastEnd;
  };
  TBytes Long = Two;
  // 200 runs past the packet's end.
  Long[7 + 4 + 6 + 4] = 200;  // the first comment's length
  TBytes NoFraming = Two;
  // Without the framing bit the walk is neither complete nor past the end.
  NoFraming.back() = 0;
  // Dropping the last 3 bytes leaves only 2 bytes of the empty comment's length, so the walk runs
  // past the end.
  const TBytes Cut(Two.begin(), Two.end() - 3);
  for (const TCase& C : {TCase{Two, true, false}, TCase{Long, false, true}, TCase{NoFraming, false, false},
                         TCase{Cut, false, true}, TCase{Cat({Two, Fill(10)}), true, false}}) {
    TCommentWalk Whole;
    // The 7 given equals the length of the type byte and name at the packet's start.
    Whole.Begin(7, true);
    Whole.Feed(C.Bytes.data(), C.Bytes.size());
    EXPECT_EQ(Whole.Complete(), C.Complete);
    EXPECT_EQ(Whole.PastEnd(), C.PastEnd);
    TCommentWalk Bytewise;
    Bytewise.Begin(7, true);
    // Fed one byte at a time, the walk must end as when fed whole; only Complete is compared here.
    for (const uint8_t B : C.Bytes) Bytewise.Feed(&B, 1);
    EXPECT_EQ(Bytewise.Complete(), C.Complete);
  }
}

}  // namespace
