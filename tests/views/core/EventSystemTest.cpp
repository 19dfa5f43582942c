// The event system's common road: key events held and replayed, the hook chain, the captures and
// keyboard views, accessibility actions, the immediate messages after each event, and handlers
// that re-enter the event system while it dispatches.
#include "EventTestSupport.h"

#include "views/core/IPictorTimerProvider.h"

#include <gtest/gtest.h>

namespace {

using Journal = std::vector<std::string>;
using Zenth::CoordPoint;

// Feeds window-level events into the shared default event system and checks who heard them, in
// what order, and what state was left behind. Views write to one journal, so comparing it with an
// expected list checks both delivery and order; tracking counters, capture getters and release
// counts cover what the journal can't show. The fixture places target where the point {5, 5} hits
// it, while messenger collects posted messages. Key events are mostly fed to the window and reach
// target through the keyboard capture. Hooks are placed away from {5, 5}, so they hear events
// through the chain and not by position.
class EventSystemRoadTest : public EventSystemTest {
protected:
  void SetUp() override {
    // The base call brings the shared event system to rest before this test's views join the
    // window.
    EventSystemTest::SetUp();
    top->AddChild(target);
    top->AddChild(messenger);
  }
  void KeyDown(IView *view, ReleaseCounter *counter = nullptr) {
    // Without a counter both the data and the release function are null, so the event has nothing
    // to hand back.
    events->SystemEventRelativeToView_KeyDown(
        view, 0, counter, counter ? &ReleaseCounter::Release : nullptr, "k", "k", 40, 1.0);
  }
  void Click(const CoordPoint &at) {
    // Press and release are two separate entries, so the hook chain is walked once for each and
    // may differ between them.
    events->SystemEventRelativeToView_MouseDown(top.get(), 0, at, 0, 1.0, 1, false);
    events->SystemEventRelativeToView_MouseUp(top.get(), 0, at, 0, 1.0, 1, false);
  }

