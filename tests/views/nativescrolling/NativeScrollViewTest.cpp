// The native scroll view: what a scroll view that wants one gets, how the AppKit side is laid
// out after the tree, how the tree follows AppKit's scrolling, where wheel and trackpad scrolls
// go, and the scrollers and document size it keeps in step.
#include "ScrollViewTestSupport.h"
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "views/core/BaseBackedView.h"
#include "views/core/EventSystem.h"
#include "views/core/IMouseEvent.h"
#include "views/core/IViewScroller.h"
#include "views/core/Pictor.h"
#include "views/nativescrolling/PTScrollViewMac.h"
#include "views/queues/PTPerformQueue.h"

#include "cocoabundle/dropzone/HostViews.h"

#include "host/support/Debug.h"

#include <AppKit/NSScrollView.h>
#include <AppKit/driver/TBXPointerActions.h>
#include <Foundation/NSNotificationCenter.h>
#include <QuartzCore/CALayer.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Calls = std::vector<std::string>;

// The host commits after each change of the tree; a native frame change queues a tile that
// only the next commit performs, so a settled window takes two.
void commitNativeUI() {
  PTPerformQueue::nativeUIQueue()->commit();
  PTPerformQueue::nativeUIQueue()->commit();
}

// A window of 400 × 300 with a native scroll view at (20, 30) of 200 × 100 over a document of
// 200 × 400.
struct NativeScrolling {
  // Declaration order matters: building the scroll view uses the window and the delegate, so both
  // come before it. On destruction the order reverses, and the delegate outlives this struct's own
  // hold on the scroll view.
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(400, 300);
  TestScrollDelegate delegate;
  std::shared_ptr<ScrollView> scrollView =
      MakeScrollView(*top, delegate, {20, 30, 200, 100}, true, {0, 0, 200, 400});
  NativeScrolling() { commitNativeUI(); }
  ~NativeScrolling() {
    // The window is declared before the delegate and so dies after it. Emptying it here drops its
    // hold on the scroll view while the delegate is still alive, and the commit then runs what the
    // removal queued before any member goes.
    top->RemoveAllChildren();
    commitNativeUI();
  }
  // The pointer is borrowed from the scroll view. A test that goes on using the native view after
  // cleaning it up or clearing its delegate has to retain it first.
  PTScrollViewMac *native() const { return NativeScrollViewOf(*scrollView); }
  NSClipView *clip() const { return native()->contentView(); }
};

// The subview AppKit keeps floating subviews in: neither the clip view nor a scroller.
NSView *floatingHolder(NSScrollView *scrollView) {
  // The first subview that is neither the clip view nor a scroller is taken to be the holder, so
  // the answer only means something while nothing else has been added directly to the scroll view.
  // Null means AppKit has made no holder.
  for (const NSRef<NSView *> &subview : scrollView->subviews()) {
    if (subview.get() != scrollView->contentView() && !dynamic_cast<NSScroller *>(subview.get()))
      return subview.get();
  }
  return nullptr;
}

TEST(NativeScrollViewCreation, AScrollViewThatWantsOneGetsANativeViewTheCompanionBundleCanName) {
  NativeScrolling scrolling;
  PTScrollViewMac *native = scrolling.native();
  ASSERT_NE(native, nullptr);
  EXPECT_EQ(native->className(), "PTScrollViewMac");
  EXPECT_EQ(native->scrollView(), scrolling.scrollView.get());
  EXPECT_TRUE(NSEqualRects(native->frame(), NSMakeRect(20, 30, 200, 100)));
  EXPECT_EQ(native->superview(), scrolling.top->ContentView());
  EXPECT_TRUE(native->wantsLayer());
  EXPECT_FALSE(native->drawsBackground());
  // Zero is the width without the debug outline; with debug switch 36 set while the view is built,
  // it is 2.
  EXPECT_EQ(native->layer()->borderWidth(), 0);
  EXPECT_EQ(native->contentView()->className(), "NSClipView");
  ASSERT_NE(native->documentView(), nullptr);
  EXPECT_EQ(native->documentView()->className(), "FlippedViewForScrollView");
  EXPECT_TRUE(native->documentView()->isFlipped());
  EXPECT_EQ(native->horizontalScrollElasticity(), NSScrollElasticityAllowed);
  EXPECT_EQ(native->verticalScrollElasticity(), NSScrollElasticityAllowed);
  EXPECT_TRUE(native->isCompatibleWithResponsiveScrolling());
  ASSERT_NE(scrolling.scrollView->GetNativeDelegate(), nullptr);
  NSView *holder = floatingHolder(native);
  ASSERT_NE(holder, nullptr) << "the probe had AppKit make the floating subviews' holder";
  EXPECT_TRUE(holder->subviews().empty()) << "and left nothing in it";

  // The delegate hears the clip view move.
  scrolling.clip()->scrollToPoint(NSMakePoint(0, 40));
  // No commit comes between the clip view's move and this check, so following AppKit happens
  // inside the scroll call and does not wait for the native UI queue.
  EXPECT_EQ(scrolling.scrollView->GetCurScrollPos(), (CoordPoint{0.0, 40.0}));

  TestScrollDelegate plainDelegate;
  std::shared_ptr<ScrollView> plain =
      MakeScrollView(*scrolling.top, plainDelegate, {250, 30, 100, 100}, false, {0, 0, 100, 300});
  // The commit makes the null below conclusive: a native view could not merely be waiting on the
  // queue.
  commitNativeUI();
  EXPECT_EQ(plain->GetNativeView(), nullptr);
}

