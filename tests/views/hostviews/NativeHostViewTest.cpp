// The host view: how it is set up, draws its node, orders its subviews, passes events on, shows
// cached layer contents and describes itself.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"
#include "views/queues/PTPerformQueue.h"

#include "host/support/Debug.h"

#include <AppKit/NSApplication.h>
#include <AppKit/NSEvent.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSMainThreadChecker.h>
#include <CoreFoundation/CFRunLoop.h>
#include <CoreGraphics/CGContext.h>
#include <QuartzCore/CALayer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

const igColor kRed(1, 0, 0, 1);

// Host views are attached and framed by work that tree changes post to this queue, so a test has
// to commit before it looks at AppKit's side.
void commitNativeUI() {
  PTPerformQueue::nativeUIQueue()->commit();
}

// A window holding one drawn child with a host view, committed so that AppKit shows it.
struct HostedChild {
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(200, 100);
  std::shared_ptr<DrawnView> child;

  explicit HostedChild(const Zenth::CoordRect &frame = {10, 10, 50, 40},
                       const std::function<void(DrawnView &)> &prepare = nullptr) {
    // The child is prepared before it joins the tree, so that settings such as inFront or cacheKey
    // are in place when the commit puts its host view into AppKit.
    child = DrawnView::Make(frame, kRed);
    if (prepare)
      prepare(*child);
    top->AddChild(child);
    commitNativeUI();
  }
  // The pointer is not retained here. A test that goes on using the host view after the child has
  // given it up must retain it first.
  NativeView_Mac *hostView() const { return HostViewOf(*child); }
};

// Draws the view's dirty rect through a window-sized picture, as the display pass does.
void drawThroughContext(NSView *view, NSRect dirtyRect) {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
  cairo_t *cairo = cairo_create(surface);
  // The current context is shared state, so the earlier one is put back before the block ends and
  // the temporary context's reference is dropped, which in turn comes before the cairo objects are
  // destroyed.
  NSGraphicsContext *previous = NSGraphicsContext::currentContext();
  {
    NSRef<NSGraphicsContext *> context = NSObject::make<NSGraphicsContext>(cairo, true, 100);
    NSGraphicsContext::setCurrentContext(context.get());
    view->drawRect(dirtyRect);
    NSGraphicsContext::setCurrentContext(previous);
  }
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
}

TEST(HostViewGeometry, IntegralRectsToleranceAndScalingRoundTrip) {
  // 1.00001 is 0.00001 away from a whole number, which a tolerance of 0.001 covers and one of 0
  // does not.
  EXPECT_TRUE(IsIntegralRect(CGRectMake(1.00001, 2, 3, 4), 0.001f));
  EXPECT_FALSE(IsIntegralRect(CGRectMake(1.00001, 2, 3, 4), 0));
  EXPECT_TRUE(IsIntegralRect(CGRectMake(-3, 0, 7, 1e6), 0));
  // The size counts as well as the origin: 2.5 is 0.5 away from the nearest whole number, just
  // beyond the 0.4 allowed.
  EXPECT_FALSE(IsIntegralRect(CGRectMake(0, 0, 2.5, 1), 0.4f));
  // These are binary fractions that stay exact when scaled, -2.25 x 3 being -6.75 for instance, so
  // the rect that comes back can be compared without a tolerance.
  const CGRect rect = CGRectMake(1.5, -2.25, 10, 7.75);
  for (float scale : {0.5f, 2.0f, 3.0f}) {
    const CGRect back = UnscaleRect(ScaleRect(rect, scale), scale);
    EXPECT_TRUE(CGRectEqualToRect(back, rect)) << scale;
    EXPECT_DOUBLE_EQ(ScaleRect(rect, scale).size.width, 10 * scale);
  }
}

