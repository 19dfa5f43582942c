// The ImageIO stand-in's typing and header readers (JPEG, PNG, GIF, TIFF, BMP, ICO, Photoshop,
// HEIF and camera raw): any bytes give a type or none, a count, and properties or none.
#include <ImageIO/ImageIO.h>

#include <cstdint>
#include <cstdlib>

namespace {

void checkProperties(CFDictionaryRef properties) {
  if (properties == nullptr)
    return;
  if (!CFDictionaryContainsKey(properties, kCGImagePropertyPixelWidth) ||
      !CFDictionaryContainsKey(properties, kCGImagePropertyPixelHeight))
    abort();
  CFRelease(properties);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CFDataRef bytes =
      CFDataCreateWithBytesNoCopy(nullptr, data, static_cast<CFIndex>(size), kCFAllocatorNull);
  CGImageSourceRef source = CGImageSourceCreateWithData(bytes, nullptr);
  CFRelease(bytes);
  const bool typed = CGImageSourceGetType(source) != nullptr;
  const size_t count = CGImageSourceGetCount(source);
  if (!typed && count != 0)
    abort();
  CFDictionaryRef sourceProperties = CGImageSourceCopyProperties(source, nullptr);
  if (typed != (sourceProperties != nullptr))
    abort();
  if (sourceProperties != nullptr)
    CFRelease(sourceProperties);
  for (size_t index = 0; index < count && index < 3; ++index)
    checkProperties(CGImageSourceCopyPropertiesAtIndex(source, index, nullptr));
  // One past the count has no properties (a GIF's frames, a TIFF's pages, an icon's entries).
  if (typed && count > 0 && count < 1000 &&
      CGImageSourceCopyPropertiesAtIndex(source, count, nullptr) != nullptr)
    abort();
  CFRelease(source);
  return 0;
}
