#include "Repair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "ByteOrder.h"
#include "Crc16.h"
#include "Exceptions.h"
#include "FileStream.h"
#include "FindingKinds.h"
#include "FindingText.h"
#include "JsonReport.h"
#include "Report.h"
#include "TextFormats.h"
#include "mpeg/VbrHeader.h"

namespace velorin {

namespace {

constexpr int64_t kHeaderSize = 4;
constexpr std::size_t kWindow = 1024 * 1024;
// More than this before the first frame is not a tag and junk of the kind a repair removes: the
// first frame is then more likely found in the wrong place.
constexpr int64_t kStartLimit = 16 * 1024 * 1024;
// How far into the data after the last frame frames are looked for.
constexpr int64_t kTailSearch = 4 * 1024 * 1024;

// VBRI: byte and frame counts after magic, version, delay and quality.
constexpr std::size_t kVbriOffset = 36;
constexpr std::size_t kVbriBytes = kVbriOffset + 10;
constexpr std::size_t kVbriFrames = kVbriOffset + 14;
// The LAME tag's own CRC, from the tag's start, and the fixed length some muxers take it over.
constexpr std::size_t kLameTagCrc = 34;
constexpr std::size_t kFixedTagCrcLength = 190;

// A byte range of the original the copy keeps, in the copy's order.
struct TPiece {
  int64_t Pos = 0;
  int64_t Size = 0;
  bool Frames = false;  // whole frames: compared with the copy's
};

struct TPlan {
  std::vector<TPiece> Pieces;
  std::vector<std::string> Changes;
  // Problems the copy mends: they must be gone from it.
  std::set<TFindingId> Mended;
  bool Repairs = false;
  int64_t Frames = 0;
  int64_t BytesAfter = 0;
  int64_t DamagedFrames = 0;
  bool MusicDamaged = false;
  // The VBR header's frame with its counts set: where it is in the original, and its new bytes;
  // empty when it stays as it is.
  int64_t HeaderPos = -1;
  std::vector<uint8_t> HeaderBytes;
  // Why a file with problems gets no copy all the same.
  std::string Refusal;
};

// Problems of the audio data itself, which no copy mends, each counting frames in its Part.
constexpr TFindingId kDamage[] = {TFindingId::FrameCrc,        TFindingId::Layer3SideInfo,
                                  TFindingId::Layer3Reservoir, TFindingId::Layer3Overlap,
                                  TFindingId::Layer3Overflow,  TFindingId::Layer3Huffman,
                                  TFindingId::Layer12Samples};

bool IsDamage(TFindingId Id) {
  return std::find(std::begin(kDamage), std::end(kDamage), Id) != std::end(kDamage);
}

std::set<TFindingId> Problems(const TTestResult& R) {
  std::set<TFindingId> Ids;
  for (const TFinding& F : R.Findings)
    if (IsProblem(F) && F.Id != TFindingId::MoreFindings) Ids.insert(F.Id);
  return Ids;
}

const TFinding* Find(const TTestResult& R, TFindingId Id) {
  for (const TFinding& F : R.Findings)
    if (F.Id == Id) return &F;
  return nullptr;
}

std::string Bytes(int64_t Count) { return std::to_string(Count) + (Count == 1 ? " byte" : " bytes"); }

void PutBigEndian32(uint8_t* At, uint32_t Value) {
  for (int I = 0; I < 4; ++I) At[I] = static_cast<uint8_t>(Value >> (24 - 8 * I));
}

// Whether the first frame's kind of frame goes on, three in a row, in [From, To): audio that a
// repair would cut off with the data before it.
int64_t FramesIn(TFileStream& Stream, int64_t From, int64_t To, const TMpegFrameHdr& First) {
  To = std::min(To, From + kTailSearch);
  std::vector<uint8_t> B(static_cast<std::size_t>(std::max<int64_t>(To - From, 0)));
  Stream.ReadAt(From, B.data(), B.size());
  const auto Kind = [&](const TMpegFrameHdr& H) {
    return H.Valid() && H.Version() == First.Version() && H.Layer() == First.Layer() &&
           H.SampleRate() == First.SampleRate() && H.FrameLength() > kHeaderSize;
  };
  const auto Size = static_cast<int64_t>(B.size());
  for (int64_t P = 0; P + kHeaderSize <= Size; ++P) {
    if (B[static_cast<std::size_t>(P)] != 0xFF) continue;
    int64_t At = P;
    int Chain = 0;
    TMpegFrameHdr H;
    while (Chain < 3 && At + kHeaderSize <= Size && H.Decode(B.data() + At, kHeaderSize) && Kind(H)) {
      ++Chain;
      At += H.FrameLength();
    }
    if (Chain == 3) return From + P;
  }
  return -1;
}

// The bytes before the first frame: the first whole ID3v2 tag is kept, moved to the start when
// something came before it; other tags and anything else are left out.
void PlanStart(TFileStream& Stream, const TAudioInfo& Info, TPlan& Plan) {
  const int64_t First = Info.FirstFramePos();
  if (First > kStartLimit) {
    Plan.Refusal = Bytes(First) + " before the first frame: where the audio begins is not sure";
    return;
  }
  std::vector<uint8_t> B(static_cast<std::size_t>(First));
  Stream.ReadAt(0, B.data(), B.size());
  const auto At = [&](int64_t P) { return B.data() + P; };
  constexpr int64_t kTag = TID3V2Header::kSize;
  int64_t Pos = 0;
  bool TagKept = false;
  int64_t Junk = 0;
  int64_t Zeros = 0;
  int64_t Tags = 0;
  int64_t TagBytes = 0;
  while (Pos < First) {
    if (First - Pos >= kTag && TID3V2Header::IsReadable(At(Pos))) {
      int64_t Size = TID3V2Header::TagSizeAt(At(Pos));
      if (!TagKept && Pos + Size <= First) {
        Plan.Pieces.push_back({Pos, Size, false});
        TagKept = true;
      } else if (!TagKept) {
        // Its stated size reaches into the frames: not whole.
        Plan.Changes.push_back("an ID3v2 tag cut by the first frame removed (" + Bytes(First - Pos) + ")");
        Size = First - Pos;
      } else {
        Size = std::min(Size, First - Pos);
        ++Tags;
        TagBytes += Size;
      }
      Pos += Size;
      continue;
    }
    if (B[static_cast<std::size_t>(Pos)] == 0)
      ++Zeros;
    else
      ++Junk;
    ++Pos;
  }
  if (Junk > 0)
    Plan.Changes.push_back("data before the first frame removed (" + Bytes(Junk + Zeros) + ")");
  else if (Zeros > 0)
    Plan.Changes.push_back("zeros before the first frame removed (" + Bytes(Zeros) + ")");
  if (Tags > 0)
    Plan.Changes.push_back(
        (Tags == 1 ? std::string("a second ID3v2 tag") : std::to_string(Tags) + " more ID3v2 tags") +
        " removed (" + Bytes(TagBytes) + ")");
  for (TFindingId Id :
       {TFindingId::JunkStart, TFindingId::RiffStart, TFindingId::Id3v2Second, TFindingId::Id3v2NotFirst})
    Plan.Mended.insert(Id);
}

// The frames the walk followed: from the first one, and from each place a synchronisation error
// found one again up to where the walk expected the next; between them, the gaps left out, and a
// frame that the next found frame cuts into. After the last frame: a cut frame, zeros or junk.
void PlanFrames(TFileStream& Stream, const TAudioInfo& Info, const TTestResult& R, TPlan& Plan) {
  struct TRun {
    int64_t Begin;
    int64_t End;
  };
  std::vector<TRun> Runs;
  int64_t Begin = Info.FirstFramePos();
  for (const TSyncError& E : R.SyncErrors) {
    Runs.push_back({Begin, E.Expected});
    Begin = E.Found;
  }
  const int64_t AudioEnd = Info.AudioEnd();
  Runs.push_back({Begin, AudioEnd});
  TPiece Piece{-1, 0, true};
  const auto Flush = [&] {
    if (Piece.Size > 0) Plan.Pieces.push_back(Piece);
    Piece = {-1, 0, true};
  };
  int64_t Gaps = 0;
  int64_t GapBytes = 0;
  int64_t Cut = 0;
  int64_t CutBytes = 0;
  int64_t Tail = AudioEnd;
  bool LastCut = false;
  TMpegFrameHdr H;
  uint8_t B[kHeaderSize];
  for (std::size_t I = 0; I < Runs.size(); ++I) {
    const bool Last = I + 1 == Runs.size();
    const int64_t Next = Last ? AudioEnd : Runs[I + 1].Begin;
    const int64_t Limit = Last ? AudioEnd : std::min(Runs[I].End, Next);
    int64_t At = Runs[I].Begin;
    bool WasCut = false;
    while (At + kHeaderSize <= Limit) {
      Stream.ReadAt(At, B, kHeaderSize);
      if (!H.Decode(B, kHeaderSize) || H.FrameLength() <= kHeaderSize) break;
      if (At + H.FrameLength() > Limit) {
        WasCut = true;
        break;
      }
      if (Piece.Pos + Piece.Size != At) {
        Flush();
        Piece.Pos = At;
      }
      Piece.Size += H.FrameLength();
      ++Plan.Frames;
      At += H.FrameLength();
    }
    if (Last) {
      Tail = At;
      LastCut = WasCut;
    } else if (At < Next) {
      if (WasCut) {
        ++Cut;
        CutBytes += Next - At;
      } else {
        ++Gaps;
        GapBytes += Next - At;
      }
    }
  }
  Flush();
  if (Gaps > 0)
    Plan.Changes.push_back("data between frames removed (" + std::to_string(Gaps) +
                           (Gaps == 1 ? " place, " : " places, ") + Bytes(GapBytes) + ")");
  if (Cut > 0)
    Plan.Changes.push_back(std::to_string(Cut) + (Cut == 1 ? " cut frame" : " cut frames") +
                           " removed before the frame found after it (" + Bytes(CutBytes) + ")");
  if (Tail < AudioEnd) {
    const TEndTags& Tags = Info.EndTags();
    if (LastCut) {
      Plan.Changes.push_back("cut last frame removed (" + Bytes(AudioEnd - Tail) + ")");
      Plan.Mended.insert(TFindingId::EndCut);
    } else if (Tags.ApeFooterPos >= 0 || Tags.LyricsTrailerPos >= 0) {
      // A tag the end-tag search could not peel lies among these bytes: they are kept.
      Plan.Pieces.push_back({Tail, AudioEnd - Tail, false});
      Plan.Changes.push_back("data after the last frame kept: a damaged tag is among it (" +
                             Bytes(AudioEnd - Tail) + ")");
    } else if (const int64_t Found = FramesIn(Stream, Tail, AudioEnd, Info.Header()); Found >= 0) {
      Plan.Refusal = "frames of the stream follow the data after its last frame (at " +
                     std::to_string(Found) + "): they would be lost";
    } else {
      const bool Zeros = Find(R, TFindingId::EndZeros) != nullptr;
      Plan.Changes.push_back(std::string(Zeros ? "zeros" : "data") + " after the last frame removed (" +
                             Bytes(AudioEnd - Tail) + ")");
      Plan.Mended.insert(TFindingId::EndZeros);
      Plan.Mended.insert(TFindingId::EndJunk);
    }
  }
  if (Stream.Size() > AudioEnd) Plan.Pieces.push_back({AudioEnd, Stream.Size() - AudioEnd, false});
}

// The VBR header's frame and byte counts set to the copy's stream, every other byte kept, and the
// LAME tag's CRC taken again the way it was taken (a CRC that did not match is corrected).
void PlanVbrHeader(TFileStream& Stream, const TAudioInfo& Info, const TTestResult& R, TPlan& Plan,
                   int64_t WalkFrames) {
  const int64_t First = Info.FirstFramePos();
  const TMpegFrameHdr& H = Info.Header();
  const auto HeaderPiece =
      std::find_if(Plan.Pieces.begin(), Plan.Pieces.end(), [](const TPiece& P) { return P.Frames; });
  if (HeaderPiece == Plan.Pieces.end() || HeaderPiece->Pos != First) return;
  const auto Length =
      static_cast<std::size_t>(std::clamp<int64_t>(H.FrameLength(), 0, Stream.Size() - First));
  std::vector<uint8_t> Frame(Length);
  Stream.ReadAt(First, Frame.data(), Length);
  const TVbrHeader V = ReadVbrHeader(H, Frame.data(), Length);
  if (V.Kind == TVbrHeader::TKind::None) return;
  int64_t StreamBytes = 0;
  for (const TPiece& P : Plan.Pieces)
    if (P.Frames) StreamBytes += P.Size;
  // Without the LAME tag an encoder may count the header's frame too; its own way is kept.
  const bool CountsHeader =
      !V.HasLameTag && Find(R, TFindingId::VbrFrames) == nullptr && V.Frames == WalkFrames;
  const int64_t Frames = CountsHeader ? Plan.Frames : Plan.Frames - 1;
  std::vector<uint8_t> New = Frame;
  std::size_t FramesAt = 0;
  std::size_t BytesAt = 0;
  if (V.Kind == TVbrHeader::TKind::Vbri) {
    FramesAt = kVbriFrames;
    BytesAt = kVbriBytes;
  } else {
    const auto X = static_cast<std::size_t>(XingOffset(H));
    const uint32_t Flags = BigEndian32(Frame.data() + X + TXingLayout::kFlagsAt);
    if (V.HasFrames) FramesAt = X + TXingLayout::FieldAt(Flags, TXingLayout::Frames);
    if (V.HasBytes) BytesAt = X + TXingLayout::FieldAt(Flags, TXingLayout::Bytes);
  }
  const char* Kind = V.KindName();
  if (V.HasFrames && V.Frames != Frames) {
    PutBigEndian32(New.data() + FramesAt, static_cast<uint32_t>(Frames));
    Plan.Changes.push_back(std::string(Kind) + " frame count set from " + std::to_string(V.Frames) + " to " +
                           std::to_string(Frames));
  }
  if (V.HasBytes && V.Bytes != StreamBytes) {
    PutBigEndian32(New.data() + BytesAt, static_cast<uint32_t>(StreamBytes));
    Plan.Changes.push_back(std::string(Kind) + " byte count set from " + std::to_string(V.Bytes) + " to " +
                           std::to_string(StreamBytes));
  }
  Plan.Mended.insert(TFindingId::VbrFrames);
  Plan.Mended.insert(TFindingId::VbrBytes);
  if (V.HasLameTag) {
    const auto CrcPos = static_cast<std::size_t>(V.LameTagPos) + kLameTagCrc;
    const auto Stored = static_cast<uint16_t>(BigEndian16(Frame.data() + CrcPos));
    // Some muxers take it over a fixed length, their CRC field zero and zeros past the frame.
    const auto Fixed = [&](const std::vector<uint8_t>& Bytes) {
      std::vector<uint8_t> F(kFixedTagCrcLength, 0);
      std::copy_n(Bytes.begin(), std::min(Bytes.size(), F.size()), F.begin());
      if (CrcPos + 2 <= F.size()) F[CrcPos] = F[CrcPos + 1] = 0;
      return ArcCrcUpdate(0, F.data(), F.size());
    };
    const bool WasFixed = ArcCrcUpdate(0, Frame.data(), CrcPos) != Stored && Fixed(Frame) == Stored;
    const uint16_t Crc = WasFixed ? Fixed(New) : ArcCrcUpdate(0, New.data(), CrcPos);
    if (Crc != Stored) {
      New[CrcPos] = static_cast<uint8_t>(Crc >> 8);
      New[CrcPos + 1] = static_cast<uint8_t>(Crc);
      Plan.Changes.push_back(V.LameTagCrcOk ? "LAME tag CRC recomputed" : "LAME tag CRC corrected");
    }
    Plan.Mended.insert(TFindingId::LameTagCrc);
  }
  if (New != Frame) {
    Plan.HeaderPos = First;
    Plan.HeaderBytes = std::move(New);
  }
}

TPlan PlanRepair(TFileStream& Stream, const TAudioTester& Info, const TTestResult& R) {
  TPlan Plan;
  if (Info.FirstFramePos() < 0 || !Info.Header().Valid()) {
    Plan.Refusal = "no MPEG audio frame found";
    return Plan;
  }
  if (R.BravaTagFound) {
    Plan.Refusal = "a Brava tag ends the audio";
    return Plan;
  }
  if (R.SyncErrorCount > static_cast<int64_t>(R.SyncErrors.size())) {
    Plan.Refusal = "more synchronisation errors than are listed";
    return Plan;
  }
  if (Find(R, TFindingId::Id3v2Unread) != nullptr) {
    Plan.Refusal = "an ID3v2 tag at the start that cannot be read: where the audio begins is not sure";
    return Plan;
  }
  PlanStart(Stream, Info, Plan);
  if (!Plan.Refusal.empty()) return Plan;
  PlanFrames(Stream, Info, R, Plan);
  if (!Plan.Refusal.empty()) return Plan;
  if (Plan.Frames == 0) {
    Plan.Refusal = "no whole frame to keep";
    return Plan;
  }
  // The frames the walk saw: those kept, and the cut ones it passed too.
  int64_t WalkFrames = Plan.Frames;
  if (const TFinding* Cut = Find(R, TFindingId::EndCut)) WalkFrames += Cut->Count > 0 ? 1 : 0;
  PlanVbrHeader(Stream, Info, R, Plan, WalkFrames);
  for (const TPiece& P : Plan.Pieces) Plan.BytesAfter += P.Size;

  const std::set<TFindingId> Had = Problems(R);
  Plan.Repairs = R.SyncErrorCount > 0;
  for (TFindingId Id : Plan.Mended) Plan.Repairs = Plan.Repairs || Had.contains(Id);
  for (const TFinding& F : R.Findings)
    if (IsProblem(F) && IsDamage(F.Id))
      Plan.DamagedFrames = std::max(Plan.DamagedFrames, F.Part > 0 ? F.Part : 1);
  if (Plan.DamagedFrames > 0)
    Plan.Changes.push_back("cannot be repaired: the audio itself is damaged (" +
                           std::to_string(Plan.DamagedFrames) +
                           (Plan.DamagedFrames == 1 ? " frame)" : " frames)"));
  return Plan;
}

// A check as the repair needs it: every finding, the music CRC and the audio data too. Frames
// joined across a gap are one stream in the copy, where they were not in the original: a frame
// that borrowed its main data from the bytes left out decodes wrong, which only the deep check sees.
TTestResult Check(TAudioTester& Tester, TFileStream& Stream, const MessagePump& Pump) {
  Tester.SetFindingOptions({.Enabled = true, .MusicCrc = true, .Deep = true});
  Tester.Reset();
  TTestResult R;
  Tester.TestFile(Stream, R, Pump);
  return R;
}

// The XXH3 of the frames among Ranges of Stream, one after another.
uint64_t FramesChecksum(TFileStream& Stream, const std::vector<TPiece>& Ranges) {
  int64_t Total = 0;
  for (const TPiece& P : Ranges) Total += P.Size;
  TRegionChecksum Sum;
  Sum.Begin(0, Total);
  int64_t Virtual = 0;
  for (const TPiece& P : Ranges) {
    for (int64_t Done = 0; Done < P.Size;) {
      const auto N =
          static_cast<std::size_t>(std::min<int64_t>(P.Size - Done, static_cast<int64_t>(kWindow / 2)));
      Sum.Take(Virtual, Stream.Map(P.Pos + Done, N), N);
      Virtual += static_cast<int64_t>(N);
      Done += static_cast<int64_t>(N);
    }
  }
  return Sum.Digest();
}

bool WriteAll(int Handle, const uint8_t* Data, std::size_t Count) {
  while (Count > 0) {
    const ssize_t N = ::write(Handle, Data, Count);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      if (N == 0) errno = EIO;
      return false;
    }
    Data += N;
    Count -= static_cast<std::size_t>(N);
  }
  return true;
}

// A temporary file being written: removed unless it was put in place.
class TTempCopy {
 public:
  explicit TTempCopy(const std::string& Directory) : FName(Directory + "/.velorin-repair-XXXXXX") {
    FHandle = ::mkostemp(FName.data(), O_CLOEXEC);
    if (FHandle < 0) FName.clear();
  }
  ~TTempCopy() {
    if (FHandle >= 0) ::close(FHandle);
    if (!FName.empty()) ::unlink(FName.c_str());
  }
  TTempCopy(const TTempCopy&) = delete;
  TTempCopy& operator=(const TTempCopy&) = delete;

