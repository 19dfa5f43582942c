// Reduced-scale opening of JPEG pictures for thumbnails.
#include "fileplugin/media/images/ReducedImageOpening.h"

#include <AppKit/NSImageRep.h>
#include <ImageIO/CGImageProperties.h>

#include <algorithm>
#include <cmath>

namespace varnel {
namespace {

// Below this the reduction saves too little to leave the ordinary road.
constexpr double kSmallestWorthwhileReduction = 0.5;

// Succeeds just for a number from 1 to 4294967295, and leaves value untouched otherwise. Refusing
// 0 matters because the sizes read here become divisors when the scale is worked out.
bool integerProperty(CFDictionaryRef properties, CFStringRef key, uint32_t &value) {
  const void *number = CFDictionaryGetValue(properties, key);
  int64_t read = 0;
  if (number == nullptr || CFGetTypeID(number) != CFNumberGetTypeID() ||
      !CFNumberGetValue(static_cast<CFNumberRef>(number), kCFNumberSInt64Type, &read) ||
      read <= 0 || read > UINT32_MAX)
    return false;
  value = static_cast<uint32_t>(read);
  return true;
}

// The type string is borrowed from the source, so it is not released; a source whose type is
// unknown gives null and counts as no JPEG.
bool isJpeg(CGImageSourceRef source) {
  CFStringRef type = CGImageSourceGetType(source);
  return type != nullptr && CFEqual(type, CFSTR("public.jpeg"));
}

} // namespace

// Null also means that the reduction would save too little or that ImageIO made no thumbnail.
NSRef<NSImage *> openReducedJpeg(CGImageSourceRef source, const ThumbnailOptions &options,
                                 int orientation, OutputSize &out) {
  if (source == nullptr || !isJpeg(source))
    return nullptr;
  CFDictionaryRef properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
  if (properties == nullptr)
    return nullptr;
  uint32_t width = 0, height = 0;
  const bool sized = integerProperty(properties, kCGImagePropertyPixelWidth, width) &&
                     integerProperty(properties, kCGImagePropertyPixelHeight, height);
  // Released before the sizes are judged, so that no later return has to do it.
  CFRelease(properties);
  if (!sized)
    return nullptr;
  const OutputSize size = thumbnailOutputSize(options, width, height, orientation);

  // The part of the picture drawn, and the scale it is drawn at (a quarter turn draws the
  // output's width from the picture's height).
  const double drawnWidth = options.square ? std::min(width, height) : width;
  const double drawnHeight = options.square ? std::min(width, height) : height;
  const bool quarterTurn = orientation >= 5 && orientation <= 8;
  // The larger ratio wins, so neither side is decoded too small. For 4000 x 3000 with orientation
  // 6 and an output of 96 x 128, both 128 / 4000 and 96 / 3000 give 0.032.
  const double scale = std::max((quarterTurn ? size.height : size.width) / drawnWidth,
                                (quarterTurn ? size.width : size.height) / drawnHeight);
  const double longer = std::max(width, height);
  // ImageIO's limit applies to the longer side, even when a square is cut from the shorter one. A
  // 100 x 100 square from 4000 x 3000 has scale 1/30 and wants 267, which leaves about 200 pixels
  // on the short side.
  const double wanted = std::ceil(2 * scale * longer);
  if (wanted > kSmallestWorthwhileReduction * longer)
    return nullptr;

  const double maximum = wanted;
  CFNumberRef maximumNumber = CFNumberCreate(nullptr, kCFNumberDoubleType, &maximum);
  // Asks for a thumbnail made from the full picture, not one embedded in the file. No transform is
  // requested, so the pixels keep their stored orientation.
  const void *keys[] = {kCGImageSourceCreateThumbnailFromImageAlways,
                        kCGImageSourceThumbnailMaxPixelSize};
  const void *values[] = {kCFBooleanTrue, maximumNumber};
  CFDictionaryRef thumbnailOptions = CFDictionaryCreate(
      nullptr, keys, values, 2, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  CFRelease(maximumNumber);
  CGImageRef reduced = CGImageSourceCreateThumbnailAtIndex(source, 0, thumbnailOptions);
  CFRelease(thumbnailOptions);
  if (reduced == nullptr)
    return nullptr;
  NSRef<NSBitmapImageRep *> rep = NSBitmapImageRep::initWithCGImage(reduced);
  CGImageRelease(reduced);
  if (!rep)
    return nullptr;
  const NSSize points{static_cast<CGFloat>(width), static_cast<CGFloat>(height)};
  // The representation holds few pixels but claims the full size in points, so code that measures
  // the image in points sees the original dimensions.
  rep->setSize(points);
  NSRef<NSImage *> image = NSObject::make<NSImage>(points);
  image->addRepresentation(rep.get());
  out = size;
  return image;
}

} // namespace varnel
