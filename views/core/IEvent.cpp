// The defaults of the event interfaces: no location, no copy, no button, no native event, and
// down-casts that answer null until a concrete event answers itself.
#include "views/core/IKeyEvent.h"
#include "views/core/IMouseEvent.h"
#include "views/core/ITextInputEvent.h"

// Gives every event kind a neutral answer to each question, so a concrete event overrides only
// what applies to it. Readers narrow an event in steps, first asking for the family, such as
// MouseEvent(), and then for the kind, such as DragEvent(), checking for null each time. Most
// casts come in a const and a non-const form that don't call each other, so a concrete event has
// to override both or one of them keeps answering null.
IEvent::~IEvent() = default;

// Callers have to compare with kNegativeOne before treating the result as a point in the view.
Zenth::CoordPoint IEvent::Location() const {
  return Zenth::CoordPoint::kNegativeOne;
}

IMouseEvent *IEvent::MouseEvent() {
  return nullptr;
}
const IMouseEvent *IEvent::MouseEvent() const {
  return nullptr;
}
IKeyEvent *IEvent::KeyEvent() {
  return nullptr;
}
const IKeyEvent *IEvent::KeyEvent() const {
  return nullptr;
}
ITextInputEvent *IEvent::TextInputEvent() {
  return nullptr;
}
const ITextInputEvent *IEvent::TextInputEvent() const {
  return nullptr;
}
// This cast has only a const form, so an automation event can be read through it but not changed.
const IAutomationEvent *IEvent::AutomationEvent() const {
  return nullptr;
}
IGestureEvent *IEvent::GestureEvent() {
  return nullptr;
}
const IGestureEvent *IEvent::GestureEvent() const {
  return nullptr;
}

// A kind that can be passed on to another view must override this; a caller has to be ready for
// null.
IEvent *IEvent::NewEventInTermsOfAnotherView(IView *) const {
  return nullptr;
}

// No button has this index, so a caller must rule it out before using the answer as a button.
int IMouseEvent::ButtonIndex() const {
  return -1;
}

// From here on the casts tell the mouse kinds apart, and are reached through a non-null
// MouseEvent().
IMouseMoveEvent *IMouseEvent::MoveEvent() {
  return nullptr;
}
const IMouseMoveEvent *IMouseEvent::MoveEvent() const {
  return nullptr;
}
IMouseDragEvent *IMouseEvent::DragEvent() {
  return nullptr;
}
const IMouseDragEvent *IMouseEvent::DragEvent() const {
  return nullptr;
}
IMouseDragBeginEvent *IMouseEvent::DragBeginEvent() {
  return nullptr;
}
const IMouseDragBeginEvent *IMouseEvent::DragBeginEvent() const {
  return nullptr;
}
IMouseDragEndEvent *IMouseEvent::DragEndEvent() {
  return nullptr;
}
const IMouseDragEndEvent *IMouseEvent::DragEndEvent() const {
  return nullptr;
}
IMouseButtonDownEvent *IMouseEvent::ButtonDownEvent() {
  return nullptr;
}
const IMouseButtonDownEvent *IMouseEvent::ButtonDownEvent() const {
  return nullptr;
}
IMouseButtonUpEvent *IMouseEvent::ButtonUpEvent() {
  return nullptr;
}
const IMouseButtonUpEvent *IMouseEvent::ButtonUpEvent() const {
  return nullptr;
}
IMouseEnterEvent *IMouseEvent::EnterEvent() {
  return nullptr;
}
const IMouseEnterEvent *IMouseEvent::EnterEvent() const {
  return nullptr;
}
IMouseLeaveEvent *IMouseEvent::LeaveEvent() {
  return nullptr;
}
const IMouseLeaveEvent *IMouseEvent::LeaveEvent() const {
  return nullptr;
}
IMouseEnterTrackingEvent *IMouseEvent::EnterTrackingEvent() {
  return nullptr;
}
const IMouseEnterTrackingEvent *IMouseEvent::EnterTrackingEvent() const {
  return nullptr;
}
IMouseLeaveTrackingEvent *IMouseEvent::LeaveTrackingEvent() {
  return nullptr;
}
const IMouseLeaveTrackingEvent *IMouseEvent::LeaveTrackingEvent() const {
  return nullptr;
}
IMouseWheelEvent *IMouseEvent::ScrollWheelEvent() {
  return nullptr;
}
const IMouseWheelEvent *IMouseEvent::ScrollWheelEvent() const {
  return nullptr;
}

// The second step for keys, after KeyEvent() has answered.
IKeyUpEvent *IKeyEvent::UpEvent() {
  return nullptr;
}
const IKeyUpEvent *IKeyEvent::UpEvent() const {
  return nullptr;
}
IKeyDownEvent *IKeyEvent::DownEvent() {
  return nullptr;
}
const IKeyDownEvent *IKeyEvent::DownEvent() const {
  return nullptr;
}
IKeyModifiersChangedEvent *IKeyEvent::ModifiersChangedEvent() {
  return nullptr;
}
const IKeyModifiersChangedEvent *IKeyEvent::ModifiersChangedEvent() const {
  return nullptr;
}
// Null tells the caller that no host event stands behind this one.
void *IKeyEvent::GetNativeEvent() const {
  return nullptr;
}

ITextInputInsertEvent *ITextInputEvent::InsertEvent() {
  return nullptr;
}
const ITextInputInsertEvent *ITextInputEvent::InsertEvent() const {
  return nullptr;
}
ITextInputSetMarkedTextEvent *ITextInputEvent::SetMarkedTextEvent() {
  return nullptr;
}
const ITextInputSetMarkedTextEvent *ITextInputEvent::SetMarkedTextEvent() const {
  return nullptr;
}
ITextInputUnmarkTextEvent *ITextInputEvent::UnmarkTextEvent() {
  return nullptr;
}
const ITextInputUnmarkTextEvent *ITextInputEvent::UnmarkTextEvent() const {
  return nullptr;
}
void *ITextInputEvent::GetNativeEvent() const {
  return nullptr;
}
