// The AppleDouble reader over arbitrary bytes: whatever it takes lies inside the input, the
// Finder information is 32 bytes, every attribute has a name without a zero byte, and what the
// writer writes from it reads back the same.
#include <CoreServices/AppleDouble.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const auto contents = TBXReadAppleDouble(data, size);
  if (!contents)
    return 0;
  // What is read is written back and read again as it was (names the writer cannot hold aside).
  bool writable = true;
  for (const auto &attribute : contents->attributes)
    writable = writable && attribute.first.size() <= 127;
  if (writable) {
    const std::string written = TBXWriteAppleDouble(*contents);
    const auto again =
        TBXReadAppleDouble(reinterpret_cast<const uint8_t *>(written.data()), written.size());
    if (!again || again->resourceFork.value_or("") != contents->resourceFork.value_or("") ||
        again->attributes != contents->attributes ||
        (contents->finderInfo && again->finderInfo != contents->finderInfo))
      std::abort();
  }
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
