// Native scrollers: the knob's mapping to and from the scroll view's value, knob drags, the
// scroller's parts and state, its custom look and pointer tracking, and a native scroller
// scrolling a document end to end.
#include "ScrollViewTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "host/support/CoordNative.h"
#include "views/hostviews/PlatformViewMac.h"
#include "views/nativescrolling/NativeScrollerView.h"
#include "views/nativescrolling/PlatformViewScrollerMac.h"
#include "views/nativescrolling/TbPlatformViewScrollTarget.h"
#include "views/nativescrolling/TrackingScroller.h"
#include "views/queues/PTPerformQueue.h"

#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSWindow.h>
#include <AppKit/driver/TBXPointerActions.h>

#include <gtest/gtest.h>

#include <cairo.h>
#include <memory>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Calls = std::vector<std::string>;

// A scroll target that answers as the test sets it and notes the parts it is told of.
class RecordingScrollTarget : public IViewScrollTarget {
public:
  int GetScrollerBehavior() override { return behavior; }
  // Each axis gets a different style, so a scroller that asked for the wrong orientation would
  // show it: a horizontal one must report legacy.
  IViewScroller::ScrollerStyle GetScrollerStyle(IViewScroller::Orientation orientation) override {
    return orientation == IViewScroller::kVertical ? IViewScroller::kScrollerStyleOverlay
                                                   : IViewScroller::kScrollerStyleLegacy;
  }
  bool AllowInteractiveScrolling() override { return true; }
  // Notes the part as its number, so kKnob is kept as "scroll 4". The scroller that called is not
  // kept.
  void OnScroll(IViewScroller *, IViewScroller::ScrollerPart part) override {
    calls.push_back("scroll " + std::to_string(part));
  }
  void OnMouseEnteredScroller() override { calls.push_back("entered"); }
  void OnMouseExitedScroller() override { calls.push_back("exited"); }
  int behavior = kScrollerBehaviorAlways;
  Calls calls;
};

// Creates the view first and then ties it to its target and axis through Init. The target goes in
// as a raw pointer and may be null; tests that pass one declare it ahead of the scroller, so that
// it is destroyed after it.
std::shared_ptr<NativeScrollerView> MakeScroller(IViewScrollTarget *target, bool vertical) {
  auto scroller = IView::Create<NativeScrollerView>();
  scroller->Init(target, vertical);
  return scroller;
}

// The knob where the user left it, with the model elsewhere: a drag that ends with the model at
// `model` and the knob at `knob`.
void DragTo(NativeScrollerView &scroller, double model, double knob) {
  // The order matters. Between BeginTracking and EndTracking a model value leaves the knob alone,
  // so knob and model can part here; EndTracking then takes the two as the new pair. With model
  // 0.4 and knob 0.5, later values are mapped through (0.4, 0.5).
  scroller.BeginTracking();
  scroller.GetPlatformScroller()->SetValue(knob);
  scroller.SetValue(model);
  scroller.EndTracking();
}

