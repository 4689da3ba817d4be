#pragma once

#include <cstdint>
#include <string>

namespace velorin {

// The size the file system reports for the name (any kind of entry, symbolic links followed);
// 0 when there is no such entry.
int64_t FileSizeByName(const std::string& FileName);

}  // namespace velorin