  int Handle() const { return FHandle; }
  const std::string& Name() const { return FName; }
  // Puts the file in place as Target, never over a file there; false with errno set.
  bool Keep(const std::string& Target) {
    if (::renameat2(AT_FDCWD, FName.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) != 0) {
      // A file system without it: a hard link fails where a file is in the way as well.
      if (errno != EINVAL && errno != ENOSYS) return false;
      if (::link(FName.c_str(), Target.c_str()) != 0) return false;
      ::unlink(FName.c_str());
    }
    FName.clear();
    return true;
  }
  bool Close() {
    const int H = FHandle;
    FHandle = -1;
    return ::close(H) == 0;
  }

 private:
  std::string FName;
  int FHandle = -1;
};

std::string SystemText(int Error) { return std::strerror(Error); }

// Writes the planned copy next to Target, checks it and puts it in place; fills Out's outcome.
void WriteCopy(TFileStream& Original, const TTestResult& Before, const TPlan& Plan, const std::string& Target,
               const MessagePump& Pump, TRepairOutcome& Out) {
  namespace fs = std::filesystem;
  const auto Fail = [&](const std::string& Why) {
    Out.State = TRepairState::Failed;
    Out.Reason = Why;
  };
  std::error_code Error;
  const fs::path Directory = fs::path(Target).parent_path();
  fs::create_directories(Directory, Error);
  if (Error) return Fail(Directory.string() + ": cannot be created: " + Error.message());
  TTempCopy Temp(Directory.string());
  if (Temp.Handle() < 0) return Fail(Directory.string() + ": cannot be written: " + SystemText(errno));
  std::vector<uint8_t> Buffer(kWindow);
  std::vector<TPiece> OriginalFrames;
  std::vector<TPiece> CopyFrames;
  int64_t Written = 0;
  for (const TPiece& P : Plan.Pieces) {
    if (P.Frames) {
      // The header's frame, changed on purpose, is compared with the rest no more.
      const int64_t Skip = P.Pos == Plan.HeaderPos ? static_cast<int64_t>(Plan.HeaderBytes.size()) : 0;
      if (P.Size > Skip) {
        OriginalFrames.push_back({P.Pos + Skip, P.Size - Skip, true});
        CopyFrames.push_back({Written + Skip, P.Size - Skip, true});
      }
    }
    int64_t Done = 0;
    if (P.Pos == Plan.HeaderPos) {
      if (!WriteAll(Temp.Handle(), Plan.HeaderBytes.data(), Plan.HeaderBytes.size()))
        return Fail(SystemText(errno));
      Done = static_cast<int64_t>(Plan.HeaderBytes.size());
    }
    while (Done < P.Size) {
      if (Pump) Pump();
      const auto N =
          static_cast<std::size_t>(std::min<int64_t>(P.Size - Done, static_cast<int64_t>(Buffer.size())));
      Original.ReadAt(P.Pos + Done, Buffer.data(), N);
      if (!WriteAll(Temp.Handle(), Buffer.data(), N)) return Fail(SystemText(errno));
      Done += static_cast<int64_t>(N);
    }
    Written += P.Size;
  }
  const int64_t Ns = Original.ModifiedNs();
  const struct timespec Times[2] = {{0, UTIME_OMIT}, {Ns / 1000000000, Ns % 1000000000}};
  if (::futimens(Temp.Handle(), Times) != 0 || ::fsync(Temp.Handle()) != 0) return Fail(SystemText(errno));

  // The copy as the same engine finds it.
  TAudioTester Tester;
  std::vector<uint8_t> Window(kWindow);
  TFileStream Copy(Temp.Name(), std::span<uint8_t>(Window));
  const TTestResult After = Check(Tester, Copy, Pump);
  std::set<TFindingId> Had = Problems(Before);
  // A music CRC that did not match may find the copy's audio shorter than the tag says, once a
  // gap of damaged bytes is left out: the same problem, seen another way.
  if (Had.contains(TFindingId::MusicCrc) || Had.contains(TFindingId::MusicShort))
    Had.insert({TFindingId::MusicCrc, TFindingId::MusicShort});
  std::string Left;
  for (const TFinding& F : After.Findings) {
    if (!IsProblem(F) || F.Id == TFindingId::MoreFindings ||
        (Had.contains(F.Id) && !Plan.Mended.contains(F.Id)))
      continue;
    Left = std::string(Had.contains(F.Id) ? "still" : "new") + " in the copy: " + FindingCode(F.Id) + " (" +
           FindingText(F) + ")";
    break;
  }
  if (Left.empty() && After.SyncErrorCount > 0)
    Left = "the copy has " + std::to_string(After.SyncErrorCount) + " synchronisation errors";
  if (Left.empty() && Copy.Size() != Written) Left = "the copy is not as long as written";
  if (!Left.empty()) return Fail("not verified: " + Left);
  if (FramesChecksum(Copy, CopyFrames) != FramesChecksum(Original, OriginalFrames))
    return Fail("not verified: the copy's frames differ from the original's");
  // The original, only read, must be as it was when the repair began.
  struct stat St {};
  if (::fstat(Original.Handle(), &St) != 0 || St.st_size != Original.Size() ||
      St.st_mtim.tv_sec * 1000000000 + St.st_mtim.tv_nsec != Ns)
    return Fail("the original changed while it was repaired");
  if (Find(After, TFindingId::MusicCrcOk) != nullptr)
    Out.MusicCrc = "matches";
  else if (Find(After, TFindingId::MusicCrc) != nullptr)
    Out.MusicCrc = "does not match";
  Out.Verified = true;
  if (::fchmod(Temp.Handle(), static_cast<mode_t>(Original.Mode() & 0777)) != 0 ||
      ::fsync(Temp.Handle()) != 0)
    return Fail(SystemText(errno));
  if (!Temp.Keep(Target)) {
    Out.Verified = false;
    return Fail(errno == EEXIST ? "a file of that name is in the copy's place: it is left as it is"
                                : SystemText(errno));
  }
  if (!Temp.Close()) return Fail(SystemText(errno));
  // The new name is kept on the disk too.
  const int Dir = ::open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Dir >= 0) {
    ::fsync(Dir);
    ::close(Dir);
  }
  Out.State = TRepairState::Repaired;
}

