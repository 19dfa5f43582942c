// Pointer tracking: which view a pointer event goes to, presses and moves becoming drags, the
// views the pointer enters and leaves, the scroll wheel, gestures, tool tips and cursors, and
// handlers that clean up or leave the window halfway.
#include "EventTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Journal = std::vector<std::string>;
using Zenth::CoordPoint;

// Feeds window-level pointer events into the event system and compares the journal of what the
// probe views received, in order, with the expected one. Down, Up and Move pass a point in the
// window's coordinates; the system picks a target by hit test or mouse capture and converts the
// point to that view's coordinates. It remembers pressed buttons, which turn moves into drags, and
// the views the pointer is over, which decide who is entered and left. An expectation can
// therefore depend on earlier events, and clearing the journal does not reset that state.
class PointerTrackingTest : public EventSystemTest {
protected:
  void Down(const CoordPoint &at, int button = 0) {
    events->SystemEventRelativeToView_MouseDown(top.get(), 0, at, button, 1.0, 1, false);
  }
  void Up(const CoordPoint &at, int button = 0) {
    events->SystemEventRelativeToView_MouseUp(top.get(), 0, at, button, 1.0, 1, false);
  }
  // The noButton flag is the event's own word that no button is held, and it overrides presses
  // remembered from earlier.
  void Move(const CoordPoint &at, bool noButton = false) {
    events->SystemEventRelativeToView_MouseMove(top.get(), 0, at, 1.0, noButton);
  }
};

TEST_F(PointerTrackingTest, PressMoveAndReleaseMakeADragAndAPressAloneDoesNot) {
  auto view = Probe("V", {10, 10, 50, 50});
  top->AddChild(view);
  Down({20, 20});
  // The first move after a press yields both the beginning of the drag and a drag event. The
  // release then ends the drag before it reports the button.
  Move({23, 24});
  Up({23, 24});
  EXPECT_EQ(journal, (Journal{"V down", "V drag begin", "V drag", "V drag end", "V up"}));
  // The window point (20, 20) less the view's origin (10, 10) gives (10, 10), and the drag at (23,
  // 24) likewise becomes (13, 14).
  EXPECT_EQ(view->received[0].location, CoordPoint(10, 10));
  EXPECT_EQ(view->received[2].location, CoordPoint(13, 14));

  journal.clear();
  Down({20, 20});
  Up({20, 20});
  EXPECT_EQ(journal, (Journal{"V down", "V up"}));
}

TEST_F(PointerTrackingTest, AMoveToWhereTheButtonWentDownSendsNothingButStillEnters) {
  auto view = Probe("V", {10, 10, 50, 50});
  view->receivesEnterLeave = true;
  top->AddChild(view);
  Down({20, 20});
  // No distance was covered, so neither a move nor a drag is sent. The press did not enter the
  // view, so it is this call's tracking update that does.
  Move({20, 20});
  EXPECT_EQ(journal, (Journal{"V down", "V enter"}));
}

TEST_F(PointerTrackingTest, ASecondButtonStartsOverSoTheFirstEndsNoDrag) {
  auto view = Probe("V", {10, 10, 50, 50});
  top->AddChild(view);
  Down({20, 20}, 0);
  Move({23, 24});
  // This press drops the drag that button 0 began, so the release of button 0 is a bare button up.
  // Button 1 is never released, yet no button counts as down at the end.
  Down({23, 24}, 1);
  Up({23, 24}, 0);
  EXPECT_EQ(journal, (Journal{"V down", "V drag begin", "V drag", "V down", "V up"}));
  EXPECT_FALSE(events->AnyMouseButtonDown());
}

TEST_F(PointerTrackingTest, APointOutsideTheWindowHitsOnlyViewsThatRenderOutsideIt) {
  // The view spans 90 to 120 in a window that ends at 100, so (110, 110) is inside the view but
  // outside the window. Being unclipped by its parent is not enough for a hit; rendersOutside is
  // needed too.
  auto overhang = Probe("O", {90, 90, 30, 30});
  overhang->SetClippedByParent(false);
  top->AddChild(overhang);
  Down({110, 110});
  Up({110, 110});
  EXPECT_TRUE(journal.empty());
  overhang->rendersOutside = true;
  Down({110, 110});
  Up({110, 110});
  EXPECT_EQ(journal, (Journal{"O down", "O up"}));
}

