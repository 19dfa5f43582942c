// Events: who releases the host's native objects, copies for other views and their locations,
// the down-casts, the values taken from AppKit, and the time-stamp clock.
#include "EventTestSupport.h"

#include "views/core/ConcreteAutomationEvent.h"
#include "views/core/ConcreteGestureEvent.h"
#include "views/core/ConcreteKeyEvents.h"
#include "views/core/ConcreteMouseEvents.h"
#include "views/core/ConcreteTextInputEvents.h"
#include "views/core/PictorSupportMac.h"

#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

using Zenth::CoordPoint;
using Zenth::CoordRect;

// The fixture gives conversions known numbers. `view` has the same origin as the top-level view
// and `offset` lies at (10, 20), so a point in the coordinates of `view` reaches those of `offset`
// by taking away (10, 20). GoogleTest builds a new fixture for each test, so a test may take the
// tree apart without harming the next one.
class EventsTest : public testing::Test {
protected:
  void SetUp() override {
    // The common parent is what relates the coordinates of the two views. Adding them also gives
    // the tree references of its own, besides the ones the fixture's members hold.
    top->AddChild(view);
    top->AddChild(offset);
  }

  std::shared_ptr<TestTopLevelView> top = TestTopLevelView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> view = ProbeView::Make({0, 0, 100, 100});
  std::shared_ptr<ProbeView> offset = ProbeView::Make({10, 20, 50, 50});
};

// Copying moves the duty to release. Both events go on answering the same native pointer, but it
// is the copy that calls the release function. If the copy goes first the count is 1 at once; if
// the original goes first it stays 0 until the copy goes too. A second release would give up a
// reference the event doesn't hold, and none at all would leak the host's object.
TEST_F(EventsTest, AKeyDownCopiedForAnotherViewReleasesItsNativeEventOnceWhicheverGoesFirst) {
  for (bool copyGoesFirst : {false, true}) {
    ReleaseCounter counter;
    auto original = std::make_unique<ConcreteKeyDownEvent>(view.get(), 1.0, 0, &counter,
                                                           &ReleaseCounter::Release, "a", "A", 0);
    // The result is a plain pointer that the caller owns, so it goes straight into a unique_ptr.
    std::unique_ptr<IEvent> copy(original->NewEventInTermsOfAnotherView(offset.get()));
    EXPECT_EQ(copy->KeyEvent()->GetNativeEvent(), &counter);
    EXPECT_EQ(original->GetNativeEvent(), &counter);
    if (copyGoesFirst)
      copy.reset();
    else
      original.reset();
    EXPECT_EQ(counter.releases, copyGoesFirst ? 1 : 0);
    // One of the two pointers is already empty here, and resetting an empty one does nothing, so
    // the same two lines finish both orders.
    copy.reset();
    original.reset();
    EXPECT_EQ(counter.releases, 1);
  }
}

