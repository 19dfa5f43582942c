// Images from PNG files.
#include <AppKit/NSImage.h>

#include <AppKit/AppKitText.h>
#include <AppKit/NSGraphicsContext.h>

#include <cairo.h>

NSImage::NSImage(cairo_surface_t *surface)
    : surface_(surface), size_{static_cast<CGFloat>(cairo_image_surface_get_width(surface)),
                               static_cast<CGFloat>(cairo_image_surface_get_height(surface))} {}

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