TEST(NativeScrollViewCreation, TheCompanionBundleFindsTheScrolledContentOfALibraryWindowByName) {
  std::shared_ptr<HostWindow> top = HostWindow::Make(400, 300);
  TestScrollDelegate delegate;
  std::shared_ptr<ScrollView> scrollView =
      MakeScrollView(*top, delegate, {0, 0, 400, 300}, true, {0, 0, 400, 900});
  commitNativeUI();
  NSView *found = vn7::findDropZoneHostView(top->Window(), 16000, true);
  ASSERT_NE(found, nullptr);
  // The lookup has to answer the document view inside the native scroll view, not the scroll view
  // itself.
  EXPECT_EQ(found, NativeScrollViewOf(*scrollView)->documentView());
  top->RemoveAllChildren();
  commitNativeUI();
  // The same lookup finds nothing once the tree is empty and the queue has run, which shows that
  // the earlier answer came from the scroll view and not from the window's own views.
  EXPECT_EQ(vn7::findDropZoneHostView(top->Window(), 16000, true), nullptr);
}

TEST(NativeScrollViewCreation, DebugSwitch36OutlinesTheLayerInHalfTransparentBlue) {
  // The switch is global, so it is on only while the fixture builds its views and is cleared
  // before the first expectation. The border is still there afterwards, so it is set during
  // construction and not looked up later.
  Zenth::gDebugger.SetBit(36, true);
  NativeScrolling scrolling;
  Zenth::gDebugger.SetBit(36, false);
  CALayer *layer = scrolling.native()->layer();
  EXPECT_EQ(layer->borderWidth(), 2);
  ASSERT_NE(layer->borderColor(), nullptr);
  // Reading four components relies on the colour being in an RGB space with alpha; a gray colour
  // has only two, and the reads below would run past them.
  const CGFloat *rgba = CGColorGetComponents(layer->borderColor());
  EXPECT_EQ((std::vector<CGFloat>{rgba[0], rgba[1], rgba[2], rgba[3]}),
            (std::vector<CGFloat>{0, 0, 1, 0.5}));
}

TEST(NativeScrollViewAnswers, ResizeGripForwardedAxesAndTheClipViewBeforeANewFrame) {
  NativeScrolling scrolling;
  PTScrollViewMac *native = scrolling.native();
  EXPECT_EQ(native->GetResizeGripView(), nullptr) << "clip view and scrollers are no plain views";
  // The grip fills the corner that two legacy scrollers of 15 leave free in a 200 × 100 view: x
  // from 185 to 200 and y from 85 to 100. It is added as an ordinary subview and found without
  // being registered anywhere.
  NSRef<NSView *> grip = NSObject::make<NSView>(NSMakeRect(185, 85, 15, 15));
  native->addSubview(grip.get());
  EXPECT_EQ(native->GetResizeGripView(), grip.get());

  // AppKit asks this to learn whether scrolls that an inner view did not use should be passed on
  // to this one. Only the vertical axis is wanted here; no axis and the horizontal one are both
  // refused.
  EXPECT_FALSE(native->wantsForwardedScrollEventsForAxis(NSEventGestureAxisNone));
  EXPECT_FALSE(native->wantsForwardedScrollEventsForAxis(NSEventGestureAxisHorizontal));
  EXPECT_TRUE(native->wantsForwardedScrollEventsForAxis(NSEventGestureAxisVertical));

  // The clip view first takes the whole of the old bounds; the layout for the new frame waits for
  // the native UI queue.
  native->setFrame(NSMakeRect(20, 30, 300, 150));
  EXPECT_TRUE(NSEqualRects(scrolling.clip()->frame(), NSMakeRect(0, 0, 200, 100)));
}