TEST(NativeScrollerMapping, TheKnobFollowsTheModelPiecewiseLinearlyThroughTheLastPair) {
  RecordingScrollTarget target;
  struct Case {
    double set, shown;
  };
  // From the pair (model 0.4, knob 0.5), each side maps linearly to its end.
  const Case cases[] = {{0.2, 0.25}, {0.7, 0.75}, {0.4, 0.5}, {0.0, 0.0}, {1.0, 1.0}};
  for (const Case &testCase : cases) {
    // A new scroller for each case, since a value set in one case could move the pair that the
    // next one starts from.
    std::shared_ptr<NativeScrollerView> scroller = MakeScroller(&target, true);
    DragTo(*scroller, 0.4, 0.5);
    // The drag's end leaves the knob where the hand put it, although the model stands at 0.4.
    EXPECT_DOUBLE_EQ(scroller->GetPlatformScroller()->GetValue().Value(), 0.5);
    scroller->SetValue(testCase.set);
    EXPECT_NEAR(scroller->GetPlatformScroller()->GetValue().Value(), testCase.shown, 1e-12)
        << testCase.set;
    // Reading goes through the inverse mapping: a knob at 0.25 gives 0.25 × 0.4/0.5 = 0.2. The
    // tolerance covers the rounding of both directions.
    EXPECT_NEAR(scroller->GetValue().Value(), testCase.set, 1e-12) << "maps back";
  }
  std::shared_ptr<NativeScrollerView> fresh = MakeScroller(&target, false);
  // Values outside 0 to 1 are pinned to the nearer end. Pinning -3 leaves model and knob both at
  // 0, where the stretch below the pair has no length to divide by.
  fresh->SetValue(-3);
  EXPECT_EQ(fresh->GetValue().Value(), 0.0) << "clamped, and no division by a zero pair";
  fresh->SetValue(7);
  EXPECT_EQ(fresh->GetValue().Value(), 1.0);
  EXPECT_EQ(fresh->GetPlatformScroller()->GetValue().Value(), 1.0);
  // The knob is moved directly, with no model value set, so GetValue must work the model out from
  // the knob: 0.3 × 1/1 = 0.3.
  fresh->GetPlatformScroller()->SetValue(0.3);
  EXPECT_NEAR(fresh->GetValue().Value(), 0.3, 1e-12) << "from the pair (1, 1)";
}

TEST(NativeScrollerMapping, DuringADragTheKnobStaysAndItsEndLandsOnTheModelsEnds) {
  RecordingScrollTarget target;
  std::shared_ptr<NativeScrollerView> scroller = MakeScroller(&target, true);
  scroller->BeginTracking();
  // The knob stops short of the track's end while the model reaches its own end, as when the
  // document has no further to go. The knob must wait for EndTracking before it closes the gap of
  // 0.03.
  scroller->GetPlatformScroller()->SetValue(0.97);
  scroller->SetValue(1.0);
  EXPECT_EQ(scroller->GetPlatformScroller()->GetValue().Value(), 0.97) << "under the user's hand";
  scroller->EndTracking();
  EXPECT_EQ(scroller->GetPlatformScroller()->GetValue().Value(), 1.0) << "exactly at the end";

  // The same at the low end: the knob is let go at 0.02 with the model at 0, and goes to 0.
  scroller->BeginTracking();
  scroller->GetPlatformScroller()->SetValue(0.02);
  scroller->SetValue(0.0);
  scroller->EndTracking();
  EXPECT_EQ(scroller->GetPlatformScroller()->GetValue().Value(), 0.0);

  // With the model at 0.5, away from both ends, letting go does not pull the knob to the model:
  // 0.6 and 0.5 simply become the new pair.
  scroller->BeginTracking();
  scroller->GetPlatformScroller()->SetValue(0.6);
  scroller->SetValue(0.5);
  scroller->EndTracking();
  EXPECT_EQ(scroller->GetPlatformScroller()->GetValue().Value(), 0.6) << "elsewhere it stays";
}

