// One rectangle of a view drawn onto a page through cairo, for PDF data and printed pages.
#include <AppKit/AppKitDrawing.h>

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSView.h>

#include <cairo.h>

namespace {

// Makes a context current for as long as this lives, with its graphics state saved.
class CurrentContextScope {
public:
  explicit CurrentContextScope(NSGraphicsContext *context)
      : previous_(NSGraphicsContext::currentContext()) {
    NSGraphicsContext::setCurrentContext(context);
    NSGraphicsContext::saveGraphicsState();
  }
  ~CurrentContextScope() {
    NSGraphicsContext::restoreGraphicsState();
    NSGraphicsContext::setCurrentContext(previous_);
  }
  CurrentContextScope(const CurrentContextScope &) = delete;
  CurrentContextScope &operator=(const CurrentContextScope &) = delete;

private:
  NSGraphicsContext *previous_;
};

// Saves cairo's state for as long as this lives.
class CairoStateScope {
public:
  explicit CairoStateScope(cairo_t *cairo) : cairo_(cairo) { cairo_save(cairo_); }
  ~CairoStateScope() { cairo_restore(cairo_); }
  CairoStateScope(const CairoStateScope &) = delete;
  CairoStateScope &operator=(const CairoStateScope &) = delete;

private:
  cairo_t *cairo_;
};

} // namespace

namespace appkit {

void drawViewRectOnPage(cairo_t *cairo, NSView *view, NSRect rect, CGFloat pageHeight,
                        bool toScreen) {
  CairoStateScope state(cairo);
  // The view's coordinates onto the page, whose y runs downwards.
  cairo_matrix_t matrix;
  if (view->isFlipped())
    cairo_matrix_init(&matrix, 1, 0, 0, 1, -rect.origin.x, -rect.origin.y);
  else
    cairo_matrix_init(&matrix, 1, 0, 0, -1, -rect.origin.x, rect.size.height + rect.origin.y);
  cairo_transform(cairo, &matrix);
  cairo_rectangle(cairo, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  cairo_clip(cairo);
  NSRef<NSGraphicsContext *> context =
      NSObject::make<NSGraphicsContext>(cairo, view->isFlipped(), pageHeight);
  context->TBXSetDrawingToScreen(toScreen);
  CurrentContextScope current(context.get());
  view->drawRect(rect);
}

} // namespace appkit