TEST(HostViewSetUp,
     InFrontForcedLayerAndFloatingOption3GetTheirOwnLayerOthersDrawIntoTheirAncestors) {
  // The one flag gives both expectations: a host view either wants its own layer or draws its
  // subviews into one layer with itself, never both or neither.
  struct Case {
    const char *name;
    std::function<void(DrawnView &)> prepare;
    bool layerBacked;
  };
  // Each row changes one trait from the ordinary view. Floating options 1 and 3 are both listed
  // because a floating option by itself does not bring a layer; only 3 does here.
  const Case cases[] = {
      {"ordinary", nullptr, false},
      {"in front", [](DrawnView &view) { view.inFront = true; }, true},
      {"forced layer", [](DrawnView &view) { view.SetForceNativeLayer(true); }, true},
      {"floating option 3", [](DrawnView &view) { view.floatingOption = 3; }, true},
      {"floating option 1", [](DrawnView &view) { view.floatingOption = 1; }, false},
  };
  for (const Case &testCase : cases) {
    HostedChild hosted({10, 10, 50, 40}, testCase.prepare);
    NativeView_Mac *hostView = hosted.hostView();
    ASSERT_NE(hostView, nullptr) << testCase.name;
    EXPECT_EQ(hostView->wantsLayer(), testCase.layerBacked) << testCase.name;
    EXPECT_EQ(hostView->canDrawSubviewsIntoLayer(), !testCase.layerBacked) << testCase.name;
    if (testCase.layerBacked) {
      EXPECT_FALSE(hostView->layer()->isOpaque()) << testCase.name;
      EXPECT_EQ(hostView->layer()->borderWidth(), 0) << testCase.name;
    }
  }
}

TEST(HostViewSetUp, DebugSwitch36OutlinesLayersRedOrGreenInImageCacheMode) {
  // The switch is global. It is set before the views are made and cleared again before the first
  // ASSERT below, so that a failed assertion cannot leave it on for later tests.
  Zenth::gDebugger.SetBit(36, true);
  HostedChild plain({10, 10, 50, 40}, [](DrawnView &view) { view.inFront = true; });
  HostedChild cached({10, 10, 50, 40}, [](DrawnView &view) {
    view.inFront = true;
    view.cacheKey = "outlined";
  });
  // This refresh has to happen while the switch is on: the borders are read after it is off, so
  // they must have been set by then.
  cached.hostView()->updateLayerContents();
  Zenth::gDebugger.SetBit(36, false);
  for (auto [hostView, red, green] :
       {std::tuple{plain.hostView(), 1.0, 0.0}, std::tuple{cached.hostView(), 0.0, 1.0}}) {
    CALayer *layer = hostView->layer();
    EXPECT_EQ(layer->borderWidth(), 2);
    // The components are read through a raw pointer, so a missing colour has to end the test here.
    // Index 3 is the alpha, one half for both outlines.
    ASSERT_NE(layer->borderColor(), nullptr);
    const CGFloat *rgba = CGColorGetComponents(layer->borderColor());
    EXPECT_EQ(rgba[0], red);
    EXPECT_EQ(rgba[1], green);
    EXPECT_EQ(rgba[3], 0.5);
  }
}

TEST(HostViewDrawing, FirstDrawBeforeTheTreeAskedDrawsNothingThenTheTreesUpdateLetsItDraw) {
  HostedChild hosted;
  NativeView_Mac *hostView = hosted.hostView();
  EXPECT_FALSE(hostView->hasNeededDisplay());
  // AppKit may ask for a draw before the tree has requested one. The host view then draws nothing
  // and passes the request to the tree, which is why drawnRects stays empty.
  drawThroughContext(hostView, NSMakeRect(0, 0, 50, 40));
  EXPECT_TRUE(hosted.child->drawnRects.empty());
  // The draw became the tree's own request, waiting for the back end's delivery.
  EXPECT_TRUE(hosted.top->HasPendingDisplayNotifications());
  // Delivering the pending request marks the host view as having needed display, and from then on
  // drawRect reaches the child.
  hosted.top->UpdateViewsForPendingDisplay(true);
  EXPECT_TRUE(hostView->hasNeededDisplay());
  // The dirty rect is rounded outwards to whole units: x from 10.4 to 15.6 becomes 10 to 16, and y
  // from 20.6 to 23.7 becomes 20 to 24, hence a size of 6 by 4.
  drawThroughContext(hostView, NSMakeRect(10.4, 20.6, 5.2, 3.1));
  ASSERT_EQ(hosted.child->drawnRects.size(), 1u);
  EXPECT_EQ(hosted.child->drawnRects[0], Zenth::CoordRect(10, 20, 6, 4));
}

