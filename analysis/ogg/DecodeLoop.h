#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "DecodeInput.h"
#include "DecodeResult.h"
#include "Exceptions.h"
#include "Globals.h"

namespace velorin {

// What an Ogg decoding library's read returned, when it returned no samples.
struct TOggReadCode {
  bool Fatal = false;  // nothing more can be read: the loop ends with Failure
  TDecodeErrorKind Kind = TDecodeErrorKind::Hole;
};

// The loop the Vorbis and the Opus decoder share, over a file the library has opened: reads until
// the end, counts the samples, and turns what the library returns instead into complaints. Read()
// gives samples per channel, 0 at the end or a negative code; Classify(code) says what a code
// means, FailureText(code) what a fatal one is called; RawTell() and PcmTell() are the library's
// byte and sample positions. Both libraries drop a packet their codec rejects without a word: the
// samples then fall short of what the granule positions say (PcmTell jumps ahead), which counts as
// a BadPacket. Throws EAbort when QuitRequested is set (polled, and Pump called, once per 256 KiB).
template <class TRead, class TClassify, class TFailureText, class TRawTell, class TPcmTell>
void RunOggDecode(const TDecodeInput& Input, TDecodeResult& Result, const std::function<void()>& Pump,
                  TRead Read, TClassify Classify, TFailureText FailureText, TRawTell RawTell,
                  TPcmTell PcmTell) {
  // Bytes read between two looks at QuitRequested.
  constexpr int64_t kPollStep = 256 * 1024;
  // Complaints in a row with the reading position standing still, after which the library is
  // taken to be stuck: it would only say the same again.
  constexpr int kStuckComplaints = 8;
  int64_t NextPoll = Input.Tell() + kPollStep;
  int64_t Reached = RawTell();  // where the reading stood after the last samples
  // The sample the next read should begin with.
  int64_t Expected = std::max<int64_t>(0, PcmTell());
  // After a complaint, the pages read before the sample position is checked again: vorbisfile
  // puts its sample position right at the next page's granule position, so what a hole lost shows
  // there as a jump, which is the hole's own.
  constexpr int kSettlePages = 2;
  int Settle = 0;
  int64_t SettleFrom = 0;
  int64_t LastComplaint = -1;
  int Stuck = 0;
  auto Complain = [&](TDecodeErrorKind Kind, int64_t Sample) {
    AddDecodeError(Result, {Kind, Reached, Sample, SamplesToMs(Sample, Result.SampleRate)});
  };
  for (;;) {
    if (Input.Tell() >= NextPoll) {
      NextPoll = Input.Tell() + kPollStep;
      if (QuitRequested) throw EAbort();
      if (Pump) Pump();
    }
    const auto N = static_cast<int64_t>(Read());
    if (N > 0) {
      Result.SamplesDecoded += N;
      const int64_t After = PcmTell();
      const int64_t Raw = RawTell();
      if (Settle > 0) {
        if (Raw != SettleFrom) {
          --Settle;
          SettleFrom = Raw;
        }
      } else if (After - N > Expected) {
        Complain(TDecodeErrorKind::BadPacket, Expected);
      }
      Expected = After;
      Reached = Raw;
      Stuck = 0;
      continue;
    }
    if (N == 0) {
      Result.Decoded = true;
      return;
    }
    const TOggReadCode Code = Classify(static_cast<int>(N));
    if (Code.Fatal) {
      Result.Failure = Input.Error() != 0 ? std::string("Read error: ") + std::strerror(Input.Error())
                                          : FailureText(static_cast<int>(N));
      return;
    }
    const int64_t Now = RawTell();
    Stuck = Now == LastComplaint ? Stuck + 1 : 0;
    if (Stuck >= kStuckComplaints) {
      Result.Failure = "The decoder does not get past byte " + std::to_string(Now);
      return;
    }
    LastComplaint = Now;
    Complain(Code.Kind, std::max<int64_t>(0, PcmTell()));
    Settle = kSettlePages;
    SettleFrom = Now;
  }
}

}  // namespace velorin
