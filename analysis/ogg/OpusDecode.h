#pragma once

#include <fcntl.h>

#include <functional>
#include <memory>
#include <string>

#include "DecodeResult.h"
#include "FileStream.h"

namespace velorin {

// Decodes an Ogg Opus file's audio in full with libopusfile: every link of a chained file,
// every packet through the Opus decoder. The samples are dropped as they come; the memory does
// not grow with the file. One per worker thread, reused from file to file.
class TOpusDecoder {
 public:
  TOpusDecoder();
  ~TOpusDecoder();
  TOpusDecoder(const TOpusDecoder&) = delete;
  TOpusDecoder& operator=(const TOpusDecoder&) = delete;

  // Decodes FileName (read only) into Result, which it resets first. Holes and what the decoder
  // rejects are the file's faults, in Result; a file that is no Opus stream, or a read failure,
  // is Failure. Throws EFOpenError when the file cannot be opened, EAbort when QuitRequested is
  // set (polled, and Pump called, before the first read and once per 256 KiB).
  void Decode(const std::string& FileName, TDecodeResult& Result,
              const std::function<void()>& Pump = nullptr) {
    Decode(TFileAt{AT_FDCWD, FileName, true, true}, FileName, Result, Pump);
  }
  // The same for a file as a directory listing found it; FileName names it in messages.
  // With End at 0 or more the decoder reads only up to there: the tags after the pages are not its.
  void Decode(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
              const std::function<void()>& Pump = nullptr, int64_t End = -1);

 private:
  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace velorin
