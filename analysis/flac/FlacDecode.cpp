#include "flac/FlacDecode.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "DecodeInput.h"
#include "Exceptions.h"
#include "Globals.h"

namespace velorin {

namespace {

// Bytes read between two looks at QuitRequested (and calls of the pump).
constexpr int64_t kPollStep = 256 * 1024;

TDecodeErrorKind KindOf(FLAC__StreamDecoderErrorStatus Status) {
  switch (Status) {
    case FLAC__STREAM_DECODER_ERROR_STATUS_LOST_SYNC:
      return TDecodeErrorKind::LostSync;
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_HEADER:
      return TDecodeErrorKind::BadHeader;
    case FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH:
      return TDecodeErrorKind::FrameCrc;
    case FLAC__STREAM_DECODER_ERROR_STATUS_UNPARSEABLE_STREAM:
      return TDecodeErrorKind::Unparseable;
    case FLAC__STREAM_DECODER_ERROR_STATUS_BAD_METADATA:
      return TDecodeErrorKind::BadMetadata;
  }
  // A status newer than this code knows of: the decoder's generic one.
  return TDecodeErrorKind::LostSync;
}

}  // namespace

// The decoder and what its callbacks need of the file being decoded.
struct TFlacDecoder::TState {
  FLAC__StreamDecoder* Decoder = nullptr;
  std::optional<TDecodeInput> Input;
  TDecodeResult* Result = nullptr;
  // Where the last frame decoded or failing its CRC-16 (or the metadata) ends: where the next
  // frame should begin.
  int64_t FrameEnd = 0;
  // The sample after the last frame decoded.
  int64_t NextSample = 0;
  // A complaint was made since the last frame decoded.
  bool InDamage = false;

  int64_t DecodePosition() const {
    FLAC__uint64 Pos = 0;
    return FLAC__stream_decoder_get_decode_position(Decoder, &Pos) ? static_cast<int64_t>(Pos)
                                                                   : Input->Tell();
  }

  static FLAC__StreamDecoderReadStatus Read(const FLAC__StreamDecoder*, FLAC__byte Buffer[], size_t* Bytes,
                                            void* Data) {
    const int64_t N = static_cast<TState*>(Data)->Input->Read(Buffer, *Bytes);
    *Bytes = N > 0 ? static_cast<size_t>(N) : 0;
    return N > 0    ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
           : N == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  }

  static FLAC__StreamDecoderTellStatus Tell(const FLAC__StreamDecoder*, FLAC__uint64* Pos, void* Data) {
    *Pos = static_cast<FLAC__uint64>(static_cast<TState*>(Data)->Input->Tell());
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
  }

  static FLAC__StreamDecoderLengthStatus Length(const FLAC__StreamDecoder*, FLAC__uint64* Length,
                                                void* Data) {
    *Length = static_cast<FLAC__uint64>(static_cast<TState*>(Data)->Input->Size());
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
  }

  static FLAC__bool Eof(const FLAC__StreamDecoder*, void* Data) {
    const TDecodeInput& In = *static_cast<TState*>(Data)->Input;
    return In.Tell() >= In.Size();
  }

  // The samples are not kept: libFLAC has taken them into its MD5 before it hands them on.
  static FLAC__StreamDecoderWriteStatus Write(const FLAC__StreamDecoder*, const FLAC__Frame* Frame,
                                              const FLAC__int32* const[], void* Data) {
    auto& S = *static_cast<TState*>(Data);
    const int64_t Samples = Frame->header.blocksize;
    S.Result->SamplesDecoded += Samples;
    const int64_t First = Frame->header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                              ? static_cast<int64_t>(Frame->header.number.sample_number)
                              : S.NextSample;
    S.NextSample = First + Samples;
    S.FrameEnd = S.DecodePosition();
    S.InDamage = false;
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  }

  static void Metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* Block, void* Data) {
    auto& S = *static_cast<TState*>(Data);
    if (Block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    const FLAC__StreamMetadata_StreamInfo& Info = Block->data.stream_info;
    S.Result->SampleRate = Info.sample_rate;
    S.Result->SamplesStated = static_cast<int64_t>(Info.total_samples);
    S.Result->Md5Checked =
        std::any_of(std::begin(Info.md5sum), std::end(Info.md5sum), [](FLAC__byte B) { return B != 0; });
  }

  // libFLAC complains several times of one damaged stretch as it searches for the next frame
  // (after a CRC-16 mismatch it searches again from just after the frame's sync code); what it says
  // before the next frame decodes counts once, where the stretch begins: the end of the frame
  // before. The decode position while it complains lies anywhere in its read-ahead, except at a
  // CRC-16 mismatch, found at the frame's last byte: each of those is a frame of its own, and the
  // next one's stretch begins after it.
  static void Error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus Status, void* Data) {
    auto& S = *static_cast<TState*>(Data);
    const bool Crc = Status == FLAC__STREAM_DECODER_ERROR_STATUS_FRAME_CRC_MISMATCH;
    if (!S.InDamage || Crc)
      AddDecodeError(*S.Result, {KindOf(Status), S.FrameEnd, S.NextSample,
                                 SamplesToMs(S.NextSample, S.Result->SampleRate)});
    S.InDamage = true;
    if (Crc) S.FrameEnd = S.DecodePosition();
  }

