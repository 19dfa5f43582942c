// Images from PNG files.
#include <AppKit/NSImage.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSGraphicsContext.h>

#include <cairo.h>

#include <cstring>

NSImage::NSImage(cairo_surface_t *surface)
    : surface_(surface), size_{static_cast<CGFloat>(cairo_image_surface_get_width(surface)),
                               static_cast<CGFloat>(cairo_image_surface_get_height(surface))} {}

namespace {

cairo_surface_t *surfaceOfImage(CGImageRef image) {
  const int width = static_cast<int>(CGImageGetWidth(image));
  const int height = static_cast<int>(CGImageGetHeight(image));
  const bool opaque =
      (CGImageGetBitmapInfo(image) & kCGBitmapAlphaInfoMask) == kCGImageAlphaNoneSkipFirst;
  cairo_surface_t *surface =
      cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width, height);
  const auto *pixels =
      static_cast<const unsigned char *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  if (pixels == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return surface;
  cairo_surface_flush(surface);
  unsigned char *target = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const size_t sourceStride = CGImageGetBytesPerRow(image);
  for (int row = 0; row < height; ++row)
    std::memcpy(target + static_cast<size_t>(row) * stride, pixels + row * sourceStride,
                static_cast<size_t>(width) * 4);
  cairo_surface_mark_dirty(surface);
  return surface;
}

} // namespace

NSImage::NSImage(CGImageRef image, NSSize size) : NSImage(surfaceOfImage(image)) {
  if (size.width > 0 && size.height > 0)
    size_ = size;
}

NSImage::~NSImage() {
  cairo_surface_destroy(surface_);
}

NSRef<NSImage *> NSImage::imageWithContentsOfFile(CFStringRef path) {
  const std::string file = appkit::utf8Of(path);
  cairo_surface_t *surface = cairo_image_surface_create_from_png(file.c_str());
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return NSObject::make<NSImage>(surface);
}

void NSImage::drawInRect(NSRect rect) const {
  NSGraphicsContext *context = NSGraphicsContext::currentContext();
  if (context == nullptr || size_.width <= 0 || size_.height <= 0)
    return;
  cairo_t *cairo = context->cairoContext();
  cairo_save(cairo);
  cairo_translate(cairo, rect.origin.x, rect.origin.y);
  // Image rows run downwards; in a view whose y grows upwards the image is turned upright.
  if (!context->isFlipped()) {
    cairo_translate(cairo, 0, rect.size.height);
    cairo_scale(cairo, 1, -1);
  }
  cairo_scale(cairo, rect.size.width / size_.width, rect.size.height / size_.height);
  cairo_set_source_surface(cairo, surface_, 0, 0);
  cairo_paint(cairo);
  cairo_restore(cairo);
}
