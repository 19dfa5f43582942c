// Bitmap contexts: a cairo image surface over the caller's memory, flipped so that y grows upwards.
#include <CoreGraphics/CGContext.h>

#include <CoreFoundation/CFRuntime.h>

#include <cairo.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

struct CGContext final : CFRuntimeBase {
  CFTypeID typeID() const override { return CGContextGetTypeID(); }
  std::string description() const override {
    return "<CGContext " + std::to_string(width) + " x " + std::to_string(height) + ">";
  }
  ~CGContext() override {
    if (cairo != nullptr)
      cairo_destroy(cairo);
    if (surface != nullptr)
      cairo_surface_destroy(surface);
    CGColorSpaceRelease(space);
    std::free(ownMemory);
  }

  size_t width = 0;
  size_t height = 0;
  size_t bytesPerRow = 0;
  unsigned char *pixels = nullptr;
  void *ownMemory = nullptr;
  CGColorSpaceRef space = nullptr;
  cairo_surface_t *surface = nullptr;
  cairo_t *cairo = nullptr;
  // Per saved state: interpolation and alpha (cairo keeps the rest).
  struct Drawing {
    CGInterpolationQuality interpolation = kCGInterpolationDefault;
    double alpha = 1.0;
  };
  std::vector<Drawing> drawing{Drawing{}};
};

