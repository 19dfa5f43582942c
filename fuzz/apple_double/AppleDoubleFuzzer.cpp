// The AppleDouble reader over arbitrary bytes: whatever it takes lies inside the input, the
// Finder information is 32 bytes and every attribute has a name without a zero byte.
#include "fileplugin/operations/archives/AppleDouble.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto contents = varnel::readAppleDouble(data, size);
  if (!contents)
    return 0;
  if (contents->finderInfo && contents->finderInfo->size() != 32)
    std::abort();
  if (contents->resourceFork && contents->resourceFork->size() > size)
    std::abort();
  for (const auto &[name, value] : contents->attributes) {
    if (name.empty() || name.find('\0') != std::string::npos || name.size() > size ||
        value.size() > size)
      std::abort();
  }
  return 0;
}
