#pragma once

#include <fcntl.h>

#include <functional>
#include <memory>
#include <string>

#include "DecodeResult.h"
#include "FileStream.h"

namespace velorin {

// Decodes a FLAC file's audio in full with libFLAC, which checks every frame as it decodes it and
// the MD5 of all decoded samples against STREAMINFO's at the end. The samples themselves are
// dropped as they come; the memory does not grow with the file. One per worker thread, reused
// from file to file.
class TFlacDecoder {
 public:
  TFlacDecoder();
  ~TFlacDecoder();
  TFlacDecoder(const TFlacDecoder&) = delete;
  TFlacDecoder& operator=(const TFlacDecoder&) = delete;

  // Decodes FileName (read only; an ID3v2 tag before "fLaC" is skipped) into Result, which it
  // resets first. The decoder's complaints, an MD5 that does not match and a stream that ends
  // before STREAMINFO's total are the file's faults, in Result; a failure to read is Failure.
  // Throws EFOpenError when the file cannot be opened, EAbort when QuitRequested is set (polled,
  // and Pump called, once per 256 KiB read).
  void Decode(const std::string& FileName, TDecodeResult& Result,
              const std::function<void()>& Pump = nullptr) {
    Decode(TFileAt{AT_FDCWD, FileName, true, true}, FileName, Result, Pump);
  }
  // The same for a file as a directory listing found it; FileName names it in messages. With End
  // at 0 or more the decoder reads only up to there: the tags after the audio are not its.
  void Decode(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
              const std::function<void()>& Pump = nullptr, int64_t End = -1);
  // The same for FLAC in Ogg (the first FLAC stream of the file). libFLAC gives no byte positions
  // inside Ogg pages: each complaint's Pos is where the reading stood, up to a page past it.
  void DecodeOgg(const std::string& FileName, TDecodeResult& Result,
                 const std::function<void()>& Pump = nullptr) {
    DecodeOgg(TFileAt{AT_FDCWD, FileName, true, true}, FileName, Result, Pump);
  }
  void DecodeOgg(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                 const std::function<void()>& Pump = nullptr, int64_t End = -1);

 private:
  void Run(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
           const std::function<void()>& Pump, bool Ogg, int64_t End);

  struct TState;
  std::unique_ptr<TState> FState;
};

}  // namespace velorin
