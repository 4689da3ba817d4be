#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace velorin {

// A file that could not be opened or read. Carries the path and the system's text for the
// failure, so a caller can show either the whole message or just the reason.
class EStreamError : public std::runtime_error {
 public:
  EStreamError(const std::string& What, std::string FileName, std::string SystemText)
      : std::runtime_error(What), FFileName(std::move(FileName)), FSystemText(std::move(SystemText)) {}
  const std::string& FileName() const { return FFileName; }
  const std::string& SystemText() const { return FSystemText; }

 private:
  std::string FFileName;
  std::string FSystemText;
};

class EFOpenError : public EStreamError {
 public:
  EFOpenError(const std::string& FileName, int ErrorCode);
  // A refusal of our own, with its reason in place of the system's text.
  EFOpenError(const std::string& FileName, const std::string& Reason);
};

class EReadError : public EStreamError {
 public:
  // ErrorCode 0 means the file ended before the bytes asked for.
  EReadError(const std::string& FileName, int ErrorCode);
};

// The silent abort: ends a run or a file test on request. Not an error, so it is no
// EStreamError and callers catch it apart; nothing ever shows it.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

}  // namespace velorin