  // Ends the decoding of the current file, if one is going on, and closes it. Returns
  // FLAC__stream_decoder_finish's answer: false when the MD5 was checked and does not match.
  bool Finish() {
    bool Matches = true;
    if (FLAC__stream_decoder_get_state(Decoder) != FLAC__STREAM_DECODER_UNINITIALIZED)
      Matches = FLAC__stream_decoder_finish(Decoder);
    Input.reset();
    return Matches;
  }
};

TFlacDecoder::TFlacDecoder() : FState(std::make_unique<TState>()) {
  FState->Decoder = FLAC__stream_decoder_new();
}

TFlacDecoder::~TFlacDecoder() {
  if (FState->Decoder == nullptr) return;
  FState->Finish();
  FLAC__stream_decoder_delete(FState->Decoder);
}

void TFlacDecoder::Decode(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                          const std::function<void()>& Pump, int64_t End) {
  Run(At, FileName, Result, Pump, false, End);
}

void TFlacDecoder::DecodeOgg(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                             const std::function<void()>& Pump, int64_t End) {
  Run(At, FileName, Result, Pump, true, End);
}

void TFlacDecoder::Run(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                       const std::function<void()>& Pump, bool Ogg, int64_t End) {
  Result = TDecodeResult{};
  TState& S = *FState;
  if (S.Decoder == nullptr) {
    Result.Failure = "Out of memory";
    return;
  }
  S.Input.emplace(At, FileName);
  S.Input->EndAt(End);
  // Whatever leaves from here on, the decoder is finished and the file closed.
  struct TCleanup {
    TState& S;
    ~TCleanup() { S.Finish(); }
  } Cleanup{S};
  S.Result = &Result;
  S.FrameEnd = 0;
  S.NextSample = 0;
  S.InDamage = false;

  FLAC__stream_decoder_set_md5_checking(S.Decoder, true);
  const FLAC__StreamDecoderInitStatus Init =
      (Ogg ? FLAC__stream_decoder_init_ogg_stream : FLAC__stream_decoder_init_stream)(
          S.Decoder, TState::Read, nullptr, TState::Tell, TState::Length, TState::Eof, TState::Write,
          TState::Metadata, TState::Error, &S);
  if (Init != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    Result.Failure = FLAC__StreamDecoderInitStatusString[Init];
    return;
  }
  int64_t NextPoll = 0;
  bool InFrames = false;
  for (;;) {
    const FLAC__StreamDecoderState State = FLAC__stream_decoder_get_state(S.Decoder);
    if (State == FLAC__STREAM_DECODER_END_OF_STREAM) {
      Result.Decoded = true;
      break;
    }
    if (State > FLAC__STREAM_DECODER_END_OF_STREAM) {
      Result.Failure = S.Input->Error() != 0 ? std::string("Read error: ") + std::strerror(S.Input->Error())
                                             : std::string(FLAC__StreamDecoderStateString[State]);
      break;
    }
    // The metadata read, the frames begin here: a complaint before the first frame decodes is
    // about what lies from here.
    if (!InFrames && State >= FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC) {
      InFrames = true;
      if (!S.InDamage) S.FrameEnd = S.DecodePosition();
    }
    if (S.Input->Tell() >= NextPoll) {
      NextPoll = S.Input->Tell() + kPollStep;
      if (QuitRequested) throw EAbort();
      if (Pump) Pump();
    }
    // False at the end of the stream, too: the state says which.
    if (!FLAC__stream_decoder_process_single(S.Decoder) &&
        FLAC__stream_decoder_get_state(S.Decoder) < FLAC__STREAM_DECODER_END_OF_STREAM) {
      Result.Failure = "Decoder failure";
      break;
    }
  }
  if (Result.Decoded && Result.SampleRate == 0) {
    Result.Decoded = false;
    Result.Failure = Ogg ? "No FLAC stream in Ogg" : "No FLAC stream";
  }
  // The decoded samples end before STREAMINFO's last one: the file is cut, or its last frames do
  // not decode.
  if (Result.Decoded && Result.SamplesStated > 0 && S.NextSample < Result.SamplesStated)
    AddDecodeError(Result, {TDecodeErrorKind::EndsEarly, S.FrameEnd, S.NextSample,
                            SamplesToMs(S.NextSample, Result.SampleRate)});
  const bool Matches = S.Finish();
  Result.Md5Matches = Result.Md5Checked && Result.Decoded && Matches;
}

}  // namespace velorin
