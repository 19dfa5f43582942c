// The library's bitmap contexts and the layout of their pixels.
#include "views/graphics/BGRABitmapContext.h"

#include <CoreGraphics/CGColorSpace.h>
#include <Foundation/NSObject.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Below this a bitmap spans too few huge pages to gain from them.
constexpr unsigned long long kHugePagesFrom = 8ULL << 20;

} // namespace

void *AllocateClearedPixels(unsigned long long byteCount) {
  // The upper bound matters where size_t is narrower than 64 bits: the cast below would otherwise
  // drop high bits and return a block smaller than the caller asked for.
  if (byteCount == 0 || byteCount > SIZE_MAX)
    return nullptr;
  void *pixels = std::calloc(1, static_cast<size_t>(byteCount));
  if (pixels != nullptr && byteCount >= kHugePagesFrom) {
    // Advice only: the whole pages inside the block; a refusal changes nothing.
    const auto pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start, so the start rounds up and the end rounds down, which
    // keeps neighbouring heap data out of the advice. With 4096-byte pages, a block at address
    // 4112 is advised from 8192.
    const auto start = (reinterpret_cast<uintptr_t>(pixels) + pageSize - 1) / pageSize * pageSize;
    const auto end = (reinterpret_cast<uintptr_t>(pixels) + byteCount) / pageSize * pageSize;
    if (end > start)
      madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
  }
  return pixels;
}

CGContextRef CreateBGRABitmapContext(void *bits, long long width, long long height,
                                     unsigned long long rowBytes) {
  if (width <= 0 || height <= 0)
    return nullptr;
  // adopt takes over the reference from the Create call and drops it on return; the context holds
  // its own reference to the colour space.
  const auto space = NSRef<CGColorSpaceRef>::adopt(CGColorSpaceCreateDeviceRGB());
  return CGBitmapContextCreate(bits, static_cast<size_t>(width), static_cast<size_t>(height), 8,
                               static_cast<size_t>(rowBytes), space.get(), kBGRABitmapInfo);
}

bool HasBGRADrawingLayout(CGImageRef image) {
  if (image == nullptr)
    return false;
  // One value packs both the alpha kind and the byte order, so each is masked out separately.
  // Comparing the whole with kBGRABitmapInfo would refuse images whose fourth byte is skipped.
  const CGBitmapInfo info = CGImageGetBitmapInfo(image);
  const auto alpha = static_cast<CGImageAlphaInfo>(info & kCGBitmapAlphaInfoMask);
  return CGImageGetBitsPerComponent(image) == 8 && CGImageGetBitsPerPixel(image) == 32 &&
         (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little &&
         (alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaNoneSkipFirst) &&
         CGColorSpaceGetModel(CGImageGetColorSpace(image)) == kCGColorSpaceModelRGB;
}
