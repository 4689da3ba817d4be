#include "flac/FlacCrc.h"

#include "ClmulCrc.h"
#include "Crc16.h"

namespace velorin {

uint16_t FlacCrc16(uint16_t Crc, const uint8_t* Data, std::size_t Bytes) {
  return ClmulCrc<uint16_t, 16, kCrc16Polynomial, FrameCrcUpdate>(Crc, Data, Bytes);
}

}  // namespace velorin