TEST_F(PointerTrackingTest, TheCaptureViewGetsEveryPointerEventUntilItLeavesTheWindow) {
  auto holder = Probe("H", {0, 0, 10, 10}), other = Probe("X", {50, 50, 10, 10});
  top->AddChild(holder);
  top->AddChild(other);
  // The events below lie over the other view but go to this one. The capture also outlasts the
  // button's release, as the wheel event after it still comes here.
  holder->CaptureMouse();
  Move({55, 55});
  Down({55, 55});
  Up({55, 55});
  events->SystemEventRelativeToView_ScrollWheel(top.get(), 0, {55, 55}, 1.0, {0, 1, 0}, 0, 0);
  EXPECT_EQ(journal, (Journal{"H move", "H down", "H up", "H wheel"}));
  // The holder's origin is (0, 0), so the point stays (55, 55) even though that is far outside its
  // 10 by 10 bounds.
  EXPECT_EQ(holder->received[0].location, CoordPoint(55, 55));

  journal.clear();
  // Leaving the window ends the capture with no explicit release, and the same point then hits the
  // view that lies there.
  holder->RemoveFromParent();
  Move({55, 55});
  EXPECT_EQ(journal, (Journal{"X move"}));
  EXPECT_EQ(events->GetViewWithMouseCapture(), nullptr);
}

TEST_F(PointerTrackingTest, NestedViewsThatShareEnterAndLeaveHearOfItInnermostFirst) {
  auto outer = Probe("A", {10, 10, 50, 50}), inner = Probe("B", {10, 10, 20, 20});
  outer->receivesEnterLeave = inner->receivesEnterLeave = true;
  // Sharing is what lets tracking go on from the inner view to the one around it.
  inner->sharesEnterLeave = true;
  top->AddChild(outer);
  outer->AddChild(inner);
  Move({25, 26});
  EXPECT_EQ(journal, (Journal{"B move", "B enter", "A enter"}));
  // The inner view's origin is (20, 20) in the window, its own offset added to its parent's, so
  // (25, 26) becomes (5, 6) there and (15, 16) in the outer view. The inner view's enter is its
  // second event, after the move; the outer view got no move, so its enter comes first.
  EXPECT_EQ(inner->received[1].location, CoordPoint(5, 6));
  EXPECT_EQ(outer->received[0].location, CoordPoint(15, 16));

  journal.clear();
  Move({26, 26});
  EXPECT_EQ(journal, (Journal{"B move"}));

  journal.clear();
  Move({90, 90});
  EXPECT_EQ(journal, (Journal{"B leave", "A leave"}));
}

TEST_F(PointerTrackingTest, MovingBetweenSiblingsThatDoNotShareLeavesOneAndEntersTheOther) {
  auto parent = Probe("A", {0, 0, 100, 100});
  auto left = Probe("B", {0, 0, 40, 40}), right = Probe("D", {50, 0, 40, 40});
  parent->receivesEnterLeave = left->receivesEnterLeave = right->receivesEnterLeave = true;
  top->AddChild(parent);
  parent->AddChild(left);
  parent->AddChild(right);
  Move({10, 10});
  journal.clear();
  // The move goes to its target before tracking is updated, and the old view is left before the
  // new one is entered. The parent also takes enter and leave and lies under both points, yet
  // hears nothing in this step.
  Move({60, 10});
  EXPECT_EQ(journal, (Journal{"D move", "B leave", "D enter"}));
}

