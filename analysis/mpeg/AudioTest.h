#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AudioChecksum.h"
#include "FileFindings.h"
#include "FileStream.h"
#include "Findings.h"
#include "mpeg/AudioInfo.h"
#include "mpeg/MpegFrameHdr.h"

namespace velorin {

// Called once per step of the frame walk so a window stays responsive; may be empty.
using MessagePump = std::function<void()>;

// One synchronisation error: where the walk was and what it found instead of the expected frame.
struct TSyncError {
  int64_t Time = 0;      // milliseconds of the frames walked before it
  int64_t Last = 0;      // position of the last correct frame
  int64_t Expected = 0;  // where the next frame should have begun
  int64_t Found = 0;     // where the search found one like the first frame

  bool operator==(const TSyncError&) const = default;
};

// What a file test found.
struct TTestResult {
  int64_t CalculatedSize = 0;  // the size the file should have: where the frame stream ends
  int64_t PlayingTime = 0;     // milliseconds of the frames walked
  bool LastFrameComplete = false;
  bool BravaTagFound = false;
  int64_t SyncErrorCount = 0;
  int64_t LargestGap = 0;              // bytes between an expected and a found frame position
  std::string SyncErrorList;           // entries "time/last/expected/found", joined by "#"; the first
                                       // TAudioTester::kMaxListedSyncErrors of SyncErrorCount
  std::vector<TSyncError> SyncErrors;  // the same entries as numbers
  int64_t EndTagsSize = 0;             // bytes of the tags after the audio, an ID3v1 tag at the end included
  std::vector<TFinding> Findings;      // only when the tester's findings are enabled
  std::shared_ptr<const TFileDigest> Digest;  // only when the tester's checksums are on
};

// Tests one MP3 file by walking its frames from the first one to the end of the audio. Where no
// valid header begins where one was expected it recognises the Brava tag or searches forward for
// a header like the first frame's and records a synchronisation error.
class TAudioTester : public TAudioInfo {
 public:
  static constexpr std::size_t kDefaultReadWindow = 1024 * 1024;
  // Entries of the synchronisation error list; the count and the largest gap take in every error.
  static constexpr int64_t kMaxListedSyncErrors = 1000;

  explicit TAudioTester(std::size_t ReadWindow = kDefaultReadWindow);

  // What the following tests find beyond the row; off by default.
  void SetFindingOptions(const TFindingOptions& Options) { FFindingOptions = Options; }
  const TFindingOptions& FindingOptions() const { return FFindingOptions; }
  // Whether the following tests give each file's digest, its checksums taken on the walk's reads;
  // off by default.
  void SetChecksums(bool On) { FChecksums = On; }
  bool Checksums() const { return FChecksums; }

  // Tests FileName and stores its findings in Result, also when an exception passes: EFOpenError
  // or EReadError for a file that cannot be opened or read, EAbort when QuitRequested is set
  // during the walk (CalculatedSize then stays 0). The TAudioInfo results of the file stay in the
  // object afterwards.
  void TestFile(const std::string& FileName, TTestResult& Result, const MessagePump& Pump = nullptr);
  // The same for a file a directory listing found, opened by name in its directory and refused
  // (EFOpenError "Not a regular file") unless it is a regular file; FileName names it in messages.
  void TestFile(const TFileAt& At, const std::string& FileName, TTestResult& Result,
                const MessagePump& Pump = nullptr);
  // The same for a file already open as Stream: the analysis and the walk both read through it,
  // so one open serves the whole test. Reads through the tester's window are the fastest.
  void TestFile(TFileStream& Stream, TTestResult& Result, const MessagePump& Pump = nullptr);

 private:
  void Walk(TFileStream& Stream, TTestResult& Result, const MessagePump& Pump);
  bool SearchBravaTag(TFileStream& Stream);
  void Resynchronise(TFileStream& Stream);
  void RecordSyncError(int64_t Found);
  void WalkOnForFindings(TFileStream& Stream);
  std::shared_ptr<const TFileDigest> FinishDigest(TFileStream& Stream);

  int64_t FEndPos = 0;
  int64_t FLastFramePos = 0;
  TMpegFrameHdr FFrame;
  int64_t FBravaPos = 0;
  int64_t FMaxGap = 0;
  std::array<uint8_t, 4> FSyncPattern{};
  int64_t FExpectedPos = 0;
  int64_t FErrorCount = 0;
  std::string FErrorList;
  std::vector<TSyncError> FErrors;
  double FPlayTime = 0;
  TFindingOptions FFindingOptions;
  bool FFindings = false;
  TFindingsPass FPass;
  bool FChecksums = false;
  TRegionChecksum FAudioChecksum;
  // Read window of the walk, kept from file to file.
  std::vector<uint8_t> FReadWindow;
};

}  // namespace velorin
