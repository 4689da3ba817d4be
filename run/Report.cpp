#include "Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Exceptions.h"

namespace velorin {

namespace {

// A report holds the sub-items before the Brava text; the Brava text and playing time stay out.
constexpr int kReportFields = siBravaTag;
constexpr int kAllFields = kSubItemCount;

class EWriteError : public EStreamError {
 public:
  EWriteError(const std::string& FileName, int ErrorCode)
      : EStreamError("Cannot write \"" + FileName + "\". " + std::strerror(ErrorCode), FileName,
                     std::strerror(ErrorCode)) {}
};

void WriteAll(int Handle, const std::string& Text, const std::string& FileName) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = ::write(Handle, Text.data() + Done, Text.size() - Done);
    if (N < 0) {
      if (errno == EINTR) continue;
      throw EWriteError(FileName, errno);
    }
    Done += static_cast<std::size_t>(N);
  }
}

}  // namespace

std::string PrintableName(std::string_view Name) {
  std::string Text(Name);
  const auto IsControl = [](char C) {
    const auto Byte = static_cast<unsigned char>(C);
    return (Byte >= 0x01 && Byte <= 0x1F) || Byte == 0x7F;
  };
  std::replace_if(Text.begin(), Text.end(), IsControl, '?');
  return Text;
}

std::string ReportLine(const TResultRow& Row, bool AllFields) {
  std::string Line = PrintableName(Row.Caption);
  if (!Row.SubItems.empty()) {
    const std::size_t Fields = AllFields ? kAllFields : kReportFields;
    for (std::size_t I = 0; I < Fields; ++I) {
      Line += '\t';
      if (I >= Row.SubItems.size()) continue;
      Line += I == siDirectory ? PrintableName(Row.SubItems[I]) : Row.SubItems[I];
    }
  }
  Line += "\r\n";
  return Line;
}

void WriteReport(std::ostream& Out, const std::vector<TResultRow>& Rows, bool AllFields) {
  for (const TResultRow& Row : Rows) Out << ReportLine(Row, AllFields);
  Out.flush();
  if (!Out) throw std::ios_base::failure("The report could not be written");
}

void SaveReport(const std::string& FileName, const std::vector<TResultRow>& Rows) {
  std::string Text;
  for (const TResultRow& Row : Rows) Text += ReportLine(Row);
  SaveText(FileName, Text);
}

void SaveText(const std::string& FileName, const std::string& Text) {
  // The temporary name lies in the target's directory so that the rename stays on one file system.
  std::string Temp;
  int Handle = -1;
  for (int Attempt = 0; Handle < 0; ++Attempt) {
    Temp = FileName + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(Attempt);
    Handle = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Handle < 0 && (errno != EEXIST || Attempt > 100)) throw EWriteError(FileName, errno);
  }
  try {
    struct stat Existing {};
    if (::stat(FileName.c_str(), &Existing) == 0) ::fchmod(Handle, Existing.st_mode & 07777);
    WriteAll(Handle, Text, FileName);
    if (::close(Handle) != 0) {
      Handle = -1;
      throw EWriteError(FileName, errno);
    }
    Handle = -1;
    if (::rename(Temp.c_str(), FileName.c_str()) != 0) throw EWriteError(FileName, errno);
  } catch (...) {
    if (Handle >= 0) ::close(Handle);
    ::unlink(Temp.c_str());
    throw;
  }
}

}  // namespace velorin