TEST_F(PointerTrackingTest, AHandlerThatClearsTheTrackedViewsEndsTheUpdate) {
  auto first = Probe("B", {0, 0, 40, 40}), second = Probe("D", {50, 0, 40, 40});
  first->receivesEnterLeave = second->receivesEnterLeave = true;
  top->AddChild(first);
  top->AddChild(second);
  Move({10, 10});
  first->onEvent = [this](EventProbeView &self, const std::string &what) {
    // Move, enter and this leave make three events, so the clear runs once. Should clearing send
    // the view another leave, the count would be four and the handler would not clear again.
    if (what == "leave" && self.received.size() == 3)
      events->ClearViewsWithBoundsTracking();
  };
  journal.clear();
  Move({60, 10});
  // The length is not fixed, so events caused by the clear itself are allowed after these two.
  // What matters is that the update does not go on to enter the second view.
  ASSERT_GE(journal.size(), 2u);
  EXPECT_EQ(journal[0], "D move");
  EXPECT_EQ(journal[1], "B leave");
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "D enter"), 0);
  // Nothing is tracked now, so the next move enters.
  journal.clear();
  Move({61, 10});
  EXPECT_EQ(journal, (Journal{"D move", "D enter"}));
}

TEST_F(PointerTrackingTest, LosingKeyboardFocusAndLeavingTheWindowLeaveTheTrackedViews) {
  auto view = Probe("V", {10, 10, 50, 50});
  view->receivesEnterLeave = true;
  top->AddChild(view);
  Move({20, 20});
  journal.clear();
  events->SystemEventRelativeToView_KeyboardFocusLost(top.get());
  EXPECT_EQ(journal, (Journal{"V leave"}));

  Move({20, 20});
  journal.clear();
  events->SystemEventRelativeToView_MouseLeave(top.get(), 0, {-5, -5}, 1.0);
  EXPECT_EQ(journal, (Journal{"V leave"}));
  // The leave carries the point outside the window, converted like any other: -5 less the view's
  // origin of 10 gives -15.
  EXPECT_EQ(view->received.back().location, CoordPoint(-15, -15));
  // With no view under the pointer, leaving also resets the window's cursor to 0 and empties its
  // tool tip.
  EXPECT_EQ(top->cursors.back(), 0);
  EXPECT_TRUE(top->toolTips.back().empty());

  // Over a view, leaving and entering the window go to that view; tracking is left alone.
  journal.clear();
  events->SystemEventRelativeToView_MouseLeave(top.get(), 0, {20, 20}, 1.0);
  events->SystemEventRelativeToView_MouseEnter(top.get(), 0, {20, 20}, 1.0);
  EXPECT_EQ(journal, (Journal{"V leave", "V enter"}));
}

TEST_F(PointerTrackingTest, CursorsReachTheWindowOnlyFromViewsThatExpressOne) {
  auto plain = Probe("P", {0, 0, 40, 40}), pointing = Probe("Q", {50, 0, 40, 40});
  top->AddChild(plain);
  top->AddChild(pointing);
  // Neither view has its cursor enabled yet, so the window is told nothing at all, not even a
  // default.
  Move({10, 10});
  Down({10, 10});
  Up({10, 10});
  EXPECT_TRUE(top->cursors.empty());

  pointing->SetDefaultCursorEnabled(true);
  // This reaches the window at once, without a pointer event, and although the pointer was last
  // over the other view.
  pointing->SetDefaultCursor(7);
  EXPECT_EQ(top->cursors, (std::vector<int>{7}));
  Move({60, 10});
  EXPECT_EQ(top->cursors.back(), 7);
  pointing->SetDefaultCursor(IView::kNoCursorExpressed);
  // Cleared after the change, so whatever the setter itself sent is not judged, just what the
  // pointer events send.
  top->cursors.clear();
  Move({61, 10});
  Down({61, 10});
  Up({61, 10});
  EXPECT_TRUE(top->cursors.empty());

  // Released outside the window: the cursor for outside it.
  Down({10, 10});
  Up({150, 150});
  EXPECT_EQ(top->cursors, (std::vector<int>{0}));
}

