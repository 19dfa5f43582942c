// The scroll view: the content view and scrollers its delegate makes, their layout, positions and
// knob proportions, scrolling by scrollers, settings and the wheel, axes the host scrolls itself,
// overlay scrollers that hide after scrolling, and its remaining answers.
#include "EventTestSupport.h"

#include "host/support/GeometryText.h"
#include "host/support/Task.h"
#include "views/core/CVScrollableContent.h"
#include "views/core/ConcreteMouseEvents.h"
#include "views/core/MacOSXPictorTimerProvider.h"
#include "views/core/PlatformServices.h"
#include "views/core/ScrollView.h"
#include "views/graphics/NullGraphics.h"

#include <AppKit/NSView.h>
#include <CoreFoundation/CFRunLoop.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;
using Orientation = IViewScroller::Orientation;
using Style = IViewScroller::ScrollerStyle;
// The style decides the layout: a legacy scroller takes its 15 units from the content view, while
// an overlay scroller lies over the content and leaves it the whole 300 x 200.
constexpr Style kLegacy = IViewScroller::kScrollerStyleLegacy;
constexpr Style kOverlay = IViewScroller::kScrollerStyleOverlay;

// A host's scroller: a view that keeps what it is told and reports parts acted on to its target.
class RecordingScroller : public BaseBackedView, public IViewScroller {
public:
  // The target is kept as a plain pointer and Act calls through it, so the target has to outlive
  // any use of Act on this scroller.
  static std::shared_ptr<RecordingScroller> Make(IViewScrollTarget *target, Style style) {
    auto scroller = IView::Create<RecordingScroller>();
    scroller->target = target;
    scroller->style = style;
    return scroller;
  }
  Zenth::Coord GetValue() const override { return value; }
  // Each call counts, even one that brings the value already held; that is how a test sees an
  // update for an unchanged position. A test that writes the value field directly, as if the user
  // had dragged the knob, leaves the count alone.
  void SetValue(const Zenth::Coord &newValue) override {
    value = newValue;
    ++valuesSet;
  }
  Zenth::Coord GetKnobProportion() const override { return knob; }
  void SetKnobProportion(const Zenth::Coord &proportion) override { knob = proportion; }
  // The layout numbers in this file follow from this size: in a 300 x 200 scroll view, two legacy
  // scrollers leave a viewport of 300 - 15 = 285 by 200 - 15 = 185.
  Zenth::Coord GetPreferredScrollerSize() const override { return 15.0; }
  IView *GetView() override { return this; }
  const IView *GetView() const override { return this; }
  Style GetScrollerStyle() const override { return style; }
  void SetScrollerStyle(Style newStyle) override { style = newStyle; }
  bool WantsUpdateOnUnchangedValueScroll() const override { return wantsUnchangedUpdates; }
  // What a user's click on the part does.
  void Act(ScrollerPart part) { target->OnScroll(this, part); }

  IViewScrollTarget *target = nullptr;
  Style style = kLegacy;
  Zenth::Coord value, knob;
  int valuesSet = 0;
  bool wantsUnchangedUpdates = false;
};

// A content view whose limits the test chooses.
class FixedLimitsContent : public CVScrollableContent {
public:
  // These answers take the place of the limits the base class gives, so a test can set up a pair
  // that no document would produce, such as a minimum above the maximum.
  CoordPoint GetMinScrollPos() const override { return minimum; }
  CoordPoint GetMaxScrollPos() const override { return maximum; }
  CoordPoint minimum, maximum;
};

// The host's delegate: answers as the test sets it and records every call.
class RecordingDelegate : public IScrollViewDelegate {
public:
  std::shared_ptr<IViewScroller> CreateScroller(IViewScrollTarget *target,
                                                Orientation orientation) override {
    // The orientation serves as the index into styles, has and scrollers: 0 is horizontal and 1 is
    // vertical. The style and the wish for unchanged updates are copied here, so a test sets them
    // before the scroll view asks for its scrollers.
    auto scroller = RecordingScroller::Make(target, styles[orientation]);
    scroller->wantsUnchangedUpdates = scrollersWantUnchangedUpdates;
    // The delegate shares ownership of the scroller, so a test can still look at it, or act on it,
    // after the scroll view has let it go.
    scrollers[orientation] = scroller;
    calls.push_back(orientation == IViewScroller::kHorizontal ? "create horizontal"
                                                              : "create vertical");
    return scroller;
  }
  std::shared_ptr<IScrollableContentView>
  CreateContentView(IView *document, IScrollableContentViewDelegate *contentDelegate) override {
    // The request is noted before the answer is chosen, so a refused content view still appears in
    // calls.
    calls.push_back("create content");
    if (!makesContent)
      return nullptr;
    std::shared_ptr<CVScrollableContent> made;
    if (fixedLimits) {
      auto fixed = IView::Create<FixedLimitsContent>();
      // The limits are copied into the view before Init runs, so they hold from its first layout.
      // A later change to fixedLimits does not reach a content view already made.
      fixed->minimum = fixedLimits->first;
      fixed->maximum = fixedLimits->second;
      made = fixed;
    } else {
      made = IView::Create<CVScrollableContent>();
    }
    // Init ties the content view to its document and delegate, for both kinds of content view,
    // before the scroll view receives it.
    made->Init(document, contentDelegate);
    content = made;
    return made;
  }
  bool AllowInteractiveScrolling() override { return allowInteractive; }
  bool IsHorizontalScrollHandledExternally() override { return externalHorizontal; }
  bool IsVerticalScrollHandledExternally() override { return externalVertical; }
  void ScrollExternally(const CoordPoint &delta) override { external.push_back(delta); }
  void OnAboutToScrollInteractively() override { ++aboutToScroll; }
  void OnScrollPositionChanged() override {
    ++positionChanges;
    // The latency is sampled in the middle of the scroll, and before the throw, so the test can
    // compare it with the value seen once the scroll is over, whether it succeeded or failed.
    latencyWhileScrolling = Zenth::Task::sLatency;
    if (throwOnPositionChange)
      throw std::runtime_error("the host failed");
  }
  void OnSubviewsRepositioned() override { ++repositioned; }
  CoordPoint GetLineScrollAmount() override { return line; }
  CoordPoint GetPageScrollOverlap() override { return overlap; }
  bool HasScroller(Orientation orientation) override { return has[orientation]; }
  int GetScrollerBehavior() override { return behavior; }
  Style GetScrollerStyle(Orientation orientation) override { return styles[orientation]; }
  void ScrollerVisibleStateChanged(int changed) override { visibilityChanges.push_back(changed); }

