// A view's drawing of a rectangle written as a one-page PDF through cairo.
#include <AppKit/NSView.h>

#include <AppKit/AppKitDrawing.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <string>

namespace {

// Writes a view's rectangle as a PDF held in memory. Cairo hands over its output in pieces,
// appendBytes gathers them in a string local to dataWithPDFInsideRect, and the finished string is
// copied into the returned data.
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
  appkit::drawViewRectOnPage(cairo, this, rect, rect.size.height, true);
  cairo_destroy(cairo);
  // Finishing flushes the remaining output through appendBytes, so it comes while the string is
  // alive and before its size or the surface's status is read.
  cairo_surface_finish(surface);
  const bool failed = cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  if (failed || pdf.empty())
    return nullptr;
  return NSRef<CFDataRef>::adopt(CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(pdf.data()),
                                              static_cast<CFIndex>(pdf.size())));
}