TEST_F(PointerTrackingTest, AnotherViewsCaptureKeepsTheCursor) {
  auto holder = Probe("H", {0, 0, 10, 10}), pointing = Probe("Q", {50, 0, 40, 40});
  top->AddChild(holder);
  top->AddChild(pointing);
  pointing->SetDefaultCursorEnabled(true);
  holder->CaptureMouse();
  // Without a capture the same call would reach the window at once. Here it is held back because
  // another view has the mouse, and SetCurrentCursor reports the refusal by returning false.
  pointing->SetDefaultCursor(7);
  EXPECT_FALSE(events->SetCurrentCursor(pointing.get(), 7));
  EXPECT_TRUE(top->cursors.empty());
  // The view that holds the capture may still change the cursor.
  EXPECT_TRUE(events->SetCurrentCursor(holder.get(), 3));
  EXPECT_EQ(top->cursors, (std::vector<int>{3}));
}

TEST_F(PointerTrackingTest, TheWheelIsConvertedNeverHeldAndClearsTheToolTipFirst) {
  auto view = Probe("V", {10, 20, 50, 50});
  top->AddChild(view);
  std::size_t toolTipsAtDispatch = 0;
  view->onEvent = [&](EventProbeView &, const std::string &) {
    // Counting inside the handler is what proves the order: one tool tip had already reached the
    // window when the wheel event arrived. A count taken after the call could not tell which came
    // first.
    toolTipsAtDispatch = top->toolTips.size();
  };
  // With keyboard events on hold, the wheel event must still be delivered within the call.
  events->SetHoldKeyboardEvents(true);
  events->SystemEventRelativeToView_ScrollWheel(top.get(), kEventModifierShift, {15, 25}, 1.0,
                                                {0, -2, 0}, kEventPhaseChanged, kEventPhaseNone);
  EXPECT_EQ(journal, (Journal{"V wheel"}));
  // The point (15, 25) less the view's origin (10, 20) gives (5, 5).
  EXPECT_EQ(view->received[0].location, CoordPoint(5, 5));
  EXPECT_EQ(view->received[0].modifiers, kEventModifierShift);
  ASSERT_EQ(toolTipsAtDispatch, 1u);
  EXPECT_TRUE(top->toolTips[0].empty());
}

TEST_F(PointerTrackingTest, AMoveShowsTheToolTipOfTheViewUnderThePointer) {
  auto view = Probe("V", {10, 10, 50, 50});
  view->toolTip = u"Tip";
  top->AddChild(view);
  Move({20, 20});
  EXPECT_EQ(top->toolTips.back(), Zenth::unistring(u"Tip"));
  // No probe lies here, so an empty text replaces the previous tip.
  Move({80, 80});
  EXPECT_TRUE(top->toolTips.back().empty());
}

TEST_F(PointerTrackingTest, AGestureForgetsPressedButtonsAndANullWindowSendsNothing) {
  auto view = Probe("V", {10, 10, 50, 50});
  top->AddChild(view);
  Down({20, 20});
  // The button is still down when the gesture arrives. Afterwards no button counts as pressed and
  // no view has the capture, so the next move would not continue a drag.
  events->SystemEventRelativeToView_Gesture(top.get(), 2, {20, 20}, 1.0, 1, {1, 0});
  EXPECT_FALSE(events->AnyMouseButtonDown());
  EXPECT_EQ(events->GetViewWithMouseCapture(), nullptr);
  EXPECT_EQ(journal, (Journal{"V down", "V gesture"}));
  EXPECT_EQ(view->received[1].location, CoordPoint(10, 10));

  journal.clear();
  Down({20, 20});
  // Even without a window the gesture makes the system forget the pressed button, while no view
  // hears of it. The calls that follow must also accept a null window and add nothing to the
  // journal.
  events->SystemEventRelativeToView_Gesture(nullptr, 2, {20, 20}, 1.0, 1, {1, 0});
  EXPECT_FALSE(events->AnyMouseButtonDown());
  events->SystemEventRelativeToView_MouseMove(nullptr, 0, {20, 20}, 1.0, false);
  events->SystemEventRelativeToView_MouseDown(nullptr, 0, {20, 20}, 0, 1.0, 1, false);
  events->SystemEventRelativeToView_MouseUp(nullptr, 0, {20, 20}, 0, 1.0, 1, false);
  events->SystemEventRelativeToView_MouseEnter(nullptr, 0, {20, 20}, 1.0);
  events->SystemEventRelativeToView_MouseLeave(nullptr, 0, {20, 20}, 1.0);
  events->SystemEventRelativeToView_ScrollWheel(nullptr, 0, {20, 20}, 1.0, {0, 1, 0}, 0, 0);
  EXPECT_FALSE(events->UpdateViewsWithBoundsTracking(nullptr, {20, 20}, 1.0, 0));
  EXPECT_EQ(events->GetViewHitAccountingForMouseCapture(nullptr, {20, 20}), nullptr);
  EXPECT_EQ(journal, (Journal{"V down"}));
}