  bool makesContent = true;
  // The minimum comes first, then the maximum. When absent, an ordinary CVScrollableContent is
  // made and works out its own limits.
  std::optional<std::pair<CoordPoint, CoordPoint>> fixedLimits;
  std::array<bool, 2> has{true, true};
  std::array<Style, 2> styles{kLegacy, kLegacy};
  int behavior = kScrollerBehaviorAlways;
  bool allowInteractive = true;
  bool externalHorizontal = false, externalVertical = false;
  bool scrollersWantUnchangedUpdates = false;
  bool throwOnPositionChange = false;
  // All four numbers differ, so mixing up the axes, or a line with an overlap, shows in the
  // resulting position. A line is 7 across or 11 down; a page is the viewport less 5 across or
  // less 20 down.
  CoordPoint line{7, 11}, overlap{5, 20};

  std::vector<std::string> calls;
  std::array<std::shared_ptr<RecordingScroller>, 2> scrollers;
  std::shared_ptr<CVScrollableContent> content;
  std::vector<CoordPoint> external;
  // Each entry is a set of bits: 1 for the horizontal scroller, 2 for the vertical, 3 when both
  // changed at once.
  std::vector<int> visibilityChanges;
  int aboutToScroll = 0, positionChanges = 0, repositioned = 0;
  // Starts at -1, which no test sets as a latency, so a scroll that never reported a position
  // change cannot pass for one that ran at latency 0.
  int latencyWhileScrolling = -1;
};

// A window that counts the deliveries of pending display.
class PendingDisplayWindow : public TestTopLevelView {
public:
  void UpdateViewsForPendingDisplay(bool display) override {
    // Counts and then forwards, so the pending display is still handled as in the plain test
    // window.
    ++pendingDisplays;
    TestTopLevelView::UpdateViewsForPendingDisplay(display);
  }
  int pendingDisplays = 0;
};

// In nanoseconds, the unit Advance takes. Six of these make the delay after which overlay
// scrollers hide.
constexpr uint64_t kTenthOfASecond = 100'000'000;

class ScrollViewTest : public EventSystemTest {
protected:
  void SetUp() override {
    EventSystemTest::SetUp();
    // The parent fills the window and the scroll view goes inside it, so events the scroll view
    // does not use have a view to arrive at, and the parent's record shows them.
    window->SetExplicitBounds({0, 0, 400, 300});
    window->AddChild(parent);
    parent->AddChild(scroll);
  }
  void TearDown() override {
    // Timers a test left running are removed before the base class takes down what it set up.
    pictor->ForceRemoveAllTimers();
    TBXDriveHostClock(nullptr, nullptr);
    EventSystemTest::TearDown();
  }
  // A 300 x 200 scroll view at (10, 10) in the window, showing a document of the given bounds.
  void Make(const CoordRect &document = {0, 0, 1000, 800}, bool wantsNativeView = false) {
    // The frame comes before Init because a scroll view without a size is not laid out. Whatever
    // the delegate is asked while things are created, such as has, styles and fixedLimits, must be
    // set before calling this.
    scroll->SetFrame({10, 10, 300, 200}, CoordRect::kZero, Zenth::Coord::kZero);
    scroll->Init(&delegate, true, nullptr, wantsNativeView, {}, {});
    scroll->SetDocumentBounds(document);
    // A change of document bounds does not always lay out the view again, so one layout is asked
    // for here and every test starts from placed subviews.
    scroll->RepositionSubviews();
  }
  // This and Vertical dereference the scroller the fixture's delegate made, so they may be used
  // only when the delegate has made one for that axis.
  RecordingScroller &Horizontal() { return *delegate.scrollers[IViewScroller::kHorizontal]; }
  RecordingScroller &Vertical() { return *delegate.scrollers[IViewScroller::kVertical]; }
  CoordPoint Position() const { return scroll->GetCurScrollPos(); }
  // Advances the test clock and serves the main loop.
  void Advance(uint64_t nanoseconds) {
    TBXAdvanceTestHostClock(nanoseconds);
    // With a time of zero a run makes a single pass and returns without waiting, so the test
    // depends on the test clock and not on real time. The second pass serves work that became
    // ready during the first.
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  }

  std::shared_ptr<PendingDisplayWindow> window = IView::Create<PendingDisplayWindow>();
  std::shared_ptr<EventProbeView> parent = Probe("parent", {0, 0, 400, 300});
  std::shared_ptr<ScrollView> scroll = IView::Create<ScrollView>();
  RecordingDelegate delegate;
};

TEST_F(ScrollViewTest, TheDelegateMakesTheContentViewAndTheScrollersItWantsAndReplacesThem) {
  delegate.has = {false, true};
  Make();
  // The content view is asked for first, and no horizontal scroller is requested at all, since
  // HasScroller answered false for it.
  EXPECT_EQ(delegate.calls, (std::vector<std::string>{"create content", "create vertical"}));
  IScrollableContentView *first = scroll->GetContentView();
  ASSERT_EQ(first, delegate.content.get());
  EXPECT_EQ(first->GetParent(), scroll.get());
  EXPECT_EQ(scroll->GetScroller(IViewScroller::kHorizontal), nullptr);
  EXPECT_EQ(Vertical().GetParent(), scroll.get());
  EXPECT_EQ(scroll->GetDocumentView(), first->GetDocumentView());
  EXPECT_EQ(scroll->GetContentBounds(), scroll->GetDocumentView()->GetViewportBounds());

  // A second delegate's content view and scrollers take the place of the first's.
  auto oldVertical = delegate.scrollers[IViewScroller::kVertical];
  RecordingDelegate second;
  scroll->SetDelegate(&second, nullptr);
  EXPECT_EQ(first->GetParent(), nullptr);
  EXPECT_EQ(oldVertical->GetParent(), nullptr);
  EXPECT_EQ(scroll->GetContentView(), second.content.get());
  EXPECT_EQ(second.scrollers[0]->GetParent(), scroll.get());
  EXPECT_EQ(second.scrollers[1]->GetParent(), scroll.get());
  // Exchanging the content view and both scrollers costs the new delegate a single layout, not one
  // for each part.
  EXPECT_EQ(second.repositioned, 1);

  // Without a new content view the old one stays, its document emptied.
  IView *document = scroll->GetDocumentView();
  document->AddChild(ProbeView::Make());
  RecordingDelegate empty;
  // This delegate makes no content view but still makes scrollers, so the case covers one part
  // being replaced while the other stays.
  empty.makesContent = false;
  scroll->SetDelegate(&empty, nullptr);
  EXPECT_EQ(scroll->GetContentView(), second.content.get());
  EXPECT_TRUE(document->GetChildren().empty());
  // The document is filled again first; otherwise the check after the delegate is taken away would
  // pass on a document that was already empty.
  document->AddChild(ProbeView::Make());
  scroll->SetDelegate(nullptr, nullptr);
  EXPECT_TRUE(document->GetChildren().empty());
  EXPECT_EQ(scroll->GetScroller(IViewScroller::kVertical), nullptr);
  EXPECT_EQ(empty.scrollers[1]->GetParent(), nullptr) << "its own scroller leaves it";
}

