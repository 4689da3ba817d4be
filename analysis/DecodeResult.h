#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace velorin {

// What a codec's own decoder complains of while it decodes a file's audio in full.
enum class TDecodeErrorKind {
  LostSync,     // FLAC: bytes where a frame should begin; the decoder searched for the next one
  BadHeader,    // FLAC: a frame header that does not hold together (its CRC-8, a reserved code)
  FrameCrc,     // FLAC: a frame whose CRC-16 fails; it is decoded as silence
  Unparseable,  // FLAC: a frame using reserved values (a subframe that does not parse)
  BadMetadata,  // FLAC: a metadata block whose contents do not fit its length
  EndsEarly,    // FLAC: the decoded samples end before STREAMINFO's total: a cut file, or last
                // frames that do not decode
  Hole,         // Ogg: data missing between pages (a page lost, or dropped for its CRC); the
                // decoder goes on after it
  BadPacket,    // Ogg: a packet the codec's decoder rejects
  BadLink,      // Ogg: a link (a chained stream) or a stretch of one the decoder cannot read
};

// Where one complaint was made. Pos is a byte position in the file: where the damaged stretch
// begins (FLAC: the end of the frame before; Ogg: where the decoder's reading stood after the last
// samples it gave, a page or two before the damage); Sample the first sample (per channel) after the
// last one decoded cleanly, and Time the same in milliseconds into the stream.
struct TDecodeError {
  TDecodeErrorKind Kind = TDecodeErrorKind::LostSync;
  int64_t Pos = 0;
  int64_t Sample = 0;
  int64_t Time = 0;

  bool operator==(const TDecodeError&) const = default;
};

// What decoding one file's audio in full found.
struct TDecodeResult {
  static constexpr std::size_t kListedErrors = 4;

  bool Decoded = false;             // the decoder went through the stream to its end
  bool Md5Checked = false;          // FLAC: STREAMINFO holds an MD5 of the audio (not all zeros)
  bool Md5Matches = false;          // FLAC: and the decoded audio matches it
  int64_t Errors = 0;               // complaints in all
  std::vector<TDecodeError> First;  // the first kListedErrors of them, in stream order
  int64_t SamplesDecoded = 0;       // per channel, silence the decoder put in for damage included
  int64_t SamplesStated = 0;        // FLAC: STREAMINFO's total; Ogg: the last granule's; 0: unknown
  uint32_t SampleRate = 0;          // of Sample and Time (Opus: 48000); 0: the stream never said
  std::string Failure;              // why the decoder could not start or go on (not the file's faults); empty
};

// Counts a complaint, and lists it while fewer than kListedErrors are.
inline void AddDecodeError(TDecodeResult& Result, const TDecodeError& Error) {
  ++Result.Errors;
  if (Result.First.size() < TDecodeResult::kListedErrors) Result.First.push_back(Error);
}

// Milliseconds of Samples at Rate, rounded; 0 without a rate.
inline int64_t SamplesToMs(int64_t Samples, uint32_t Rate) {
  return Rate == 0 ? 0 : (Samples * 1000 + Rate / 2) / Rate;
}

}  // namespace velorin
