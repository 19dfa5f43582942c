// Window and view geometry: title bars, conversions on one screen and two, autoresizing as the
// driver resizes a window, and the limits of a user resize.
#include "AppKitTestSupport.h"

#include <QuartzCore/CALayer.h>

#include <cmath>

namespace appkit_test {
namespace {

// Checks window and view geometry by building small trees of windows and views, changing one thing
// and comparing the resulting rectangles with hand-computed ones. Coordinates grow upwards from
// the bottom left unless a view is flipped, so many expected values depend on which parent a
// rectangle is measured in. A null view in a conversion stands for the window's coordinates, and
// the window then converts those to the screen. Tests that go through the driver must queue its
// actions before the modal run that carries them out.
class Geometry : public AppKitTest {};

class FlippedView : public NSView {
public:
  using NSView::NSView;
  // Puts the origin at the top left with y growing downwards, for the view's own coordinates and
  // so for its subviews' frames.
  bool isFlipped() const override { return true; }
};

// The comparison is exact, so it suits results that floating point holds exactly; the 45 degree
// case below uses a tolerance instead. A failure is reported at the line in this helper, not at
// the caller's, which is why the actual rectangle is printed.
void expectRect(NSRect actual, CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  EXPECT_TRUE(NSEqualRects(actual, NSMakeRect(x, y, width, height)))
      << actual.origin.x << "," << actual.origin.y << " " << actual.size.width << "x"
      << actual.size.height;
}

TEST_F(Geometry, TitleBarsHaveFixedHeights) {
  const NSRect content = NSMakeRect(100, 100, 300, 200);
  expectRect(NSWindow::frameRectForContentRect(content, NSWindowStyleMaskTitled), 100, 100, 300,
             222);
  expectRect(NSWindow::frameRectForContentRect(content, NSWindowStyleMaskTitled |
                                                            NSWindowStyleMaskUtilityWindow),
             100, 100, 300, 216);
  expectRect(NSWindow::frameRectForContentRect(content, NSWindowStyleMaskBorderless), 100, 100, 300,
             200);
  // The inverse of the titled case: 72 less the 22 of the title bar leaves 50, and the origin
  // stays put because the bar sits on top.
  expectRect(NSWindow::contentRectForFrameRect(NSMakeRect(0, 0, 50, 72), NSWindowStyleMaskTitled),
             0, 0, 50, 50);
}

TEST_F(Geometry, ConversionsHoldOnOneScreenAndOnTwoSideBySide) {
  // The single screen has to come first: the second pass replaces the screen list, and nothing in
  // the loop puts it back.
  for (bool twoScreens : {false, true}) {
    if (twoScreens)
      TBXSetScreens({{NSMakeRect(0, 0, 1440, 900), NSMakeRect(0, 70, 1440, 805)},
                     {NSMakeRect(1440, 0, 1920, 1080), NSMakeRect(1440, 0, 1920, 1055)}});
    NSRef<NSWindow *> window = makeWindow("Placed", NSMakeRect(0, 0, 200, 100));
    const CGFloat left = twoScreens ? 2000 : 300;
    // Places the top edge at 800. The frame is 100 of content plus 22 of title bar, so its origin
    // lands at 800 - 122 = 678.
    window->setFrameTopLeftPoint(NSPoint{left, 800});
    expectRect(window->frame(), left, 678, 200, 122);
    NSRef<FlippedView *> flipped = NSObject::make<FlippedView>(NSMakeRect(10, 10, 150, 80));
    window->contentView()->addSubview(flipped.get());
    NSRef<NSView *> child = NSObject::make<NSView>(NSMakeRect(20, 5, 30, 10));
    flipped->addSubview(child.get());
    // In the flipped parent the child's top is 5 below the parent's top (at 90).
    expectRect(child->convertRectToView(child->bounds(), nullptr), 30, 75, 30, 10);
    // Adds the window's origin to the window coordinates: left + 30 across and 678 + 75 = 753 up.
    expectRect(window->convertRectToScreen(child->convertRectToView(child->bounds(), nullptr)),
               left + 30, 753, 30, 10);
    const NSPoint back = child->convertPointFromView(NSPoint{30, 75}, nullptr);
    EXPECT_TRUE(NSEqualPoints(back, NSPoint{0, 0}));
    // The point (20, 5) is the child's top left corner in the flipped parent. The child itself is
    // not flipped and is 10 high, so the same corner is (0, 10) there.
    EXPECT_TRUE(
        NSEqualPoints(flipped->convertPointToView(NSPoint{20, 5}, child.get()), NSPoint{0, 10}));
    ASSERT_NE(window->screen(), nullptr);
    // With two screens the window starts at x 2000, inside the second one, which spans 1440 to
    // 3360.
    EXPECT_EQ(window->screen(), NSScreen::screens()[twoScreens ? 1 : 0]);
  }
  // Lies outside both screens, so the window belongs to none and callers must expect null.
  NSRef<NSWindow *> nowhere = makeWindow("Nowhere", NSMakeRect(-5000, -5000, 10, 10));
  EXPECT_EQ(nowhere->screen(), nullptr);
}

TEST_F(Geometry, ADriverResizeMovesAndStretchesViewsAsTheirMasksSay) {
  NSRef<NSWindow *> window = makeWindow("Sizable", NSMakeRect(0, 0, 400, 300),
                                        NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
  window->setContentMaxSize(NSMakeSize(2000, 2000));
  NSRef<FlippedView *> content = NSObject::make<FlippedView>(NSMakeRect(0, 0, 400, 300));
  window->setContentView(content.get());
  // Frames are given in the flipped content view, so y counts from the top and the minimum y
  // margin is the one above the view.
  auto add = [&](NSRect frame, NSAutoresizingMaskOptions mask) {
    NSRef<NSView *> view = NSObject::make<NSView>(frame);
    view->setAutoresizingMask(mask);
    content->addSubview(view.get());
    return view;
  };
  auto table = add(NSMakeRect(10, 10, 200, 100), NSViewWidthSizable | NSViewHeightSizable);
  auto button = add(NSMakeRect(300, 250, 80, 30), NSViewMinXMargin | NSViewMinYMargin);
  auto label = add(NSMakeRect(10, 250, 80, 20), NSViewMaxXMargin | NSViewMaxYMargin);
  // Width and right margin share the change in proportion: 100 and 300 of 400 grown by 200.
  auto shared = add(NSMakeRect(0, 120, 100, 20), NSViewWidthSizable | NSViewMaxXMargin);
  // Asks for a content size of 600 by 400, that is 200 wider and 100 higher than now. The callback
  // queued after it ends the modal run, so both must be in place before the run starts.
  TBXUIQueue({TBXUIActionKind::Resize, "Sizable", "", {}, 600, 400, {}});
  TBXUICallback("Sizable", [] { NSApp->stopModal(); });
  const NSRect before = window->frame();
  NSApp->runModalForWindow(window.get());
  EXPECT_TRUE(TBXUIReports().empty());
  // The top edge stays where it was, so the origin drops as the height grows to 400 + 22.
  expectRect(window->frame(), before.origin.x, CGRectGetMaxY(before) - 422, 600, 422);
  expectRect(table->frame(), 10, 10, 400, 200);
  expectRect(button->frame(), 500, 350, 80, 30); // flexible top margin: moves down
  expectRect(label->frame(), 10, 250, 80, 20);
  // The width takes 100/400 of the extra 200, which is 50, and the right margin takes the other
  // 150.
  expectRect(shared->frame(), 0, 120, 150, 20);
}

TEST_F(Geometry, InANonFlippedParentAFlexibleMinimumYMarginKeepsTheTopDistance) {
  NSRef<NSView *> parent = NSObject::make<NSView>(NSMakeRect(0, 0, 100, 100));
  NSRef<NSView *> child = NSObject::make<NSView>(NSMakeRect(0, 70, 10, 20));
  child->setAutoresizingMask(NSViewMinYMargin);
  parent->addSubview(child.get());
  parent->setFrameSize(NSMakeSize(100, 150));
  // The parent grows by 50 and the margin below the child takes all of it: 70 becomes 120. The gap
  // above stays 10, as 100 - 90 before and 150 - 140 after.
  expectRect(child->frame(), 0, 120, 10, 20);
}

TEST_F(Geometry, UserResizesStayWithinTheContentLimits) {
  NSRef<NSWindow *> window = makeWindow("Limited", NSMakeRect(0, 0, 400, 300),
                                        NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
  window->setContentMinSize(NSMakeSize(400, 300));
  // Equal minimum and maximum widths pin the width at 400 while the height may range from 300 to
  // 2000.
  window->setContentMaxSize(NSMakeSize(400, 2000));
  // Each axis is clamped on its own: 900 comes down to 400 and 100 goes up to 300. The call still
  // returns true although the size asked for was not granted.
  EXPECT_TRUE(window->resizeByUser(NSMakeSize(900, 100)));
  EXPECT_TRUE(NSEqualSizes(window->contentView()->frame().size, NSMakeSize(400, 300)));
  EXPECT_TRUE(window->resizeByUser(NSMakeSize(10, 2500)));
  EXPECT_TRUE(NSEqualSizes(window->contentView()->frame().size, NSMakeSize(400, 2000)));
  NSRef<NSWindow *> fixed = makeWindow("Fixed", NSMakeRect(0, 0, 400, 300));
  // Made without the resizable style given to the window above, so the resize is refused.
  EXPECT_FALSE(fixed->resizeByUser(NSMakeSize(500, 500)));
}

TEST_F(Geometry, CentringUsesTheMainScreensVisibleFrame) {
  NSRef<NSWindow *> window = makeWindow("Centred", NSMakeRect(0, 0, 440, 178));
  window->center();
  // 1440 wide: (1440 - 440) / 2; visible 70..875, free 805 - 200 = 605, a third above.
  expectRect(window->frame(), 500, 473, 440, 200);
}

TEST_F(Geometry, HiddenTitleBarButtonsLeaveNoCloseBox) {
  NSRef<NSWindow *> window = makeWindow("Boxless", NSMakeRect(0, 0, 200, 100));
  window->standardWindowButton(NSWindowCloseButton)->setHidden(true);
  TBXUIQueue({TBXUIActionKind::CloseBox, "Boxless", "", {}, 0, 0, {}});
  // The driver cannot press a hidden button, so the modal run ends with the abort response and
  // leaves one report instead of hanging.
  EXPECT_EQ(NSApp->runModalForWindow(window.get()), NSModalResponseAbort);
  ASSERT_EQ(TBXUIReports().size(), 1u);
  EXPECT_NE(TBXUIReports()[0].find("no close box"), std::string::npos);
}

TEST_F(Geometry, LayersHoldLayers) {
  NSRef<NSView *> view = NSObject::make<NSView>(NSMakeRect(0, 0, 64, 48));
  view->setWantsLayer(true);
  ASSERT_NE(view->layer(), nullptr);
  NSRef<CALayer *> preview = NSObject::make<CALayer>();
  view->layer()->addSublayer(preview.get());
  EXPECT_EQ(preview->superlayer(), view->layer());
  preview->removeFromSuperlayer();
  EXPECT_TRUE(view->layer()->sublayers().empty());
}

TEST_F(Geometry, ScalingTheUnitSquareDividesTheBoundsAndKeepsTheFrame) {
  NSRef<NSView *> parent = NSObject::make<NSView>(NSMakeRect(0, 0, 500, 500));
  NSRef<NSView *> scaled = NSObject::make<NSView>(NSMakeRect(10, 20, 200, 100));
  parent->addSubview(scaled.get());
  scaled->setBounds(NSMakeRect(10, 4, 200, 100));
  // Larger units mean fewer of them fit the frame, so origin and size are both divided per axis:
  // 10/2 and 200/2 across, 4/4 and 100/4 up.
  scaled->scaleUnitSquareToSize(NSMakeSize(2, 4));
  expectRect(scaled->frame(), 10, 20, 200, 100);
  expectRect(scaled->bounds(), 5, 1, 100, 25);
  // A new bounds size equal to the frame's takes the scale back to one.
  scaled->setBoundsSize(scaled->frame().size);
  expectRect(scaled->bounds(), 5, 1, 200, 100);
  scaled->setBounds(NSMakeRect(0, 0, 200, 100));
  scaled->scaleUnitSquareToSize(NSMakeSize(2, 2));
  // The frame's new size keeps the scale; a unit of the bounds covers two of the parent's.
  scaled->setFrameSize(NSMakeSize(400, 200));
  expectRect(scaled->bounds(), 0, 0, 200, 100);
  NSRef<NSView *> child = NSObject::make<NSView>(NSMakeRect(5, 5, 50, 25));
  scaled->addSubview(child.get());
  // Each child coordinate is doubled and then moved by the frame's origin: 10 + 5 * 2 = 20 and 20
  // + 5 * 2 = 30, with the size 50 by 25 becoming 100 by 50.
  expectRect(child->convertRectToView(child->bounds(), parent.get()), 20, 30, 100, 50);
  expectRect(parent->convertRectToView(NSMakeRect(20, 30, 100, 50), child.get()), 0, 0, 50, 25);
  // Factors that are not positive leave their axis alone.
  scaled->scaleUnitSquareToSize(NSMakeSize(0, -1));
  expectRect(scaled->bounds(), 0, 0, 200, 100);
  // An empty view is unscaled again once its bounds are set to its frame.
  NSRef<NSView *> empty = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  empty->scaleUnitSquareToSize(NSMakeSize(2, 2));
  empty->setFrameSize(NSMakeSize(0, 0));
  empty->setBoundsSize(NSMakeSize(0, 0));
  empty->setFrameSize(NSMakeSize(30, 20));
  // Had the factor of 2 survived the empty size, the bounds would be 15 by 10 here.
  expectRect(empty->bounds(), 0, 0, 30, 20);
}

TEST_F(Geometry, ConversionsFollowScaledAndRotatedAncestors) {
  // A view turned about its frame's origin (anticlockwise in its superview's coordinates, so
  // clockwise on the screen in a flipped one), optionally scaled, holding a child at its origin.
  struct Case {
    const char *name;
    bool flippedRoot;
    CGFloat degrees;
    CGFloat scale;
    NSRect childInRoot;
  };
  // A quarter turn takes (x, y) to (-y, x) about (100, 100), so the 10 by 5 child covers x 95 to
  // 100 and y 100 to 110. In the flipped root the child starts at the bottom of the 30 high frame,
  // 25 to 30 below the pivot, which the turn carries to x 70 to 75.
  const Case cases[] = {
      {"unturned", false, 0, 1, NSMakeRect(100, 100, 10, 5)},
      {"quarter turn", false, 90, 1, NSMakeRect(95, 100, 5, 10)},
      {"quarter turn, scaled by 2", false, 90, 2, NSMakeRect(90, 100, 10, 20)},
      {"half turn", false, 180, 1, NSMakeRect(90, 95, 10, 5)},
      {"three quarters, negative", false, -90, 1, NSMakeRect(100, 90, 5, 10)},
      {"quarter turn in a flipped root", true, 90, 1, NSMakeRect(70, 100, 5, 10)},
  };
  for (const Case &test : cases) {
    SCOPED_TRACE(test.name);
    NSRef<NSView *> root =
        test.flippedRoot ? NSRef<NSView *>(NSObject::make<FlippedView>(NSMakeRect(0, 0, 300, 300)))
                         : NSObject::make<NSView>(NSMakeRect(0, 0, 300, 300));
    NSRef<NSView *> turned = NSObject::make<NSView>(NSMakeRect(100, 100, 50, 30));
    root->addSubview(turned.get());
    turned->setFrameRotation(test.degrees);
    turned->scaleUnitSquareToSize(NSMakeSize(test.scale, test.scale));
    NSRef<NSView *> child = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 5));
    turned->addSubview(child.get());
    expectRect(child->convertRectToView(child->bounds(), root.get()), test.childInRoot.origin.x,
               test.childInRoot.origin.y, test.childInRoot.size.width,
               test.childInRoot.size.height);
    expectRect(child->convertRectFromView(test.childInRoot, root.get()), 0, 0, 10, 5);
    const NSPoint middle =
        NSMakePoint(CGRectGetMidX(test.childInRoot), CGRectGetMidY(test.childInRoot));
    // The root's hit test takes points in its window's coordinates.
    EXPECT_EQ(root->hitTest(root->convertPointToView(middle, nullptr)), child.get());
    // Goes into the child and back out, so the two directions must undo each other exactly, scale
    // and rotation included.
    const NSPoint back = child->convertPointFromView(middle, root.get());
    EXPECT_TRUE(NSEqualPoints(root->convertPointFromView(back, child.get()), middle));
  }
  // Any other angle gives the bounding box of the turned corners.
  NSRef<NSView *> root = NSObject::make<NSView>(NSMakeRect(0, 0, 300, 300));
  NSRef<NSView *> turned = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  root->addSubview(turned.get());
  turned->setFrameRotation(45);
  const NSRect box = turned->convertRectToView(turned->bounds(), root.get());
  // The corner (0, 10) turns to about (-7.07, 7.07) and (10, 10) to (0, 14.14), which gives the
  // left edge and the top of the box.
  EXPECT_NEAR(box.origin.x, -10 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.origin.y, 0, 1e-9);
  EXPECT_NEAR(box.size.width, 20 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(box.size.height, 20 / std::sqrt(2.0), 1e-9);
  // The unturned frame's area outside the turned one is no hit.
  EXPECT_EQ(root->hitTest(NSMakePoint(8, 1)), root.get());
  // The turned square is a diamond standing on the origin, so (0.5, 5) is inside it, while x 8
  // above is beyond its right corner at about 7.07.
  EXPECT_EQ(root->hitTest(NSMakePoint(0.5, 5)), turned.get());
}

} // namespace
} // namespace appkit_test