std::string JoinedPath(const std::string& Folder, const std::string& Relative) {
  return (std::filesystem::path(Folder) / std::filesystem::path(Relative).relative_path())
      .lexically_normal()
      .string();
}

}  // namespace

const char* RepairStateName(TRepairState State) {
  switch (State) {
    case TRepairState::Clean:
      return "clean";
    case TRepairState::Repaired:
      return "repaired";
    case TRepairState::WouldRepair:
      return "would-repair";
    case TRepairState::Unrepairable:
      return "unrepairable";
    case TRepairState::Declined:
      return "declined";
    case TRepairState::Failed:
      break;
  }
  return "not-repaired";
}

TRepairOutcome RepairFile(const TRepairTarget& Target, const std::string& Folder,
                          const TRepairOptions& Options, const MessagePump& Pump) {
  TRepairOutcome Out;
  Out.Source = Target.Source;
  Out.Copy = JoinedPath(Folder, Target.Relative);
  try {
    std::vector<uint8_t> Window(kWindow);
    // Opened as the walk opens files: read only, and only a regular file.
    TFileStream Original(TFileAt{AT_FDCWD, Target.Source, true, true}, Target.Source, Window);
    Out.BytesBefore = Original.Size();
    TAudioTester Tester;
    const TTestResult Before = Check(Tester, Original, Pump);
    const TPlan Plan = PlanRepair(Original, Tester, Before);
    Out.Changes = Plan.Changes;
    Out.BytesAfter = Plan.BytesAfter;
    Out.FramesKept = Plan.Frames;
    Out.DamagedFrames = Plan.DamagedFrames;
    const bool Problem = Before.SyncErrorCount > 0 || !Problems(Before).empty();
    if (!Plan.Refusal.empty()) {
      Out.State = Problem ? TRepairState::Declined : TRepairState::Clean;
      Out.Reason = Plan.Refusal;
      Out.Changes.clear();
    } else if (!Plan.Repairs) {
      const bool Damaged = Plan.DamagedFrames > 0 || Plan.MusicDamaged;
      Out.State = Damaged ? TRepairState::Unrepairable : TRepairState::Clean;
      if (Damaged) Out.Reason = "only the audio itself is damaged: a copy would mend nothing";
    } else if (struct stat St{}; ::lstat(Out.Copy.c_str(), &St) == 0) {
      Out.State = TRepairState::Failed;
      Out.Reason = "a file of that name is in the copy's place: it is left as it is";
    } else if (Options.DryRun) {
      Out.State = TRepairState::WouldRepair;
    } else {
      WriteCopy(Original, Before, Plan, Out.Copy, Pump, Out);
    }
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& E) {
    Out.State = TRepairState::Failed;
    Out.Reason = E.what();
  }
  if (Out.State == TRepairState::Clean || Out.State == TRepairState::Unrepairable ||
      Out.State == TRepairState::Declined || (Out.State == TRepairState::Failed && Out.Changes.empty()))
    Out.BytesAfter = Out.FramesKept = 0;
  return Out;
}

