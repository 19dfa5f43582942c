// A view's drawing of a rectangle written as a one-page PDF through cairo.
#include <AppKit/NSView.h>

#include <AppKit/NSGraphicsContext.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace {

cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length) {
  static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

} // namespace

NSRef<CFDataRef> NSView::dataWithPDFInsideRect(NSRect rect) {
  if (rect.size.width <= 0 || rect.size.height <= 0)
    return nullptr;
  std::string pdf;
  cairo_surface_t *surface =
      cairo_pdf_surface_create_for_stream(appendBytes, &pdf, rect.size.width, rect.size.height);
  cairo_t *cairo = cairo_create(surface);
  // The view's coordinates onto the page, whose y runs downwards.
  cairo_matrix_t matrix;
  if (isFlipped())
    cairo_matrix_init(&matrix, 1, 0, 0, 1, -rect.origin.x, -rect.origin.y);
  else
    cairo_matrix_init(&matrix, 1, 0, 0, -1, -rect.origin.x, rect.size.height + rect.origin.y);
  cairo_set_matrix(cairo, &matrix);
  cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cairo);
  NSGraphicsContext *previous = NSGraphicsContext::currentContext();
  {
    NSRef<NSGraphicsContext *> context =
        NSObject::make<NSGraphicsContext>(cairo, isFlipped(), rect.size.height);
    NSGraphicsContext::setCurrentContext(context.get());
    NSGraphicsContext::saveGraphicsState();
    drawRect(rect);
    NSGraphicsContext::restoreGraphicsState();
    NSGraphicsContext::setCurrentContext(previous);
  }
  cairo_destroy(cairo);
  cairo_surface_finish(surface);
  const bool failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (failed || pdf.empty())
    return nullptr;
  return NSRef<CFDataRef>::adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(pdf.data()),
                                              static_cast<CFIndex>(pdf.size())));
}
