#include "ogg/VorbisDecode.h"

// vorbisfile.h otherwise defines stdio callbacks in every file that includes it.
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "DecodeInput.h"
#include "Exceptions.h"
#include "Globals.h"
#include "ogg/DecodeLoop.h"

namespace velorin {

namespace {

// Samples per channel asked for at a time; the decoder gives at most one block's.
constexpr int kReadSamples = 8192;

// vorbisfile takes a read of 0 bytes with errno set for a failure, with errno 0 for the end.
size_t ReadSource(void* Dest, size_t Size, size_t Count, void* Source) {
  auto& In = *static_cast<TDecodeInput*>(Source);
  if (Size == 0 || Count == 0) return 0;
  const int64_t N = In.Read(Dest, Size * Count);
  errno = N < 0 ? In.Error() : 0;
  return N < 0 ? 0 : static_cast<size_t>(N) / Size;
}

int SeekSource(void* Source, ogg_int64_t Offset, int Whence) {
  return static_cast<TDecodeInput*>(Source)->Seek(Offset, Whence) ? 0 : -1;
}

long TellSource(void* Source) { return static_cast<long>(static_cast<TDecodeInput*>(Source)->Tell()); }

std::string OpenFailure(int Code) {
  switch (Code) {
    case OV_ENOTVORBIS:
      return "No Vorbis stream";
    case OV_EBADHEADER:
      return "Damaged Vorbis header";
    case OV_EVERSION:
      return "Vorbis version not supported";
    case OV_EREAD:
      return "Read error";
    case OV_EFAULT:
      return "Decoder failure";
    default:
      return "Cannot decode (" + std::to_string(Code) + ")";
  }
}

}  // namespace

struct TVorbisDecoder::TState {
  OggVorbis_File File{};
};

TVorbisDecoder::TVorbisDecoder() : FState(std::make_unique<TState>()) {}

TVorbisDecoder::~TVorbisDecoder() = default;

void TVorbisDecoder::Decode(const TFileAt& At, const std::string& FileName, TDecodeResult& Result,
                            const std::function<void()>& Pump, int64_t End) {
  Result = TDecodeResult{};
  TDecodeInput Input(At, FileName);
  Input.EndAt(End);
  if (QuitRequested) throw EAbort();
  if (Pump) Pump();
  OggVorbis_File& File = FState->File;
  const ov_callbacks Callbacks = {ReadSource, SeekSource, nullptr, TellSource};
  // A failed open leaves nothing to clear.
  if (const int Code = ov_open_callbacks(&Input, &File, nullptr, 0, Callbacks); Code < 0) {
    Result.Failure =
        Input.Error() != 0 ? std::string("Read error: ") + std::strerror(Input.Error()) : OpenFailure(Code);
    return;
  }
  struct TClear {
    OggVorbis_File& File;
    ~TClear() { ov_clear(&File); }
  } Clear{File};
  if (const vorbis_info* Info = ov_info(&File, 0); Info != nullptr && Info->rate > 0)
    Result.SampleRate = static_cast<uint32_t>(Info->rate);
  if (ov_seekable(&File)) Result.SamplesStated = std::max<int64_t>(0, ov_pcm_total(&File, -1));

  RunOggDecode(
      Input, Result, Pump,
      [&] {
        float** Pcm = nullptr;
        return ov_read_float(&File, &Pcm, kReadSamples, nullptr);
      },
      [](int Code) {
        return TOggReadCode{Code == OV_EREAD || Code == OV_EFAULT || Code == OV_EINVAL,
                            Code == OV_HOLE                                 ? TDecodeErrorKind::Hole
                            : Code == OV_EBADPACKET || Code == OV_ENOTAUDIO ? TDecodeErrorKind::BadPacket
                                                                            : TDecodeErrorKind::BadLink};
      },
      OpenFailure, [&] { return static_cast<int64_t>(ov_raw_tell(&File)); },
      [&] { return static_cast<int64_t>(ov_pcm_tell(&File)); });
}

}  // namespace velorin