TEST(NativeScrollViewTiling, TilesWaitForTheQueueThenPushTheModelsPosition) {
  NativeScrolling scrolling;
  // With false as the second argument only the tree's position changes. The size test below passes
  // true and sees the clip view follow without a commit.
  scrolling.scrollView->ScrollTo({0.0, 120.0}, false);
  EXPECT_EQ(scrolling.clip()->bounds().origin.y, 0) << "the model moved alone";
  // Calling tile only queues the work, so the clip view is still at 0 right after it. The model's
  // 120 arrives with the commit.
  scrolling.native()->tile();
  EXPECT_EQ(scrolling.clip()->bounds().origin.y, 0);
  commitNativeUI();
  EXPECT_EQ(scrolling.clip()->bounds().origin.y, 120);
  EXPECT_FALSE(scrolling.native()->isTiling());
  // The scroller's value is the position over the scrollable length: the document's 400 less the
  // viewport's 100 leaves 300, so 120 gives 0.4.
  EXPECT_NEAR(scrolling.native()->verticalScroller()->doubleValue(), 120.0 / 300, 1e-9);

  // A tile asked for while tiling (the new scroller style retiles) is dropped: the one pass
  // leaves no second tile behind it that would push the model's position again.
  NSScroller::TBXSetPreferredScrollerStyle(NSScrollerStyleOverlay);
  scrolling.native()->tile();
  // A single commit is deliberate. The two-commit helper would also run a second tile queued by
  // the first, and the check further down could no longer detect it.
  PTPerformQueue::nativeUIQueue()->commit();
  // The preferred style is shared by the whole process, so it goes back to legacy before the
  // expectations; later tests count on scrollers that take up 15.
  NSScroller::TBXSetPreferredScrollerStyle(NSScrollerStyleLegacy);
  EXPECT_EQ(scrolling.native()->scrollerStyle(), NSScrollerStyleOverlay);
  // This moves the model alone to 40 as a probe. A leftover tile would push 40 to the clip view at
  // the next commit, so a clip view still at 120 proves the queue held none.
  scrolling.scrollView->ScrollTo({0.0, 40.0}, false);
  PTPerformQueue::nativeUIQueue()->commit();
  EXPECT_EQ(scrolling.clip()->bounds().origin.y, 120) << "nothing was queued behind the tile";
}

TEST(NativeScrollViewTiling, RepositioningPlacesScrollersByTheInsetsAsFloatsAndFollowsTheTree) {
  // Narrows to float and back, as the insets are on their way to the frames. NSEqualRects compares
  // exactly, so an expected value left in double, such as 0.1, would not match.
  const auto f = [](double value) { return static_cast<double>(static_cast<float>(value)); };
  struct Case {
    const char *name;
    // The first rectangle places the horizontal scroller, the second the vertical one; the far
    // inset is origin plus size. With {2, 3, 4, 5} the horizontal one starts at 2, ends 2 + 4 = 6
    // short of the right and sits 3 + 5 = 8 above the bottom: (2, 77, 192, 15). With {6, 7, 8, 9}
    // the vertical one starts at 7 and ends 16 short: height 77. Its x stays 185. The sum is taken
    // first and rounded to float afterwards.
    std::optional<std::pair<CoordRect, CoordRect>> insets;
    NSRect horizontal, vertical;
  };
  // AppKit's own tile puts legacy scrollers of 15 along the bottom and the right.
  const Case cases[] = {
      {"no insets", std::nullopt, NSMakeRect(0, 85, 185, 15), NSMakeRect(185, 0, 15, 85)},
      {"whole insets", std::pair{CoordRect{2, 3, 4, 5}, CoordRect{6, 7, 8, 9}},
       NSMakeRect(2, 100 - 15 - 8, 200 - 2 - 6, 15), NSMakeRect(185, 7, 15, 100 - 7 - 16)},
      {"insets floats round", std::pair{CoordRect{0.1, 0, 0.2, 0.7}, CoordRect{0, 0.1, 0, 0.2}},
       NSMakeRect(f(0.1), 100 - 15 - f(0.7), 200 - f(0.1) - f(0.1 + 0.2), 15),
       NSMakeRect(185, f(0.1), 15, 100 - f(0.1) - f(0.1 + 0.2))},
  };
  for (const Case &testCase : cases) {
    NativeScrolling scrolling;
    scrolling.delegate.insets = testCase.insets;
    // The insets were changed after the fixture had laid itself out, so a new layout has to be
    // asked for; the commit then carries it to the AppKit side.
    scrolling.scrollView->RepositionSubviews();
    commitNativeUI();
    PTScrollViewMac *native = scrolling.native();
    EXPECT_TRUE(NSEqualRects(native->horizontalScroller()->frame(), testCase.horizontal))
        << testCase.name;
    EXPECT_TRUE(NSEqualRects(native->verticalScroller()->frame(), testCase.vertical))
        << testCase.name;
    // The full 200 × 100 is expected although legacy scrollers of 15 are showing: the clip view
    // runs beneath them instead of shrinking to 185 × 85, and the insets do not change it.
    EXPECT_TRUE(NSEqualRects(scrolling.clip()->frame(), NSMakeRect(0, 0, 200, 100)))
        << testCase.name << ": the clip view is framed as the tree's content view";
    EXPECT_TRUE(NSEqualSizes(native->documentView()->frame().size, NSMakeSize(200, 400)))
        << testCase.name;
  }
}