// Text input events refuse to be copied and return null, so a caller must test the result before
// using it. With no copy there is no duty to hand on: each event releases its own pointer, the
// native event for the insertion and the user data for the marked text.
TEST_F(EventsTest, TextInputEventsReleaseWhatTheyHoldOnceAndAreNeverCopied) {
  ReleaseCounter nativeEvent, userData;
  {
    // The inner block ends both events before the counters are read, because the releases happen
    // in their destructors. The counters are declared outside it so that they outlive the events.
    ConcreteTextInputInsertEvent insert(view.get(), 1.0, "é", 7, true, &nativeEvent,
                                        &ReleaseCounter::Release, true, 3, 4);
    // Each underline holds the two numbers of its range and then its style, in the order in which
    // GetUnderlineRangeInNewMarkedText hands them out.
    std::vector<IEvent::IMEUnderline> underlines{{0, 2, 1}, {2, 5, 2}};
    ConcreteTextInputSetMarkedTextEvent marked(view.get(), 1.0, "かな", {1, 2}, {3, 4}, true,
                                               {5, 6}, underlines, &userData,
                                               &ReleaseCounter::Release);
    EXPECT_EQ(insert.NewEventInTermsOfAnotherView(offset.get()), nullptr);
    EXPECT_EQ(marked.NewEventInTermsOfAnotherView(offset.get()), nullptr);
    EXPECT_STREQ(insert.Characters(), "é");
    EXPECT_EQ(insert.GetNativeEvent(), &nativeEvent);
    EXPECT_EQ(marked.GetUserData(), &userData);

    // The same variables are filled by every getter below. Each range was built from different
    // numbers, so a getter that answered with another one's range, or left the variables alone,
    // would fail its comparison.
    int first = 0, second = 0, style = 0;
    insert.GetReplacementRange(first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(3, 4));
    marked.GetReplacementRange(first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(1, 2));
    marked.GetNewMarkedTextRange(first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(3, 4));
    marked.GetNewSelectionRangeInMarkedText(first, second);
    EXPECT_EQ(std::make_pair(first, second), std::make_pair(5, 6));
    ASSERT_EQ(marked.GetNumUnderlineRangesInNewMarkedText(), 2);
    EXPECT_TRUE(marked.GetUnderlineRangeInNewMarkedText(1, first, second, style));
    EXPECT_EQ(std::make_tuple(first, second, style), std::make_tuple(2, 5, 2));
    // The event holds two underlines, so 1 is the last valid index. Both 2 and -1 are refused, and
    // a refused call leaves the three variables as they were, which is why they still read (2, 5,
    // 2) afterwards.
    EXPECT_FALSE(marked.GetUnderlineRangeInNewMarkedText(2, first, second, style));
    EXPECT_FALSE(marked.GetUnderlineRangeInNewMarkedText(-1, first, second, style));
    EXPECT_EQ(std::make_tuple(first, second, style), std::make_tuple(2, 5, 2));
  }
  EXPECT_EQ(nativeEvent.releases, 1);
  EXPECT_EQ(userData.releases, 1);
}

// A copy is rewritten for the view it is made for: positions are converted, while time stamp,
// modifiers, buttons and deltas pass unchanged. Here (30, 40) less the offset (10, 20) gives (20,
// 20). Wheel events are the exception and keep the location they were built with.
TEST_F(EventsTest, CopiesForAnotherViewConvertLocationsExceptTheScrollWheels) {
  const CoordPoint at(30, 40), moved(20, 20);
  std::unique_ptr<IEvent> copy;

  ConcreteMouseMoveEvent move(view.get(), 2.0, kEventModifierShift, at);
  copy.reset(move.NewEventInTermsOfAnotherView(offset.get()));
  EXPECT_EQ(copy->Location(), moved);
  EXPECT_EQ(copy->View(), offset.get());
  EXPECT_EQ(copy->TimeStamp(), 2.0);
  EXPECT_EQ(copy->MouseEvent()->Modifiers(), kEventModifierShift);
  ASSERT_NE(copy->MouseEvent()->MoveEvent(), nullptr);

  ConcreteMouseWheelEvent wheel(view.get(), 2.0, 0, at, {1, 2, 3}, kEventPhaseBegan,
                                kEventPhaseEnded);
  copy.reset(wheel.NewEventInTermsOfAnotherView(offset.get()));
  // This pointer and the similar ones below lead into the event that `copy` owns, so they are good
  // only until the next reset destroys it.
  const IMouseWheelEvent *wheelCopy = copy->MouseEvent()->ScrollWheelEvent();
  ASSERT_NE(wheelCopy, nullptr);
  // The location is still (30, 40), in the coordinates of the first view, although the copy was
  // made for `offset`. Code that handles a wheel copy must not read it as a point in the new view.
  EXPECT_EQ(wheelCopy->Location(), at);
  EXPECT_EQ(wheelCopy->Delta(), (Zenth::Coord3DVector{1, 2, 3}));
  EXPECT_EQ(wheelCopy->Phase(), kEventPhaseBegan);
  EXPECT_EQ(wheelCopy->MomentumPhase(), kEventPhaseEnded);

  // A drag carries two positions and both are converted: the start (15, 25) becomes (5, 5), and
  // the current one (20, 20). Converting just one of them would change the distance dragged.
  ConcreteMouseDragBeginEvent drag(view.get(), 2.0, 0, at, {15, 25}, 2);
  copy.reset(drag.NewEventInTermsOfAnotherView(offset.get()));
  const IMouseDragBeginEvent *dragCopy = copy->MouseEvent()->DragBeginEvent();
  ASSERT_NE(dragCopy, nullptr);
  EXPECT_EQ(dragCopy->CurrentLocation(), moved);
  EXPECT_EQ(dragCopy->StartingLocation(), CoordPoint(5, 5));
  EXPECT_EQ(dragCopy->ButtonIndex(), 2);

  ConcreteMouseButtonDownEvent down(view.get(), 2.0, 0, at, 1, 2, true, true);
  copy.reset(down.NewEventInTermsOfAnotherView(offset.get()));
  const IMouseButtonDownEvent *downCopy = copy->MouseEvent()->ButtonDownEvent();
  ASSERT_NE(downCopy, nullptr);
  EXPECT_EQ(downCopy->Location(), moved);
  EXPECT_EQ(std::make_tuple(downCopy->ButtonIndex(), downCopy->ClickCount(),
                            downCopy->IsSynthesizedEvent(), downCopy->IsLongPress()),
            std::make_tuple(1, 2, true, true));

  ConcreteGestureEvent gesture(view.get(), 3, at, 2.0, 4, {0.5, 0.25});
  copy.reset(gesture.NewEventInTermsOfAnotherView(offset.get()));
  const IGestureEvent *gestureCopy = copy->GestureEvent();
  ASSERT_NE(gestureCopy, nullptr);
  EXPECT_EQ(gestureCopy->Location(), moved);
  EXPECT_EQ(gestureCopy->View(), offset.get());
  EXPECT_EQ(std::make_tuple(gestureCopy->GestureEventType(), gestureCopy->GestureEventState()),
            std::make_tuple(3, 4));
  // The delta is a movement and not a position, so the shift between the views must not be taken
  // from it.
  EXPECT_EQ(gestureCopy->Delta(), CoordPoint(0.5, 0.25));

  // Through event views: the locations are those of the views that receive the events.
  auto receiver = ProbeView::Make({50, 50, 10, 10});
  top->AddChild(receiver);
  // With an event view set, the copy asked for `offset` is measured from `receiver`, whose corner
  // is (50, 50): (30, 40) less (50, 50) gives (-20, -10).
  offset->SetEventView(receiver.get());
  copy.reset(move.NewEventInTermsOfAnotherView(offset.get()));
  EXPECT_EQ(copy->Location(), CoordPoint(-20, -10));
}

