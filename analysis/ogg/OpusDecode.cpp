#include "ogg/OpusDecode.h"

#include <opusfile.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "DecodeInput.h"
#include "Exceptions.h"
#include "Globals.h"
#include "ogg/DecodeLoop.h"

namespace velorin {

namespace {

// Opus decodes at 48 kHz whatever the input rate was; a packet holds 120 ms at most, of up to the
// 8 channels opusfile decodes.
constexpr uint32_t kOpusRate = 48000;
constexpr std::size_t kPcmFloats = 120 * 48 * 8;

int ReadSource(void* Source, unsigned char* Dest, int Count) {
  const int64_t N =
      static_cast<TDecodeInput*>(Source)->Read(Dest, static_cast<std::size_t>(std::max(Count, 0)));
  return N < 0 ? -1 : static_cast<int>(N);
}

int SeekSource(void* Source, opus_int64 Offset, int Whence) {
  return static_cast<TDecodeInput*>(Source)->Seek(Offset, Whence) ? 0 : -1;
}

opus_int64 TellSource(void* Source) { return static_cast<TDecodeInput*>(Source)->Tell(); }

std::string Failure(int Code) {
  switch (Code) {
    case OP_ENOTFORMAT:
      return "No Opus stream";
    case OP_EBADHEADER:
      return "Damaged Opus header";
    case OP_EVERSION:
      return "Opus version not supported";
    case OP_EIMPL:
      return "Opus feature not supported";
    case OP_EBADLINK:
      return "Damaged Opus link";
    case OP_EREAD:
      return "Read error";
    case OP_EFAULT:
      return "Decoder failure";
    default:
      return "Cannot decode (" + std::to_string(Code) + ")";
  }
}

}  // namespace

struct TOpusDecoder::TState {
  std::vector<float> Pcm = std::vector<float>(kPcmFloats);
};

TOpusDecoder::TOpusDecoder() : FState(std::make_unique<TState>()) {}

TOpusDecoder::~TOpusDecoder() = default;

void TOpusDecoder::Decode(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                          const std::function<void()>& Pump, int64_t End) {
  Result = TDecodeResult{};
  TDecodeInput Input(At, FileName);
  Input.EndAt(End);
  if (QuitRequested) throw EAbort();
  if (Pump) Pump();
  const OpusFileCallbacks Callbacks = {ReadSource, SeekSource, TellSource, nullptr};
  int Code = 0;
  OggOpusFile* File = op_open_callbacks(&Input, &Callbacks, nullptr, 0, &Code);
  if (File == nullptr) {
    Result.Failure =
        Input.Error() != 0 ? std::string("Read error: ") + std::strerror(Input.Error()) : Failure(Code);
    return;
  }
  const std::unique_ptr<OggOpusFile, void (*)(OggOpusFile*)> Free(File, op_free);
  Result.SampleRate = kOpusRate;
  if (op_seekable(File)) Result.SamplesStated = std::max<int64_t>(0, op_pcm_total(File, -1));

  std::vector<float>& Pcm = FState->Pcm;
  RunOggDecode(
      Input, Result, Pump,
      [&] { return op_read_float(File, Pcm.data(), static_cast<int>(Pcm.size()), nullptr); },
      [](int Returned) {
        return TOggReadCode{Returned == OP_EREAD || Returned == OP_EFAULT || Returned == OP_EINVAL,
                            Returned == OP_HOLE         ? TDecodeErrorKind::Hole
                            : Returned == OP_EBADPACKET ? TDecodeErrorKind::BadPacket
                                                        : TDecodeErrorKind::BadLink};
      },
      Failure, [&] { return static_cast<int64_t>(op_raw_tell(File)); },
      [&] { return static_cast<int64_t>(op_pcm_tell(File)); });
}

}  // namespace velorin
