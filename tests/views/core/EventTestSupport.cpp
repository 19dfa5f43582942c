// The event tests' probe view and fixture.
#include "EventTestSupport.h"

// Turns the callbacks a view gets from the event system into text that tests can compare. Event
// and automation overrides all funnel into Record, which writes the journal line, keeps the
// event's details in the view's own list and then runs the test's handler. Hook calls take a
// separate path: they are named by DescribeEvent and go to the journal only. The fixture's Reset
// runs before and after each test, because the event system it clears is shared between them.
std::shared_ptr<EventProbeView> EventProbeView::Make(const std::string &name, EventJournal &journal,
                                                     const Zenth::CoordRect &frame) {
  std::shared_ptr<EventProbeView> view = IView::Create<EventProbeView>();
  view->SetFrame(frame, Zenth::CoordRect::kZero, Zenth::Coord::kZero);
  view->name = name;
  // The journal is borrowed, not owned: it must outlive the view, and recording dereferences it
  // without a check.
  view->journal = &journal;
  return view;
}

std::string DescribeEvent(const IEvent &event) {
  // These tables are indexed by the event's type value, so their order must follow the
  // enumerators; a mouse type of 4, for example, reads "down". A new type needs its word at the
  // matching place.
  static const char *const kMouseKinds[] = {
      "move",  "drag",  "drag begin",     "drag end",       "down",  "up",
      "enter", "leave", "enter tracking", "leave tracking", "wheel",
  };
  static const char *const kKeyKinds[] = {"key up", "key down", "modifiers changed"};
  static const char *const kTextKinds[] = {"insert", "set marked text", "unmark text"};
  if (const IMouseEvent *mouse = event.MouseEvent())
    return kMouseKinds[mouse->MouseEventType()];
  if (const IKeyEvent *key = event.KeyEvent())
    return kKeyKinds[key->KeyEventType()];
  if (const ITextInputEvent *text = event.TextInputEvent())
    return kTextKinds[text->TextInputEventType()];
  if (event.GestureEvent())
    return "gesture";
  // Reached when none of the typed accessors above returned an event.
  return "automation";
}

void EventProbeView::Record(const std::string &what, const IEvent *event) {
  // Written before the handler runs, so events the handler feeds appear after this one, as in "V
  // wheel" followed by "V key down".
  journal->push_back(name + " " + what);
  // The location stays at kNegativeOne when there is no event, as for automation actions.
  ReceivedEvent seen{what, Zenth::CoordPoint::kNegativeOne};
  if (event) {
    seen.location = event->Location();
    seen.timeStamp = event->TimeStamp();
    if (const IMouseEvent *mouse = event->MouseEvent())
      seen.modifiers = mouse->Modifiers();
    if (const IKeyEvent *key = event->KeyEvent())
      seen.modifiers = key->Modifiers();
    // Click count and synthesized flag exist only on button events; for other kinds they keep 0
    // and false.
    if (const IMouseEvent *mouse = event->MouseEvent(); mouse && mouse->ButtonDownEvent()) {
      seen.clickCount = mouse->ButtonDownEvent()->ClickCount();
      seen.synthesized = mouse->ButtonDownEvent()->IsSynthesizedEvent();
    }
    if (const IMouseEvent *mouse = event->MouseEvent(); mouse && mouse->ButtonUpEvent()) {
      seen.clickCount = mouse->ButtonUpEvent()->ClickCount();
      seen.synthesized = mouse->ButtonUpEvent()->IsSynthesizedEvent();
    }
  }
  // Stored before the handler is called, so the handler already finds this event at the end of the
  // list.
  received.push_back(seen);
  if (onEvent)
    onEvent(*this, what);
}

void EventProbeView::OnMouseMove(const IMouseMoveEvent *event) {
  Record("move", event);
}
void EventProbeView::OnMouseDrag(const IMouseDragEvent *event) {
  Record("drag", event);
}
void EventProbeView::OnMouseDragBegin(const IMouseDragBeginEvent *event) {
  Record("drag begin", event);
}
void EventProbeView::OnMouseDragEnd(const IMouseDragEndEvent *event) {
  Record("drag end", event);
}
void EventProbeView::OnMouseDown(const IMouseButtonDownEvent *event) {
  Record("down", event);
}
void EventProbeView::OnMouseUp(const IMouseButtonUpEvent *event) {
  Record("up", event);
}
void EventProbeView::OnMouseEnter(const IMouseEnterEvent *event) {
  Record("enter", event);
}
void EventProbeView::OnMouseLeave(const IMouseLeaveEvent *event) {
  Record("leave", event);
}
void EventProbeView::OnScrollWheel(const IMouseWheelEvent *event) {
  Record("wheel", event);
}
void EventProbeView::OnKeyUp(const IKeyUpEvent *event) {
  Record("key up", event);
}
void EventProbeView::OnKeyDown(const IKeyDownEvent *event) {
  Record("key down", event);
}
void EventProbeView::OnKeyModifiersChanged(const IKeyModifiersChangedEvent *event) {
  Record("modifiers changed", event);
}
void EventProbeView::OnTextInsertion(const ITextInputInsertEvent *event) {
  Record("insert", event);
}
void EventProbeView::OnSetMarkedText(const ITextInputSetMarkedTextEvent *event) {
  Record("set marked text", event);
}
void EventProbeView::OnUnmarkText(const ITextInputUnmarkTextEvent *event) {
  Record("unmark text", event);
}
void EventProbeView::OnGesture(const IGestureEvent *event) {
  Record("gesture", event);
}
void EventProbeView::Automation_Select() {
  // Automation slots are given no event, so only the word is recorded; a handler that needs the
  // event asks the event system for the current one.
  Record("select", nullptr);
}
void EventProbeView::Automation_Invoke() {
  Record("invoke", nullptr);
}
void EventProbeView::Automation_Confirm() {
  Record("confirm", nullptr);
}
void EventProbeView::Automation_Pick() {
  Record("pick", nullptr);
}
void EventProbeView::Automation_Delete() {
  Record("delete", nullptr);
}
void EventProbeView::Automation_SetFocus() {
  Record("set focus", nullptr);
}

bool EventProbeView::OnHookedEvent(const IEvent *event) {
  // Recorded before the test's answer is asked for, so a hook that swallows the event still shows
  // up in the journal.
  journal->push_back(name + " hooked " + DescribeEvent(*event));
  return onHookedEvent ? onHookedEvent(*event) : true;
}

Zenth::unistring EventProbeView::GetToolTipUnistring(const Zenth::CoordPoint &point) const {
  return toolTip.empty() ? BaseBackedView::GetToolTipUnistring(point) : toolTip;
}

void EventSystemTest::Reset() {
  // The hold goes first, or the next call would leave queued events for the following test.
  events->SetHoldKeyboardEvents(false);
  events->ProcessKeyboardEventQueue();
  // Captures are cleared after the queue is drained, because a replayed event may run a handler
  // that captures again.
  events->CaptureMouseForView(nullptr, false);
  events->CaptureKeyboardForView(nullptr, false);
  events->CleanUp(true, nullptr);
  // Last, so that messages posted during the steps above do not reach the next test.
  pictor->DispatchImmediateMessages();
}