TEST(NativeScrollViewSize, TheDocumentCoversTheViewportsEndAndTheScrollersFollowTheTree) {
  NativeScrolling scrolling;
  ScrollView &scrollView = *scrolling.scrollView;
  // Both sides are smaller than the 200 × 100 viewport, so both are raised to it. The native
  // document view is resized at once, with no commit.
  scrollView.SetDocumentBounds({0, 0, 150, 60});
  EXPECT_TRUE(NSEqualSizes(scrolling.native()->documentView()->frame().size, NSMakeSize(200, 100)))
      << "never smaller than the viewport's end";
  scrollView.SetDocumentBounds({0, 0, 500, 700});
  EXPECT_TRUE(NSEqualSizes(scrolling.native()->documentView()->frame().size, NSMakeSize(500, 700)));

  scrollView.ScrollTo({30.0, 60.0}, true);
  EXPECT_TRUE(NSEqualPoints(scrolling.clip()->bounds().origin, NSMakePoint(30, 60)));
  // The document is now 700 high, so the scrollable length is 700 - 100 = 600 and a position of 60
  // gives 0.1.
  EXPECT_NEAR(scrolling.native()->verticalScroller()->doubleValue(), 60.0 / 600, 1e-9);

  // Without view scrollers the scroll view shows and hides AppKit's, flashing overlay ones.
  scrollView.ShowHoriScroller(false);
  EXPECT_FALSE(scrolling.native()->hasHorizontalScroller());
  EXPECT_FALSE(scrollView.IsHoriScrollerVisible());
  scrolling.native()->setScrollerStyle(NSScrollerStyleOverlay);
  scrollView.ShowHoriScroller(true);
  scrollView.ShowVertScroller(true);
  EXPECT_TRUE(scrollView.IsHoriScrollerVisible());
  EXPECT_TRUE(scrollView.IsVertScrollerVisible());
  // Two calls that show a scroller make two flashes, one for the horizontal scroller hidden before
  // and one for the vertical scroller, which this test had not hidden.
  EXPECT_EQ(scrolling.native()->TBXFlashCount(), 2u);
  scrollView.ShowVertScroller(false);
  EXPECT_FALSE(scrollView.IsVertScrollerVisible());
  EXPECT_EQ(scrolling.native()->TBXFlashCount(), 2u) << "hiding flashes nothing";
}

TEST(NativeScrollViewFollowing, AppKitsScrollMovesTheModelBetweenTheLiveScrollCallbacks) {
  NativeScrolling scrolling;
  Calls &calls = *scrolling.delegate.calls;
  // Building the fixture may already have logged calls, so the log is emptied to leave just those
  // of the scroll that follows.
  calls.clear();
  scrolling.clip()->scrollToPoint(NSMakePoint(0, 50));
  EXPECT_EQ(calls, (Calls{"about to scroll", "will start", "position", "did end"}));
  EXPECT_EQ(scrolling.scrollView->GetCurScrollPos(), (CoordPoint{0.0, 50.0}));
  EXPECT_TRUE(NSEqualPoints(scrolling.clip()->bounds().origin, NSMakePoint(0, 50)));

  // A bounds change that leaves the position as it is still brackets the (empty) move.
  calls.clear();
  NSNotificationCenter::defaultCenter()->postNotificationName(NSViewBoundsDidChangeNotification,
                                                              scrolling.clip());
  // Neither "about to scroll" nor "position" appears. The first therefore belongs to the clip
  // view's own scroll call and not to the notification, and the second is sent only when the
  // position really changes.
  EXPECT_EQ(calls, (Calls{"will start", "did end"}));

  calls.clear();
  scrolling.delegate.throwOnPositionChange = true;
  // The delegate notes "position" before it throws, so the call is still in the log. The exception
  // travels through the AppKit scroll call to the caller instead of being swallowed on the way.
  EXPECT_THROW(scrolling.clip()->scrollToPoint(NSMakePoint(0, 70)), std::runtime_error);
  // Switched off before the fixture is torn down: an exception leaving its destructor would end
  // the process.
  scrolling.delegate.throwOnPositionChange = false;
  EXPECT_EQ(calls, (Calls{"about to scroll", "will start", "position", "did end"}))
      << "the did-end callback runs though a step threw";
}

