// Thumbnails of an image source's images: decoded at a reduced scale where the codec can (a JPEG's
// DCT scaling), so that a small thumbnail of a large picture never holds all its pixels, and then
// drawn to the requested size with Core Graphics' best filter.
#include "compat/ImageIO/ImageHeaders.h"

#include <CoreGraphics/CGColorSpace.h>
#include <CoreGraphics/CGContext.h>
#include <CoreGraphics/CGImage.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace imageio {
namespace {

struct ImageReleaser {
  void operator()(CGImageRef image) const { CGImageRelease(image); }
};
using OwnedImage = std::unique_ptr<CGImage, ImageReleaser>;

// The image drawn into width x height pixels; an opaque image stays opaque (alpha skipped).
CGImageRef scaledImage(CGImageRef image, std::size_t width, std::size_t height) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 4 * width, space,
                                               kCGImageAlphaPremultipliedLast);
  if (context == nullptr) {
    CGColorSpaceRelease(space);
    return nullptr;
  }
  CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
  CGContextSetBlendMode(context, kCGBlendModeCopy);
  CGContextDrawImage(
      context, CGRectMake(0, 0, static_cast<CGFloat>(width), static_cast<CGFloat>(height)), image);
  OwnedImage drawn(CGBitmapContextCreateImage(context));
  CGContextRelease(context);
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  const bool opaque = alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipLast;
  CGImageRef result = nullptr;
  if (drawn && opaque)
    result = CGImageCreate(width, height, 8, 32, CGImageGetBytesPerRow(drawn.get()), space,
                           kCGImageAlphaNoneSkipLast, CGImageGetDataProvider(drawn.get()), nullptr,
                           true, kCGRenderingIntentDefault);
  else
    result = drawn.release();
  CGColorSpaceRelease(space);
  return result;
}

} // namespace

CGImageRef decodeThumbnail(ImageFormat format, const ImageReader &content, std::size_t index,
                           std::size_t maxPixelSize) {
  OwnedImage decoded(format == ImageFormat::Jpeg && index == 0
                         ? decodeJpegImage(content, maxPixelSize)
                         : decodeImage(format, content, index));
  if (!decoded)
    return nullptr;
  const std::size_t width = CGImageGetWidth(decoded.get());
  const std::size_t height = CGImageGetHeight(decoded.get());
  const std::size_t longer = std::max(width, height);
  if (maxPixelSize == 0 || longer <= maxPixelSize)
    return decoded.release();
  const double scale = static_cast<double>(maxPixelSize) / static_cast<double>(longer);
  const auto fitted = [scale](std::size_t side) {
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(side * scale)));
  };
  return scaledImage(decoded.get(), fitted(width), fitted(height));
}

} // namespace imageio
