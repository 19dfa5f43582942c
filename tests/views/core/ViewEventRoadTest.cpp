// The road of one click through views: synthesized clicks, events passed on to parents and other
// views, captures and hooks asked of views, cursors, and drags that end what the pointer started.
#include "EventTestSupport.h"

#include "views/core/ConcreteMouseEvents.h"
#include "views/core/ConcreteTextInputEvents.h"

#include <gtest/gtest.h>

namespace {

using Journal = std::vector<std::string>;
using Zenth::CoordPoint;

// The parent starts at (10, 10) and the child at (5, 5) inside it, so the child covers (15, 15) to
// (35, 35) in the window. A point such as (20, 20) hits the child, while (50, 50) misses it and
// hits the parent directly.
class ViewEventRoadTest : public EventSystemTest {
protected:
  void SetUp() override {
    EventSystemTest::SetUp();
    top->AddChild(parent);
    parent->AddChild(child);
  }

  std::shared_ptr<EventProbeView> parent = Probe("P", {10, 10, 80, 80});
  // Handles nothing: what reaches it goes on to its parent.
  std::shared_ptr<BaseBackedView> child = [] {
    auto view = IView::Create<BaseBackedView>();
    view->SetFrame({5, 5, 20, 20}, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
    return view;
  }();
};

// The hook sees the press and the release before the view does and lets both go on. The window's
// (50, 50) arrives as (40, 40), because the parent starts at (10, 10).
TEST_F(ViewEventRoadTest, ASynthesizedClickIsAPressAndAReleaseThroughHooksAndCaptures) {
  auto hook = Probe("H", {0, 0, 5, 5});
  top->AddChild(hook);
  hook->PushOntoEventHookChain();
  top->SynthesizeMouseButtonClick(top.get(), {50, 50}, 0, kEventModifierCommand);
  EXPECT_EQ(journal, (Journal{"H hooked down", "P down", "H hooked up", "P up"}));
  for (const ReceivedEvent &seen : parent->received) {
    EXPECT_EQ(seen.clickCount, 1);
    EXPECT_TRUE(seen.synthesized);
    EXPECT_EQ(seen.timeStamp, 0.0);
    EXPECT_EQ(seen.location, CoordPoint(40, 40));
    EXPECT_EQ(seen.modifiers, kEventModifierCommand);
  }
  EXPECT_EQ(parent->beginMouseTracking, 1);
  // The release has ended the capture, so a synthesized click leaves no state behind.
  EXPECT_EQ(events->GetViewWithMouseCapture(), nullptr);

  journal.clear();
  // The same click in two halves, which lets the test look between them: the button counts as down
  // until the release is synthesized.
  pictor->SynthesizeMouseButtonDown(top.get(), {50, 50}, 0, 0);
  EXPECT_TRUE(events->AnyMouseButtonDown());
  EXPECT_TRUE(IView::AnyMouseButtonDown(pictor));
  pictor->SynthesizeMouseButtonUp(top.get(), {50, 50}, 0, 0);
  EXPECT_EQ(journal, (Journal{"H hooked down", "P down", "H hooked up", "P up"}));
  hook->RemoveFromEventHookChain();
}

TEST_F(ViewEventRoadTest, AViewThatDoesNotHandleAnEventPassesItToItsParent) {
  // Every pointer event here lands on the child, which handles none of them, so whatever the
  // journal holds has come up through the parent.
  events->SystemEventRelativeToView_MouseDown(top.get(), 0, {20, 20}, 0, 1.0, 1, false);
  // Moving from (20, 20) to (23, 24) with the button down starts a drag, so this one call yields
  // both a drag begin and a drag.
  events->SystemEventRelativeToView_MouseMove(top.get(), 0, {23, 24}, 1.0, false);
  events->SystemEventRelativeToView_MouseUp(top.get(), 0, {23, 24}, 0, 1.0, 1, false);
  events->SystemEventRelativeToView_ScrollWheel(top.get(), 0, {20, 20}, 1.0, {0, 1, 0}, 0, 0);
  events->SystemEventRelativeToView_Gesture(top.get(), 1, {20, 20}, 1.0, 0, {0, 0});
  // Key events go to the view with the keyboard, not to the one under the pointer; with the child
  // holding it, they too must climb to the parent.
  child->CaptureKeyboard();
  events->SystemEventRelativeToView_KeyDown(top.get(), 0, nullptr, nullptr, "a", "a", 0, 1.0);
  events->SystemEventRelativeToView_KeyUp(top.get(), 0, "a", "a", 0, 1.0);
  events->SystemEventRelativeToView_KeyModifiersChanged(top.get(), 0, 1.0);
  // Text input stays with the view it was meant for.
  events->SystemEventRelativeToView_TextInsertion(top.get(), 1.0, "a", 0, true, nullptr, nullptr,
                                                  false, 0, 0);
  EXPECT_EQ(journal, (Journal{"P down", "P drag begin", "P drag", "P drag end", "P up", "P wheel",
                              "P gesture", "P key down", "P key up", "P modifiers changed"}));
  // In the parent's coordinates: the child sits at (15, 15) in the window.
  EXPECT_EQ(parent->received[0].location, CoordPoint(10, 10));
  // Entry 2 is the drag: (23, 24) in the window less the parent's (10, 10).
  EXPECT_EQ(parent->received[2].location, CoordPoint(13, 14));
  // The wheel's location is passed on as it is.
  EXPECT_EQ(parent->received[5].location, CoordPoint(5, 5));
  EXPECT_EQ(parent->received[6].location, CoordPoint(10, 10));
}

// The point (1, 2) in the child is (16, 17) in the window, and less the other view's origin of
// (50, 50) that is (-34, -33). The result may lie outside the target, since passing does no hit
// test. The time stamp is carried over.
TEST_F(ViewEventRoadTest, PassingAnEventHandsOnAConvertedCopyToALiveTargetOnly) {
  auto other = Probe("O", {50, 50, 10, 10});
  top->AddChild(other);
  ConcreteMouseMoveEvent move(child.get(), 3.0, 0, {1, 2});
  child->PassEventToView(&move, other.get());
  EXPECT_EQ(journal, (Journal{"O move"}));
  EXPECT_EQ(other->received[0].location, CoordPoint(-34, -33));
  EXPECT_EQ(other->received[0].timeStamp, 3.0);

  // A null target and a view outside any window receive nothing, and a text insertion is not
  // passed on even to a valid target; the journal stays at one entry.
  child->PassEventToView(&move, nullptr);
  auto orphan = Probe("X", {0, 0, 10, 10});
  child->PassEventToView(&move, orphan.get());
  ReleaseCounter counter;
  ConcreteTextInputInsertEvent insert(child.get(), 1.0, "t", 0, false, &counter,
                                      &ReleaseCounter::Release, false, 0, 0);
  child->PassEventToView(&insert, other.get());
  EXPECT_EQ(journal.size(), 1u);
  // Passing must not run the release callback: the insertion event is still alive here and its
  // data still belongs to it.
  EXPECT_EQ(counter.releases, 0);
}

TEST_F(ViewEventRoadTest, ViewsTakeAndReleaseOnlyTheirOwnCaptures) {
  parent->CaptureMouse();
  EXPECT_EQ(IView::GetMouseCapture(), parent.get());
  // The parent holds the mouse but is no descendant of the child, so the child takes it over.
  child->CaptureMouseUnlessOwnedByDescendant();
  EXPECT_EQ(IView::GetMouseCapture(), child.get());
  // Now the holder is a descendant of the parent, so the request changes nothing.
  parent->CaptureMouseUnlessOwnedByDescendant();
  EXPECT_EQ(IView::GetMouseCapture(), child.get());
  // A view that does not hold the capture cannot release it for the one that does.
  parent->ReleaseMouse();
  EXPECT_EQ(IView::GetMouseCapture(), child.get());
  child->ReleaseMouse();
  EXPECT_EQ(IView::GetMouseCapture(), nullptr);
  EXPECT_FALSE(events->IsMouseCaptured());

  // The keyboard follows the same rules, and capturing it also makes the child the keyboard view
  // of its window.
  child->CaptureKeyboard();
  parent->CaptureKeyboardUnlessOwnedByDescendant();
  EXPECT_EQ(IView::GetKeyboardCapture(), child.get());
  parent->ReleaseKeyboard();
  EXPECT_EQ(IView::GetKeyboardCapture(), child.get());
  EXPECT_EQ(events->GetKeyboardViewForTopLevelView(top->ID()), child.get());
  // Cleaning up for a view forgets the keyboard view of its window, not the explicit capture.
  IView::CleanupEventSystem(child.get(), pictor);
  EXPECT_EQ(events->GetKeyboardViewForTopLevelView(top->ID()), nullptr);
  EXPECT_EQ(IView::GetKeyboardCapture(), child.get());
  child->ReleaseKeyboard();
  EXPECT_EQ(IView::GetKeyboardCapture(), nullptr);
}

TEST_F(ViewEventRoadTest, AnEnabledDefaultCursorIsShownAtOnce) {
  // While the default cursor is disabled it is only stored. Enabling it does not show it either:
  // the window sees just the 5 set afterwards, never the 4.
  parent->SetDefaultCursor(4);
  EXPECT_TRUE(top->cursors.empty());
  parent->SetDefaultCursorEnabled(true);
  parent->SetDefaultCursor(5);
  EXPECT_EQ(top->cursors, (std::vector<int>{5}));
  // The child has set no cursor and answers with its parent's.
  EXPECT_EQ(child->GetMouseCursor(), 5);
}

TEST_F(ViewEventRoadTest, ADragEndsWhatThePointerStartedBeforeTheWindowBeginsIt) {
  parent->receivesEnterLeave = true;
  events->SystemEventRelativeToView_MouseDown(top.get(), 0, {50, 50}, 0, 1.0, 1, false);
  // The pointer stays at the same point, so the move brings an enter but starts no drag of its
  // own.
  events->SystemEventRelativeToView_MouseMove(top.get(), 0, {50, 50}, 1.0, false);
  ASSERT_EQ(journal, (Journal{"P down", "P enter"}));
  // Both start with the opposite of what is expected, so the test also fails if the window's
  // callback never runs.
  bool buttonsDown = true;
  IView *capture = parent.get();
  // Samples the state at the moment the window begins the drag; looking after BeginDrag returns
  // would not prove the order.
  top->onBeginDrag = [&](IView *) {
    buttonsDown = events->AnyMouseButtonDown();
    capture = events->GetViewWithMouseCapture();
  };
  XInternalDragReference *drag = nullptr;
  EXPECT_TRUE(parent->BeginDrag(nullptr, drag, {0, 0}, nullptr));
  EXPECT_FALSE(buttonsDown);
  EXPECT_EQ(capture, nullptr);
  // The pointer's stay ends with a leave, while the pressed button is forgotten without an up
  // event reaching the view.
  EXPECT_EQ(journal, (Journal{"P down", "P enter", "P leave"}));

  // A view outside any window has nothing to begin the drag, so the call reports false.
  auto orphan = Probe("X", {0, 0, 10, 10});
  EXPECT_FALSE(orphan->BeginDrag(nullptr, drag, {0, 0}, nullptr));
}

} // namespace