TEST_F(ScrollViewTest, LayoutPlacesContentAndScrollersByBehaviourStyleAndAttachment) {
  // Expected frame and visibility of one scroller. The two are separate because a scroller can
  // have its place and yet be hidden, as overlay scrollers are under "always" here.
  struct Placement {
    CoordRect frame;
    bool visible;
  };
  // One delegate setup and the layout it leads to in a 300 x 200 view. In automatic mode the axes
  // depend on each other: a 295 x 400 document needs the vertical scroller, which narrows the
  // viewport to 285, and as 295 is more than 285 the horizontal one is needed too. A 1000 x 190
  // document does the same the other way round, 190 against 185.
  struct Case {
    const char *name;
    int behavior;
    Style horizontalStyle, verticalStyle;
    CoordRect document;
    bool hasHorizontal, hasVertical, detachVertical;
    CoordRect content;
    // Absent: no scroller; a zero frame: the scroller is not placed.
    std::optional<Placement> horizontal, vertical;
  };
  // Larger than the viewport on both axes, with or without scrollers beside it.
  const CoordRect wide{0, 0, 1000, 800};
  const std::optional<Placement> none;
  const Placement hidden{CoordRect::kZero, false};
  // clang-format off
  const Case cases[] = {
      {"always, legacy", kScrollerBehaviorAlways, kLegacy, kLegacy, wide, true, true, false,
       {0, 0, 285, 185}, Placement{{0, 185, 285, 15}, true}, Placement{{285, 0, 15, 185}, true}},
      {"always, overlay", kScrollerBehaviorAlways, kOverlay, kOverlay, wide, true, true, false,
       {0, 0, 300, 200}, Placement{{0, 185, 285, 15}, false}, Placement{{285, 0, 15, 200}, false}},
      {"while scrolling, one legacy scroller", kScrollerBehaviorWhileScrolling,
       kLegacy, kLegacy, wide, false, true, false,
       {0, 0, 285, 200}, none, Placement{{285, 0, 15, 200}, true}},
      {"automatic, both needed", kScrollerBehaviorAutomatic,
       kLegacy, kLegacy, wide, true, true, false,
       {0, 0, 285, 185}, Placement{{0, 185, 285, 15}, true}, Placement{{285, 0, 15, 185}, true}},
      {"automatic, only wider", kScrollerBehaviorAutomatic,
       kLegacy, kLegacy, {0, 0, 1000, 100}, true, true, false,
       {0, 0, 300, 185}, Placement{{0, 185, 300, 15}, true}, hidden},
      {"automatic, the vertical scroller makes the horizontal needed", kScrollerBehaviorAutomatic,
       kLegacy, kLegacy,
       {0, 0, 295, 400}, true, true, false,
       {0, 0, 285, 185}, Placement{{0, 185, 285, 15}, true}, Placement{{285, 0, 15, 185}, true}},
      {"automatic, the horizontal scroller makes the vertical needed", kScrollerBehaviorAutomatic,
       kLegacy, kLegacy,
       {0, 0, 1000, 190}, true, true, false,
       {0, 0, 285, 185}, Placement{{0, 185, 285, 15}, true}, Placement{{285, 0, 15, 185}, true}},
      {"automatic, nothing needed", kScrollerBehaviorAutomatic,
       kLegacy, kLegacy, {0, 0, 290, 190}, true, true, false,
       {0, 0, 300, 200}, hidden, hidden},
      {"automatic, overlay", kScrollerBehaviorAutomatic,
       kOverlay, kOverlay, wide, true, true, false,
       {0, 0, 300, 200}, Placement{{0, 185, 285, 15}, true}, Placement{{285, 0, 15, 185}, true}},
      {"always, vertical scroller not attached", kScrollerBehaviorAlways,
       kLegacy, kLegacy, wide, true, true, true,
       {0, 0, 300, 185}, Placement{{0, 185, 300, 15}, true}, Placement{CoordRect::kZero, true}},
      {"always, no scrollers", kScrollerBehaviorAlways, kLegacy, kLegacy, wide, false, false, false,
       {0, 0, 300, 200}, none, none},
  };
  // clang-format on
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a new scroll view and a delegate with default answers, so no scroller, flag or
    // count carries over from the row before. The old view leaves the parent before the delegate
    // it used is reset.
    scroll = IView::Create<ScrollView>();
    parent->RemoveAllChildren();
    parent->AddChild(scroll);
    delegate = RecordingDelegate();
    // Overlay scrollers would show for the scroll otherwise; the layout alone is looked at.
    delegate.allowInteractive = false;
    delegate.behavior = c.behavior;
    delegate.styles = {c.horizontalStyle, c.verticalStyle};
    delegate.has = {c.hasHorizontal, c.hasVertical};
    Make(c.document);
    if (c.detachVertical) {
      // With HasScroller false, a scroller handed to SetScrollers is not added as a child. The
      // layout then gives its room back: the content and the horizontal scroller become 300 wide
      // instead of 285, and the detached scroller keeps its zero frame.
      delegate.has[IViewScroller::kVertical] = false;
      auto detached = RecordingScroller::Make(scroll.get(), kLegacy);
      // SetScrollers receives a plain pointer, so the delegate's list is what keeps this scroller
      // owned beyond the block.
      delegate.scrollers[IViewScroller::kVertical] = detached;
      scroll->SetScrollers(&Horizontal(), detached.get());
      EXPECT_EQ(detached->GetParent(), nullptr);
      scroll->RepositionSubviews();
    }
    EXPECT_EQ(scroll->GetContentView()->GetFrame(), c.content);
    const std::array<std::optional<Placement>, 2> expected{c.horizontal, c.vertical};
    for (int orientation : {0, 1}) {
      SCOPED_TRACE(orientation == 0 ? "horizontal" : "vertical");
      IViewScroller *scroller = scroll->GetScroller(static_cast<Orientation>(orientation));
      ASSERT_EQ(scroller != nullptr, expected[orientation].has_value());
      if (!scroller)
        continue;
      // A zero frame in the table means the scroller is not placed, so whatever frame it holds is
      // not compared, only its visibility. The detached scroller is the exception: there the zero
      // frame itself is what is expected.
      if (expected[orientation]->frame != CoordRect::kZero || c.detachVertical) {
        EXPECT_EQ(scroller->GetView()->GetFrame(), expected[orientation]->frame);
      }
      EXPECT_EQ(scroller->GetView()->IsVisible(), expected[orientation]->visible);
    }
    EXPECT_GE(delegate.repositioned, 1);
  }
}

