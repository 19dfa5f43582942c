// Core Graphics images made from images and from pixels, and the process's reference context.
#include "views/graphics/CGImagePT.h"

#include "views/graphics/BGRABitmapContext.h"

#include <climits>

CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip, long long width, long long height) {
  if (image == nullptr || width > LLONG_MAX / 4)
    return nullptr;
  CGContextRef context =
      CreateBGRABitmapContext(nullptr, width, height, static_cast<unsigned long long>(width) * 4);
  if (context == nullptr)
    return nullptr;
  const CGRect whole = CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height));
  CGContextClearRect(context, whole);
  if (flip) {
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, 0, -static_cast<CGFloat>(height));
  }
  CGContextDrawImage(context, whole, image);
  CGImageRef copy = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  return copy;
}

CGImageRef CopyCGImageFromCGImage(CGImageRef image, bool flip) {
  return CopyCGImageFromCGImage(image, flip, static_cast<long long>(CGImageGetWidth(image)),
                                static_cast<long long>(CGImageGetHeight(image)));
}

CGImageRef CreateImageFromBGRAPixels(void *bits, long long width, long long height,
                                     unsigned long long rowBytes) {
  if (bits == nullptr)
    return nullptr;
  CGContextRef context = CreateBGRABitmapContext(bits, width, height, rowBytes);
  if (context == nullptr)
    return nullptr;
  CGImageRef image = CGBitmapContextCreateImage(context);
  CGContextRelease(context);
  return image;
}

ReferenceCGContext::ReferenceCGContext() : context_(CreateBGRABitmapContext(pixel_, 1, 1, 4)) {}

ReferenceCGContext::~ReferenceCGContext() {
  CGContextRelease(context_);
}

CGContextRef ReferenceCGContext::GetContext() {
  static ReferenceCGContext reference;
  return reference.context_;
}