  // Probe keeps the address of the base fixture's journal, which is constructed before this member
  // and destroyed after it.
  std::shared_ptr<EventProbeView> target = Probe("V", {0, 0, 50, 50});
  std::shared_ptr<ProbeView> messenger = ProbeView::Make({90, 90, 5, 5});
};

TEST_F(EventSystemRoadTest, HeldKeyEventsWaitWithoutMessagesAndReplayThroughTheHooks) {
  auto hook = Probe("H", {60, 0, 10, 10});
  top->AddChild(hook);
  hook->PushOntoEventHookChain();
  target->CaptureKeyboard();
  events->SetHoldKeyboardEvents(true);
  // Posted before the key events, so that each held entry has a message it could wrongly run.
  messenger->PostMessageTo(nullptr, 0, 1, 0.0);
  const int preparedBefore = top->preEventDispatches;

  KeyDown(top.get());
  events->SystemEventRelativeToView_TextInsertion(top.get(), 1.0, "t", 0, true, nullptr, nullptr,
                                                  false, 0, 0);
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(messenger->messages.empty());
  EXPECT_EQ(top->preEventDispatches, preparedBefore);

  // Pointer events are never held, and the messages run after them.
  events->SystemEventRelativeToView_MouseMove(top.get(), 0, {5, 5}, 1.0, true);
  // H lies at x 60, away from the pointer, and hears the move only as a hook; V is the view under
  // {5, 5}.
  EXPECT_EQ(journal, (Journal{"H hooked move", "V move"}));
  EXPECT_EQ(messenger->messages.size(), 1u);

  journal.clear();
  // The hold must end before the replay, because a replay stops as soon as events are held.
  events->SetHoldKeyboardEvents(false);
  events->ProcessKeyboardEventQueue();
  // Two held events give four entries: arrival order is kept, and each event passes the hook
  // before it reaches V.
  EXPECT_EQ(journal, (Journal{"H hooked key down", "V key down", "H hooked insert", "V insert"}));
}

TEST_F(EventSystemRoadTest, ReplayStopsWhenAHandlerHoldsEventsAgain) {
  target->CaptureKeyboard();
  events->SetHoldKeyboardEvents(true);
  for (int index = 0; index < 3; ++index)
    KeyDown(top.get());
  events->SetHoldKeyboardEvents(false);
  // The first replayed key down turns the hold back on from inside its own dispatch, leaving two
  // of the three events queued.
  target->onEvent = [this](EventProbeView &, const std::string &) {
    events->SetHoldKeyboardEvents(true);
  };
  events->ProcessKeyboardEventQueue();
  EXPECT_EQ(journal, (Journal{"V key down"}));

  // With the handler still set, the second event would hold the queue again and the count would
  // stop at 2 instead of 1 + 2 = 3.
  target->onEvent = nullptr;
  events->SetHoldKeyboardEvents(false);
  events->ProcessKeyboardEventQueue();
  EXPECT_EQ(journal.size(), 3u);
}

TEST_F(EventSystemRoadTest, HeldEventsForNoViewOrAViewThatLeftAreReleasedUndelivered) {
  // One counter per held event, so that a missing or doubled release can be traced to its event.
  ReleaseCounter forNoView, forLeaver, marked, inserted;
  auto leaver = Probe("L", {60, 60, 10, 10});
  top->AddChild(leaver);
  std::weak_ptr<EventProbeView> watched = leaver;

  events->SetHoldKeyboardEvents(true);
  KeyDown(nullptr, &forNoView);
  // The capture comes before the next three events because a held event is bound to its view when
  // it is fed, not when it is replayed.
  leaver->CaptureKeyboard();
  KeyDown(top.get(), &forLeaver);
  events->SystemEventRelativeToView_SetMarkedText(top.get(), 1.0, "m", {0, 0}, {0, 1}, false,
                                                  {0, 0}, {}, &marked, &ReleaseCounter::Release);
  events->SystemEventRelativeToView_TextInsertion(top.get(), 1.0, "t", 0, true, &inserted,
                                                  &ReleaseCounter::Release, false, 0, 0);
  // The held events keep the view they were built for until they are replayed.
  leaver->RemoveFromParent();
  // The window and this test have now both let go, so only the held events keep the view alive.
  leaver.reset();
  EXPECT_FALSE(watched.expired());

  events->SetHoldKeyboardEvents(false);
  events->ProcessKeyboardEventQueue();
  EXPECT_TRUE(journal.empty());
  EXPECT_TRUE(watched.expired());
  // Exactly one release each: undelivered events must still hand back their data, and must not do
  // so twice.
  for (const ReleaseCounter *counter : {&forNoView, &forLeaver, &marked, &inserted})
    EXPECT_EQ(counter->releases, 1);
}

TEST_F(EventSystemRoadTest, AViewSystemObjectReleasesTheEventsItStillHolds) {
  // Pictor needs a timer provider; this one installs nothing and never calls back.
  struct NoTimers : IPictorTimerProvider {
    unsigned long long InstallTimer(float, Callback, void *) override { return 0; }
    void DeInstallTimer(unsigned long long) override {}
  } noTimers;
  ReleaseCounter counter;
  {
    // A separate instance, so that its destruction can be observed without touching the default
    // one. The provider and the counter are declared outside the block because they must outlive
    // it.
    Pictor own(noTimers);
    own.GetEventSystem()->SetHoldKeyboardEvents(true);
    own.GetEventSystem()->SystemEventRelativeToView_KeyDown(
        nullptr, 0, &counter, &ReleaseCounter::Release, nullptr, nullptr, 0, 0);
    EXPECT_EQ(counter.releases, 0);
  }
  // The queue was never processed, so this release comes from the destruction of the instance.
  EXPECT_EQ(counter.releases, 1);
}

TEST_F(EventSystemRoadTest, TheLatestHookSeesEventsFirstAndMaySwallowThem) {
  auto first = Probe("A", {60, 0, 10, 10}), second = Probe("B", {70, 0, 10, 10});
  top->AddChild(first);
  top->AddChild(second);
  first->PushOntoEventHookChain();
  second->PushOntoEventHookChain();
  target->CaptureKeyboard();
  KeyDown(top.get());
  // The chain is walked from its end: A was pushed first and B second, so B hears the event before
  // A.
  EXPECT_EQ(journal, (Journal{"B hooked key down", "A hooked key down", "V key down"}));

  journal.clear();
  ReleaseCounter counter;
  // Returning false ends the event's way: neither A, further down the chain, nor V gets it.
  second->onHookedEvent = [](const IEvent &) { return false; };
  KeyDown(top.get(), &counter);
  EXPECT_EQ(journal, (Journal{"B hooked key down"}));
  // A swallowed event still releases its data, once.
  EXPECT_EQ(counter.releases, 1);

  // Pushed again, a hook moves to the end of the chain, once.
  journal.clear();
  // B must let events pass again, or V would stay silent in the next check.
  second->onHookedEvent = nullptr;
  first->PushOntoEventHookChain();
  KeyDown(top.get());
  // Pushing A again turned the chain A, B into B, A. A appears once, so its old place was given
  // up.
  EXPECT_EQ(journal, (Journal{"A hooked key down", "B hooked key down", "V key down"}));
  first->RemoveFromEventHookChain();
  EXPECT_FALSE(events->ViewIsInEventHookChain(first.get()));
  // The chain can be asked by view or by ID; the ID form also works for a view that no longer
  // exists.
  EXPECT_TRUE(events->ViewIsInEventHookChain(second->ID()));
  second->RemoveFromEventHookChain();
}

TEST_F(EventSystemRoadTest, HooksSeeOnlyTheirOwnWindowAndDeadHooksLeaveTheChain) {
  auto otherWindow = TestTopLevelView::Make({0, 0, 100, 100});
  auto stranger = Probe("S", {0, 0, 10, 10});
  otherWindow->AddChild(stranger);
  stranger->PushOntoEventHookChain();
  auto doomed = Probe("D", {60, 0, 10, 10});
  top->AddChild(doomed);
  doomed->PushOntoEventHookChain();
  // The ID is taken while the view lives, since it is the only way to ask about it afterwards.
  const unsigned long long doomedID = doomed->ID();
  doomed->RemoveFromParent();
  doomed.reset();
  // Destroying a view does not take it out of the chain by itself; its ID stays until an event
  // walks past it.
  EXPECT_TRUE(events->ViewIsInEventHookChain(doomedID));

  Click({5, 5});
  EXPECT_EQ(journal, (Journal{"V down", "V up"}));
  EXPECT_FALSE(events->ViewIsInEventHookChain(doomedID));
  // The walk drops only dead entries. S is alive and merely belongs to another window, so it is
  // skipped and kept.
  EXPECT_TRUE(events->ViewIsInEventHookChain(stranger.get()));
  stranger->RemoveFromEventHookChain();
}

TEST_F(EventSystemRoadTest, HandlersMayChangeTheChainWhileAnEventWalksIt) {
  auto first = Probe("A", {60, 0, 10, 10}), second = Probe("B", {70, 0, 10, 10});
  auto late = Probe("C", {80, 0, 10, 10});
  for (auto &view : {first, second, late})
    top->AddChild(view);
  first->PushOntoEventHookChain();
  second->PushOntoEventHookChain();
  // B takes A out of the chain and puts C in: this event still walks the chain it started with.
  second->onHookedEvent = [&](const IEvent &) {
    first->RemoveFromEventHookChain();
    late->PushOntoEventHookChain();
    return true;
  };
  Click({5, 5});
  // The press walks A, B from the end, giving B then A, and leaves the chain as B, C. The release
  // therefore starts with C, then B. B's handler runs again there, but A is already gone and C is
  // already last, so nothing changes.
  EXPECT_EQ(journal, (Journal{"B hooked down", "A hooked down", "V down", "C hooked up",
                              "B hooked up", "V up"}));
  second->RemoveFromEventHookChain();
  late->RemoveFromEventHookChain();
}

TEST_F(EventSystemRoadTest, AnEventWhoseViewAHookTookOutOfTheWindowGoesNoFurther) {
  auto hook = Probe("H", {60, 0, 10, 10});
  top->AddChild(hook);
  hook->PushOntoEventHookChain();
  std::weak_ptr<EventProbeView> watched = target;
  hook->onHookedEvent = [&](const IEvent &) {
    target->RemoveFromParent();
    // This drops the last reference the test holds, so from here only the event being dispatched
    // can keep the view alive.
    target.reset();
    return true;
  };
  events->SystemEventRelativeToView_MouseDown(top.get(), 0, {5, 5}, 0, 1.0, 1, false);
  // The hook returned true, yet there is no "V down": the event ends because its view left the
  // window.
  EXPECT_EQ(journal, (Journal{"H hooked down"}));
  EXPECT_TRUE(watched.expired());
  hook->RemoveFromEventHookChain();
}

TEST_F(EventSystemRoadTest, APressCapturesImplicitlyUntilItsReleaseUnlessTheViewCapturesItself) {
  events->SystemEventRelativeToView_MouseDown(top.get(), 0, {5, 5}, 0, 1.0, 1, false);
  // One press sets three things: the mouse capture, the keyboard capture and the window's keyboard
  // view. The release below undoes all three.
  EXPECT_EQ(events->GetViewWithMouseCapture(), target.get());
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), target.get());
  EXPECT_EQ(events->GetKeyboardViewForTopLevelView(top->ID()), target.get());
  EXPECT_EQ(std::make_pair(target->beginMouseTracking, target->beginKeyboardTracking),
            std::make_pair(1, 1));
  events->SystemEventRelativeToView_MouseUp(top.get(), 0, {5, 5}, 0, 1.0, 1, false);
  EXPECT_EQ(events->GetViewWithMouseCapture(), nullptr);
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), nullptr);
  EXPECT_EQ(events->GetKeyboardViewForTopLevelView(top->ID()), nullptr);
  EXPECT_EQ(std::make_pair(target->endMouseTracking, target->endKeyboardTracking),
            std::make_pair(1, 1));

  // Capturing explicitly in between: the release keeps the mouse capture, and capturing the
  // view that holds it already tells it nothing.
  target->onEvent = [](EventProbeView &view, const std::string &what) {
    if (what == "down")
      view.CaptureMouse();
  };
  Click({5, 5});
  EXPECT_EQ(events->GetViewWithMouseCapture(), target.get());
  EXPECT_FALSE(events->AnyMouseButtonDown());
  // The second press raises the begin count from 1 to 2, and the explicit capture does not make it
  // 3. The end count is still 1, from the first click.
  EXPECT_EQ(std::make_pair(target->beginMouseTracking, target->endMouseTracking),
            std::make_pair(2, 1));
  // Only the mouse was captured explicitly, so the keyboard capture was still the implicit one and
  // ended with the release.
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), nullptr);
  target->ReleaseMouse();
  EXPECT_EQ(target->endMouseTracking, 2);
}