TEST_F(ScrollViewTest, ShowingAndHidingAutomaticScrollersIsReportedByAxisAndRelaysOut) {
  delegate.behavior = kScrollerBehaviorAutomatic;
  Make();
  // Drops the changes reported while Make was laying out, so the list holds just the three that
  // follow.
  delegate.visibilityChanges.clear();
  const int before = delegate.repositioned;
  // Both scrollers show at first. A height of 100 fits, so the vertical one goes (2); then a width
  // of 100 fits, so the horizontal one goes (1); then both come back in one report (3). Each of
  // these steps lays out once.
  scroll->SetDocumentBounds({0, 0, 1000, 100});
  scroll->SetDocumentBounds({0, 0, 100, 100});
  scroll->SetDocumentBounds({0, 0, 1000, 800});
  EXPECT_EQ(delegate.visibilityChanges, (std::vector<int>{2, 1, 3}));
  EXPECT_EQ(delegate.repositioned, before + 3);

  // Growing while a scroller shows only keeps the position inside the document.
  scroll->ScrollTo({500, 500}, false);
  scroll->SetDocumentBounds({0, 0, 1200, 900});
  EXPECT_EQ(delegate.repositioned, before + 3);
  scroll->SetScrollFlag(ScrollView::kRepositionOnEveryDocumentBoundsChange, true);
  scroll->SetDocumentBounds({0, 0, 1300, 900});
  EXPECT_EQ(delegate.repositioned, before + 4);
  EXPECT_EQ(Position(), CoordPoint(500, 500));
}

TEST_F(ScrollViewTest, NothingIsLaidOutWithoutAContentViewOrWithoutASize) {
  // The frame has a size here, so the missing content view alone is what prevents the layout. The
  // second half turns this round: a content view is made, but the view has no size.
  delegate.makesContent = false;
  scroll->SetFrame({10, 10, 300, 200}, CoordRect::kZero, Zenth::Coord::kZero);
  scroll->Init(&delegate, true, nullptr, false, {}, {});
  EXPECT_EQ(delegate.repositioned, 0);
  EXPECT_NE(scroll->DebugStr(false, false).find(" m_pContentView NULL"), std::string::npos);

  auto empty = IView::Create<ScrollView>();
  parent->AddChild(empty);
  empty->SetExplicitBounds({0, 0, 0, 0});
  RecordingDelegate other;
  empty->Init(&other, true, nullptr, false, {}, {});
  EXPECT_EQ(other.repositioned, 0) << "a scroll view without a size";
  empty->SetFrame({0, 0, 100, 50}, CoordRect::kZero, Zenth::Coord::kZero);
  EXPECT_EQ(other.repositioned, 1) << "a new size lays it out";
}

TEST_F(ScrollViewTest, ScrollersFollowThePositionAndTheDocumentsShare) {
  Make();
  // The viewport is 285 x 185 beside the two scrollers.
  EXPECT_EQ(scroll->GetMaxScrollPos(), CoordPoint(715, 615));
  // The value is the position's share of the scrollable range, 143 / 715 = 0.2 and 123 / 615 =
  // 0.2. The knob is the viewport's share of the document, 285 / 1000 and 185 / 800.
  scroll->ScrollTo({143, 123}, false);
  EXPECT_EQ(Position(), CoordPoint(143, 123));
  EXPECT_DOUBLE_EQ(Horizontal().value.Value(), 0.2);
  EXPECT_DOUBLE_EQ(Vertical().value.Value(), 0.2);
  EXPECT_DOUBLE_EQ(Horizontal().knob.Value(), 0.285);
  EXPECT_DOUBLE_EQ(Vertical().knob.Value(), 185.0 / 800.0);

  // The document is now smaller than the viewport: the range shrinks to nothing, which pulls the
  // position back to 0, and 285 / 100 is held at a knob of 1. With empty bounds there is no range
  // or document size to divide by, and the value is 0.
  scroll->SetDocumentBounds({0, 0, 100, 100});
  EXPECT_EQ(Position(), CoordPoint(0, 0));
  EXPECT_EQ(Horizontal().knob, 1.0);
  scroll->SetDocumentBounds({0, 0, 0, 0});
  EXPECT_EQ(Horizontal().value, 0.0);
  EXPECT_EQ(Horizontal().knob, 1.0);
  EXPECT_EQ(Vertical().knob, 0.999) << "an empty document never shows a full vertical knob";
}

TEST_F(ScrollViewTest, WhenTheMinimumLiesAboveTheMaximumTheMaximumWins) {
  // The limits are applied minimum first, maximum last. Along x, 50 is raised to 100 and then
  // lowered to 20; along y, 500 is lowered to 20. The opposite order would end at 100.
  delegate.fixedLimits = {CoordPoint(100, 100), CoordPoint(20, 20)};
  Make();
  EXPECT_EQ(scroll->GetScrollPointSnappedToValidScrollPositions({50, 500}), CoordPoint(20, 20));
  delegate.fixedLimits.reset();
}

TEST_F(ScrollViewTest, AMovingScrollRunsWithoutLatencyAndThenDeliversPendingDisplay) {
  Make();
  // A value that differs from 0, so the test can tell that the scroll lowered it to 0 and
  // afterwards put back what it found, rather than some fixed default.
  Zenth::Task::sLatency = 7;
  const int displaysBefore = window->pendingDisplays;
  const int valuesBefore = Vertical().valuesSet;
  scroll->Scroll(CoordPoint(0, 0), false);
  EXPECT_EQ(delegate.positionChanges, 0);
  EXPECT_EQ(Vertical().valuesSet, valuesBefore) << "nothing moved and no scroller asked";
  EXPECT_EQ(window->pendingDisplays, displaysBefore);

  scroll->Scroll(CoordPoint(0, 30), false);
  EXPECT_EQ(Position(), CoordPoint(0, 30));
  EXPECT_EQ(delegate.latencyWhileScrolling, 0);
  EXPECT_EQ(Zenth::Task::sLatency, 7);
  EXPECT_EQ(window->pendingDisplays, displaysBefore + 1);

  delegate.throwOnPositionChange = true;
  EXPECT_THROW(scroll->Scroll(CoordPoint(0, 30), false), std::runtime_error);
  EXPECT_EQ(Zenth::Task::sLatency, 7) << "put back also when the scroll fails";
  delegate.throwOnPositionChange = false;

  // A scroller that wants updates for unchanged positions gets one.
  Vertical().wantsUnchangedUpdates = true;
  scroll->SetScrollers(&Horizontal(), &Vertical());
  const int valuesNow = Vertical().valuesSet;
  scroll->Scroll(CoordPoint(0, 0), false);
  EXPECT_GT(Vertical().valuesSet, valuesNow);
  // Still one more than at the start: neither the scroll that threw nor the one that moved nothing
  // delivered pending display.
  EXPECT_EQ(window->pendingDisplays, displaysBefore + 1)
      << "only a moving scroll that ends delivers";
  // The latency is static, so leaving it at 7 would reach the tests that run after this one.
  Zenth::Task::sLatency = 0;
}