TEST_F(PointerTrackingTest, AMoveFlaggedWithoutButtonsForgetsStalePresses) {
  auto view = Probe("V", {10, 10, 50, 50});
  top->AddChild(view);
  Down({20, 20});
  // The press was never matched by a release. Without the flag this move would begin a drag; with
  // it, the view gets a plain move and the press is dropped.
  Move({30, 30}, true);
  EXPECT_EQ(journal, (Journal{"V down", "V move"}));
  EXPECT_FALSE(events->AnyMouseButtonDown());
}

TEST_F(PointerTrackingTest, HandlersThatCleanUpOrLeaveMidDragCutTheDragShort) {
  auto view = Probe("V", {10, 10, 50, 50});
  top->AddChild(view);
  view->onEvent = [](EventProbeView &self, const std::string &what) {
    // Cleaning up here discards the press while Move is still running, so the drag event that
    // would follow in the same call is not sent.
    if (what == "drag begin")
      IView::CleanupEventSystem(&self, self.GetPictor());
  };
  Down({20, 20});
  Move({25, 25});
  EXPECT_EQ(journal, (Journal{"V down", "V drag begin"}));

  // A view that leaves the window during its drag end gets no button up, and dies after.
  journal.clear();
  std::weak_ptr<EventProbeView> watched = view;
  view->onEvent = [](EventProbeView &self, const std::string &what) {
    if (what == "drag end")
      self.RemoveFromParent();
  };
  Down({20, 20});
  Move({25, 25});
  // The test gives up its reference here, and the handler takes away the parent's during the drag
  // end. The view must be kept alive until that handler returns, and the expired check shows that
  // it is not held longer.
  view.reset();
  Up({25, 25});
  EXPECT_EQ(journal, (Journal{"V down", "V drag begin", "V drag", "V drag end"}));
  EXPECT_TRUE(watched.expired());
}

TEST_F(PointerTrackingTest, AWindowClosedByAHandlerEndsTheEntryQuietly) {
  auto view = Probe("V", {10, 10, 50, 50});
  view->receivesEnterLeave = true;
  top->AddChild(view);
  // Resetting top drops the fixture's reference to the window while the event system is still
  // working on its event. The view takes enter and leave, so an enter would normally follow the
  // move; its absence shows that the rest of the work was given up.
  view->onEvent = [this](EventProbeView &, const std::string &what) {
    if (what == "move" || what == "up")
      top.reset();
  };
  std::weak_ptr<TestTopLevelView> window = top;
  TestTopLevelView *raw = top.get();
  Move({20, 20});
  EXPECT_TRUE(window.expired());
  EXPECT_EQ(journal, (Journal{"V move"}));

  top = TestTopLevelView::Make({0, 0, 100, 100});
  // The view outlived its first window because the test also holds it. In the new window the same
  // handler waits for the button up instead of the move.
  top->AddChild(view);
  raw = top.get();
  Down({20, 20});
  events->SystemEventRelativeToView_MouseUp(raw, 0, {20, 20}, 0, 1.0, 1, false);
  EXPECT_EQ(journal, (Journal{"V move", "V down", "V up"}));
}

} // namespace