TEST(HostViewDrawing, TheLogicalPixelSizeIsTheLayersContentsScale) {
  HostedChild hosted({10, 10, 50, 40}, [](DrawnView &view) { view.SetForceNativeLayer(true); });
  NativeView_Mac *hostView = hosted.hostView();
  hostView->layer()->setContentsScale(2);
  // Without this request the draw below would be refused as one the tree never asked for, and no
  // pixel size would be recorded.
  hostView->updateLayerContentsInRect(NSMakeRect(0, 0, 50, 40));
  drawThroughContext(hostView, NSMakeRect(0, 0, 50, 40));
  ASSERT_EQ(hosted.child->logicalPixelSizes.size(), 1u);
  EXPECT_EQ(hosted.child->logicalPixelSizes[0], 2);
}

TEST(HostViewDrawing, ClipsToParentsThatHoldTheDirtyRectCostTheContextNothingAndOthersStillCut) {
  HostedChild hosted({10, 10, 50, 40});
  // Inside the host view's node, a view clipped to it; inside that one, a view reaching out of it
  // and clipped to it in turn.
  auto inner = DrawnView::Make({5, 5, 20, 20}, igColor(0, 0, 1, 1), false);
  // The last argument leaves both views without host views, so they draw in the hosted child's
  // pass. In its coordinates inner covers 5 to 25 and this view 15 to 45, of which the clip to
  // inner leaves 15 to 25.
  auto overhanging = DrawnView::Make({10, 10, 30, 30}, igColor(0, 1, 0, 1), false);
  inner->SetClippedByParent(true);
  overhanging->SetClippedByParent(true);
  inner->AddChild(overhanging);
  hosted.child->AddChild(inner);
  commitNativeUI();
  hosted.top->UpdateViewsForPendingDisplay(true);
  // The context arrives clipped to the dirty rect, as AppKit hands it.
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 100);
  cairo_t *cairo = cairo_create(surface);
  cairo_rectangle(cairo, 0, 0, 50, 40);
  cairo_clip(cairo);
  std::vector<std::string> calls;
  NSGraphicsContext *previous = NSGraphicsContext::currentContext();
  {
    NSRef<NSGraphicsContext *> context = NSObject::make<NSGraphicsContext>(cairo, true, 100);
    NSGraphicsContext::setCurrentContext(context.get());
    // The context writes to a vector that belongs to this test, so the log is detached again
    // before the context goes away and the calls are counted.
    TBXCGContextSetCallLog(context->CGContext(), &calls);
    hosted.hostView()->drawRect(NSMakeRect(0, 0, 50, 40));
    TBXCGContextSetCallLog(context->CGContext(), nullptr);
    NSGraphicsContext::setCurrentContext(previous);
  }
  cairo_destroy(cairo);
  // Cairo may still hold drawing back; the surface has to be flushed before its memory is read
  // directly.
  cairo_surface_flush(surface);
  // Rows lie a stride apart, which may be more than the width times four. Each pixel is one 32-bit
  // number with alpha in the top byte, then red, green and blue.
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t *>(cairo_image_surface_get_data(surface) +
                                                   y * cairo_image_surface_get_stride(surface))[x];
  };
  // From the outside in: only the child, then inner, then the part of the overhanging view within
  // inner. (30, 30) lies in the overhanging view's frame but outside inner, so the child's red
  // must still show there.
  EXPECT_EQ(pixel(2, 2), 0xFFFF0000u);
  EXPECT_EQ(pixel(10, 10), 0xFF0000FFu);
  EXPECT_EQ(pixel(20, 20), 0xFF00FF00u);
  EXPECT_EQ(pixel(30, 30), 0xFFFF0000u);
  cairo_surface_destroy(surface);
  // The inner view's clip to the host view's bounds changes nothing; the overhanging view's clip
  // to the inner view is the one clip the context receives.
  EXPECT_EQ(std::count_if(
                calls.begin(), calls.end(),
                [](const std::string &call) { return call.rfind("CGContextClipToRect(", 0) == 0; }),
            1);
}