TEST_F(ScrollViewTest, ScrollerPartsStepByLinesPagesAndTheKnob) {
  Make();
  // A vertical line is 11 and a horizontal one 7, each taken from the matching axis of the
  // delegate's line amount; the other axis stays where it is.
  Vertical().Act(IViewScroller::kIncrementLine);
  EXPECT_EQ(Position(), CoordPoint(0, 11));
  Horizontal().Act(IViewScroller::kIncrementLine);
  EXPECT_EQ(Position(), CoordPoint(7, 11));
  Vertical().Act(IViewScroller::kDecrementLine);
  Vertical().Act(IViewScroller::kIncrementPage);
  EXPECT_EQ(Position(), CoordPoint(7, 165)) << "a viewport of 185 less an overlap of 20";
  Vertical().Act(IViewScroller::kDecrementPage);
  EXPECT_EQ(Position(), CoordPoint(7, 0));
  // Written directly, as a drag would leave it. The knob part reads the scroller's value and turns
  // it into a position: 0.4 of the range of 615 is 246.
  Vertical().value = 0.4;
  Vertical().Act(IViewScroller::kKnob);
  EXPECT_EQ(Position(), CoordPoint(7, 246));
  // One notice for each of the six parts acted on so far. When interactive scrolling is refused,
  // the part is ignored before the notice, so the count stays at 6.
  EXPECT_EQ(delegate.aboutToScroll, 6);
  EXPECT_TRUE(delegate.external.empty());

  delegate.allowInteractive = false;
  Vertical().Act(IViewScroller::kIncrementLine);
  EXPECT_EQ(Position(), CoordPoint(7, 246));
  EXPECT_EQ(delegate.aboutToScroll, 6);

  // Without a delegate the steps come from the document view's transform.
  delegate.allowInteractive = true;
  scroll->ScrollTo({0, 0}, false);
  // The delegate still owns this scroller after the scroll view has lost its delegate, so the
  // scroller can go on reporting parts to its target.
  RecordingScroller &vertical = Vertical();
  scroll->SetDelegate(nullptr, nullptr);
  vertical.Act(IViewScroller::kDecrementLine);
  EXPECT_EQ(Position(), CoordPoint(0, 16));
}

TEST_F(ScrollViewTest, AxesTheHostScrollsReachOnlyTheHost) {
  Make();
  delegate.externalHorizontal = delegate.externalVertical = true;
  Vertical().Act(IViewScroller::kIncrementLine);
  Horizontal().Act(IViewScroller::kIncrementPage);
  // The host is told the distance a part stands for: a vertical line of 11, and a horizontal page
  // of 285 - 5 = 280. The library's own position does not move, and no notice of a scroll is
  // given.
  EXPECT_EQ(delegate.external, (std::vector<CoordPoint>{{0, 11}, {280, 0}}));
  EXPECT_EQ(Position(), CoordPoint(0, 0));
  EXPECT_EQ(delegate.aboutToScroll, 0);
  EXPECT_TRUE(scroll->IsScrollHandledExternally());

  // One axis by the host: it hears the whole delta and the library scrolls the other.
  delegate.external.clear();
  delegate.externalHorizontal = false;
  Horizontal().Act(IViewScroller::kIncrementLine);
  Vertical().Act(IViewScroller::kIncrementLine);
  EXPECT_EQ(delegate.external, (std::vector<CoordPoint>{{7, 0}, {0, 11}}));
  EXPECT_EQ(Position(), CoordPoint(7, 0));
  EXPECT_EQ(delegate.aboutToScroll, 1);

  delegate.external.clear();
  delegate.externalHorizontal = true;
  delegate.externalVertical = false;
  // The point is a target position, not a distance: from (7, 0) to (100, 50) the host hears (93,
  // 50). The library then moves only y, the axis the host does not scroll.
  scroll->PerformScroll({100, 50}, false, true);
  EXPECT_EQ(delegate.external, (std::vector<CoordPoint>{{93, 50}}));
  EXPECT_EQ(Position(), CoordPoint(7, 50));

  // Positions of axes the host scrolls are what the scrollers were last told: none yet.
  scroll->SetScrollFlag(ScrollView::kHorizontalScrollHandledExternally, true);
  EXPECT_EQ(Position(), CoordPoint(0, 50));
  scroll->Scroll(CoordPoint(40, 10), false);
  // The reported x comes from what the scroller was last told, now 40, while the content view's
  // own x stays at 7 because the library no longer moves it. On the y axis both agree at 60.
  EXPECT_EQ(Position(), CoordPoint(40, 60));
  EXPECT_EQ(delegate.content->GetCurScrollPos(), CoordPoint(7, 60));
}

TEST_F(ScrollViewTest, SettingsMoveByViewportsLinesAndToTheLimits) {
  Make();
  using S = ScrollView::ScrollSetting;
  // The first setting is for x, the second for y. A page here is the whole viewport, 285 by 185,
  // without the overlap a scroller's page leaves out.
  scroll->Scroll(S::kScrollPageForward, S::kScrollPageForward);
  EXPECT_EQ(Position(), CoordPoint(285, 185));
  // A line in these settings is 24, not the delegate's 7 or 11: 185 - 24 = 161, and further down
  // 285 + 24 = 309.
  scroll->Scroll(S::kScrollSettingNone, S::kScrollLineBack);
  EXPECT_EQ(Position(), CoordPoint(285, 161));
  scroll->Scroll(S::kScrollLineForward, S::kScrollPageBack);
  // A page back from 161 would give -24, so the position is held at the minimum of 0.
  EXPECT_EQ(Position(), CoordPoint(309, 0));
  scroll->Scroll(S::kScrollToEnd, S::kScrollToEnd);
  EXPECT_EQ(Position(), CoordPoint(715, 615));
  scroll->Scroll(S::kScrollToStart, S::kScrollToStart);
  EXPECT_EQ(Position(), CoordPoint(0, 0));
}

TEST(ScrollViewDeltaTest, TheMinimumDeltaBringsTheNearerEdgeInLeadingEdgeFirst) {
  // Covers 100 to 300 across and 100 to 200 down. A rectangle ending at 320 needs 320 - 300 = 20.
  // One from 250 to 550 would need 250 to show its end, which would push its start out of view, so
  // the delta stops at 250 - 100 = 150.
  const CoordRect viewport{100, 100, 200, 100};
  const struct {
    CoordRect rect;
    CoordPoint delta;
  } cases[] = {
      {{50, 120, 20, 20}, {-50, 0}},   // left of the viewport
      {{120, 120, 20, 20}, {0, 0}},    // inside
      {{50, 50, 400, 300}, {0, 0}},    // larger and covering it
      {{290, 120, 30, 20}, {20, 0}},   // across the right edge
      {{250, 120, 300, 20}, {150, 0}}, // longer than the viewport: its leading edge
      {{120, 50, 20, 20}, {0, -50}},   // above
      {{120, 190, 20, 40}, {0, 30}},   // across the bottom edge
  };
  for (const auto &c : cases) {
    using Zenth::operator<<;
    EXPECT_EQ(ScrollView::CalcMinimumScrollDeltaToRect(c.rect, viewport), c.delta) << c.rect;
  }
}

// Notes what it is asked to adjust.
class AdjustingView : public BaseBackedView {
public:
  void AdjustScrollRectOfDescendent(CoordRect &rect, const CoordRect &limit, IView *view) override {
    // The rectangle is passed by reference and may be changed by the base class, so it is copied
    // first; the record shows what this view was given, not what it made of it.
    adjusted.push_back({rect, limit, view});
    BaseBackedView::AdjustScrollRectOfDescendent(rect, limit, view);
  }
  struct Adjustment {
    CoordRect rect, limit;
    IView *view;
  };
  std::vector<Adjustment> adjusted;
};