namespace {

// cairo's filter for an interpolation quality.
cairo_filter_t filterOf(CGInterpolationQuality quality) {
  switch (quality) {
  case kCGInterpolationNone:
    return CAIRO_FILTER_NEAREST;
  case kCGInterpolationHigh:
    return CAIRO_FILTER_BEST;
  default:
    return CAIRO_FILTER_GOOD;
  }
}

void releaseSamplesData(void *samples, const void *, size_t) {
  CFRelease(static_cast<CFDataRef>(samples));
}

// A cairo surface (premultiplied, native order) of the image's samples; null when it has none.
cairo_surface_t *surfaceOfImage(CGImageRef image) {
  CGDataProviderRef provider = CGImageGetDataProvider(image);
  if (provider == nullptr)
    return nullptr;
  const size_t width = CGImageGetWidth(image), height = CGImageGetHeight(image);
  if (width > INT32_MAX || height > INT32_MAX)
    return nullptr;
  cairo_surface_t *surface = cairo_image_surface_create(
      CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const auto *samples = static_cast<const UInt8 *>(TBXDataProviderGetBytes(provider));
  if (samples == nullptr) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  const size_t rowBytes = CGImageGetBytesPerRow(image);
  if ((CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little) {
    // Already cairo's layout; an opaque image's fourth byte is made full alpha.
    const bool opaque = CGImageGetAlphaInfo(image) == kCGImageAlphaNoneSkipFirst;
    cairo_surface_flush(surface);
    unsigned char *target = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (size_t y = 0; y < height; ++y) {
      auto *out = reinterpret_cast<uint32_t *>(target + y * static_cast<size_t>(stride));
      std::memcpy(out, samples + y * rowBytes, 4 * width);
      for (size_t x = 0; opaque && x < width; ++x)
        out[x] |= 0xFF000000u;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
  }
  const size_t bits = CGImageGetBitsPerComponent(image);
  const size_t components = CGImageGetBitsPerPixel(image) / bits;
  const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image);
  const bool hasAlpha = alpha == kCGImageAlphaLast || alpha == kCGImageAlphaPremultipliedLast;
  const bool premultiplied = alpha == kCGImageAlphaPremultipliedLast;
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const UInt8 *source = samples;
  for (size_t y = 0; y < height; ++y) {
    const UInt8 *row = source + y * rowBytes;
    auto *out = reinterpret_cast<uint32_t *>(target + y * static_cast<size_t>(stride));
    for (size_t x = 0; x < width; ++x) {
      uint32_t sample[4] = {0, 0, 0, 255};
      for (size_t c = 0; c < components; ++c) {
        if (bits == 16) {
          uint16_t value;
          std::memcpy(&value, row + (x * components + c) * 2, 2);
          sample[c] = static_cast<uint32_t>((value + 128) / 257);
        } else {
          sample[c] = row[x * components + c];
        }
      }
      if (!hasAlpha)
        sample[3] = 255;
      if (hasAlpha && !premultiplied)
        for (int c = 0; c < 3; ++c)
          sample[c] = (sample[c] * sample[3] + 127) / 255;
      out[x] = sample[3] << 24 | sample[0] << 16 | sample[1] << 8 | sample[2];
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

} // namespace

CFTypeID CGContextGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGContextRef CGBitmapContextCreate(void *data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space,
                                   CGBitmapInfo bitmapInfo) {
  if (width == 0 || height == 0 || width > 32767 * 4 || height > 32767 * 4 ||
      bitsPerComponent != 8 || space == nullptr || CGColorSpaceGetNumberOfComponents(space) != 3 ||
      (bitmapInfo & kCGBitmapAlphaInfoMask) != kCGImageAlphaPremultipliedLast ||
      bytesPerRow < 4 * width || bytesPerRow % 4 != 0 || bytesPerRow > INT32_MAX)
    return nullptr;
  auto *context = new CGContext;
  context->width = width;
  context->height = height;
  context->bytesPerRow = bytesPerRow;
  context->space = CGColorSpaceRetain(space);
  if (data == nullptr) {
    context->ownMemory = std::calloc(height, bytesPerRow);
    if (context->ownMemory == nullptr) {
      CFRelease(context);
      return nullptr;
    }
    data = context->ownMemory;
  }
  context->pixels = static_cast<unsigned char *>(data);
  context->surface = cairo_image_surface_create_for_data(
      context->pixels, CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height),
      static_cast<int>(bytesPerRow));
  context->cairo = cairo_create(context->surface);
  if (cairo_status(context->cairo) != CAIRO_STATUS_SUCCESS) {
    CFRelease(context);
    return nullptr;
  }
  cairo_translate(context->cairo, 0, static_cast<double>(height));
  cairo_scale(context->cairo, 1, -1);
  return context;
}

CGImageRef CGBitmapContextCreateImage(CGContextRef context) {
  if (context == nullptr)
    return nullptr;
  cairo_surface_flush(context->surface);
  const size_t rowBytes = 4 * context->width;
  CFMutableDataRef samples = nullptr;
  try {
    samples = CFDataCreateMutable(nullptr, 0);
    CFDataSetLength(samples, static_cast<CFIndex>(rowBytes * context->height));
  } catch (const std::bad_alloc &) {
    if (samples != nullptr)
      CFRelease(samples);
    return nullptr;
  }
  UInt8 *out = CFDataGetMutableBytePtr(samples);
  for (size_t y = 0; y < context->height; ++y) {
    const auto *row =
        reinterpret_cast<const uint32_t *>(context->pixels + y * context->bytesPerRow);
    for (size_t x = 0; x < context->width; ++x) {
      const uint32_t pixel = row[x];
      UInt8 *target = out + y * rowBytes + 4 * x;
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
  CGImageRef image = CGImageCreate(context->width, context->height, 8, 32, rowBytes, context->space,
                                   kCGImageAlphaPremultipliedLast, provider, nullptr, false,
                                   kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  return image;
}

size_t CGBitmapContextGetWidth(CGContextRef context) {
  return context ? context->width : 0;
}

size_t CGBitmapContextGetHeight(CGContextRef context) {
  return context ? context->height : 0;
}

void CGContextSaveGState(CGContextRef context) {
  if (context == nullptr)
    return;
  cairo_save(context->cairo);
  context->drawing.push_back(context->drawing.back());
}

void CGContextRestoreGState(CGContextRef context) {
  if (context == nullptr || context->drawing.size() < 2)
    return;
  cairo_restore(context->cairo);
  context->drawing.pop_back();
}

void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty) {
  if (context)
    cairo_translate(context->cairo, tx, ty);
}

void CGContextRotateCTM(CGContextRef context, CGFloat angle) {
  if (context)
    cairo_rotate(context->cairo, angle);
}

void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality) {
  if (context)
    context->drawing.back().interpolation = quality;
}

void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode) {
  if (context)
    cairo_set_operator(context->cairo,
                       mode == kCGBlendModeCopy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
}

void CGContextSetAlpha(CGContextRef context, CGFloat alpha) {
  if (context)
    context->drawing.back().alpha = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
}

void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image) {
  if (context == nullptr || image == nullptr || rect.size.width <= 0 || rect.size.height <= 0)
    return;
  cairo_surface_t *surface = surfaceOfImage(image);
  if (surface == nullptr)
    return;
  cairo_t *cairo = context->cairo;
  cairo_save(cairo);
  cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cairo);
  // Image rows run downwards; y grows upwards here, so the image is turned upright in its rect.
  cairo_translate(cairo, rect.origin.x, rect.origin.y + rect.size.height);
  cairo_scale(cairo, rect.size.width / static_cast<double>(CGImageGetWidth(image)),
              -rect.size.height / static_cast<double>(CGImageGetHeight(image)));
  cairo_set_source_surface(cairo, surface, 0, 0);
  cairo_pattern_t *pattern = cairo_get_source(cairo);
  cairo_pattern_set_filter(pattern, filterOf(context->drawing.back().interpolation));
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_paint_with_alpha(cairo, context->drawing.back().alpha);
  cairo_restore(cairo);
  cairo_surface_destroy(surface);
}

CGContextRef CGContextRetain(CGContextRef context) {
  if (context)
    CFRetain(context);
  return context;
}

void CGContextRelease(CGContextRef context) {
  if (context)
    CFRelease(context);
}

cairo_t *CGContextGetCairoContext(CGContextRef context) {
  return context ? context->cairo : nullptr;
}
