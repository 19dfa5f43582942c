// The library's bitmap contexts.
#include "views/graphics/BGRABitmapContext.h"

#include <CoreGraphics/CGColorSpace.h>

CGContextRef CreateBGRABitmapContext(void *bits, long long width, long long height,
                                     unsigned long long rowBytes) {
  if (width <= 0 || height <= 0)
    return nullptr;
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      CGBitmapContextCreate(bits, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                            static_cast<size_t>(rowBytes), space, kBGRABitmapInfo);
  CGColorSpaceRelease(space);
  return context;
}
