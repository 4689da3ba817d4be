#include "Exceptions.h"

#include <cstring>

namespace velorin {

namespace {

std::string ErrorText(int ErrorCode) {
  // A short read has no errno: the file is shorter than it was when the walk planned the read.
  return ErrorCode == 0 ? std::string("Unexpected end of file") : std::string(std::strerror(ErrorCode));
}

}  // namespace

EFOpenError::EFOpenError(const std::string& FileName, int ErrorCode)
    : EStreamError("Cannot open file \"" + FileName + "\". " + ErrorText(ErrorCode), FileName,
                   ErrorText(ErrorCode)) {}

EFOpenError::EFOpenError(const std::string& FileName, const std::string& Reason)
    : EStreamError("Cannot open file \"" + FileName + "\". " + Reason, FileName, Reason) {}

EReadError::EReadError(const std::string& FileName, int ErrorCode)
    : EStreamError("Stream read error in \"" + FileName + "\". " + ErrorText(ErrorCode), FileName,
                   ErrorText(ErrorCode)) {}

}  // namespace velorin