TEST_F(ScrollViewTest, ADescendantsRectangleIsScrolledIntoViewAfterEachViewOnTheWayAdjustsIt) {
  delegate.has = {false, false};
  Make();
  auto group = IView::Create<AdjustingView>();
  group->SetFrame({500, 600, 100, 100}, CoordRect::kZero, Zenth::Coord::kZero);
  auto item = IView::Create<AdjustingView>();
  item->SetFrame({0, 0, 50, 50}, CoordRect::kZero, Zenth::Coord::kZero);
  group->AddChild(item);
  scroll->GetDocumentView()->AddChild(group);

  item->ScrollRectToVisible({0, 0, 50, 50}, true);
  // The item ends at (550, 650) in the document and the viewport is 300 x 200, as there are no
  // scrollers: 550 - 300 = 250 and 650 - 200 = 450.
  EXPECT_EQ(Position(), CoordPoint(250, 450)) << "its far corner meets the viewport's";
  ASSERT_EQ(item->adjusted.size(), 1u);
  // The limit is the viewport before the scroll, expressed in the item's own coordinates: the item
  // starts at (500, 600), so the viewport's origin is at (-500, -600) from there.
  EXPECT_EQ(item->adjusted[0].limit, CoordRect(-500, -600, 300, 200));
  ASSERT_EQ(group->adjusted.size(), 1u);
  EXPECT_EQ(group->adjusted[0].view, item.get());

  // The document view itself may trim a rectangle larger than the viewport.
  scroll->ScrollRectOfDescendentViewToVisible({100, 100, 1000, 1000}, scroll->GetDocumentView(),
                                              true);
  // At (250, 450) the viewport lies wholly inside the 1000 x 1000 rectangle, which by the minimum
  // delta rule would need no move. Trimming the rectangle is what brings the position to its
  // leading corner.
  EXPECT_EQ(Position(), CoordPoint(100, 100));
}

TEST_F(ScrollViewTest, TheWheelScrollsByLinesAndWhatItCannotUseGoesToTheParent) {
  Make();
  scroll->ScrollTo({0, 100}, false);
  EXPECT_TRUE(scroll->HandleOnScrollWheel({0, 2, 0}));
  EXPECT_EQ(Position(), CoordPoint(0, 78)) << "two lines of 11 up";
  EXPECT_TRUE(scroll->HandleOnScrollWheel({-3, 0, 0}));
  EXPECT_EQ(Position(), CoordPoint(3, 78)) << "x is not scaled";
  scroll->ScrollTo({0, 0}, false);
  // The position is already at the top, so the wheel is reported as unused. That answer lets
  // OnScrollWheel pass such an event on.
  EXPECT_FALSE(scroll->HandleOnScrollWheel({0, 1, 0})) << "nothing moved";

  const ConcreteMouseWheelEvent wheel(scroll.get(), 1.0, 0, {20, 20}, {0, -1, 0}, 0, 0);
  scroll->OnScrollWheel(&wheel);
  EXPECT_EQ(Position(), CoordPoint(0, 11));
  EXPECT_TRUE(parent->received.empty());

  // A disabled wheel leaves the position alone and the event goes to the parent. With the static
  // switch off it is not passed on either, and the parent's count stays at 1. The switch is shared
  // by all scroll views, so it is turned on again at once.
  scroll->EnableScrollWheel(false);
  scroll->OnScrollWheel(&wheel);
  EXPECT_EQ(Position(), CoordPoint(0, 11));
  ASSERT_EQ(parent->received.size(), 1u);
  EXPECT_EQ(parent->received[0].what, "wheel");
  ScrollView::s_scrollWheelEventPassingEnabled = false;
  scroll->OnScrollWheel(&wheel);
  ScrollView::s_scrollWheelEventPassingEnabled = true;
  EXPECT_EQ(parent->received.size(), 1u);

  scroll->EnableScrollWheel(true);
  delegate.allowInteractive = false;
  EXPECT_FALSE(scroll->HandleOnScrollWheel({0, -1, 0}));

  const ConcreteMouseMoveEvent move(scroll.get(), 1.0, 0, {20, 20});
  EXPECT_TRUE(scroll->HasEventPriority(nullptr, {0, 0}));
  EXPECT_TRUE(scroll->HasEventPriority(&wheel, {0, 0}));
  EXPECT_FALSE(scroll->HasEventPriority(&move, {0, 0}));
}

class OverlayScrollersTest : public ScrollViewTest {
protected:
  void SetUp() override {
    ScrollViewTest::SetUp();
    // The test clock is in place before Make, because laying out already starts the auto-hide
    // timer, and that timer has to run on the clock the tests advance.
    TBXUseTestHostClock(500 * NSEC_PER_SEC);
    delegate.behavior = kScrollerBehaviorWhileScrolling;
    delegate.styles = {kOverlay, kOverlay};
    Make();
  }
  bool Shown() { return Horizontal().IsVisible() && Vertical().IsVisible(); }
  // Not the opposite of Shown: when just one of the two scrollers is visible both answers are
  // false, so a pair that is half hidden fails either check.
  bool Hidden() { return !Horizontal().IsVisible() && !Vertical().IsVisible(); }
};

TEST_F(OverlayScrollersTest, ShowWhenScrollingAndHideSixTenthsOfASecondLater) {
  // Laying out showed them and started the timer.
  Advance(6 * kTenthOfASecond);
  ASSERT_TRUE(Hidden());
  scroll->Scroll(CoordPoint(0, 10), false);
  EXPECT_TRUE(Shown());
  EXPECT_NE(scroll->GetAutoHideTimerID(), 0u);
  // Half a second is still too early; the next tenth completes the delay of 0.6 seconds. When the
  // timer has fired its ID goes back to 0, which here means that none is pending.
  Advance(5 * kTenthOfASecond);
  EXPECT_TRUE(Shown());
  Advance(kTenthOfASecond);
  EXPECT_TRUE(Hidden());
  EXPECT_EQ(scroll->GetAutoHideTimerID(), 0u);
}