// Key events own their texts. A copy gets a buffer of its own, a null text stays null instead of
// turning into an empty string, and (-1, -1) stands for the location they don't have.
TEST_F(EventsTest, KeyEventsCopyTheirTextsAndHaveNoLocation) {
  ConcreteKeyUpEvent up(view.get(), 1.0, kEventModifierCommand, "x", nullptr, 42);
  std::unique_ptr<IEvent> copy(up.NewEventInTermsOfAnotherView(offset.get()));
  const IKeyUpEvent *upCopy = copy->KeyEvent()->UpEvent();
  ASSERT_NE(upCopy, nullptr);
  EXPECT_STREQ(upCopy->Characters(), "x");
  // For char pointers EXPECT_NE compares addresses and not letters. Together with the line before
  // it this shows equal text in two separate buffers, so either event can go without taking the
  // other's text along.
  EXPECT_NE(upCopy->Characters(), up.Characters());
  EXPECT_EQ(upCopy->RawCharacters(), nullptr);
  EXPECT_EQ(upCopy->KeyCode(), 42u);
  EXPECT_EQ(upCopy->Modifiers(), kEventModifierCommand);
  EXPECT_EQ(up.Location(), CoordPoint(-1, -1));

  ConcreteKeyModifiersChangedEvent changed(view.get(), 1.0, kEventModifierOption);
  // An event for changed modifiers has no text at all, so both getters answer null and callers
  // must check before reading.
  EXPECT_EQ(changed.Characters(), nullptr);
  EXPECT_EQ(changed.RawCharacters(), nullptr);
  copy.reset(changed.NewEventInTermsOfAnotherView(offset.get()));
  EXPECT_EQ(copy->KeyEvent()->Modifiers(), kEventModifierOption);
  EXPECT_NE(copy->KeyEvent()->ModifiersChangedEvent(), nullptr);

  char text[] = "typed";
  ConcreteKeyDownEvent down(view.get(), 1.0, 0, nullptr, nullptr, text, nullptr, 1);
  // Five bytes are overwritten and the terminator stays, so the caller's buffer now reads "xxxxx".
  // The event still says "typed" because it copied the text when it was built, and the caller may
  // reuse its buffer at once.
  std::memcpy(text, "xxxxx", 5);
  EXPECT_STREQ(down.Characters(), "typed");
  EXPECT_EQ(down.RawCharacters(), nullptr);
}

