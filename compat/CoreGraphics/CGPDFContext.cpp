// PDF contexts: cairo's PDF surface writing through a data consumer, one surface page per begun
// page.
#include <CoreGraphics/CGPDFContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <cairo-pdf.h>

#include <cmath>

namespace {

constexpr CGRect kLetterPage{{0, 0}, {612, 792}};

// Cairo calls this for each chunk of the document. The closure is the raw consumer pointer, valid
// because the context holds its own reference to it. A short count becomes a write error, which
// then stays as the surface's status.
cairo_status_t writeToConsumer(void *closure, const unsigned char *data, unsigned int length) {
  auto *consumer = static_cast<CGDataConsumerRef>(closure);
  if (CGDataConsumerPutBytes(consumer, data, length) < length)
    return CAIRO_STATUS_WRITE_ERROR;
  return CAIRO_STATUS_SUCCESS;
}

bool isPDFContext(CGContextRef context) {
  return context != nullptr && context->pdfConsumer != nullptr && !context->pdfClosed;
}

// Back to the state the context was made with: each page starts from it.
void resetGraphicsState(CGContext *context) {
  // The first state has no cairo_save below it, so the loop stops at one: three states give two
  // restores and two pops, which keeps this stack and cairo's in step.
  while (context->states.size() > 1) {
    cairo_restore(context->cairo);
    context->states.pop_back();
  }
  context->states.front() = CGContext::State{};
  // The clip and path need their own reset: a clip set in the first state has no restore to undo
  // it, and cairo keeps the path outside what save and restore cover.
  cairo_reset_clip(context->cairo);
  cairo_new_path(context->cairo);
  cairo_set_matrix(context->cairo, &context->deviceToCairo);
  coregraphics::setStartingCairoState(context->cairo);
}

} // namespace

CGContextRef CGPDFContextCreate(CGDataConsumerRef consumer, const CGRect *mediaBox,
                                CFDictionaryRef) {
  const CGRect box = mediaBox != nullptr ? *mediaBox : kLetterPage;
  // Written as !(x > 0) so that a NaN size is refused too; the sums catch an infinite origin and
  // an overflowing far edge.
  if (consumer == nullptr || !(box.size.width > 0) || !(box.size.height > 0) ||
      !std::isfinite(box.origin.x + box.size.width) ||
      !std::isfinite(box.origin.y + box.size.height))
    return nullptr;
  auto *context = new CGContext;
  context->pdfConsumer = CGDataConsumerRetain(consumer);
  context->surface = cairo_pdf_surface_create_for_stream(writeToConsumer, consumer, box.size.width,
                                                         box.size.height);
  coregraphics::attachCairo(context, cairo_create(context->surface), box.size.height);
  // The media box's origin lands on the page's top left corner.
  cairo_matrix_init(&context->deviceToCairo, 1, 0, 0, -1, -box.origin.x,
                    box.origin.y + box.size.height);
  // A box at (10, 20) of 100 x 200 gives y' = 220 - y, so (10, 220) goes to (0, 0) and (10, 20) to
  // (0, 200). The determinant is -1, so the inverse exists.
  context->cairoToDevice = context->deviceToCairo;
  cairo_matrix_invert(&context->cairoToDevice);
  // cairo_create hands back an object even on failure, so this one status also tells whether the
  // surface was made.
  if (cairo_status(context->cairo) != CAIRO_STATUS_SUCCESS) {
    CFRelease(context);
    return nullptr;
  }
  cairo_set_matrix(context->cairo, &context->deviceToCairo);
  return context;
}

void CGPDFContextBeginPage(CGContextRef context, CFDictionaryRef) {
  if (!isPDFContext(context))
    return;
  if (context->pdfPageOpen)
    CGPDFContextEndPage(context);
  coregraphics::logCall(context, "CGPDFContextBeginPage");
  resetGraphicsState(context);
  context->pdfPageOpen = true;
}

void CGPDFContextEndPage(CGContextRef context) {
  if (!isPDFContext(context) || !context->pdfPageOpen)
    return;
  coregraphics::logCall(context, "CGPDFContextEndPage");
  cairo_show_page(context->cairo);
  context->pdfPageOpen = false;
}

void CGPDFContextClose(CGContextRef context) {
  if (!isPDFContext(context))
    return;
  // Returns at once when no page is open, so closing adds no blank page. It has to run before
  // pdfClosed is set, since isPDFContext refuses a closed context.
  CGPDFContextEndPage(context);
  coregraphics::logCall(context, "CGPDFContextClose");
  cairo_surface_finish(context->surface);
  context->pdfClosed = true;
}