TEST(NativeScrollerState, KnobProportionsEnableStylesFollowTheTargetAndCallsForward) {
  RecordingScrollTarget target;
  // The limit is a proportion of 1, where the knob fills its track and there is nothing to scroll.
  // 0.999 lies just under it and keeps the scroller enabled; 1.5 is past it and is treated like 1.
  for (auto [proportion, enabled] :
       {std::pair{0.3, true}, {0.999, true}, {1.0, false}, {1.5, false}}) {
    std::shared_ptr<NativeScrollerView> scroller = MakeScroller(&target, true);
    scroller->SetKnobProportion(proportion);
    // The cast is unchecked: it relies on NativeScrollerView making its platform scroller as a
    // PlatformViewScrollerMac.
    auto *platform = static_cast<PlatformViewScrollerMac *>(scroller->GetPlatformScroller());
    EXPECT_EQ(platform->GetScroller()->isEnabled(), enabled) << proportion;
  }

  for (int behavior :
       {kScrollerBehaviorAlways, kScrollerBehaviorAutomatic, kScrollerBehaviorWhileScrolling}) {
    // Set before the scroller is made, so that the new scroller finds this behavior at whatever
    // point of its setup it asks.
    target.behavior = behavior;
    std::shared_ptr<NativeScrollerView> scroller = MakeScroller(&target, false);
    auto *platform = static_cast<PlatformViewScrollerMac *>(scroller->GetPlatformScroller());
    // Only the always-shown behavior gives custom style 0; the automatic and while-scrolling ones
    // both give 1.
    EXPECT_EQ(platform->GetScroller()->customScrollerStyle(),
              behavior == kScrollerBehaviorAlways ? 0 : 1)
        << behavior;
    EXPECT_FALSE(platform->GetScroller()->isVertical());
    EXPECT_EQ(scroller->GetScrollerStyle(), IViewScroller::kScrollerStyleLegacy)
        << "the target's style for the horizontal axis";
  }

  std::shared_ptr<NativeScrollerView> scroller = MakeScroller(&target, true);
  EXPECT_TRUE(static_cast<PlatformViewScrollerMac *>(scroller->GetPlatformScroller())
                  ->GetScroller()
                  ->isVertical());
  EXPECT_EQ(scroller->GetView(), scroller.get());
  EXPECT_EQ(scroller->GetPreferredScrollerSize().Value(), 15);
  // Drops whatever the setup above may have noted, so the comparison below covers just the three
  // forwarded calls.
  target.calls.clear();
  scroller->OnScroll(scroller->GetPlatformScroller(), IViewScroller::kKnob);
  scroller->OnMouseEnteredScroller();
  scroller->OnMouseExitedScroller();
  EXPECT_EQ(target.calls, (Calls{"scroll 4", "entered", "exited"}));

  // With a null target the scroller refuses interactive scrolling and drops the OnScroll call;
  // that line passes by not crashing.
  std::shared_ptr<NativeScrollerView> alone = MakeScroller(nullptr, true);
  EXPECT_FALSE(alone->AllowInteractiveScrolling());
  alone->OnScroll(alone->GetPlatformScroller(), IViewScroller::kIncrementLine);
  EXPECT_EQ(alone->GetScrollerStyle(), IViewScroller::kScrollerStyleLegacy)
      << "without a target, the platform scroller's";
}

// A scroller whose hit part the test sets.
class PartScroller : public NSScroller {
public:
  using NSScroller::NSScroller;
  // Lets a test choose the part the action will read, without sending a mouse event to a position
  // over that part.
  NSScrollerPart hitPart() const override { return part; }
  NSScrollerPart part = NSScrollerNoPart;
};

// A platform target that notes what reaches it.
class RecordingPlatformTarget : public IPlatformViewScrollTarget {
public:
  bool AllowInteractiveScrolling() override { return true; }
  void OnScroll(IPlatformViewScroller *, IViewScroller::ScrollerPart part) override {
    calls.push_back("scroll " + std::to_string(part));
  }
  void BeginTracking() override { calls.push_back("begin"); }
  void EndTracking() override { calls.push_back("end"); }
  Calls calls;
};