// The current position comes first in the constructor and the starting one second. The vector is
// current less start: (8 - 5, 1 - 5) = (3, -4).
TEST_F(EventsTest, ADragMeasuresFromWhereItsButtonWentDown) {
  ConcreteMouseDragEvent drag(view.get(), 1.0, 0, {8, 1}, {5, 5}, 0);
  EXPECT_EQ(drag.StartToCurrentVector(), CoordPoint(3, -4));
  EXPECT_EQ(drag.Location(), CoordPoint(8, 1));
}

// Each kind of event is built once and asked for every down-cast in the table. A cast to another
// kind has to give null, because callers choose their branch by testing the pointer.
TEST_F(EventsTest, EachEventAnswersOnlyTheDownCastsOfItsOwnKind) {
  std::vector<std::unique_ptr<IEvent>> all;
  const CoordPoint at(1, 1);
  IView *v = view.get();
  // The order of the mouse events matters: the loop below expects each one's index in this list to
  // equal its MouseEventType(). A new kind has to be put in at the place of its number.
  all.emplace_back(new ConcreteMouseMoveEvent(v, 0, 0, at));
  all.emplace_back(new ConcreteMouseDragEvent(v, 0, 0, at, at, 0));
  all.emplace_back(new ConcreteMouseDragBeginEvent(v, 0, 0, at, at, 0));
  all.emplace_back(new ConcreteMouseDragEndEvent(v, 0, 0, at, at, 0));
  all.emplace_back(new ConcreteMouseButtonDownEvent(v, 0, 0, at, 0, 1, false, false));
  all.emplace_back(new ConcreteMouseButtonUpEvent(v, 0, 0, at, 0, 1, false));
  all.emplace_back(new ConcreteMouseEnterEvent(v, 0, 0, at));
  all.emplace_back(new ConcreteMouseLeaveEvent(v, 0, 0, at));
  all.emplace_back(new ConcreteMouseEnterTrackingEvent(v, 0, 0, at));
  all.emplace_back(new ConcreteMouseLeaveTrackingEvent(v, 0, 0, at));
  all.emplace_back(new ConcreteMouseWheelEvent(v, 0, 0, at, {0, 0, 0}, 0, 0));
  // Taken while the list holds mouse events alone, so it is 11, the number of answers in each of
  // the two arrays below.
  const std::size_t mouseKinds = all.size();
  all.emplace_back(new ConcreteKeyUpEvent(v, 0, 0, nullptr, nullptr, 0));
  all.emplace_back(new ConcreteKeyDownEvent(v, 0, 0, nullptr, nullptr, nullptr, nullptr, 0));
  all.emplace_back(new ConcreteKeyModifiersChangedEvent(v, 0, 0));
  all.emplace_back(
      new ConcreteTextInputInsertEvent(v, 0, nullptr, 0, false, nullptr, nullptr, false, 0, 0));
  all.emplace_back(new ConcreteTextInputSetMarkedTextEvent(v, 0, nullptr, {0, 0}, {0, 0}, false,
                                                           {0, 0}, {}, nullptr, nullptr));
  all.emplace_back(new ConcreteTextInputUnmarkTextEvent(v, 0));
  all.emplace_back(new ConcreteAutomationEvent(v, 0, IAutomationEvent::kInvoke));
  all.emplace_back(new ConcreteGestureEvent(v, 0, at, 0, 0, at));
  // One entry for each event above, in the same order: eleven mouse events, three key events,
  // three text inputs, one automation event and one gesture. An event added without its entry here
  // would make the loop read past the end of the array.
  const int types[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 4};

  for (std::size_t index = 0; index < all.size(); ++index) {
    SCOPED_TRACE(index);
    IEvent &event = *all[index];
    // The const reference picks the const overloads of the down-casts, which are functions of
    // their own and could disagree with the others.
    const IEvent &constEvent = event;
    EXPECT_EQ(event.EventType(), types[index]);
    EXPECT_EQ(event.View(), v);
    EXPECT_EQ(event.MouseEvent() != nullptr, types[index] == IEvent::kMouseEvent);
    EXPECT_EQ(constEvent.MouseEvent() != nullptr, types[index] == IEvent::kMouseEvent);
    EXPECT_EQ(event.KeyEvent() != nullptr, types[index] == IEvent::kKeyEvent);
    EXPECT_EQ(constEvent.KeyEvent() != nullptr, types[index] == IEvent::kKeyEvent);
    EXPECT_EQ(event.TextInputEvent() != nullptr, types[index] == IEvent::kTextInputEvent);
    EXPECT_EQ(constEvent.TextInputEvent() != nullptr, types[index] == IEvent::kTextInputEvent);
    EXPECT_EQ(event.AutomationEvent() != nullptr, types[index] == IEvent::kAutomationEvent);
    EXPECT_EQ(event.GestureEvent() != nullptr, types[index] == IEvent::kGestureEvent);
    EXPECT_EQ(constEvent.GestureEvent() != nullptr, types[index] == IEvent::kGestureEvent);

    if (IMouseEvent *mouse = event.MouseEvent()) {
      const IMouseEvent &constMouse = *mouse;
      const int kind = mouse->MouseEventType();
      EXPECT_EQ(kind, static_cast<int>(index));
      // The answers stand in the order of the MouseEventType() numbers, so that the position in
      // the array can be compared with `kind`.
      const bool answers[] = {
          mouse->MoveEvent() != nullptr,          mouse->DragEvent() != nullptr,
          mouse->DragBeginEvent() != nullptr,     mouse->DragEndEvent() != nullptr,
          mouse->ButtonDownEvent() != nullptr,    mouse->ButtonUpEvent() != nullptr,
          mouse->EnterEvent() != nullptr,         mouse->LeaveEvent() != nullptr,
          mouse->EnterTrackingEvent() != nullptr, mouse->LeaveTrackingEvent() != nullptr,
          mouse->ScrollWheelEvent() != nullptr,
      };
      const bool constAnswers[] = {
          constMouse.MoveEvent() != nullptr,          constMouse.DragEvent() != nullptr,
          constMouse.DragBeginEvent() != nullptr,     constMouse.DragEndEvent() != nullptr,
          constMouse.ButtonDownEvent() != nullptr,    constMouse.ButtonUpEvent() != nullptr,
          constMouse.EnterEvent() != nullptr,         constMouse.LeaveEvent() != nullptr,
          constMouse.EnterTrackingEvent() != nullptr, constMouse.LeaveTrackingEvent() != nullptr,
          constMouse.ScrollWheelEvent() != nullptr,
      };
      for (int other = 0; other < static_cast<int>(mouseKinds); ++other) {
        EXPECT_EQ(answers[other], other == kind) << "down-cast " << other;
        EXPECT_EQ(constAnswers[other], other == kind) << "const down-cast " << other;
      }
      // Only presses, releases and drags have a button.
      const bool hasButton = kind >= IMouseEvent::kDrag && kind <= IMouseEvent::kButtonUp;
      // The test for a button relies on the kinds from kDrag to kButtonUp being consecutive
      // numbers, 1 to 5 in this list. Those events were built with button 0; the others answer -1,
      // since 0 is itself a button.
      EXPECT_EQ(mouse->ButtonIndex(), hasButton ? 0 : -1);
    }
    if (IKeyEvent *key = event.KeyEvent()) {
      const int kind = key->KeyEventType();
      EXPECT_EQ(key->UpEvent() != nullptr, kind == IKeyEvent::kKeyUp);
      EXPECT_EQ(key->DownEvent() != nullptr, kind == IKeyEvent::kKeyDown);
      EXPECT_EQ(key->ModifiersChangedEvent() != nullptr, kind == IKeyEvent::kModifiersChanged);
      EXPECT_EQ(event.Location(), CoordPoint::kNegativeOne);
    }
    if (ITextInputEvent *text = event.TextInputEvent()) {
      const int kind = text->TextInputEventType();
      EXPECT_EQ(text->InsertEvent() != nullptr, kind == ITextInputEvent::kInsert);
      EXPECT_EQ(text->SetMarkedTextEvent() != nullptr, kind == ITextInputEvent::kSetMarkedText);
      EXPECT_EQ(text->UnmarkTextEvent() != nullptr, kind == ITextInputEvent::kUnmarkText);
      EXPECT_EQ(event.Location(), CoordPoint::kNegativeOne);
    }
  }
}

