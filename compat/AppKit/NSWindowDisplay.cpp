// The window's display pass: views' marks for display drawn into the window's picture on the main
// thread, and what the pass and drawing ask of the window (current event, backing scale).
#include <AppKit/NSWindow.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/NSApplication.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSMainThreadChecker.h>
#include <AppKit/NSScreen.h>
#include <CoreFoundation/CFRunLoop.h>

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace {

// Every view's marks, taken from it, in window coordinates.
void collectDirtyRects(NSView *view, std::vector<NSRect> &rects) {
  for (const NSRect &rect : view->takeDirtyRects())
    rects.push_back(view->convertRectToView(rect, nullptr));
  for (auto &subview : view->subviews())
    collectDirtyRects(subview.get(), rects);
}

} // namespace

NSEvent *NSWindow::currentEvent() const {
  return NSApp->currentEvent();
}

CGFloat NSWindow::backingScaleFactor() const {
  NSScreen *onScreen = screen();
  if (onScreen == nullptr)
    onScreen = NSScreen::mainScreen();
  return onScreen != nullptr ? onScreen->backingScaleFactor() : 1;
}

void NSWindow::scheduleDisplayPass() {
  // A window off screen is drawn when it is ordered in.
  if (displayPassScheduled_ || !visible_)
    return;
  displayPassScheduled_ = true;
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes,
                        [window = NSWeakRef<NSWindow *>(this)] {
                          if (NSRef<NSWindow *> alive = window.load())
                            alive->displayIfNeeded();
                        });
}

void NSWindow::displayIfNeeded() {
  appkit::checkMainThread("-[NSWindow displayIfNeeded]");
  displayPassScheduled_ = false;
  if (!contentView_)
    return;
  contentView_->layoutSubtreeIfNeeded();
  std::vector<NSRect> rects;
  collectDirtyRects(contentView_.get(), rects);
  if (rects.empty())
    return;
  const NSRect content = contentRectForFrameRect(frame_);
  const int width = std::max(1, static_cast<int>(std::ceil(content.size.width)));
  const int height = std::max(1, static_cast<int>(std::ceil(content.size.height)));
  if (backing_ == nullptr || cairo_image_surface_get_width(backing_) != width ||
      cairo_image_surface_get_height(backing_) != height) {
    if (backing_ != nullptr)
      cairo_surface_destroy(backing_);
    backing_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A new picture is drawn whole.
    rects.assign(1, contentView_->convertRectToView(contentView_->bounds(), nullptr));
  }
  cairo_t *cairo = cairo_create(backing_);
  // Window coordinates grow upwards from the content's bottom edge.
  for (const NSRect &rect : rects)
    cairo_rectangle(cairo, rect.origin.x, content.size.height - CGRectGetMaxY(rect),
                    rect.size.width, rect.size.height);
  cairo_clip(cairo);
  NSColor *background = NSColor::windowBackgroundColor();
  cairo_set_source_rgb(cairo, background->redComponent(), background->greenComponent(),
                       background->blueComponent());
  cairo_paint(cairo);
  NSGraphicsContext *previous = NSGraphicsContext::currentContext();
  {
    NSRef<NSGraphicsContext *> context =
        NSObject::make<NSGraphicsContext>(cairo, false, content.size.height);
    NSGraphicsContext::setCurrentContext(context.get());
    appkit::drawViewTree(cairo, contentView_.get(), content.size.height, &rects);
    NSGraphicsContext::setCurrentContext(previous);
  }
  cairo_destroy(cairo);
  cairo_surface_flush(backing_);
}
