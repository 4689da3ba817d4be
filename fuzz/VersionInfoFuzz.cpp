// The version information reader on any file, read as a Windows executable or one of ours: it
// never throws, its texts are UTF-8 and cut to the capacity asked for, and a file without a
// block leaves everything empty.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "Utf8.h"
#include "VersionInfo.h"

using namespace velorin;

namespace {

std::size_t Characters(const std::string& Text) {
  std::size_t Count = 0;
  for (std::string_view Rest = Text; !Rest.empty(); ++Count) {
    const auto C = DecodeUtf8(Rest);
    FUZZ_CHECK(C.has_value());
    Rest.remove_prefix(C->Length);
  }
  return Count;
}

}  // namespace

// The first byte sets the capacity; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  static TMemoryFile File;
  File.Write(Data + 1, Size - 1);
  const std::size_t Capacity = Data[0];
  TVersionInfo Info;
  const bool Found = ReadVersionInfo(File.Path(), Info, Capacity);
  for (const std::string* Text :
       {&Info.FixedVersion, &Info.FixedProductVersion, &Info.FileOS, &Info.FileType, &Info.FileDescription,
        &Info.LegalCopyright, &Info.FileVersion, &Info.Comments})
    FUZZ_CHECK(IsValidUtf8(*Text));
  for (const std::string* Text :
       {&Info.FileDescription, &Info.LegalCopyright, &Info.FileVersion, &Info.Comments})
    FUZZ_CHECK(Characters(*Text) <= Capacity);
  if (!Found) {
    FUZZ_CHECK(Info.FixedVersion.empty() && Info.FileDescription.empty() && Info.Comments.empty());
    FUZZ_CHECK(!Info.Patched && !Info.PreRelease && !Info.PrivateBuild && !Info.SpecialBuild);
  }
  return 0;
}
