#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Formats.h"
#include "ResultRow.h"
#include "flac/FlacCheck.h"
#include "flac/FlacDecode.h"
#include "mpeg/AudioTest.h"
#include "ogg/OggCheck.h"
#include "ogg/OpusDecode.h"
#include "ogg/VorbisDecode.h"

namespace velorin {

// Tests files of every format into their rows: one per thread, each format's walk made when its
// first file comes, each reading through a window of its own that it keeps.
class TFileTester {
 public:
  TFileTester() = default;
  TFileTester(const TFileTester&) = delete;
  TFileTester& operator=(const TFileTester&) = delete;

  // What the following tests find beyond the row, and whether they give each file's digest; both
  // off by default.
  void SetFindingOptions(const TFindingOptions& Options);
  void SetChecksums(bool On);

  // Tests the listed file At as Format into its row; Path names it in messages. Without a format
  // the file's first bytes tell it (after an ID3v2 tag), else its name, else it is tested as MP3. A
  // file that cannot be opened or read gets a row saying why; only EAbort passes.
  TResultRow Test(const TFileAt& At, const std::string& Path, const TFileEntry& Entry,
                  std::optional<TFormat> Format, const MessagePump& Pump = nullptr);

  TAudioTester& Mp3() { return FMp3; }

 private:
  TFlacChecker& Flac();
  TFlacDecoder& FlacDecoder();
  TOggChecker& Ogg();
  // Decodes an Ogg file's first stream with its codec's library into Findings.
  void DecodeOgg(const TFileAt& At, const std::string& Path, const TOggResult& Walked,
                 std::vector<TFinding>& Findings, const MessagePump& Pump);

  TFindingOptions FFindingOptions;
  bool FChecksums = false;
  TAudioTester FMp3;
  std::unique_ptr<TFlacChecker> FFlac;
  std::unique_ptr<TFlacDecoder> FFlacDecoder;
  std::unique_ptr<TOggChecker> FOgg;
  std::unique_ptr<TVorbisDecoder> FVorbisDecoder;
  std::unique_ptr<TOpusDecoder> FOpusDecoder;
};

// Tests one MP3 file into its row, with the size the file has now; a file that cannot be opened
// or read, or whose test fails otherwise (out of memory included), gets a row with its listed
// size saying why. Only EAbort passes.
TResultRow TestToRow(TAudioTester& Tester, const std::string& Path, const TFileEntry& Entry,
                     const MessagePump& Pump = nullptr);
// The same for a file as the listing found it (see TFileAt); Path names it in messages only.
// Anything but a regular file is refused unread: a row saying "Not a regular file".
TResultRow TestToRow(TAudioTester& Tester, const TFileAt& At, const std::string& Path,
                     const TFileEntry& Entry, const MessagePump& Pump = nullptr);

// The format of the stream a file named on its own holds, by its first bytes or those right after
// an ID3v2 tag; nothing when it cannot be read or they tell none.
std::optional<TFormat> StreamFormat(const TFileAt& At, const std::string& Path);

}  // namespace velorin