TEST_F(OverlayScrollersTest, NoHidingWhileAWheelGestureOrItsMomentumGoesOn) {
  Advance(6 * kTenthOfASecond);
  struct Phases {
    int phase, momentum;
    bool hides;
  };
  // In the first five rows the gesture or its momentum is still going on, so no timer may start.
  // An ended or stationary phase starts it, as the wheel will bring nothing more.
  const Phases cases[] = {
      {kEventPhaseBegan, 0, false}, {kEventPhaseChanged, 0, false},  {32, 0, false},
      {0, kEventPhaseBegan, false}, {0, kEventPhaseChanged, false},  {kEventPhaseEnded, 0, true},
      {0, kEventPhaseEnded, true},  {kEventPhaseStationary, 0, true}};
  for (const Phases &c : cases) {
    SCOPED_TRACE(testing::Message() << "phase " << c.phase << " momentum " << c.momentum);
    // Every row starts from the same position with both scrollers hidden, so the scrollers seen
    // after the wheel were shown by that wheel event.
    scroll->ScrollTo({0, 300}, false);
    Advance(6 * kTenthOfASecond);
    ASSERT_TRUE(Hidden());
    // The point (100, 100) in the window lies inside the scroll view, which covers (10, 10) to
    // (310, 210). One line up takes the position from 300 to 300 - 11 = 289.
    events->SystemEventRelativeToView_ScrollWheel(window.get(), 0, {100, 100}, 1.0, {0, 1, 0},
                                                  c.phase, c.momentum);
    EXPECT_EQ(Position(), CoordPoint(0, 289)) << "the wheel reached the scroll view";
    EXPECT_TRUE(Shown());
    EXPECT_EQ(scroll->GetAutoHideTimerID() != 0, c.hides);
    Advance(6 * kTenthOfASecond);
    EXPECT_EQ(Hidden(), c.hides);
    // Rows that do not hide leave the scrollers visible with no timer to remove them, so they are
    // hidden by hand before the next row.
    scroll->ShowHoriScroller(false);
    scroll->ShowVertScroller(false);
  }
}

TEST_F(OverlayScrollersTest, ThePointerOverAScrollerKeepsItAndLeavingStartsTheTimerAgain) {
  scroll->Scroll(CoordPoint(0, 10), false);
  // Entering cancels the timer the scroll has just started; the second scroll must not start a new
  // one while the pointer stays.
  scroll->OnMouseEnteredScroller();
  EXPECT_EQ(scroll->GetAutoHideTimerID(), 0u);
  scroll->Scroll(CoordPoint(0, 10), false);
  EXPECT_EQ(scroll->GetAutoHideTimerID(), 0u) << "no auto-hide while the pointer is there";
  Advance(12 * kTenthOfASecond);
  EXPECT_TRUE(Shown());
  // Leaving starts a whole new delay: the 1.2 seconds spent over the scroller do not count towards
  // it.
  scroll->OnMouseExitedScroller();
  EXPECT_NE(scroll->GetAutoHideTimerID(), 0u);
  Advance(6 * kTenthOfASecond);
  EXPECT_TRUE(Hidden());
}

// Records fills: colour and rectangle.
class FillLog : public NullGraphics {
public:
  void SetFillColor(const igColor &colour) override { fill = colour; }
  // A fill does not carry its colour, so the colour set last is stored with each rectangle; a
  // later SetFillColor cannot change what was recorded.
  void DrawRect(int mode, const CoordRect &rect) override { rects.push_back({mode, rect, fill}); }
  struct Fill {
    int mode;
    CoordRect rect;
    igColor colour;
  };
  igColor fill;
  std::vector<Fill> rects;
};

TEST_F(ScrollViewTest, DrawsGreyDescribesItselfAndWidensByTheOverdraw) {
  Make({0, 0, 1000, 800}, true);
  FillLog log;
  scroll->DrawView(&log, {0, 0, 10, 10});
  ASSERT_EQ(log.rects.size(), 1u);
  EXPECT_EQ(log.rects[0].mode, 2);
  // The whole 300 x 200 is filled although only a 10 x 10 part was passed to DrawView.
  EXPECT_EQ(log.rects[0].rect, CoordRect(0, 0, 300, 200));
  EXPECT_EQ(log.rects[0].colour, igColor(0.9f, 0.9f, 0.9f, 1.0f));

  EXPECT_FALSE(scroll->Automation_IsIgnored());
  EXPECT_EQ(scroll->Automation_GetViewType(), IView::kViewTypeScrollArea);
  EXPECT_EQ(scroll->Automation_GetMeaningfulTitleForUserAsUTF8String(), "");
  EXPECT_EQ(scroll->GetEnclosingScrollView(), scroll.get());
  EXPECT_TRUE(scroll->GetImageCacheKey().empty());

  scroll->ScrollTo({20, 30}, false);
  EXPECT_EQ(scroll->GetOverdrawBounds(), CoordRect(20, 30, 285, 185));
  // The overdraw is static and shared by all scroll views, so it is saved here and put back at the
  // end of the test.
  const CoordPoint saved = ScrollView::kOverdraw;
  ScrollView::kOverdraw = {0.5, 0.25};
  // Along x, 20 - 142.5 is below zero, so the origin becomes 0 while the width remains 285 + 2 x
  // 142.5 = 570. The height is 185 + 2 x 46.25 = 277.5.
  EXPECT_EQ(scroll->GetOverdrawBounds(), CoordRect(0, 0, 570, 277.5))
      << "widened by half a width and a quarter height a side, the origin kept at 0 or more";
  const CoordRect explicitBounds = scroll->GetExplicitBounds();
  // These bounds widen by shares of the scroll view's own 300 x 200, not of the viewport: 150 and
  // 50 a side. Their origin is not held at 0.
  EXPECT_EQ(scroll->GetExplicitBoundsForVisibility(),
            CoordRect(explicitBounds.x - 150, explicitBounds.y - 50, 600, 300));
  const std::string text = scroll->DebugStr(false, true);
  EXPECT_EQ(text.front(), '[');
  EXPECT_EQ(text.back(), ']');
  EXPECT_NE(text.find(" scrollPos: {20, 30} maxPos: {715, 615} overdrawBounds: "),
            std::string::npos)
      << text;
  ScrollView::kOverdraw = saved;
}

// What the native half of the scroll view is asked, recorded in place of the platform's
// answers; the table is put back as it was when the recorder goes.
class NativeHalfRecorder {
public:
  // The table is copied before its entries are replaced. The replacements capture nothing and find
  // the recorder through the static pointer, so one recorder may exist at a time: a second would
  // take over the pointer and clear it when it goes.
  NativeHalfRecorder() : saved_(platformServices()) {
    current = this;
    PlatformServices &services = platformServices();
    services.createNativeScrollView = [](ScrollView &view) {
      current->calls.push_back("create");
      // Giving the view a native view is what makes a second CreateNativeViewIfNeeded do nothing,
      // as the "made once" check expects.
      view.SetNativeView(current->nativeView.get());
    };
    services.showNativeScroller = [](ScrollView &, int orientation, bool show) {
      current->calls.push_back("show " + std::to_string(orientation) + (show ? " yes" : " no"));
      // Remembered so that the visibility question below answers as a real scroller would; the
      // scroll view learns from it which scrollers have changed.
      current->shown[orientation] = show;
    };
    services.isNativeScrollerVisible = [](const ScrollView &, int orientation) {
      return current->shown[orientation];
    };
    services.updateNativeScrollPosition = [](ScrollView &view) {
      using Zenth::operator<<;
      std::ostringstream text;
      text << "position " << view.GetCurScrollPos();
      current->calls.push_back(text.str());
    };
    services.updateNativeContentSize = [](ScrollView &) {
      current->calls.push_back("content size");
    };
    services.repositionNativeSubviews = [](ScrollView &) {
      current->calls.push_back("reposition");
    };
    services.cleanUpNativeScrollView = [](ScrollView &view) {
      current->calls.push_back("clean up");
      view.SetNativeView(nullptr);
    };
  }
  ~NativeHalfRecorder() {
    platformServices() = saved_;
    current = nullptr;
  }