TEST(HostViewDrawing, AHostViewWithoutANodeDrawsNothingAnswersNoImageAndRedirectsNoHit) {
  HostedChild hosted;
  // The clean-up makes the child give up its host view, so this reference is what keeps the object
  // alive for the checks that follow.
  NSRef<NativeView_Mac *> hostView = NSRef<NativeView_Mac *>::retain(hosted.hostView());
  hosted.child->CleanUpNativeView();
  EXPECT_EQ(hostView->baseview(), nullptr);
  // A display request followed by a draw would normally reach the child; with the node gone it
  // must have no effect.
  hostView->updateLayerContentsInRect(NSMakeRect(0, 0, 50, 40));
  drawThroughContext(hostView.get(), NSMakeRect(0, 0, 50, 40));
  EXPECT_TRUE(hosted.child->drawnRects.empty());
  EXPECT_FALSE(hostView->imageForView());
  EXPECT_EQ(hostView->getLayerContents(), nullptr);
  EXPECT_NE(hostView->description().find(" iview:baseview NULL"), std::string::npos);
  // Taking the host view out of its superview is posted like other AppKit changes, so the
  // superview is checked only after the commit.
  commitNativeUI();
  EXPECT_EQ(hostView->superview(), nullptr);
}

TEST(HostViewDrawing, RectsReachingBeyondWhatDisplayTakesWaitForTheRunLoopToTurn) {
  HostedChild hosted;
  NativeView_Mac *hostView = hosted.hostView();
  (void)hostView->takeDirtyRects();
  // What matters is the far edge, origin plus height: 2147481599 here and 2147483000 for the other
  // rect. The first is still passed on at once, the second is not.
  const NSRect atOnce = NSMakeRect(0, 2147481599 - 10, 5, 10);
  const NSRect deferred = NSMakeRect(0, 2147483000 - 10, 5, 10);
  hostView->updateLayerContentsInRect(atOnce);
  hostView->updateLayerContentsInRect(deferred);
  ASSERT_EQ(hostView->dirtyRects().size(), 1u);
  EXPECT_TRUE(NSEqualRects(hostView->dirtyRects()[0], atOnce));
  // Running the loop for zero seconds handles the work already waiting and returns without
  // blocking, which is enough for the postponed rect to arrive behind the first.
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  ASSERT_EQ(hostView->dirtyRects().size(), 2u);
  EXPECT_TRUE(NSEqualRects(hostView->dirtyRects()[1], deferred));
}

// Two in-front and three ordinary host views, added in the given order.
std::vector<std::string> orderAfterAdding(const std::string &order, NativeView_Mac *&marker,
                                          std::vector<std::shared_ptr<DrawnView>> &views,
                                          HostedChild &parent) {
  // The views vector must arrive empty, because names are read back by pairing views[index] with
  // order[index]. It also keeps the views, and with them their host views, alive for the caller.
  std::vector<std::string> names;
  for (char name : order) {
    auto view = DrawnView::Make({0, 0, 5, 5}, kRed);
    // The flag is set before the host view is made and sorted in, so that it already counts when
    // addSortedSubview picks the place.
    view->inFront = name == 'A' || name == 'B';
    view->CreateNativeViewIfNeeded();
    HostViewOf(*view)->setBaseview(nullptr); // the test places it by hand
    parent.hostView()->addSortedSubview(HostViewOf(*view));
    views.push_back(view);
  }
  for (const NSRef<NSView *> &subview : parent.hostView()->subviews()) {
    for (size_t index = 0; index < views.size(); ++index) {
      if (HostViewOf(*views[index]) == subview.get())
        names.push_back(std::string(1, order[index]));
    }
  }
  // The result is null both when the parent has no marker and when the marker is not a
  // NativeView_Mac.
  marker = dynamic_cast<NativeView_Mac *>(parent.hostView()->subviewToInsertAt().get());
  return names;
}