// Drives the action once for each AppKit part number and compares the part passed on. Parts 2 and
// 6, the knob and the knob slot, both arrive as 4, the value of kKnob. Part 0, NSScrollerNoPart,
// and 7, which lies past the last named part, must produce no call, so their expected text is
// null.
TEST(PlatformScrollTarget, HitPartsBecomeScrollerPartsAndOthersScrollNothing) {
  RecordingPlatformTarget target;
  NSRef<TbPlatformViewScrollTarget *> scrollTarget =
      NSObject::make<TbPlatformViewScrollTarget>(nullptr, &target);
  NSRef<PartScroller *> scroller = NSObject::make<PartScroller>(NSMakeRect(0, 0, 15, 100));
  const std::pair<NSUInteger, const char *> cases[] = {
      {0, nullptr},    {1, "scroll 3"}, {2, "scroll 4"}, {3, "scroll 2"},
      {4, "scroll 1"}, {5, "scroll 0"}, {6, "scroll 4"}, {7, nullptr}};
  for (auto [hitPart, expected] : cases) {
    // Without this a case that should scroll nothing would still see the call of the case before
    // it.
    target.calls.clear();
    scroller->part = static_cast<NSScrollerPart>(hitPart);
    // The action is found by its selector name, and the sender is the scroller whose hitPart is
    // read.
    scrollTarget->performAction("onScroll:", scroller.get());
    EXPECT_EQ(target.calls, expected ? Calls{expected} : Calls{}) << hitPart;
  }
  // Neither a scroller nor a target is given. The calls below have no expectation: the point is
  // that each returns without following the null target.
  NSRef<TbPlatformViewScrollTarget *> untargeted =
      NSObject::make<TbPlatformViewScrollTarget>(nullptr, nullptr);
  scroller->part = NSScrollerKnob;
  untargeted->performAction("onScroll:", scroller.get());
  untargeted->beginKnobTracking();
  untargeted->mouseEnteredScroller();
}

// A window of 300 × 200 showing one platform scroller at the frame.
struct ShownScroller {
  // Members are destroyed in reverse order, so the target, first here, outlives the platform
  // scroller that is given its address. Keep it ahead of `platform`.
  RecordingPlatformTarget target;
  std::unique_ptr<PlatformViewScrollerMac> platform;
  NSRef<FlippedContentView *> content =
      NSObject::make<FlippedContentView>(NSMakeRect(0, 0, 300, 200));
  PlatformViewMac contentPlatform{content.get(), false, nullptr};
  NSRef<NSWindow *> window = NSObject::make<NSWindow>(
      NSMakeRect(100, 100, 300, 200), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
      NSBackingStoreBuffered, false);
  // The content view enters the window before the scroller is added, so the scroller joins a view
  // that already has a window. The proportion of 0.25 keeps the scroller enabled and leaves most
  // of the track free of the knob.
  ShownScroller(const NSRect &frame, bool vertical) {
    platform = std::make_unique<PlatformViewScrollerMac>(&target, vertical);
    window->setContentView(content.get());
    platform->AddToSuperview(&contentPlatform);
    platform->SetFrame(Zenth::MakeCoordRect(frame));
    platform->SetKnobProportion(0.25);
  }
  TrackingScroller *scroller() const { return platform->GetScroller(); }
  // The scroller drawn on a transparent picture of its size, as the display pass draws it.
  std::vector<std::uint32_t> draw() const {
    const NSRect bounds = scroller()->bounds();
    const int width = static_cast<int>(bounds.size.width);
    const int height = static_cast<int>(bounds.size.height);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cairo = cairo_create(surface);
    // The current context is global state, so it is saved here and put back after drawing. The
    // inner scope also lets go of the NSGraphicsContext before the cairo context it wraps is
    // destroyed.
    NSGraphicsContext *previous = NSGraphicsContext::currentContext();
    {
      NSRef<NSGraphicsContext *> context = NSObject::make<NSGraphicsContext>(cairo, true, height);
      NSGraphicsContext::setCurrentContext(context.get());
      scroller()->drawRect(bounds);
      NSGraphicsContext::setCurrentContext(previous);
    }
    // Cairo may still hold back drawing, so the surface is flushed before its memory is read
    // directly.
    cairo_surface_flush(surface);
    const auto *data =
        reinterpret_cast<const std::uint32_t *>(cairo_image_surface_get_data(surface));
    // Cairo gives the stride in bytes; divided by 4 it counts pixels. It can exceed the width, so
    // rows are copied one by one and the result is packed: pixel (x, y) lies at y × width + x.
    const int stride = cairo_image_surface_get_stride(surface) / 4;
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < height; ++y)
      pixels.insert(pixels.end(), data + y * stride, data + y * stride + width);
    // Destroyed only after the copy, because `data` points into the surface's own memory.
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return pixels;
  }
};

