#include "Stream.h"

#include <cstring>

#include "Exceptions.h"

namespace velorin {

void TMemoryStream::ReadBuffer(void* Dest, std::size_t Count) {
  if (FPos < 0 || FPos > Size() || static_cast<int64_t>(Count) > Size() - FPos) throw EReadError(FName, 0);
  if (Count > 0) std::memcpy(Dest, FBytes.data() + FPos, Count);
  FPos += static_cast<int64_t>(Count);
}

}  // namespace velorin
