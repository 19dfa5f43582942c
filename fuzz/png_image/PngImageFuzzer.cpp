// The Core Graphics stand-in's PNG reader: any bytes give an image with a size, or no image.
#include <CoreGraphics/CoreGraphics.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, data, size, nullptr);
  CGImageRef image =
      CGImageCreateWithPNGDataProvider(provider, nullptr, false, kCGRenderingIntentDefault);
  if (image != nullptr && (CGImageGetWidth(image) == 0 || CGImageGetHeight(image) == 0))
    abort();
  CGImageRelease(image);
  CGDataProviderRelease(provider);
  return 0;
}