TEST(NativeScrollViewFollowing, WithoutAContentViewAppKitsScrollIsNotFollowed) {
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(400, 300);
  TestScrollDelegate delegate;
  // This has to be set before the scroll view is made, which is why the test builds its own window
  // instead of using the fixture, whose delegate keeps the default.
  delegate.makesContent = false;
  std::shared_ptr<ScrollView> scrollView =
      MakeScrollView(*top, delegate, {0, 0, 200, 100}, true, {0, 0, 200, 400});
  commitNativeUI();
  PTScrollViewMac *native = NativeScrollViewOf(*scrollView);
  // The native view is made even without a content view; only the following of its scrolls is
  // missing.
  ASSERT_NE(native, nullptr);
  delegate.calls->clear();
  native->contentView()->scrollToPoint(NSMakePoint(0, 30));
  EXPECT_EQ(*delegate.calls, Calls{}) << "not even the live-scroll callbacks";
  top->RemoveAllChildren();
  commitNativeUI();
}

TEST(NativeScrollViewFollowing, AfterCleanUpTheOldClipViewReachesNoDelegate) {
  NativeScrolling scrolling;
  // Retained because the clean-up makes the scroll view let go of its native view, which the rest
  // of the test still examines and scrolls.
  NSRef<PTScrollViewMac *> native = NSRef<PTScrollViewMac *>::retain(scrolling.native());
  scrolling.scrollView->CleanUpNativeView();
  EXPECT_EQ(scrolling.scrollView->GetNativeView(), nullptr);
  EXPECT_EQ(scrolling.scrollView->GetNativeDelegate(), nullptr);
  EXPECT_EQ(native->scrollView(), nullptr);
  scrolling.delegate.calls->clear();
  native->contentView()->scrollToPoint(NSMakePoint(0, 30));
  EXPECT_EQ(*scrolling.delegate.calls, Calls{});
  EXPECT_EQ(scrolling.scrollView->GetCurScrollPos(), (CoordPoint{0.0, 0.0}));
  commitNativeUI();
  // Checked after the commit because native view changes go through the queue; the links between
  // the two sides were already cut before it.
  EXPECT_EQ(native->superview(), nullptr) << "the native view left its window";
}

// Clearing the native delegate alone: the native view stays, hears AppKit's scrolling no more,
// and the scroll wheel's enablement leaves it as it is.
TEST(NativeScrollViewFollowing, AClearedNativeDelegateLeavesTheNativeViewUnfollowed) {
  NativeScrolling scrolling;
  NSRef<PTScrollViewMac *> native = NSRef<PTScrollViewMac *>::retain(scrolling.native());
  scrolling.scrollView->ClearNativeDelegate();
  EXPECT_EQ(scrolling.scrollView->GetNativeDelegate(), nullptr);
  EXPECT_EQ(native->scrollView(), nullptr);
  // GetNativeView answers an untyped pointer to the NSObject part. The cast goes through NSObject
  // first because a base may lie at a different address than the whole object, and a direct cast
  // to void would then compare unequal.
  EXPECT_EQ(scrolling.scrollView->GetNativeView(),
            static_cast<void *>(static_cast<NSObject *>(native.get())));
  scrolling.delegate.calls->clear();
  native->contentView()->scrollToPoint(NSMakePoint(0, 30));
  EXPECT_EQ(*scrolling.delegate.calls, Calls{});
  EXPECT_EQ(scrolling.scrollView->GetCurScrollPos(), (CoordPoint{0.0, 0.0}));

  // Turning the wheel off and updating the enablement would have to go through the cleared
  // delegate to reach the native view, so after the commit its superview and frame are unchanged.
  scrolling.scrollView->EnableScrollWheel(false);
  scrolling.scrollView->UpdateNativeScrollEnablement();
  commitNativeUI();
  EXPECT_EQ(native->superview(), scrolling.top->ContentView());
  EXPECT_TRUE(NSEqualRects(native->frame(), NSMakeRect(20, 30, 200, 100)));
}

// A scroller of the tree whose wheel moves it by a tenth of the delta, unless it is stuck.
class WheelScroller : public BaseBackedView, public IViewScroller {
public:
  static std::shared_ptr<WheelScroller> Make(const CoordRect &frame) {
    auto scroller = IView::Create<WheelScroller>();
    scroller->SetFrame(frame, CoordRect::kZero, Zenth::Coord::kZero);
    return scroller;
  }
  // The event itself is not read: each one adds a fixed 0.1 unless the scroller is stuck, so a
  // single wheel event with a delta of -2 still leaves the value at 0.1.
  void OnScrollWheel(const IMouseWheelEvent *) override {
    if (!stuck)
      value = value + 0.1;
  }
  Zenth::Coord GetValue() const override { return value; }
  void SetValue(const Zenth::Coord &newValue) override { value = newValue; }
  Zenth::Coord GetKnobProportion() const override { return 0.5; }
  // Ignored, like the scroller style below: proportion, size and style are fixed answers, and the
  // value is the only thing that can change.
  void SetKnobProportion(const Zenth::Coord &) override {}
  Zenth::Coord GetPreferredScrollerSize() const override { return 15.0; }
  IView *GetView() override { return this; }
  const IView *GetView() const override { return this; }
  ScrollerStyle GetScrollerStyle() const override { return kScrollerStyleLegacy; }
  void SetScrollerStyle(ScrollerStyle) override {}
  Zenth::Coord value;
  bool stuck = false;
};