  static inline NativeHalfRecorder *current = nullptr;
  NSRef<NSView *> nativeView = NSObject::make<NSView>(NSMakeRect(0, 0, 300, 200));
  std::vector<std::string> calls;
  std::array<bool, 2> shown{false, false};

private:
  PlatformServices saved_;
};

TEST_F(ScrollViewTest, TheNativeHalfIsAskedOnlyForAScrollViewThatHasANativeView) {
  NativeHalfRecorder native;
  // Views are attached after Init, as a host does: construction alone wants a native view.
  auto make = [&](RecordingDelegate &viewDelegate, bool wantsNativeView) {
    auto view = IView::Create<ScrollView>();
    viewDelegate.has = {false, false};
    viewDelegate.behavior = kScrollerBehaviorAutomatic;
    // Init comes before the frame and the parent here, and the delegate makes no scrollers of its
    // own, so any scroller reported as visible belongs to the native half.
    view->Init(&viewDelegate, true, nullptr, wantsNativeView, {}, {});
    view->SetFrame({10, 10, 300, 200}, CoordRect::kZero, Zenth::Coord::kZero);
    parent->AddChild(view);
    view->CreateNativeViewIfNeeded();
    return view;
  };
  RecordingDelegate plainDelegate;
  auto plain = make(plainDelegate, false);
  plain->SetDocumentBounds({0, 0, 1000, 800});
  plain->Scroll(CoordPoint(0, 10), true);
  // The plain view went through a change of bounds and a scroll without reaching the table once,
  // even though the table was ready to answer.
  EXPECT_TRUE(native.calls.empty());
  EXPECT_FALSE(plain->IsVertScrollerVisible());

  RecordingDelegate nativeDelegate;
  auto nativeScroll = make(nativeDelegate, true);
  nativeScroll->CreateNativeViewIfNeeded();
  EXPECT_EQ(std::count(native.calls.begin(), native.calls.end(), "create"), 1) << "made once";
  native.calls.clear();
  nativeScroll->SetDocumentBounds({0, 0, 1000, 100});
  // The width of 1000 needs a scroller in 300 and the height of 100 fits in 200. Both scrollers
  // are settled first, then the subviews are placed, then the content size is handed over. Only
  // the horizontal one really changed, hence the single report of 1.
  EXPECT_EQ(native.calls,
            (std::vector<std::string>{"show 0 yes", "show 1 no", "reposition", "content size"}));
  EXPECT_TRUE(nativeScroll->IsHoriScrollerVisible());
  EXPECT_FALSE(nativeScroll->IsVertScrollerVisible());
  EXPECT_EQ(nativeDelegate.visibilityChanges, std::vector<int>{1});

  // AppKit moves and redraws the pixels of a native scroll view: nothing is registered.
  native.calls.clear();
  window->registrations.clear();
  nativeScroll->Scroll(CoordPoint(30, 0), true);
  nativeScroll->Scroll(CoordPoint(30, 0), false);
  // Both scrolls move the view, to 30 and then 60, and both reach the delegate. Only the first,
  // called with true, sends its position to the native half.
  EXPECT_EQ(native.calls, std::vector<std::string>{"position {30, 0}"});
  EXPECT_TRUE(window->registrations.empty());
  EXPECT_EQ(nativeScroll->GetCurScrollPos(), CoordPoint(60, 0));
  EXPECT_EQ(nativeDelegate.positionChanges, 2);

  nativeScroll->CleanUpNativeView();
  EXPECT_EQ(native.calls.back(), "clean up");
  EXPECT_EQ(nativeScroll->GetNativeView(), nullptr);
}

// A document view that notes the rectangles it is asked to redraw.
class InvalidationWitness : public BaseBackedView {
public:
  void NeedsDisplayInRect(const CoordRect &rect, bool force) override {
    invalidated.push_back(rect);
    BaseBackedView::NeedsDisplayInRect(rect, force);
  }
  std::vector<CoordRect> invalidated;
};

TEST_F(ScrollViewTest, InsideANativeScrollViewAScrollRedrawsAllOfTheContentView) {
  // An outer scroll view whose viewport shows only the top 50 units of the inner one.
  delegate.has = {false, false};
  Make();
  auto inner = IView::Create<ScrollView>();
  RecordingDelegate innerDelegate;
  innerDelegate.has = {false, false};
  auto document = IView::Create<InvalidationWitness>();
  inner->Init(&innerDelegate, false, document.get(), false, {}, {});
  // The inner view starts at 150 in an outer viewport that is 200 high, so 50 of its 200 units can
  // be seen.
  inner->SetFrame({0, 150, 200, 200}, CoordRect::kZero, Zenth::Coord::kZero);
  scroll->GetDocumentView()->AddChild(inner);
  inner->SetDocumentBounds({0, 0, 1000, 800});
  auto redrawn = [&] {
    // Cleared before each scroll, so the returned list holds the redraws of that one scroll and
    // nothing from the setup or an earlier call.
    document->invalidated.clear();
    inner->Scroll(CoordPoint(0, 10), false);
    return document->invalidated;
  };
  const CoordRect first = redrawn().at(0);
  EXPECT_EQ(first.height, 50.0) << "what is visible";
  NSRef<NSView *> nativeView = NSObject::make<NSView>(NSMakeRect(0, 0, 300, 200));
  scroll->SetNativeView(nativeView.get());
  // This is the second scroll by 10, so the viewport now starts at 20 in the document. The full
  // height of 200 is redrawn, although the outer view still shows just 50 of it.
  EXPECT_EQ(redrawn(), std::vector<CoordRect>{CoordRect(0, 20, 200, 200)}) << "all of it";
  scroll->SetNativeView(nullptr);
}

TEST_F(ScrollViewTest, TheContentViewCountsAsVisibleWithTheOverdraw) {
  delegate.has = {false, false};
  Make();
  IScrollableContentView *content = scroll->GetContentView();
  const CoordRect plain = content->GetExplicitBoundsForVisibility();
  const CoordPoint saved = ScrollView::kOverdraw;
  ScrollView::kOverdraw = {0.1, 0.5};
  // The overdraw is read at the time of the question, with no new layout in between. Of the 300 x
  // 200 view, 0.1 is 30 and 0.5 is 100 for each side, so the size grows by 60 and 200.
  EXPECT_EQ(content->GetExplicitBoundsForVisibility(),
            CoordRect(plain.x - 30, plain.y - 100, plain.width + 60, plain.height + 200));
  ScrollView::kOverdraw = saved;
}

} // namespace
