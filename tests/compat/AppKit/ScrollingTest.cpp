// Scrolling in the headless interface: scrollers' parts, clicks and knob drags, scroll views that
// follow the wheel with their live-scroll and bounds-changed notifications, tracking areas the
// pointer crosses, hiding and live-resize notices, and observers registered with a selector.
#include "AppKitTestSupport.h"

#include <Foundation/NSNotificationCenter.h>

namespace appkit_test {
namespace {

// The fixture adds only a teardown to the shared one. The preferred scroller style is set through
// a static call rather than on one scroller, so a test that changed it would otherwise pass its
// choice on to the next.
class Scrolling : public AppKitTest {
protected:
  void TearDown() override {
    NSScroller::TBXSetPreferredScrollerStyle(NSScrollerStyleLegacy);
    AppKitTest::TearDown();
  }
};

// Notes the notifications it hears, by name.
class Listener : public NSObject {
public:
  void heard(NSNotification *notification) { names.push_back(utf8(notification->name())); }
  std::vector<std::string> names;
};

// Orientation follows the longer side of the frame, and one point is enough: 10 by 11 is vertical,
// 10 by 9 is not.
TEST_F(Scrolling, ScrollersTakeTheirOrientationFromTheFrameAndFindTheirParts) {
  NSRef<NSScroller *> tall = NSObject::make<NSScroller>(NSMakeRect(0, 0, 10, 11));
  NSRef<NSScroller *> wide = NSObject::make<NSScroller>(NSMakeRect(0, 0, 10, 9));
  EXPECT_TRUE(tall->isVertical());
  EXPECT_FALSE(wide->isVertical());

  NSRef<NSWindow *> window = makeWindow("Parts", NSMakeRect(0, 0, 200, 300));
  // With a frame 200 high, a knob proportion of 0.25 gives a knob of 0.25 * 200 = 50. The
  // remaining 150 is its travel, so the value 0.5 puts its top at 75.
  NSRef<NSScroller *> scroller = NSObject::make<NSScroller>(NSMakeRect(100, 0, 15, 200));
  window->contentView()->addSubview(scroller.get());
  scroller->setKnobProportion(0.25);
  scroller->setDoubleValue(0.5);
  // The knob is 50 long and stands half way along its travel of 150 (the scroller is flipped).
  EXPECT_TRUE(NSEqualRects(scroller->rectForPart(NSScrollerKnob), NSMakeRect(0, 75, 15, 50)));
  // testPart: takes a point in window coordinates, so each y in the scroller is converted first,
  // with a null view standing for the window. This is why the scroller has to be inside a window
  // here.
  const auto atY = [&](CGFloat y) {
    return scroller->testPart(scroller->convertPointToView(NSMakePoint(7, y), nullptr));
  };
  // The knob covers 75 to 125, so 10 lies before it, 100 on it and 190 after it.
  EXPECT_EQ(atY(10), NSScrollerDecrementPage);
  EXPECT_EQ(atY(100), NSScrollerKnob);
  EXPECT_EQ(atY(190), NSScrollerIncrementPage);
  // The value stays at 1 from here on, which matters to the checks below: the knob is at the far
  // end of its travel.
  scroller->setDoubleValue(7);
  EXPECT_EQ(scroller->doubleValue(), 1.0) << "values are clamped";
  scroller->setKnobProportion(1);
  EXPECT_EQ(atY(100), NSScrollerKnobSlot) << "a knob filling the slot is no knob";
  scroller->setKnobProportion(0.25);
  // The knob is 50 long again and, at value 1, covers 150 to 200. An enabled scroller would have a
  // paging area at 100, so having no part there comes from being disabled.
  scroller->setEnabled(false);
  EXPECT_EQ(atY(100), NSScrollerNoPart);
}

TEST_F(Scrolling, ClicksPageAndKnobDragsSendTheActionAtEachStep) {
  NSRef<NSWindow *> window = makeWindow("Drag", NSMakeRect(0, 0, 300, 100));
  NSRef<NSScroller *> scroller = NSObject::make<NSScroller>(NSMakeRect(0, 0, 215, 15));
  window->contentView()->addSubview(scroller.get());
  scroller->setKnobProportion(0.2); // a knob of 43 with 172 to travel
  ActionRecorder recorder;
  // Value and part are both read while the action runs, which shows that the scroller has updated
  // them before it calls its target.
  std::vector<std::pair<double, NSScrollerPart>> seen;
  recorder.onAction = [&](const SEL &, NSObject *) {
    seen.emplace_back(scroller->doubleValue(), scroller->hitPart());
  };
  scroller->setTarget(&recorder);
  scroller->setAction("scrolled:");

  // Each fraction is one step of the drag and must send one action. The size is asserted first
  // because the lines after it index into the list.
  ASSERT_TRUE(TBXDragScrollerKnob(scroller.get(), {0.25, 0.5, 1.0}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NEAR(seen[0].first, 0.25, 1e-9);
  EXPECT_NEAR(seen[1].first, 0.5, 1e-9);
  EXPECT_EQ(seen[2], std::make_pair(1.0, NSScrollerKnob));

  seen.clear();
  // The drag left the value at 1, so the knob covers 172 to 215 along the slot. A press at x = 10
  // is therefore before the knob and pages backwards. The event wants its location in window
  // coordinates.
  NSRef<NSEvent *> down = NSObject::make<NSEvent>(NSEventTypeLeftMouseDown,
                                                  scroller->convertPointToView({10, 7}, nullptr), 0,
                                                  window.get(), 1, u"");
  window->sendEvent(down.get(), scroller.get());
  // One press sends one action, and hitPart() already names the paging area when it arrives.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].second, NSScrollerDecrementPage);
}

TEST_F(Scrolling, TheWheelMovesTheClipViewWithinTheDocumentAndBracketsTheUsersScroll) {
  NSRef<NSWindow *> window = makeWindow("Wheel", NSMakeRect(0, 0, 300, 300));
  NSRef<NSScrollView *> scrollView = NSObject::make<NSScrollView>(NSMakeRect(0, 0, 200, 100));
  // The document is 400 high and the visible part 100, so the clip view's origin can go from 0 to
  // 300. The numbers below all rest on this range.
  NSRef<NSView *> document = NSObject::make<NSView>(NSMakeRect(0, 0, 200, 400));
  scrollView->setDocumentView(document.get());
  scrollView->setHasVerticalScroller(true);
  window->contentView()->addSubview(scrollView.get());
  NSClipView *clip = scrollView->contentView();
  clip->setPostsBoundsChangedNotifications(true);
  NSRef<Listener *> listener = NSObject::make<Listener>();
  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  // The three live-scroll notices are posted by the scroll view and the bounds change by its clip
  // view, so the listener registers with a different object for each kind. One list collects them
  // all, which lets the test check their order across both senders.
  for (CFStringRef name :
       {NSScrollViewWillStartLiveScrollNotification, NSScrollViewDidLiveScrollNotification,
        NSScrollViewDidEndLiveScrollNotification})
    center->addObserver(listener.get(), &Listener::heard, name, scrollView.get());
  center->addObserver(listener.get(), &Listener::heard, NSViewBoundsDidChangeNotification, clip);

  // A wheel turn without a phase is a whole scroll by itself: the start and end notices surround
  // its single move. The bounds change is heard before the live-scroll notice that reports it.
  TBXScrollWheel(window.get(), NSMakePoint(50, 50), {0, -3, false, 0, 0});
  EXPECT_EQ(clip->bounds().origin.y, 30) << "three lines of 10 points";
  EXPECT_EQ(listener->names,
            (std::vector<std::string>{"NSScrollViewWillStartLiveScrollNotification",
                                      "NSViewBoundsDidChangeNotification",
                                      "NSScrollViewDidLiveScrollNotification",
                                      "NSScrollViewDidEndLiveScrollNotification"}));
  // The scroller follows the clip view: 30 of the 300 available gives 0.1, and 100 visible of 400
  // gives a knob of 0.25.
  EXPECT_NEAR(scrollView->verticalScroller()->doubleValue(), 0.1, 1e-9);
  EXPECT_NEAR(scrollView->verticalScroller()->knobProportion(), 0.25, 1e-9);

  listener->names.clear();
  // From 30 this delta would lead to 530, and the origin stops at 300. The scroll stays open after
  // this event, as its phase only began.
  TBXScrollWheel(window.get(), NSMakePoint(50, 50), {0, -500, true, NSEventPhaseBegan, 0});
  EXPECT_EQ(clip->bounds().origin.y, 300) << "a precise delta is in points, kept in the document";
  // The origin is already at 300, so this event adds neither a bounds change nor a live-scroll
  // notice. The one with the ended phase then closes the scroll, leaving one start and one end for
  // the three events.
  TBXScrollWheel(window.get(), NSMakePoint(50, 50), {0, -5, true, NSEventPhaseChanged, 0});
  TBXScrollWheel(window.get(), NSMakePoint(50, 50), {0, 0, true, NSEventPhaseEnded, 0});
  EXPECT_EQ(listener->names,
            (std::vector<std::string>{"NSScrollViewWillStartLiveScrollNotification",
                                      "NSViewBoundsDidChangeNotification",
                                      "NSScrollViewDidLiveScrollNotification",
                                      "NSScrollViewDidEndLiveScrollNotification"}))
      << "the move past the end changes nothing";

  // Removing by observer alone drops all four registrations, whatever their name or object.
  center->removeObserver(listener.get());
  listener->names.clear();
  // The opposite direction takes the origin back by 30, from 300 to 270. Checking this shows that
  // the list is empty because nobody listens, not because nothing moved.
  TBXScrollWheel(window.get(), NSMakePoint(50, 50), {0, 3, false, 0, 0});
  EXPECT_TRUE(listener->names.empty()) << "a removed observer hears nothing";
  EXPECT_EQ(clip->bounds().origin.y, 270);
}

TEST_F(Scrolling, SelectorObserversAreHeldWeakly) {
  NSRef<NSNotificationCenter *> center = NSNotificationCenter::defaultCenter();
  NSRef<NSView *> view = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  NSRef<NSView *> other = NSObject::make<NSView>(NSMakeRect(0, 0, 10, 10));
  view->setPostsBoundsChangedNotifications(true);
  other->setPostsBoundsChangedNotifications(true);
  // The centre is shared by the whole process and may already hold other observers, so the count
  // is compared with this starting point.
  const size_t before = center->TBXObserverCount();
  {
    NSRef<Listener *> listener = NSObject::make<Listener>();
    center->addObserver(listener.get(), &Listener::heard, NSViewBoundsDidChangeNotification,
                        view.get());
    // This view posts the same notification, but the listener registered for the other one, so
    // only one of the three calls in this block is heard.
    other->setBoundsOrigin(NSMakePoint(1, 1));
    view->setBoundsOrigin(NSMakePoint(1, 1));
    view->setBoundsOrigin(NSMakePoint(1, 1)); // no move, no notification
    EXPECT_EQ(listener->names.size(), 1u) << "filtered by object";
  }
  view->setBoundsOrigin(NSMakePoint(2, 2)); // the listener has gone: nothing is called
  // The registration itself is still counted after its listener has gone. Posting passes over it
  // but does not take it out.
  EXPECT_EQ(center->TBXObserverCount(), before + 1);
}

// Notes what its tracking area and the view hierarchy tell it.
class TrackedView : public NSView {
public:
  using NSView::NSView;
  // The old area is removed before the new one is added, otherwise each update would leave one
  // more behind and a crossing could be reported more than once. The new area is built from the
  // bounds at that moment. On the first call there is nothing to remove.
  void updateTrackingAreas() override {
    if (area)
      removeTrackingArea(area.get());
    area = NSObject::make<NSTrackingArea>(
        bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways, this);
    addTrackingArea(area.get());
    heard.push_back("update");
  }
  void mouseEntered(NSEvent *) override { heard.push_back("entered"); }
  void mouseExited(NSEvent *) override { heard.push_back("exited"); }
  void viewDidHide() override { heard.push_back("hide"); }
  void viewDidUnhide() override { heard.push_back("unhide"); }
  void viewWillStartLiveResize() override {
    // The flag is read inside the callback, so "start live" proves that the view already counts as
    // being in a live resize when it is told of the start.
    heard.push_back(inLiveResize() ? "start live" : "start");
  }
  void viewDidEndLiveResize() override { heard.push_back("end"); }
  NSRef<NSTrackingArea *> area;
  std::vector<std::string> heard;
};

TEST_F(Scrolling, ThePointerCrossesTrackingAreasAndViewsHearOfHidingAndLiveResizes) {
  NSRef<NSWindow *> window = makeWindow("Track", NSMakeRect(0, 0, 300, 200),
                                        NSWindowStyleMaskTitled | NSWindowStyleMaskResizable);
  // The box puts an ancestor between the window and the tracked view, so that hiding the ancestor
  // and hiding the view can be told apart. The view joins the box before the box joins the window,
  // and only the second step asks for tracking areas.
  NSRef<NSView *> box = NSObject::make<NSView>(NSMakeRect(0, 0, 300, 200));
  NSRef<TrackedView *> tracked = NSObject::make<TrackedView>(NSMakeRect(100, 50, 40, 40));
  box->addSubview(tracked.get());
  window->contentView()->addSubview(box.get());
  EXPECT_EQ(tracked->heard, std::vector<std::string>{"update"}) << "on arriving in a window";
  tracked->heard.clear();

  TBXMovePointerInto(tracked.get());
  TBXMovePointer(window.get(), NSMakePoint(110, 60)); // still inside: nothing new
  // mouseLocation() answers in screen coordinates. Converting an empty rectangle at that point
  // back through the window must give the point the pointer was moved to.
  const NSPoint screen = NSEvent::mouseLocation();
  EXPECT_TRUE(NSEqualPoints(window->convertRectFromScreen(NSRect{screen, {}}).origin,
                            NSMakePoint(110, 60)));
  TBXMovePointerOutOf(tracked.get());
  // The view hears only of changes to whether it is hidden in effect. Hiding the box hides it too,
  // its own flag then changes nothing, and clearing that flag last makes it visible again: one
  // "hide" and one "unhide" for four calls.
  box->setHidden(true);
  tracked->setHidden(true);
  box->setHidden(false); // the view is still hidden itself: it hears nothing
  tracked->setHidden(false);
  EXPECT_EQ(tracked->heard, (std::vector<std::string>{"entered", "exited", "hide", "unhide"}));

  tracked->heard.clear();
  EXPECT_TRUE(TBXLiveResize(window.get(), NSMakeSize(320, 220)));
  EXPECT_EQ(tracked->heard, (std::vector<std::string>{"start live", "end"}));
}

} // namespace
} // namespace appkit_test