// A window whose native scroll view (0, 0, 300, 200, document 300 × 1000) holds two inner scroll
// views of the tree side by side, each 100 × 100 over a document of 100 × 500.
struct NestedScrolling {
  std::shared_ptr<HostedTopLevelView> top = HostedTopLevelView::Make(400, 300);
  TestScrollDelegate outerDelegate, leftDelegate, rightDelegate;
  // The outer scroll view comes before the inner two because they are built inside its document
  // view. Only the outer one asks for a native view; the others scroll purely in the tree.
  std::shared_ptr<ScrollView> outer =
      MakeScrollView(*top, outerDelegate, {0, 0, 300, 200}, true, {0, 0, 300, 1000});
  std::shared_ptr<ScrollView> left = MakeScrollView(*outer->GetDocumentView(), leftDelegate,
                                                    {10, 10, 100, 100}, false, {0, 0, 100, 500});
  std::shared_ptr<ScrollView> right = MakeScrollView(*outer->GetDocumentView(), rightDelegate,
                                                     {150, 10, 100, 100}, false, {0, 0, 100, 500});
  NestedScrolling() { commitNativeUI(); }
  ~NestedScrolling() {
    // The flag is static and so outlives the fixture. A test that stops in the middle of a gesture
    // would otherwise leave the next one starting latched.
    ScrollView::s_scrollWheelEventPassingEnabled = true;
    top->RemoveAllChildren();
    commitNativeUI();
  }
  PTScrollViewMac *native() const { return NativeScrollViewOf(*outer); }
  // The window's point for a point of its top-level view.
  NSPoint inWindow(NSPoint point) const {
    // A null target view means window coordinates in AppKit, which is what a scroll event carries.
    return top->ContentView()->convertPointToView(point, nullptr);
  }
  // A precise scroll at a point of the top-level view.
  void swipe(NSPoint point, CGFloat deltaY, NSEventPhase phase, NSEventPhase momentum) {
    TBXScrollWheel(top->Window(), inWindow(point), {0, deltaY, true, phase, momentum});
  }
  double leftY() const { return left->GetCurScrollPos().y.Value(); }
  double rightY() const { return right->GetCurScrollPos().y.Value(); }
};

// These points are in the top-level view while the outer scroll view is at 0. The left inner view
// spans 10 to 110 both ways and the right one 150 to 250 across; a y of 150 lies below both but
// inside the outer view's 200.
constexpr NSPoint kOverLeft{50, 50};
constexpr NSPoint kOverRight{200, 50};
constexpr NSPoint kOverOuterOnly{50, 150};

TEST(NativeScrollViewWheel, APreciseDeltaReachesTheInnerScrollViewUnderThePointerInLines) {
  NestedScrolling nested;
  nested.swipe(kOverRight, -20, NSEventPhaseNone, NSEventPhaseNone);
  EXPECT_EQ(nested.rightY(), 2) << "20 points over a line scroll of 10";
  EXPECT_EQ(nested.leftY(), 0);
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 0) << "AppKit did not scroll";
  // An event with neither a phase nor a momentum phase moves the inner view without latching to
  // it.
  EXPECT_TRUE(ScrollView::s_scrollWheelEventPassingEnabled);

  // The hold stops wheel events too, for the inner view and for AppKit's own scrolling alike. The
  // event system belongs to the default Pictor, which other tests share, so the hold is lifted
  // again right after the two swipes.
  Pictor::GetDefaultInstance()->GetEventSystem()->SetHoldKeyboardEvents(true);
  nested.swipe(kOverRight, -20, NSEventPhaseNone, NSEventPhaseNone);
  nested.swipe(kOverOuterOnly, -20, NSEventPhaseNone, NSEventPhaseNone);
  Pictor::GetDefaultInstance()->GetEventSystem()->SetHoldKeyboardEvents(false);
  EXPECT_EQ(nested.rightY(), 2) << "held: dropped";
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 0);
}

