// Core Graphics images made from images and from pixels, and the process's reference context.
#include "views/graphics/CGImagePT.h"

#include "views/graphics/BGRABitmapContext.h"

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGDataProvider.h>

#include <climits>
#include <cstdlib>

namespace {

// Runs when the data provider lets go of its pixels, which must therefore come from an allocation
// that free accepts.
void releasePixels(void *, const void *pixels, size_t) {
  std::free(const_cast<void *>(pixels));
}

} // namespace

// Draws the image, scaled to the given size, into new pixels and returns an image that owns them,
// or null. The division in the size test rejects a byte count that would overflow before it is
// multiplied out.
CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip, long long width, long long height) {
  if (image == nullptr || width <= 0 || height <= 0 || width > LLONG_MAX / 4 / height)
    return nullptr;
  const auto rowBytes = static_cast<unsigned long long>(width) * 4;
  void *pixels = AllocateClearedPixels(rowBytes * static_cast<unsigned long long>(height));
  if (pixels == nullptr)
    return nullptr;
  {
    // The context is gone before the image takes the pixels over.
    const auto contextReference =
        NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(pixels, width, height, rowBytes));
    CGContextRef context = contextReference.get();
    if (context == nullptr) {
      // No image has taken the pixels over yet, so they are freed here.
      std::free(pixels);
      return nullptr;
    }
    const CGRect whole =
        CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height));
    // Maps y to height - y: at height 10, y 2 goes to 8.
    if (flip) {
      CGContextScaleCTM(context, 1, -1);
      CGContextTranslateCTM(context, 0, -static_cast<CGFloat>(height));
    }
    CGContextDrawImage(context, whole, image);
    CGContextFlush(context);
  }
  return CreateImageTakingBGRAPixels(pixels, width, height, rowBytes);
}

CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip) {
  return CopyCGImageFromCGImage(image, flip, static_cast<long long>(CGImageGetWidth(image)),
                                static_cast<long long>(CGImageGetHeight(image)));
}

// The result is a snapshot of the pixels, so bits remains the caller's to keep and free.
CGImageRef CreateImageFromBGRAPixels(void *bits, long long width, long long height,
                                     unsigned long long rowBytes) {
  if (bits == nullptr)
    return nullptr;
  const auto context =
      NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(bits, width, height, rowBytes));
  if (!context)
    return nullptr;
  return CGBitmapContextCreateImage(context.get());
}

// Uses the pixels without copying them and frees them with the last reference to the provider; the
// caller must not write to or free them after a success. If CGImageCreate fails, the local
// reference is the last one and the pixels go with it.
CGImageRef CreateImageTakingBGRAPixels(void *pixels, long long width, long long height,
                                       unsigned long long rowBytes) {
  const auto provider = NSRef<CGDataProviderRef>::adopt(CGDataProviderCreateWithData(
      nullptr, pixels, static_cast<size_t>(rowBytes * static_cast<unsigned long long>(height)),
      releasePixels));
  if (!provider)
    return nullptr;
  const auto space = NSRef<CGColorSpaceRef>::adopt(CGColorSpaceCreateDeviceRGB());
  return CGImageCreate(static_cast<size_t>(width), static_cast<size_t>(height), 8, 32,
                       static_cast<size_t>(rowBytes), space.get(), kBGRABitmapInfo, provider.get(),
                       nullptr, false, kCGRenderingIntentDefault);
}

// The one-pixel context draws into a member, so the object must live as long as the context.
ReferenceCGContext::ReferenceCGContext()
    : context_(NSRef<CGContextRef>::adopt(CreateBGRABitmapContext(pixel_, 1, 1, 4))) {}

// Created on the first call and kept until the process ends. Callers borrow the context and must
// not release it.
CGContextRef ReferenceCGContext::GetContext() {
  static ReferenceCGContext reference;
  return reference.context_.get();
}