TEST(HostViewOrdering, OrdinarySubviewsStayBelowTheFirstInFrontOneWhateverTheOrderOfAdding) {
  // A and B want to be in front; x, y and z are ordinary.
  for (std::string order : {"ABxyz", "xyzAB", "xAyBz", "BxAzy", "zyxBA"}) {
    HostedChild parent;
    std::vector<std::shared_ptr<DrawnView>> views;
    NativeView_Mac *marker = nullptr;
    const std::vector<std::string> names = orderAfterAdding(order, marker, views, parent);
    ASSERT_EQ(names.size(), 5u) << order;
    const auto firstInFront = std::find_if(
        names.begin(), names.end(), [](const std::string &n) { return n == "A" || n == "B"; });
    // Index 3 means that all three ordinary views lie below both in-front ones.
    EXPECT_EQ(firstInFront - names.begin(), 3) << order;
    // The marker is the in-front view added first, whichever letter it has: in "zyxBA" the first
    // of the two is B at index 3, so views[3] must be the marker.
    const char firstAdded = order[order.find_first_of("AB")];
    ASSERT_NE(marker, nullptr) << order;
    EXPECT_EQ(marker, HostViewOf(*views[order.find(firstAdded)])) << order;
  }
}

TEST(HostViewOrdering, RemovingTheMarkerMakesTheNextInFrontViewTheMarker) {
  HostedChild parent;
  std::vector<std::shared_ptr<DrawnView>> views;
  NativeView_Mac *marker = nullptr;
  orderAfterAdding("AxByz", marker, views, parent);
  marker->removeFromSuperview();
  // The views are kept in the order of adding, so index 2 of "AxByz" is B, the in-front view left
  // once A has gone.
  NativeView_Mac *remainingInFront = HostViewOf(*views[2]);
  EXPECT_EQ(parent.hostView()->subviewToInsertAt().get(), remainingInFront);
  // An ordinary view added now still goes below the in-front view left.
  auto late = DrawnView::Make({0, 0, 5, 5}, kRed);
  late->CreateNativeViewIfNeeded();
  parent.hostView()->addSortedSubview(HostViewOf(*late));
  const auto &subviews = parent.hostView()->subviews();
  // With A removed the order is x, y, z, B, and the late view goes directly below the new marker:
  // x, y, z, late, B.
  EXPECT_EQ(subviews.back().get(), remainingInFront);
  EXPECT_EQ(subviews[subviews.size() - 2].get(), HostViewOf(*late));
  // The last in-front view leaving leaves no marker.
  remainingInFront->removeFromSuperview();
  EXPECT_FALSE(parent.hostView()->subviewToInsertAt());
}

TEST(HostViewOrdering, AViewThatTakesNoPartOrIsTheMarkerGoesOnTop) {
  HostedChild parent;
  std::vector<std::shared_ptr<DrawnView>> views;
  NativeView_Mac *marker = nullptr;
  orderAfterAdding("Axy", marker, views, parent);
  // A plain NSView is no host view and has no in-front setting to sort by, so it goes on top, even
  // above the marker.
  NSRef<NSView *> plain = NSObject::make<NSView>(NSMakeRect(0, 0, 5, 5));
  parent.hostView()->addSortedSubview(plain.get());
  EXPECT_EQ(parent.hostView()->subviews().back().get(), plain.get());
  // The marker cannot be placed below itself. Adding it again moves it to the top, so x, y, A,
  // plain becomes x, y, plain, A.
  parent.hostView()->addSortedSubview(marker);
  EXPECT_EQ(parent.hostView()->subviews().back().get(), marker);
}

// A scroll view that notes the wheel events it receives.
class WheelCountingScrollView : public NSScrollView {
public:
  using NSScrollView::NSScrollView;
  // The event is counted and not passed on, so the count shows exactly the events handed to this
  // view.
  void scrollWheel(NSEvent *) override { ++wheels; }
  int wheels = 0;
};