TEST(NativeScrollViewWheel, AGestureLatchesToItsScrollViewUntilItsMomentumEnds) {
  NestedScrolling nested;
  nested.swipe(kOverLeft, -10, NSEventPhaseBegan, NSEventPhaseNone);
  EXPECT_EQ(nested.leftY(), 1);
  EXPECT_FALSE(ScrollView::s_scrollWheelEventPassingEnabled) << "latched";
  // The pointer is now over the right view, but the latch decides. The left view goes from 1 to 2
  // here, stays at 2 when the fingers lift with a delta of 0, and reaches 4 through two momentum
  // events.
  nested.swipe(kOverRight, -10, NSEventPhaseChanged, NSEventPhaseNone);
  nested.swipe(kOverRight, 0, NSEventPhaseEnded, NSEventPhaseNone);
  nested.swipe(kOverRight, -10, NSEventPhaseNone, NSEventPhaseBegan);
  nested.swipe(kOverRight, -10, NSEventPhaseNone, NSEventPhaseChanged);
  EXPECT_EQ(nested.leftY(), 4) << "the gesture and its momentum keep to the left one";
  EXPECT_EQ(nested.rightY(), 0);
  EXPECT_FALSE(ScrollView::s_scrollWheelEventPassingEnabled);
  nested.swipe(kOverRight, 0, NSEventPhaseNone, NSEventPhaseEnded);
  EXPECT_TRUE(ScrollView::s_scrollWheelEventPassingEnabled) << "momentum over: unlatched";
  // A momentum event without a latch goes by the pointer, so the right view takes this one.
  nested.swipe(kOverRight, -10, NSEventPhaseNone, NSEventPhaseChanged);
  EXPECT_EQ(nested.rightY(), 1);
  EXPECT_EQ(nested.leftY(), 4);

  // A plain wheel unlatches at once.
  nested.swipe(kOverLeft, -10, NSEventPhaseBegan, NSEventPhaseNone);
  EXPECT_FALSE(ScrollView::s_scrollWheelEventPassingEnabled);
  // The delta is not precise, so -1 already counts as one line and is not divided by 10: the right
  // view goes from 1 to 2. The left view's 5 comes from the began event just before.
  TBXScrollWheel(nested.top->Window(), nested.inWindow(kOverRight), {0, -1, false, 0, 0});
  EXPECT_TRUE(ScrollView::s_scrollWheelEventPassingEnabled);
  EXPECT_EQ(nested.rightY(), 2);
  EXPECT_EQ(nested.leftY(), 5);
}

TEST(NativeScrollViewWheel, WhereNoScrollViewOfTheTreeMovesAppKitScrollsAndTheModelFollows) {
  NestedScrolling nested;
  nested.outerDelegate.calls->clear();
  TBXScrollWheel(nested.top->Window(), nested.inWindow(kOverOuterOnly), {0, -3, false, 0, 0});
  // Three lines of 10 points each. The model then follows the clip view to the same 30.
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 30);
  EXPECT_EQ(nested.outer->GetCurScrollPos(), (CoordPoint{0.0, 30.0}));
  ASSERT_FALSE(nested.outerDelegate.calls->empty());
  EXPECT_EQ(nested.outerDelegate.calls->front(), "about to scroll");

  // An inner scroll view at its end does not move, so AppKit scrolls instead.
  nested.right->ScrollTo({0.0, 400.0}, false);
  // The outer view is already scrolled by 30, so the right view now spans -20 to 80 and the
  // pointer at 50 is still over it. AppKit applies a precise delta in points, hence 30 + 20 = 50.
  nested.swipe(kOverRight, -20, NSEventPhaseNone, NSEventPhaseNone);
  EXPECT_EQ(nested.rightY(), 400);
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 50);
}

TEST(NativeScrollViewWheel, AScrollerOfTheTreeUnderThePointerTakesTheWheelWhenItMoves) {
  NestedScrolling nested;
  // The scroller is a child of the window, to the right of the outer scroll view, which ends at x
  // = 300. It therefore stays in place when that view scrolls.
  std::shared_ptr<WheelScroller> scroller = WheelScroller::Make({350, 10, 15, 100});
  nested.top->AddChild(scroller);
  // Wheel events over other host views of the window reach the main scroll view.
  const auto wheelAt = [&](NSPoint point) {
    NSRef<NSEvent *> event =
        NSObject::make<NSEvent>(nested.inWindow(point), 0, nested.top->Window(),
                                NSScrollWheelDeltas{0, -2, false, 0, 0}, 1.5);
    // The event is handed to the native scroll view directly, since its point lies outside that
    // view's frame.
    nested.native()->scrollWheel(event.get());
  };
  wheelAt(NSMakePoint(355, 50));
  EXPECT_NEAR(scroller->GetValue().Value(), 0.1, 1e-12);
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 0) << "handled by the scroller";

  scroller->stuck = true;
  wheelAt(NSMakePoint(355, 50));
  // The same event with a scroller that keeps its value: two lines of 10 points go to AppKit.
  EXPECT_EQ(nested.native()->contentView()->bounds().origin.y, 20)
      << "a scroller that did not move leaves the scroll to AppKit";
}