TEST_F(EventSystemRoadTest, KeyEventsFollowTheKeyboardCaptureWhileItIsInTheWindow) {
  auto named = Probe("N", {60, 60, 10, 10});
  top->AddChild(named);
  target->CaptureKeyboard();
  // The event is fed to N, but V holds the keyboard capture and takes it.
  KeyDown(named.get());
  EXPECT_EQ(journal, (Journal{"V key down"}));

  journal.clear();
  // The view stays alive through the fixture's pointer; being out of the window is enough to lose
  // the key events, which now go to the view they are fed to.
  target->RemoveFromParent();
  events->SystemEventRelativeToView_KeyUp(named.get(), 0, "k", "k", 40, 1.0);
  events->SystemEventRelativeToView_KeyModifiersChanged(named.get(), kEventModifierShift, 1.0);
  events->SystemEventRelativeToView_UnmarkText(named.get(), 1.0);
  EXPECT_EQ(journal, (Journal{"N key up", "N modifiers changed", "N unmark text"}));
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), nullptr);
  // Index 1 is the modifiers event, the second of the three N received.
  EXPECT_EQ(named->received[1].modifiers, kEventModifierShift);
}

TEST_F(EventSystemRoadTest, KeyboardFocusLostAndRestoredEndsAndBeginsTrackingOnTheKeyboardView) {
  target->CaptureKeyboard();
  ASSERT_EQ(target->beginKeyboardTracking, 1);
  events->SystemEventRelativeToView_KeyboardFocusLost(top.get());
  EXPECT_EQ(target->endKeyboardTracking, 1);
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), nullptr);
  // Losing focus ends the capture but the window remembers its keyboard view, which is how the
  // restore below finds its way back to V.
  EXPECT_EQ(events->GetKeyboardViewForTopLevelView(top->ID()), target.get());

  events->SystemEventRelativeToView_KeyboardFocusRestored(top.get());
  EXPECT_EQ(target->beginKeyboardTracking, 2);
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), target.get());

  // A window without a keyboard view releases the capture when focus comes back.
  auto otherWindow = TestTopLevelView::Make({0, 0, 100, 100});
  events->SystemEventRelativeToView_KeyboardFocusRestored(otherWindow.get());
  EXPECT_EQ(events->GetViewWithKeyboardCapture(), nullptr);
  // One end came from the lost focus and one from this release.
  EXPECT_EQ(target->endKeyboardTracking, 2);
}

