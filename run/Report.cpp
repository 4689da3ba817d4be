#include "Report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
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

namespace {

// Where a save to FileName writes: FileName, or the file a symbolic link there leads to (through
// any number of links), so that the link stays a link. A link that leads nowhere yet leads to the
// file the save creates.
std::string SaveTarget(const std::string& FileName) {
  // The system's own limit on links followed in one path.
  constexpr int kMaxLinks = 40;
  std::string Target = FileName;
  for (int Links = 0;; ++Links) {
    struct stat St {};
    if (::lstat(Target.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) return Target;
    if (Links == kMaxLinks) throw EWriteError(FileName, ELOOP);
    std::string Link(static_cast<std::size_t>(St.st_size > 0 ? St.st_size : PATH_MAX), '\0');
    const ssize_t N = ::readlink(Target.c_str(), Link.data(), Link.size());
    if (N < 0) throw EWriteError(FileName, errno);
    Link.resize(static_cast<std::size_t>(N));
    const auto Slash = Target.rfind('/');
    Target = Link.starts_with('/') || Slash == std::string::npos ? Link : Target.substr(0, Slash + 1) + Link;
  }
}

// The directory of Path, for the temporary file and the fsync after the rename.
std::string DirectoryOf(const std::string& Path) {
  const auto Slash = Path.rfind('/');
  if (Slash == std::string::npos) return ".";
  return Slash == 0 ? "/" : Path.substr(0, Slash);
}

}  // namespace

void SaveText(const std::string& FileName, const std::string& Text) {
  const std::string Target = SaveTarget(FileName);
  struct stat Existing {};
  const bool Exists = ::stat(Target.c_str(), &Existing) == 0;
  // The rename would leave the other names with the old text: a split nobody asked for.
  if (Exists && S_ISREG(Existing.st_mode) && Existing.st_nlink > 1)
    throw EStreamError(
        "Cannot write \"" + FileName + "\". It has other hard links, which would keep the old text.",
        FileName, "It has other hard links, which would keep the old text.");
  // The temporary file lies in the target's directory so that the rename stays on one file
  // system; its name is short, so that it fits wherever the target's name does.
  const std::string Directory = DirectoryOf(Target);
  std::string Temp;
  int Handle = -1;
  for (int Attempt = 0; Handle < 0; ++Attempt) {
    Temp = Directory + "/.velorin" + std::to_string(::getpid() % 100000) + "-" + std::to_string(Attempt);
    Handle = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Handle < 0 && (errno != EEXIST || Attempt > 100)) throw EWriteError(FileName, errno);
  }
  try {
    if (Exists) ::fchmod(Handle, Existing.st_mode & 07777);
    WriteAll(Handle, Text, FileName);
    // On disk before it replaces the old file, so a crash leaves one or the other whole.
    if (::fsync(Handle) != 0) throw EWriteError(FileName, errno);
    if (::close(Handle) != 0) {
      Handle = -1;
      throw EWriteError(FileName, errno);
    }
    Handle = -1;
    if (::rename(Temp.c_str(), Target.c_str()) != 0) throw EWriteError(FileName, errno);
  } catch (...) {
    if (Handle >= 0) ::close(Handle);
    ::unlink(Temp.c_str());
    throw;
  }
  // And the rename itself.
  const int DirHandle = ::open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (DirHandle < 0) throw EWriteError(FileName, errno);
  // A file system that cannot sync a directory (EINVAL) has nothing more to do.
  const bool Synced = ::fsync(DirHandle) == 0 || errno == EINVAL;
  const int SyncError = errno;
  ::close(DirHandle);
  if (!Synced) throw EWriteError(FileName, SyncError);
}

}  // namespace velorin