// A view of the tree that notes the pointer entering and leaving it.
class EnterLeaveView : public BaseBackedView {
public:
  // Accepts enter and leave events at any point, so whether the view is entered depends only on
  // where the pointer is. Only entries are counted.
  bool IsEnterLeaveEventReceived(const CoordPoint &) const override { return true; }
  void OnMouseEnter(const IMouseEnterEvent *) override { ++entered; }
  int entered = 0;
};

TEST(NativeScrollViewWheel, EveryWheelEventUpdatesWhichViewsThePointerIsIn) {
  NestedScrolling nested;
  std::shared_ptr<EnterLeaveView> tracked = IView::Create<EnterLeaveView>();
  // Nothing is scrolled, so document and window view coordinates agree: (140, 140) is inside this
  // view and below the inner scroll views, which end at y = 110.
  tracked->SetFrame({120, 120, 50, 50}, CoordRect::kZero, Zenth::Coord::kZero);
  nested.outer->GetDocumentView()->AddChild(tracked);
  TBXScrollWheel(nested.top->Window(), nested.inWindow(NSMakePoint(140, 140)), {0, 0, false, 0, 0});
  EXPECT_EQ(tracked->entered, 1) << "a wheel event without a delta still tracks the pointer";
}

TEST(NativeScrollViewHostViews, AHostViewUnderAScrollViewGoesWhereItsFloatingOptionSays) {
  struct Case {
    int option;
    const char *place;
    // Given in the coordinates of the superview the case names. In the document it is the child's
    // own (10, 20), since the document view itself carries the scroll. The floating cases expect
    // (10, -10) less the child's origin, which is (0, -30).
    NSRect frame;
  };
  // The child lies at (10, 20) of the document, scrolled by 30: in the scroll view at (10, -10).
  const Case cases[] = {
      {0, "document", NSMakeRect(10, 20, 50, 40)},
      {1, "floating", NSMakeRect(0, -30, 50, 40)},
      {2, "floating", NSMakeRect(0, -30, 50, 40)},
      {3, "window", NSMakeRect(10, -10, 50, 40)},
  };
  for (const Case &testCase : cases) {
    NativeScrolling scrolling;
    scrolling.scrollView->ScrollTo({0.0, 30.0}, true);
    std::shared_ptr<DrawnView> child = DrawnView::Make({10, 20, 50, 40}, igColor(1, 0, 0, 1));
    // Set before the child joins the tree, so that its host view is placed by this option from the
    // start.
    child->floatingOption = testCase.option;
    scrolling.scrollView->GetDocumentView()->AddChild(child);
    commitNativeUI();
    NativeView_Mac *hostView = HostViewOf(*child);
    ASSERT_NE(hostView, nullptr) << testCase.option;
    PTScrollViewMac *native = scrolling.native();
    if (std::string(testCase.place) == "document") {
      EXPECT_EQ(hostView->superview(), native->documentView());
    } else if (std::string(testCase.place) == "floating") {
      ASSERT_NE(hostView->superview(), nullptr);
      // Two levels up, because AppKit puts a floating subview into its holder and not directly
      // into the scroll view.
      EXPECT_EQ(hostView->superview()->superview(), native) << testCase.option;
      // The option can be compared with the axis directly because the numbers agree: 1 is AppKit's
      // horizontal gesture axis and 2 the vertical one.
      EXPECT_EQ(native->floatingAxisOfSubview(hostView), testCase.option)
          << "the axis of the option";
    } else {
      EXPECT_EQ(hostView->superview(), scrolling.top->ContentView())
          << "the host view holding the scroll view, never the scroll view's own";
    }
    EXPECT_TRUE(NSEqualRects(hostView->frame(), testCase.frame)) << testCase.option;

    // A second synchronisation leaves it where it is, once.
    NSView *superview = hostView->superview();
    // The count is taken beside the superview check because a host view added a second time would
    // keep its superview and show up only as an extra sibling.
    const size_t siblings = superview->subviews().size();
    child->SynchNativeView();
    commitNativeUI();
    EXPECT_EQ(hostView->superview(), superview) << testCase.option;
    EXPECT_EQ(superview->subviews().size(), siblings) << testCase.option;
  }

  // An owner that is no scroll view takes the host view whatever its option.
  NativeScrolling scrolling;
  std::shared_ptr<DrawnView> child = DrawnView::Make({300, 200, 20, 20}, igColor(0, 0, 1, 1));
  // Under a scroll view this option would float the host view, as in the second case above;
  // directly under the window it makes no difference.
  child->floatingOption = 1;
  scrolling.top->AddChild(child);
  commitNativeUI();
  ASSERT_NE(HostViewOf(*child), nullptr);
  EXPECT_EQ(HostViewOf(*child)->superview(), scrolling.top->ContentView());
}

} // namespace
