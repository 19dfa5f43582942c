// Making contexts: bitmap contexts over a cairo image surface on the caller's memory (or their
// own), contexts over a caller's cairo context, and images of a bitmap context's pixels.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// cairo's image surfaces are at most this many pixels a side.
constexpr size_t kLargestSide = 32767;
// Each pixel is one little-endian 32-bit word with alpha in its top byte, so the bytes in memory
// run blue, green, red, alpha. On a little-endian machine this is cairo's ARGB32, and such rows
// can be copied as they are.
constexpr CGBitmapInfo kPremultipliedFirstLittle =
    kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

// The provider's release callback: it gives back the reference that CGBitmapContextCreateImage got
// when it created the samples.
void releaseSamplesData(void *samples, const void *, size_t) {
  CFRelease(static_cast<CFDataRef>(samples));
}

} // namespace

// Lines 1 wide with butt caps and mitred joins cut at 10, no dash, fills by the non-zero rule,
// drawing over what is there.
void coregraphics::setStartingCairoState(cairo_t *cairo) {
  // Each value is set outright, because TBXCGContextCreateWithCairo passes in a cairo context
  // whose state its caller may have changed.
  cairo_set_line_width(cairo, 1);
  cairo_set_line_cap(cairo, CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cairo, CAIRO_LINE_JOIN_MITER);
  cairo_set_miter_limit(cairo, 10);
  cairo_set_dash(cairo, nullptr, 0, 0);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_WINDING);
  cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
}

// Takes over the caller's reference to cairo and adds none of its own. The matrix turns y into
// deviceHeight - y; at height 100, y 30 becomes 70 and 70 becomes 30 again, so the flip is its own
// inverse and serves both directions. The matrix is only stored here, not set on cairo.
void coregraphics::attachCairo(CGContext *context, cairo_t *cairo, CGFloat deviceHeight) {
  context->cairo = cairo;
  cairo_matrix_init(&context->deviceToCairo, 1, 0, 0, -1, 0, deviceHeight);
  context->cairoToDevice = context->deviceToCairo;
  setStartingCairoState(cairo);
}

CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space,
                                   CGBitmapInfo bitmapInfo) {
  const CGBitmapInfo layout = bitmapInfo & (kCGBitmapAlphaInfoMask | kCGBitmapByteOrderMask);
  const bool premultipliedLast =
      (bitmapInfo & kCGBitmapAlphaInfoMask) == kCGImageAlphaPremultipliedLast;
  // The side limit keeps 4 * width from overflowing and lets both sides fit cairo's int arguments,
  // as the last test does for the stride. cairo also wants strides in multiples of 4: a width of
  // 10 needs at least 40 bytes a row, 42 is refused and 44 accepted.
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide ||
      bitsPerComponent != 8 || space == nullptr || CGColorSpaceGetNumberOfComponents(space) != 3 ||
      (!premultipliedLast && layout != kPremultipliedFirstLittle) || bytesPerRow < 4 * width ||
      bytesPerRow % 4 != 0 || bytesPerRow > INT32_MAX)
    return nullptr;
  auto *context = new CGContext;
  context->width = width;
  context->height = height;
  context->bytesPerRow = bytesPerRow;
  context->bitmapInfo = bitmapInfo;
  context->space = CGColorSpaceRetain(space);
  if (data == nullptr) {
    // calloc zeroes the pixels, so an own bitmap starts fully transparent; memory from the caller
    // keeps what it holds.
    context->ownMemory = std::calloc(height, bytesPerRow);
    if (context->ownMemory == nullptr) {
      CFRelease(context);
      return nullptr;
    }
    data = context->ownMemory;
  }
  context->pixels = static_cast<unsigned char *>(data);
  // cairo draws straight into these bytes without copying them, so the caller's memory must
  // outlive the context.
  context->surface = cairo_image_surface_create_for_data(
      context->pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(bytesPerRow));
  cairo_t *cairo = cairo_create(context->surface);
  coregraphics::attachCairo(context, cairo, static_cast<CGFloat>(height));
  // cairo_create returns an object in an error state rather than null, and takes on the error of a
  // failed surface, so this one test covers both. cairo is attached before it, so the context
  // already holds it when released.
  if (cairo_status(cairo) != CAIRO_STATUS_SUCCESS) {
    CFRelease(context);
    return nullptr;
  }
  // Drawing starts with the origin at the bottom left and y upwards: user point (0, 0) lands on
  // cairo's (0, height).
  cairo_set_matrix(cairo, &context->deviceToCairo);
  return context;
}