TEST(HostViewEvents, LeftMouseDownsReachTheTopMostViewsAppKitViewAndHitsFallThroughWhenNotTaken) {
  HostedChild hosted({10, 10, 100, 60});
  auto nested = DrawnView::Make({5, 5, 20, 20}, kRed);
  hosted.child->AddChild(nested);
  commitNativeUI();
  NativeView_Mac *inner = HostViewOf(*nested);
  ASSERT_EQ(inner->superview(), hosted.hostView());
  FlippedContentView *content = hosted.top->ContentView();
  // (20, 20) in the flipped content view, in window coordinates.
  const NSPoint onInner = NSMakePoint(20, 80);

  EXPECT_EQ(content->hitTest(onInner), inner); // no event being delivered
  NSRef<NSEvent *> down = NSObject::make<NSEvent>(NSEventTypeLeftMouseDown, NSMakePoint(20, 80), 0,
                                                  hosted.top->Window(), 1, u"");
  // Hit testing looks at the application's current event, so it is set by hand. For a left mouse
  // down the hit goes to the content view and not to the host view under the pointer.
  NSApp->setCurrentEvent(down.get());
  EXPECT_EQ(content->hitTest(onInner), content);
  NSRef<NSEvent *> right = NSObject::make<NSEvent>(NSEventTypeRightMouseDown, NSMakePoint(20, 80),
                                                   0, hosted.top->Window(), 1, u"");
  NSApp->setCurrentEvent(right.get());
  EXPECT_EQ(content->hitTest(onInner), inner);
  // A view that declines hits lets them through to the host view behind it, here its parent's, and
  // not straight to the content view.
  nested->SetTakesNativeHitTests(false);
  EXPECT_EQ(content->hitTest(onInner), hosted.hostView());
  // The application object is shared between tests, and a left mouse down left in it would change
  // the result of later hit tests.
  NSApp->setCurrentEvent(nullptr);
}

TEST(HostViewEvents, WheelEventsGoToTheWindowsScrollViewOnceFound) {
  HostedChild hosted;
  NSRef<WheelCountingScrollView *> scrollView =
      NSObject::make<WheelCountingScrollView>(NSMakeRect(0, 0, 200, 100));
  NSRef<NSEvent *> wheel = NSObject::make<NSEvent>(NSEventTypeScrollWheel, NSMakePoint(20, 80), 0,
                                                   hosted.top->Window(), 0, u"");
  hosted.hostView()->scrollWheel(wheel.get()); // no scroll view yet: up the responder chain
  EXPECT_EQ(scrollView->wheels, 0);
  hosted.top->SetNativeScrollView(static_cast<NSObject *>(scrollView.get()));
  hosted.hostView()->scrollWheel(wheel.get());
  // The host view keeps the scroll view it found on the event before, so taking it away from the
  // top-level view does not stop the next one. Of the three events the last two are counted.
  hosted.top->SetNativeScrollView(nullptr);
  hosted.hostView()->scrollWheel(wheel.get()); // kept from the first find
  EXPECT_EQ(scrollView->wheels, 2);
  EXPECT_EQ(hosted.hostView()->mainScrollView(), scrollView.get());
}

// An NSView refuses to be first responder by default, so the window needs one that accepts before
// focus can be handed to it.
class FocusableView : public NSView {
public:
  using NSView::NSView;
  bool acceptsFirstResponder() const override { return true; }
};

TEST(HostViewEvents, HostViewsRefuseFirstResponderAndHandItToTheInitialOne) {
  HostedChild hosted;
  NSRef<NSView *> initial = NSObject::make<FocusableView>(NSMakeRect(0, 0, 5, 5));
  hosted.top->ContentView()->addSubview(initial.get());
  hosted.top->Window()->setInitialFirstResponder(initial.get());
  // Asking has a side effect: the host view answers no and the window's initial first responder
  // takes the focus. This line therefore has to come before the next one.
  EXPECT_FALSE(hosted.hostView()->acceptsFirstResponder());
  EXPECT_EQ(hosted.top->Window()->firstResponder(), initial.get());
  // Accepting the first mouse lets the click that activates the window act on the view as well.
  EXPECT_TRUE(hosted.hostView()->acceptsFirstMouse(nullptr));
}