TRepairTarget RepairTargetOf(const TResultRow& Row, const std::string& Root) {
  const std::string& Directory = Row.SubItem(siDirectory);
  const std::string Relative = Directory.empty() ? Row.Caption : Directory + "/" + Row.Caption;
  return {Root.empty() ? Relative : (std::filesystem::path(Root) / Relative).string(), Relative};
}

std::vector<TRepairOutcome> RepairFiles(const std::vector<TRepairTarget>& Targets, const std::string& Folder,
                                        const TRepairOptions& Options, const MessagePump& Pump) {
  std::vector<TRepairOutcome> Outcomes;
  Outcomes.reserve(Targets.size());
  for (const TRepairTarget& T : Targets) Outcomes.push_back(RepairFile(T, Folder, Options, Pump));
  return Outcomes;
}

std::optional<std::string> RepairFolderRefusal(const std::string& Folder,
                                               const std::vector<std::string>& Trees, bool DryRun) {
  namespace fs = std::filesystem;
  std::error_code Error;
  const auto Resolved = [&](const std::string& P) {
    fs::path R = fs::weakly_canonical(fs::absolute(P, Error), Error);
    return Error ? fs::absolute(P, Error).lexically_normal() : R;
  };
  const fs::path F = Resolved(Folder);
  for (const std::string& Tree : Trees) {
    const fs::path T = Resolved(Tree);
    const auto TreeEnd = std::mismatch(T.begin(), T.end(), F.begin(), F.end()).first;
    // A trailing separator makes an empty last element.
    if (TreeEnd == T.end() || (std::next(TreeEnd) == T.end() && TreeEnd->empty()))
      return Folder + ": inside the checked tree " + Tree + ": the copies would be checked with it next time";
  }
  struct stat St {};
  if (::stat(Folder.c_str(), &St) != 0) {
    if (errno != ENOENT) return Folder + ": " + SystemText(errno);
    if (DryRun) return std::nullopt;
    fs::create_directories(Folder, Error);
    if (Error) return Folder + ": cannot be created: " + Error.message();
    if (::stat(Folder.c_str(), &St) != 0) return Folder + ": " + SystemText(errno);
  }
  if (!S_ISDIR(St.st_mode)) return Folder + ": not a directory";
  if (::access(Folder.c_str(), W_OK | X_OK) != 0) return Folder + ": cannot be written: " + SystemText(errno);
  return std::nullopt;
}