// Premultiplied ARGB of a grey at an alpha, as cairo stores it.
std::uint32_t premultipliedGrey(double white, double alpha) {
  // Colour is multiplied by alpha before rounding. White 0.9 at alpha 0.5 gives 0.9 × 0.5 × 255 +
  // 0.5 = 115.25, so 115 (0x73), and alpha 128 (0x80): the pixel is 0x80737373.
  const auto channel = static_cast<std::uint32_t>(white * alpha * 255 + 0.5);
  return (static_cast<std::uint32_t>(alpha * 255 + 0.5) << 24) | channel << 16 | channel << 8 |
         channel;
}

TEST(TrackingScrollerLook, TheCustomTrackShowsOnceThePointerCameAndStaysUntilHidden) {
  ShownScroller shown(NSMakeRect(20, 150, 200, 15), false);
  TrackingScroller *scroller = shown.scroller();
  ASSERT_NE(scroller->trackingArea(), nullptr);
  EXPECT_EQ(scroller->trackingArea()->options(), 0x81u);
  // The scroller owns its own tracking area, so the entered and exited events come to the scroller
  // itself.
  EXPECT_EQ(scroller->trackingArea()->owner(), scroller);

  const std::uint32_t track = premultipliedGrey(0.9f, 0.5);
  // In the middle of the knob's row, away from the knob (it rests at the start).
  const auto trackPixel = [&](const std::vector<std::uint32_t> &pixels) {
    // Row 7 is the middle of the 15 rows, and column 150 lies well past a knob that covers about a
    // quarter of the 200 columns from the left.
    return pixels[7 * 200 + 150];
  };
  EXPECT_EQ(trackPixel(shown.draw()), 0u) << "no track before the pointer came";
  // In and straight out again, so the picture below is drawn with the pointer already gone.
  TBXMovePointerInto(scroller);
  TBXMovePointerOutOf(scroller);
  std::vector<std::uint32_t> pixels = shown.draw();
  EXPECT_EQ(trackPixel(pixels), track) << "it stays after the pointer left";
  EXPECT_NE(pixels[0 * 200 + 150], track) << "a darker line along the top of a wide scroller";
  EXPECT_EQ(pixels[7 * 200 + 0], track) << "none along its left edge";

  // Hiding clears the track, and showing the scroller again does not bring it back by itself.
  scroller->setHidden(true);
  scroller->setHidden(false);
  EXPECT_EQ(trackPixel(shown.draw()), 0u) << "hiding put the track away";

  // A value set under a resting pointer shows it again.
  TBXMovePointerInto(scroller);
  // Puts the track away while the pointer stays inside, so that when it returns below, the cause
  // is SetValue and not a new pointer entry.
  scroller->setHidden(true);
  scroller->setHidden(false);
  shown.platform->SetValue(0.5);
  EXPECT_TRUE(scroller->drawsCustomTrack());

  // A proportion of 1 disables the scroller, and then the knob goes as well as the track: each of
  // the 200 × 15 pixels must stay transparent.
  shown.platform->SetKnobProportion(1);
  EXPECT_EQ(shown.draw(), std::vector<std::uint32_t>(200 * 15, 0u)) << "disabled: nothing";
}

// Turns the earlier case on its side: the edge line now runs down column 0, while column 7 is the
// middle of the track. Row 140 of 150 is far below the knob, which rests at the top.
TEST(TrackingScrollerLook, ATallScrollerLinesItsLeftEdgeAndTheLegacyLookIsAppKits) {
  ShownScroller shown(NSMakeRect(280, 0, 15, 150), true);
  TrackingScroller *scroller = shown.scroller();
  TBXMovePointerInto(scroller);
  std::vector<std::uint32_t> pixels = shown.draw();
  const std::uint32_t track = premultipliedGrey(0.9f, 0.5);
  EXPECT_EQ(pixels[140 * 15 + 7], track);
  EXPECT_NE(pixels[140 * 15 + 0], track);

  // The pointer is still over the scroller, so the custom track would still be drawn if the change
  // of style did not switch it off.
  shown.platform->SetScrollerStyle(IViewScroller::kScrollerStyleLegacy);
  EXPECT_EQ(scroller->customScrollerStyle(), 0);
  EXPECT_NE(shown.draw()[140 * 15 + 7], track) << "AppKit's slot";
}