TEST_F(EventSystemRoadTest, AutomationActionsReachTheirSlotsAndUnknownOnesAreDeletedUnheard) {
  // Compared against null only and never dereferenced, since the event does not outlive its
  // dispatch.
  const IAutomationEvent *seen = nullptr;
  target->onEvent = [&](EventProbeView &, const std::string &) {
    seen = events->GetCurrentAutomationEvent();
  };
  // Seven actions give six journal entries: the last one, 7, has no slot and reaches no handler.
  for (int action = 1; action <= 7; ++action)
    events->SystemEventRelativeToView_Automation(target.get(), 1.0, action);
  EXPECT_EQ(journal,
            (Journal{"V select", "V invoke", "V confirm", "V pick", "V delete", "V set focus"}));
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(events->GetCurrentAutomationEvent(), nullptr);

  // The unheard event held the view only while it lived.
  std::weak_ptr<EventProbeView> watched = target;
  target->onEvent = nullptr;
  events->SystemEventRelativeToView_Automation(target.get(), 1.0, 7);
  target->RemoveFromParent();
  // With the window's and the fixture's references gone, the view would survive only if the
  // unheard event had leaked.
  target.reset();
  EXPECT_TRUE(watched.expired());
}

TEST_F(EventSystemRoadTest, MessagesPostedByAHandlerRunAfterItsEvent) {
  // A start value the handler cannot produce, so the check for 0 also fails if the handler never
  // ran.
  std::size_t seenInHandler = 99;
  target->onEvent = [&](EventProbeView &, const std::string &) {
    messenger->PostMessageTo(nullptr, 0, 5, 0.0);
    seenInHandler = messenger->messages.size();
  };
  events->SystemEventRelativeToView_Automation(target.get(), 1.0, IAutomationEvent::kInvoke);
  EXPECT_EQ(seenInHandler, 0u);
  EXPECT_EQ(messenger->messages.size(), 1u);
}

