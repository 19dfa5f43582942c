// Views' own coordinates and the window's display pass: bounds apart from the frame, placing a
// subview among its siblings, display marks gathered into one pass that gives each drawRect: the
// part it covers, and subviews that float over a scroll view's document.
#include "AppKitTestSupport.h"

#include <AppKit/NSScrollView.h>
#include <CoreFoundation/CFRunLoop.h>

#include <cairo.h>

namespace appkit_test {
namespace {

class ViewDisplay : public AppKitTest {};

// Notes every dirty rect its drawRect: gets and fills it.
class MarkedView : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return flipped; }
  void drawRect(NSRect dirtyRect) override {
    drawn.push_back(dirtyRect);
    if (!fills)
      return;
    CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, dirtyRect);
  }
  std::vector<NSRect> drawn;
  bool flipped = true;
  bool fills = true;
};

bool sameRect(NSRect a, NSRect b) {
  return std::abs(a.origin.x - b.origin.x) < 1e-9 && std::abs(a.origin.y - b.origin.y) < 1e-9 &&
         std::abs(a.size.width - b.size.width) < 1e-9 &&
         std::abs(a.size.height - b.size.height) < 1e-9;
}

TEST_F(ViewDisplay, BoundsMoveAndScaleAViewsOwnCoordinatesAndKeepTheirScaleOnResize) {
  NSRef<NSView *> parent = NSObject::make<NSView>(NSMakeRect(0, 0, 400, 400));
  NSRef<MarkedView *> view = NSObject::make<MarkedView>(NSMakeRect(100, 50, 200, 100));
  view->flipped = false;
  parent->addSubview(view.get());
  view->setBounds(NSMakeRect(10, 20, 100, 50)); // two frame units a bounds unit
  EXPECT_TRUE(sameRect(view->bounds(), NSMakeRect(10, 20, 100, 50)));
  EXPECT_TRUE(NSEqualPoints(view->convertPointToView(NSMakePoint(10, 20), parent.get()),
                            NSMakePoint(100, 50)));
  EXPECT_TRUE(NSEqualPoints(view->convertPointToView(NSMakePoint(60, 45), parent.get()),
                            NSMakePoint(200, 100)));
  const NSSize unit = view->convertSizeToView(NSMakeSize(1, 1), nullptr);
  EXPECT_TRUE(NSEqualSizes(unit, NSMakeSize(2, 2))) << unit.width << "x" << unit.height;
  view->setFrameSize(NSMakeSize(400, 100));
  EXPECT_TRUE(sameRect(view->bounds(), NSMakeRect(10, 20, 200, 50)));
  EXPECT_EQ(parent->hitTest(NSMakePoint(150, 75)), view.get());
}

TEST_F(ViewDisplay, ASubviewCanBePlacedAboveOrBelowASiblingOrAllOfThem) {
  NSRef<NSView *> parent = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  NSRef<NSView *> a = NSObject::make<NSView>(), b = NSObject::make<NSView>(),
                  c = NSObject::make<NSView>(), d = NSObject::make<NSView>();
  parent->addSubview(a.get());
  parent->addSubview(b.get());
  parent->addSubview(c.get(), NSWindowBelow, b.get()); // a c b
  parent->addSubview(d.get(), NSWindowBelow, nullptr); // d a c b
  parent->addSubview(a.get(), NSWindowAbove, b.get()); // d c b a
  std::vector<NSView *> order;
  for (const auto &subview : parent->subviews())
    order.push_back(subview.get());
  EXPECT_EQ(order, (std::vector<NSView *>{d.get(), c.get(), b.get(), a.get()}));
}

TEST_F(ViewDisplay, MarksAreDrawnInOnePassOnTheNextTurnEachViewGettingThePartItCovers) {
  NSRef<NSWindow *> window = NSObject::make<NSWindow>(
      NSMakeRect(0, 0, 200, 100), NSWindowStyleMaskBorderless, NSBackingStoreBuffered, false);
  NSRef<MarkedView *> content = NSObject::make<MarkedView>(NSMakeRect(0, 0, 200, 100));
  NSRef<MarkedView *> child = NSObject::make<MarkedView>(NSMakeRect(50, 10, 100, 50));
  content->fills = false;
  window->setContentView(content.get());
  content->addSubview(child.get());
  window->orderFront(nullptr);
  window->displayIfNeeded();
  content->drawn.clear();
  child->drawn.clear();

  content->setNeedsDisplayInRect(NSMakeRect(0, 0, 60, 20));
  child->setNeedsDisplayInRect(NSMakeRect(90, 40, 5, 5));
  EXPECT_TRUE(child->drawn.empty()); // nothing until the main run loop turns
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  ASSERT_EQ(content->drawn.size(), 1u);
  EXPECT_TRUE(sameRect(content->drawn[0], NSMakeRect(0, 0, 145, 55)));
  ASSERT_EQ(child->drawn.size(), 1u);
  // The content view's mark covers the child's corner; the child's own mark its far corner.
  EXPECT_TRUE(sameRect(child->drawn[0], NSMakeRect(0, 0, 95, 45)));
  EXPECT_TRUE(content->dirtyRects().empty());
  // The picture holds what was drawn: the child's blue, the window's background around it.
  cairo_surface_t *picture = window->backingSurface();
  ASSERT_NE(picture, nullptr);
  const auto *pixels = reinterpret_cast<const uint32_t *>(cairo_image_surface_get_data(picture));
  const int stride = cairo_image_surface_get_stride(picture) / 4;
  EXPECT_EQ(pixels[15 * stride + 55], 0xff0000ffu);
  EXPECT_NE(pixels[90 * stride + 190], 0xff0000ffu);
  EXPECT_EQ(pixels[90 * stride + 190] >> 24, 0xffu);
}

TEST_F(ViewDisplay, FloatingSubviewsLieOverTheClipViewAndKeepTheirAxis) {
  NSRef<NSScrollView *> scrollView = NSObject::make<NSScrollView>(NSMakeRect(0, 0, 200, 100));
  scrollView->setHasVerticalScroller(true);
  NSRef<NSView *> header = NSObject::make<NSView>(NSMakeRect(0, 0, 185, 20));
  NSRef<NSView *> plain = NSObject::make<NSView>(NSMakeRect(0, 0, 5, 5));
  scrollView->addFloatingSubview(header.get(), NSEventGestureAxisVertical);
  NSView *floating = header->superview();
  ASSERT_NE(floating, nullptr);
  EXPECT_EQ(floating->superview(), scrollView.get());
  // Just above the clip view, below the scrollers.
  const auto &subviews = scrollView->subviews();
  EXPECT_EQ(subviews[1].get(), floating);
  EXPECT_EQ(subviews[0].get(), scrollView->contentView());
  EXPECT_EQ(subviews.back().get(), scrollView->verticalScroller());
  EXPECT_TRUE(NSEqualRects(floating->frame(), scrollView->contentView()->frame()));
  EXPECT_EQ(scrollView->floatingAxisOfSubview(header.get()), NSEventGestureAxisVertical);
  EXPECT_EQ(scrollView->floatingAxisOfSubview(plain.get()), NSEventGestureAxisNone);
  header->removeFromSuperview();
  EXPECT_EQ(scrollView->floatingAxisOfSubview(header.get()), NSEventGestureAxisNone);
}

} // namespace
} // namespace appkit_test