TEST(HostViewDescription, SaysTheViewAndItsNode) {
  HostedChild hosted;
  const std::string text = hosted.hostView()->description();
  // The qualified call bypasses the override and gives NSView's own text, to which the host view
  // adds its node's description.
  EXPECT_EQ(text, hosted.hostView()->NSView::description() +
                      " iview:" + hosted.child->DebugStrWithFrame());
  EXPECT_EQ(text.rfind("<NativeView_Mac: 0x", 0), 0u) << text;
}

TEST(HostViewImageCache, TheLayerShowsTheEntrysImageAtTheBackingScaleAndViewsWithOneKeyShareIt) {
  HostedChild first({10, 10, 40, 20}, [](DrawnView &view) { view.cacheKey = "shared"; });
  auto second = DrawnView::Make({60, 10, 40, 20}, kRed);
  second->cacheKey = "shared";
  first.top->AddChild(second);
  commitNativeUI();
  // No entry was put under the key, so this update has to make one; the second view's update then
  // finds the same object, as the pointer comparisons below show.
  first.hostView()->updateLayerContents();
  HostViewOf(*second)->updateLayerContents();
  ImageCacheEntry *entry = first.top->GetImage("shared");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(first.hostView()->getLayerContents(), entry);
  EXPECT_EQ(HostViewOf(*second)->getLayerContents(), entry);
  CALayer *layer = first.hostView()->layer();
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->contents(), nullptr);
  EXPECT_EQ(layer->contentsScale(), first.top->Window()->backingScaleFactor());
  EXPECT_EQ(CGImageGetWidth(layer->contents()), 40u);
  EXPECT_EQ(HostViewOf(*second)->layer()->contents() != nullptr, true);
}

TEST(HostViewImageCache, ColourEntriesBecomeTheBackgroundAndNineSlicesKeepTheirCentre) {
  HostedChild coloured({10, 10, 40, 20}, [](DrawnView &view) { view.cacheKey = "colour"; });
  // The entry is in the cache before the update, so the layer takes up this colour instead of an
  // image drawn from the view.
  coloured.top->AddImage("colour", new ImageCacheEntry(igColor(0, 0.5, 1, 1)));
  coloured.hostView()->updateLayerContents();
  CALayer *layer = coloured.hostView()->layer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->contents(), nullptr);
  ASSERT_NE(layer->backgroundColor(), nullptr);
  // Index 1 is green, and 0.5 is exact in binary, so plain equality will do.
  EXPECT_EQ(CGColorGetComponents(layer->backgroundColor())[1], 0.5);

  HostedChild sliced({10, 10, 40, 20}, [](DrawnView &view) { view.cacheKey = "slices"; });
  ImageCacheEntry *entry = MakeFramedNineSliceEntry(40, 20);
  sliced.top->AddImage("slices", entry);
  sliced.hostView()->updateLayerContents();
  EXPECT_TRUE(
      CGRectEqualToRect(sliced.hostView()->layer()->contentsCenter(), entry->GetContentsCenter()));
  // The centre is given in fractions of the image, the middle half each way; for 40 by 20 that is
  // 10 to 30 across and 5 to 15 down.
  EXPECT_TRUE(CGRectEqualToRect(entry->GetContentsCenter(), CGRectMake(0.25, 0.25, 0.5, 0.5)));
}

TEST(HostViewImageCache, AnEntryThatCannotBeMadeLeavesTheLayerAsItWas) {
  HostedChild tiling({10, 10, 40, 20}, [](DrawnView &view) {
    // Being in front gives the view a layer of its own, so there is one to examine although no
    // entry can be made for a tiling view.
    view.inFront = true;
    view.cacheKey = "tiles";
    view.tiles = true;
  });
  tiling.hostView()->updateLayerContents();
  EXPECT_EQ(tiling.top->GetImage("tiles"), nullptr);
  EXPECT_EQ(tiling.hostView()->layer()->contents(), nullptr);
  EXPECT_EQ(tiling.hostView()->layer()->backgroundColor(), nullptr);
}

} // namespace
