#include "FileTester.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "DecodeFindings.h"
#include "Exceptions.h"
#include "FlacRow.h"
#include "OggRow.h"
#include "tags/ID3Tags.h"

namespace velorin {

namespace {

// Runs Test into a row; a file that cannot be opened or read, or whose test fails otherwise (out
// of memory included), gets a row with its listed size saying why. Only EAbort passes.
template <typename TTest>
TResultRow Guarded(const TFileEntry& Entry, TTest&& Test) {
  try {
    return Test();
  } catch (const EStreamError& Error) {
    return MakeFailedRow(Entry, Error.SystemText());
  } catch (const EAbort&) {
    throw;
  } catch (const std::bad_alloc&) {
    // A file that needs more memory than there is fails on its own; the run goes on.
    return MakeFailedRow(Entry, std::strerror(ENOMEM));
  } catch (const std::exception& Error) {
    return MakeFailedRow(Entry, Error.what());
  }
}

}  // namespace

std::optional<TFormat> StreamFormat(const TFileAt& At, const std::string& Path) {
  try {
    uint8_t Window[4096];
    TFileStream Stream(At, Path, Window);
    uint8_t Head[TID3V2Header::kSize];
    if (Stream.Size() < static_cast<int64_t>(kMarkerBytes)) return std::nullopt;
    const auto Have = static_cast<std::size_t>(std::min<int64_t>(Stream.Size(), sizeof Head));
    Stream.ReadAt(0, Head, Have);
    int64_t Start = Have == sizeof Head ? TID3V2Header::TagSizeAt(Head) : 0;
    if (Start + static_cast<int64_t>(kMarkerBytes) > Stream.Size()) Start = 0;
    uint8_t Marker[kMarkerBytes];
    Stream.ReadAt(Start, Marker, sizeof Marker);
    return FormatOfMarker(Marker, sizeof Marker);
  } catch (const std::exception&) {
    // The test proper opens it again and says why it cannot.
    return std::nullopt;
  }
}

void TFileTester::SetFindingOptions(const TFindingOptions& Options) {
  FFindingOptions = Options;
  FMp3.SetFindingOptions(Options);
}

void TFileTester::SetChecksums(bool On) {
  FChecksums = On;
  FMp3.SetChecksums(On);
}

TFlacChecker& TFileTester::Flac() {
  if (!FFlac) FFlac = std::make_unique<TFlacChecker>();
  return *FFlac;
}

TFlacDecoder& TFileTester::FlacDecoder() {
  if (!FFlacDecoder) FFlacDecoder = std::make_unique<TFlacDecoder>();
  return *FFlacDecoder;
}

TOggChecker& TFileTester::Ogg() {
  if (!FOgg) FOgg = std::make_unique<TOggChecker>();
  return *FOgg;
}

void TFileTester::DecodeOgg(const TFileAt& At, const std::string& Path, const TOggResult& Walked,
                            std::vector<TFinding>& Findings, const MessagePump& Pump) {
  TDecodeResult Decoded;
  switch (Walked.Codec) {
    case TOggCodec::Vorbis:
      if (!FVorbisDecoder) FVorbisDecoder = std::make_unique<TVorbisDecoder>();
      FVorbisDecoder->Decode(At, Path, Decoded, Pump, Walked.AudioEnd);
      break;
    case TOggCodec::Opus:
      if (!FOpusDecoder) FOpusDecoder = std::make_unique<TOpusDecoder>();
      FOpusDecoder->Decode(At, Path, Decoded, Pump, Walked.AudioEnd);
      break;
    case TOggCodec::Flac:
      FlacDecoder().DecodeOgg(At, Path, Decoded, Pump, Walked.AudioEnd);
      break;
    case TOggCodec::Unknown:
      // No decoder of ours reads it: the pages are all that is checked.
      return;
  }
  AddDecodeFindings(Decoded, Findings);
}

TResultRow TFileTester::Test(const TFileAt& At, const std::string& Path, const TFileEntry& Entry,
                             std::optional<TFormat> Format, const MessagePump& Pump) {
  if (!Format) Format = StreamFormat(At, Path);
  if (!Format) Format = FormatOfName(Entry.Name);
  if (Format == TFormat::Flac)
    return Guarded(Entry, [&] {
      TFlacChecker& Checker = Flac();
      Checker.SetChecksums(FChecksums);
      TFlacResult Result;
      Checker.Check(At, Path, Result, Pump);
      // The walk's real size is the file's size when opened, less the tags after the audio.
      TResultRow Row =
          MakeFlacRow(Entry, Result.RealSize + Result.EndTagsSize, Result, FFindingOptions.Enabled);
      // The decoder reads the file once more: the walk's CRCs find a flipped bit, the decode
      // what no checksum of the frames covers (an encoder's fault) against the audio's MD5.
      if (FFindingOptions.Enabled && FFindingOptions.Deep && Result.Flac) {
        TDecodeResult Decoded;
        FlacDecoder().Decode(At, Path, Decoded, Pump, Result.AudioEnd);
        AddDecodeFindings(Decoded, Row.Findings);
      }
      if (FFindingOptions.Enabled) AddRowFindings(Row);
      return Row;
    });
  if (Format == TFormat::Ogg)
    return Guarded(Entry, [&] {
      TOggChecker& Checker = Ogg();
      Checker.SetChecksums(FChecksums);
      TOggResult Result;
      Checker.Check(At, Path, Result, Pump);
      TResultRow Row =
          MakeOggRow(Entry, Result.RealSize + Result.EndTagsSize, Result, FFindingOptions.Enabled);
      if (FFindingOptions.Enabled && FFindingOptions.Deep && Result.Ogg)
        DecodeOgg(At, Path, Result, Row.Findings, Pump);
      if (FFindingOptions.Enabled) AddRowFindings(Row);
      return Row;
    });
  return TestToRow(FMp3, At, Path, Entry, Pump);
}

TResultRow TestToRow(TAudioTester& Tester, const TFileAt& At, const std::string& Path,
                     const TFileEntry& Entry, const MessagePump& Pump) {
  return Guarded(Entry, [&] {
    TTestResult Result;
    Tester.TestFile(At, Path, Result, Pump);
    TResultRow Row = MakeResultRow(Entry, Tester.FileSize(), Result, Tester.ID3v1().Exists);
    if (Tester.FindingOptions().Enabled) AddRowFindings(Row);
    return Row;
  });
}

TResultRow TestToRow(TAudioTester& Tester, const std::string& Path, const TFileEntry& Entry,
                     const MessagePump& Pump) {
  return TestToRow(Tester, TFileAt{AT_FDCWD, Path, true, true}, Path, Entry, Pump);
}

}  // namespace velorin
