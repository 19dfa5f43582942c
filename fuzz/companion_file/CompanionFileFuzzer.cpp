// An item's companion "._name" of arbitrary bytes, read as a disk without extended attributes
// keeps it: through its table of entries, with and without the resource fork, whose size the table
// gives; what is read agrees with the AppleDouble reader over the same bytes.
#include "fuzz/support/FuzzScratch.h"

#include <CoreServices/AppleDouble.h>
#include <CoreServices/AttributeCompanion.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::filesystem::path &folder = tbx_fuzz::scratchFolder();
  // A companion is read only beside its item.
  tbx_fuzz::writeScratchFile(folder / "item", "");
  tbx_fuzz::writeScratchFile(folder / "._item",
                             std::string_view(reinterpret_cast<const char *>(data), size));
  const std::string item = (folder / "item").string();
  uint64_t forkSize = 0;
  if (TBXCompanionForkSize(AT_FDCWD, item, &forkSize) != 0 || forkSize > size)
    std::abort();
  TBXAppleDoubleContents withoutFork, withFork;
  const int withoutFailure = TBXReadCompanion(AT_FDCWD, item, &withoutFork, false);
  if (withoutFailure == 0 && withoutFork.resourceFork)
    std::abort();
  const int withFailure = TBXReadCompanion(AT_FDCWD, item, &withFork);
  if (withFailure == 0 && withFork.resourceFork.value_or("").size() != forkSize)
    std::abort();
  if ((withoutFailure == 0) != TBXReadAppleDouble(data, size).has_value())
    std::abort();
  if (withFailure == 0 && withFork.finderInfo && withFork.finderInfo->size() != 32)
    std::abort();
  return 0;
}
