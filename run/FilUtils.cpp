#include "FilUtils.h"

#include <sys/stat.h>

namespace velorin {

int64_t FileSizeByName(const std::string& FileName) {
  struct stat St {};
  if (::stat(FileName.c_str(), &St) != 0) return 0;
  return static_cast<int64_t>(St.st_size);
}

}  // namespace velorin