// The context gets a reference of its own and the caller keeps theirs. The line, fill and operator
// settings of the caller's cairo are overwritten, but its current matrix stays.
CGContextRef TBXCGContextCreateWithCairo(cairo_t *cairo, CGFloat deviceHeight) {
  if (cairo == nullptr)
    return nullptr;
  auto *context = new CGContext;
  coregraphics::attachCairo(context, cairo_reference(cairo), deviceHeight);
  return context;
}

// Once marked, the context yields no more images: CGBitmapContextCreateImage returns null for it.
void TBXContextSetDrawingFailed(CGContextRef context) {
  if (context != nullptr)
    context->drawingFailed = true;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef context) {
  if (context == nullptr || context->pixels == nullptr || context->drawingFailed)
    return nullptr;
  // cairo may hold back drawing; the flush brings it into memory before the pixels are read
  // directly.
  cairo_surface_flush(context->surface);
  // The copy drops row padding: at width 10 and 64 bytes a row, 40 bytes of each row are kept.
  const size_t rowBytes = 4 * context->width;
  CFMutableDataRef samples = nullptr;
  // The samples can come to about 4 GB at the largest size, so running out of memory gives null
  // instead of an exception.
  try {
    samples = CFDataCreateMutable(nullptr, 0);
    CFDataSetLength(samples, static_cast<CFIndex>(rowBytes * context->height));
  } catch (const std::bad_alloc &) {
    if (samples != nullptr)
      CFRelease(samples);
    return nullptr;
  }
  UInt8 *out = CFDataGetMutableBytePtr(samples);
  const bool sameLayout =
      (context->bitmapInfo & (kCGBitmapAlphaInfoMask | kCGBitmapByteOrderMask)) ==
      kPremultipliedFirstLittle;
  for (size_t y = 0; y < context->height; ++y) {
    const unsigned char *source = context->pixels + y * context->bytesPerRow;
    UInt8 *target = out + y * rowBytes;
    if (sameLayout) {
      std::memcpy(target, source, rowBytes);
      continue;
    }
    // The surface is ARGB32 whichever layout the context names, so here each word is split into
    // red, green, blue, alpha bytes. 0x80402010 becomes 40 20 10 80; shifting makes this
    // independent of the machine's byte order.
    const auto *row = reinterpret_cast<const uint32_t *>(source);
    for (size_t x = 0; x < context->width; ++x, target += 4) {
      const uint32_t pixel = row[x];
      target[0] = static_cast<UInt8>(pixel >> 16);
      target[1] = static_cast<UInt8>(pixel >> 8);
      target[2] = static_cast<UInt8>(pixel);
      target[3] = static_cast<UInt8>(pixel >> 24);
    }
  }
  // The image keeps the samples until its provider goes.
  CGDataProviderRef provider = CGDataProviderCreateWithData(
      samples, CFDataGetBytePtr(samples), static_cast<size_t>(CFDataGetLength(samples)),
      releaseSamplesData);
  if (provider == nullptr)
    return nullptr;
  CGImageRef image =
      CGImageCreate(context->width, context->height, 8, 32, rowBytes, context->space,
                    sameLayout ? kPremultipliedFirstLittle : kCGImageAlphaPremultipliedLast,
                    provider, nullptr, false, kCGRenderingIntentDefault);
  // Drops the local reference whether or not the image was made.
  CGDataProviderRelease(provider);
  return image;
}

size_t CGBitmapContextGetWidth(CGContextRef context) {
  return context ? context->width : 0;
}

size_t CGBitmapContextGetHeight(CGContextRef context) {
  return context ? context->height : 0;
}

void *CGBitmapContextGetData(CGContextRef context) {
  return context ? context->pixels : nullptr;
}

size_t CGBitmapContextGetBytesPerRow(CGContextRef context) {
  return context ? context->bytesPerRow : 0;
}

CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context) {
  return context ? context->bitmapInfo : 0;
}