// The constructor is given a plain pointer and finds the shared owner behind it, so an event in
// flight keeps its view alive. A view that no shared pointer owns can't be held that way, and the
// event answers null for it.
TEST_F(EventsTest, AnEventHoldsItsViewAliveAndAViewNoPointerOwnsGivesNone) {
  std::weak_ptr<ProbeView> watched = view;
  auto event = std::make_unique<ConcreteMouseMoveEvent>(view.get(), 0, 0, CoordPoint(1, 1));
  // The tree's reference and the fixture's are dropped in turn, leaving the event as the last
  // owner. Ending the event then destroys the view.
  top->RemoveAllChildren();
  view.reset();
  EXPECT_FALSE(watched.expired());
  event.reset();
  EXPECT_TRUE(watched.expired());

  // This view lives on the stack and no shared pointer owns it, so the event has nothing it could
  // keep.
  BaseBackedView unowned;
  ConcreteMouseMoveEvent orphanEvent(&unowned, 0, 0, CoordPoint(1, 1));
  EXPECT_EQ(orphanEvent.View(), nullptr);
}

TEST(EventValuesFromAppKit, ModifierFlagsBecomeTheLibrarysBits) {
  // Flags are translated bit by bit and joined. Bit 19 is the one that sets two bits, 72 = 64 + 8,
  // so bits 17 and 19 together give 1 + 72 = 73. The low sixteen bits and bit 24 add nothing, and
  // with all 32 bits set the sum is 2 + 1 + 4 + 72 + 16 + 128 + 256 + 512 = 991.
  const std::pair<unsigned long, unsigned long long> cases[] = {
      {1ul << 16, 2},   {1ul << 17, 1},   {1ul << 18, 4},
      {1ul << 19, 72},  {1ul << 20, 16},  {1ul << 21, 128},
      {1ul << 22, 256}, {1ul << 23, 512}, {(1ul << 17) | (1ul << 19), 73},
      {0xffff, 0},      {1ul << 24, 0},   {0xffffffff, 991},
  };
  for (const auto &[flags, modifiers] : cases)
    EXPECT_EQ(PictorSupportMac::GetModifiersFromOSModifierFlags(flags), modifiers)
        << std::hex << flags;
}