TEST(TrackingScrollerDrag, AKnobDragRunsBetweenBeginAndEndTracking) {
  ShownScroller shown(NSMakeRect(280, 0, 15, 200), true);
  // Each of the two values makes one knob scroll, and one begin and one end enclose them both. The
  // platform scroller then simply reports the last position, 1.0; the pair mapping belongs to
  // NativeScrollerView.
  ASSERT_TRUE(TBXDragScrollerKnob(shown.scroller(), {0.5, 1.0}));
  EXPECT_EQ(shown.target.calls, (Calls{"begin", "scroll 4", "scroll 4", "end"}));
  EXPECT_EQ(shown.platform->GetValue().Value(), 1.0);
}

TEST(NativeScrollerEndToEnd, DraggingTheKnobScrollsTheDocumentAndScrollingMovesTheKnobs) {
  std::shared_ptr<HostWindow> top = HostWindow::Make(400, 300);
  TestScrollDelegate delegate;
  // Set before the scroll view is made: the delegate's HasScroller answers from this function, so
  // an empty one means no scrollers.
  delegate.makeScroller = [](IViewScrollTarget *target, IViewScroller::Orientation orientation) {
    return MakeScroller(target, orientation == IViewScroller::kVertical);
  };
  std::shared_ptr<ScrollView> scrollView =
      MakeScrollView(*top, delegate, {10, 10, 200, 100}, false, {0, 0, 385, 1085});
  // Runs the native UI work queued so far, ahead of the check that the knob has a window.
  PTPerformQueue::nativeUIQueue()->commit();
  auto *vertical =
      dynamic_cast<NativeScrollerView *>(scrollView->GetScroller(IViewScroller::kVertical));
  ASSERT_NE(vertical, nullptr);
  auto *platform = static_cast<PlatformViewScrollerMac *>(vertical->GetPlatformScroller());
  TrackingScroller *knob = platform->GetScroller();
  ASSERT_NE(knob->window(), nullptr) << "the scroller sits in the window";
  EXPECT_TRUE(knob->isEnabled());

  // Legacy scrollers leave a viewport of 185 × 85: 200 and 1000 to travel.
  ASSERT_TRUE(TBXDragScrollerKnob(knob, {0.5}));
  // Half of the 1000 to travel.
  EXPECT_NEAR(scrollView->GetCurScrollPos().y.Value(), 500, 1e-9);
  EXPECT_NEAR(knob->doubleValue(), 0.5, 1e-9);

  // Reaching the end puts model and knob both at 1, which undoes any bend a drag left in the
  // mapping. 250 of 1000 then shows at exactly a quarter.
  scrollView->ScrollTo({0.0, 1000.0}, true);
  EXPECT_EQ(knob->doubleValue(), 1.0);
  scrollView->ScrollTo({0.0, 250.0}, true);
  EXPECT_NEAR(knob->doubleValue(), 0.25, 1e-9) << "from the pair (1, 1)";

  auto *horizontal =
      dynamic_cast<NativeScrollerView *>(scrollView->GetScroller(IViewScroller::kHorizontal));
  ASSERT_NE(horizontal, nullptr);
  // The vertical position is kept at 250 and only x moves: 100 of the 200 to travel puts the
  // horizontal knob at 0.5.
  scrollView->ScrollTo({100.0, 250.0}, true);
  EXPECT_NEAR(horizontal->GetPlatformScroller()->GetValue().Value(), 0.5, 1e-9);
  // The window is declared before the delegate and so outlives it. Without this the scroll view,
  // still a child of the window, would outlive the delegate whose address it was given.
  top->RemoveAllChildren();
}

} // namespace