TEST_F(EventSystemRoadTest, AHandlerMayFeedEventsAndKeepsItsOwnCurrentEvent) {
  const IEvent *before = nullptr, *after = nullptr;
  target->CaptureKeyboard();
  target->onEvent = [&](EventProbeView &, const std::string &what) {
    // The nested key down reaches this same handler; without this return it would feed another
    // one, without end.
    if (what != "wheel")
      return;
    before = events->GetCurrentEvent();
    KeyDown(top.get());
    after = events->GetCurrentEvent();
  };
  events->SystemEventRelativeToView_ScrollWheel(top.get(), 0, {5, 5}, 1.0, {0, 1, 0}, 0, 0);
  EXPECT_EQ(journal, (Journal{"V wheel", "V key down"}));
  // Without this, two null pointers would satisfy the comparison below.
  ASSERT_NE(before, nullptr);
  // The nested dispatch puts the outer event back as the current one when it finishes.
  EXPECT_EQ(after, before);
  EXPECT_EQ(events->GetCurrentEvent(), nullptr);
}

TEST_F(EventSystemRoadTest, EntriesLetTheWindowPrepareUnlessEventsAreHeld) {
  const int before = top->preEventDispatches;
  KeyDown(top.get());
  events->SystemEventRelativeToView_Automation(top.get(), 1.0, IAutomationEvent::kPick);
  events->SystemEventRelativeToView_MouseMove(top.get(), 0, {5, 5}, 1.0, true);
  // A key, an automation and a pointer entry each prepare the window once.
  EXPECT_EQ(top->preEventDispatches, before + 3);
  events->SystemEventRelativeToView_KeyboardFocusLost(top.get());
  // Focus changes go through without preparing the window, so the count stays put.
  EXPECT_EQ(top->preEventDispatches, before + 3);
}

} // namespace