TEST(EventValuesFromAppKit, KnownPhasesPassAndOthersBecomeNone) {
  for (unsigned long phase : {1ul, 2ul, 4ul, 8ul, 16ul})
    EXPECT_EQ(PictorSupportMac::NSEventPhaseToIEventPhase(phase), static_cast<int>(phase));
  // The phase is matched as a whole value and not bit by bit: 3 joins the known phases 1 and 2 and
  // still becomes 0, as do the single bits 32 and 64.
  for (unsigned long phase : {0ul, 3ul, 32ul, 64ul})
    EXPECT_EQ(PictorSupportMac::NSEventPhaseToIEventPhase(phase), 0);
}

TEST(EventTimeStamps, TheStartupClockFollowsTheTestClock) {
  // The test clock counts in nanoseconds and timeSinceStartup() answers in seconds, so
  // 5,000,000,000 reads as 5.0 and a further 1,500,000,000 makes it 6.5.
  TBXUseTestHostClock(5'000'000'000ull);
  EXPECT_DOUBLE_EQ(timeSinceStartup(), 5.0);
  TBXAdvanceTestHostClock(1'500'000'000ull);
  EXPECT_DOUBLE_EQ(timeSinceStartup(), 6.5);
  // The test clock is global state that would outlast this test. After this call only a positive
  // reading is asked for, not a fixed one.
  TBXDriveHostClock(nullptr, nullptr);
  EXPECT_GT(timeSinceStartup(), 0.0);
}

} // namespace