std::string RepairLine(const TRepairOutcome& O) {
  std::string Changes;
  for (const std::string& C : O.Changes) Changes += (Changes.empty() ? "" : "; ") + C;
  const bool Sizes = !O.Changes.empty() && O.BytesAfter > 0;
  std::string Line = RepairStateName(O.State);
  for (const std::string& Field :
       {PrintableName(O.Source), PrintableName(O.Copy), Changes, std::to_string(O.BytesBefore),
        Sizes ? std::to_string(O.BytesAfter) : std::string(),
        Sizes ? std::to_string(O.FramesKept) : std::string(),
        std::string(O.Verified                        ? "verified"
                    : O.State == TRepairState::Failed ? "not verified"
                                                      : ""),
        O.MusicCrc.empty() ? std::string() : "music CRC " + O.MusicCrc, PrintableName(O.Reason)})
    Line += "\t" + Field;
  return Line;
}

std::string RepairSummary(const TRepairOutcome& O) {
  std::string Text = std::string(RepairStateName(O.State)) + ": " + PrintableName(O.Source);
  if (O.State == TRepairState::Clean) return Text;
  if (!O.Copy.empty()) Text += " -> " + PrintableName(O.Copy);
  std::string Changes;
  for (const std::string& C : O.Changes) Changes += (Changes.empty() ? "" : "; ") + C;
  if (!Changes.empty()) Text += ": " + Changes;
  if (!Changes.empty() && O.BytesAfter > 0)
    Text += "; " + GroupedDecimal(O.BytesBefore) + " -> " + GroupedDecimal(O.BytesAfter) + " bytes, " +
            GroupedDecimal(O.FramesKept) + " frames kept";
  if (O.Verified) Text += ", verified";
  if (!O.MusicCrc.empty()) Text += ", music CRC " + O.MusicCrc;
  if (!O.Reason.empty()) Text += " (" + PrintableName(O.Reason) + ")";
  return Text;
}

std::string RepairJsonLine(const TRepairOutcome& O) {
  TJson J;
  J["repair"] = RepairStateName(O.State);
  SetJsonName(J, "original", O.Source);
  SetJsonName(J, "copy", O.Copy);
  J["changes"] = O.Changes;
  J["bytes_before"] = O.BytesBefore;
  J["bytes_after"] = O.BytesAfter;
  J["frames_kept"] = O.FramesKept;
  J["damaged_frames"] = O.DamagedFrames;
  J["verified"] = O.Verified;
  J["music_crc"] = O.MusicCrc.empty() ? TJson() : TJson(O.MusicCrc);
  SetJsonName(J, "reason", O.Reason);
  return J.dump(-1, ' ', false, TJson::error_handler_t::replace);
}

}  // namespace velorin
