// The library's pointer events, one class per kind; each copies itself for another view with its
// locations converted (the scroll wheel's location is copied as it is).
#pragma once

#include "views/core/ConcreteEvent.h"
#include "views/core/IMouseEvent.h"

// The operations every pointer event answers alike.
template <class Interface, int Kind>
class ConcreteMouseEventOfKind : public ConcreteEventWith<Interface, ConcreteMouseEvent> {
public:
  using ConcreteEventWith<Interface, ConcreteMouseEvent>::ConcreteEventWith;
  // The event itself under the general pointer interface, not a separate object, so the pointer is
  // good only as long as the event is.
  IMouseEvent *MouseEvent() override { return this; }
  const IMouseEvent *MouseEvent() const override { return this; }
  // The kind comes from the template argument and takes no field. A caller can read it first and
  // then ask for the matching narrow interface, such as MoveEvent for kMove.
  int MouseEventType() const override { return Kind; }
  // The base class depends on a template parameter, so its field has to be reached through this->;
  // the bare name would not be looked up there.
  unsigned long long Modifiers() const override { return this->m_modifiers; }
};

// A pointer event with a location and nothing more: moves, enter, leave and the tracking kinds.
template <class Self, class Interface, int Kind>
class ConcreteMouseLocationEvent : public ConcreteMouseEventOfKind<Interface, Kind> {
public:
  // The location must be in the terms of the view passed with it, because the copy below converts
  // from that view.
  ConcreteMouseLocationEvent(IView *view, double timeStamp, unsigned long long modifiers,
                             const Zenth::CoordPoint &location)
      : ConcreteMouseEventOfKind<Interface, Kind>(view, timeStamp, modifiers),
        m_location(location) {}
  Zenth::CoordPoint Location() const override { return m_location; }
  // Self is the concrete class, so the copy is of the same kind as the original. This relies on
  // Self inheriting the four-argument constructor above; a field that Self added on its own would
  // not reach the copy.
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override {
    return new Self(view, this->m_timeStamp, this->m_modifiers,
                    LocationInTermsOfView(this->View(), view, m_location));
  }

private:
  // Set once by the constructor; a location for another view means a new event, not a change to
  // this one.
  Zenth::CoordPoint m_location;
};

// Hands itself to the base as Self, so that the base can create a ConcreteMouseMoveEvent when it
// copies. The inherited constructor is what makes that creation compile.
class ConcreteMouseMoveEvent final
    : public ConcreteMouseLocationEvent<ConcreteMouseMoveEvent, IMouseMoveEvent,
                                        IMouseEvent::kMove> {
public:
  using ConcreteMouseLocationEvent::ConcreteMouseLocationEvent;
  IMouseMoveEvent *MoveEvent() override { return this; }
  const IMouseMoveEvent *MoveEvent() const override { return this; }
};

// Whether the location really lies inside the view is not checked; the event reports what its
// builder passed.
class ConcreteMouseEnterEvent final
    : public ConcreteMouseLocationEvent<ConcreteMouseEnterEvent, IMouseEnterEvent,
                                        IMouseEvent::kEnter> {
public:
  using ConcreteMouseLocationEvent::ConcreteMouseLocationEvent;
  IMouseEnterEvent *EnterEvent() override { return this; }
  const IMouseEnterEvent *EnterEvent() const override { return this; }
};

// Carries a location like the other simple kinds, so a receiver can still ask where the pointer
// was when it left.
class ConcreteMouseLeaveEvent final
    : public ConcreteMouseLocationEvent<ConcreteMouseLeaveEvent, IMouseLeaveEvent,
                                        IMouseEvent::kLeave> {
public:
  using ConcreteMouseLocationEvent::ConcreteMouseLocationEvent;
  IMouseLeaveEvent *LeaveEvent() override { return this; }
  const IMouseLeaveEvent *LeaveEvent() const override { return this; }
};

// Answers kEnterTracking and not kEnter, so code that chooses by MouseEventType has to handle the
// two apart. It overrides EnterTrackingEvent but not EnterEvent.
class ConcreteMouseEnterTrackingEvent final
    : public ConcreteMouseLocationEvent<ConcreteMouseEnterTrackingEvent, IMouseEnterTrackingEvent,
                                        IMouseEvent::kEnterTracking> {
public:
  using ConcreteMouseLocationEvent::ConcreteMouseLocationEvent;
  IMouseEnterTrackingEvent *EnterTrackingEvent() override { return this; }
  const IMouseEnterTrackingEvent *EnterTrackingEvent() const override { return this; }
};

// The counterpart of the enter-tracking event, and likewise a kind of its own: it is reached
// through LeaveTrackingEvent, not LeaveEvent.
class ConcreteMouseLeaveTrackingEvent final
    : public ConcreteMouseLocationEvent<ConcreteMouseLeaveTrackingEvent, IMouseLeaveTrackingEvent,
                                        IMouseEvent::kLeaveTracking> {
public:
  using ConcreteMouseLocationEvent::ConcreteMouseLocationEvent;
  IMouseLeaveTrackingEvent *LeaveTrackingEvent() override { return this; }
  const IMouseLeaveTrackingEvent *LeaveTrackingEvent() const override { return this; }
};

// A drag of one kind: where the pointer is, where its button went down, and which button.
template <class Self, class Interface, int Kind>
class ConcreteMouseDragEventOfKind : public ConcreteMouseEventOfKind<Interface, Kind> {
public:
  // Both points are in the terms of the same view. The current one comes first and the starting
  // one second; as they share a type, swapping them would compile and reverse the drag's vector.
  ConcreteMouseDragEventOfKind(IView *view, double timeStamp, unsigned long long modifiers,
                               const Zenth::CoordPoint &currentLocation,
                               const Zenth::CoordPoint &startingLocation, int buttonIndex)
      : ConcreteMouseEventOfKind<Interface, Kind>(view, timeStamp, modifiers),
        m_currentLocation(currentLocation), m_startingLocation(startingLocation),
        m_buttonIndex(buttonIndex) {}
  // For code that knows only the general interface, a drag is located where the pointer is now,
  // not where it started.
  Zenth::CoordPoint Location() const override { return m_currentLocation; }
  int ButtonIndex() const override { return m_buttonIndex; }
  Zenth::CoordPoint CurrentLocation() const override { return m_currentLocation; }
  Zenth::CoordPoint StartingLocation() const override { return m_startingLocation; }
  // Worked out on each call and not stored, so it cannot fall out of step with the two points. A
  // drag from (10, 20) to (15, 12) gives (5, -8).
  Zenth::CoordPoint StartToCurrentVector() const override {
    return m_currentLocation - m_startingLocation;
  }
  // Both points are converted, so StartToCurrentVector of the copy is in the new view's terms as
  // well. Converting only one would subtract points of two different coordinate systems.
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override {
    return new Self(view, this->m_timeStamp, this->m_modifiers,
                    LocationInTermsOfView(this->View(), view, m_currentLocation),
                    LocationInTermsOfView(this->View(), view, m_startingLocation), m_buttonIndex);
  }

private:
  Zenth::CoordPoint m_currentLocation;
  Zenth::CoordPoint m_startingLocation;
  // Kept and returned as given; no range is enforced here.
  std::int32_t m_buttonIndex;
};

// Adds only its narrow accessor; the points, the vector and the copying come from the shared drag
// base, which creates this class through Self.
class ConcreteMouseDragEvent final
    : public ConcreteMouseDragEventOfKind<ConcreteMouseDragEvent, IMouseDragEvent,
                                          IMouseEvent::kDrag> {
public:
  using ConcreteMouseDragEventOfKind::ConcreteMouseDragEventOfKind;
  IMouseDragEvent *DragEvent() override { return this; }
  const IMouseDragEvent *DragEvent() const override { return this; }
};

// Has a current and a starting point of its own. Nothing makes them equal, so the vector may
// already differ from zero when the drag begins.
class ConcreteMouseDragBeginEvent final
    : public ConcreteMouseDragEventOfKind<ConcreteMouseDragBeginEvent, IMouseDragBeginEvent,
                                          IMouseEvent::kDragBegin> {
public:
  using ConcreteMouseDragEventOfKind::ConcreteMouseDragEventOfKind;
  IMouseDragBeginEvent *DragBeginEvent() override { return this; }
  const IMouseDragBeginEvent *DragBeginEvent() const override { return this; }
};

// CurrentLocation is where the drag ended. It carries no click count; that belongs to the button
// events.
class ConcreteMouseDragEndEvent final
    : public ConcreteMouseDragEventOfKind<ConcreteMouseDragEndEvent, IMouseDragEndEvent,
                                          IMouseEvent::kDragEnd> {
public:
  using ConcreteMouseDragEventOfKind::ConcreteMouseDragEventOfKind;
  IMouseDragEndEvent *DragEndEvent() override { return this; }
  const IMouseDragEndEvent *DragEndEvent() const override { return this; }
};

// Has more fields than the location-only kinds, so it cannot use their base, whose copy passes on
// four values; it stores its own location and writes its own copy.
class ConcreteMouseButtonDownEvent final
    : public ConcreteMouseEventOfKind<IMouseButtonDownEvent, IMouseEvent::kButtonDown> {
public:
  // The button index and click count are neighbours of one type, and so are the two flags, so a
  // swapped pair would compile unnoticed.
  ConcreteMouseButtonDownEvent(IView *view, double timeStamp, unsigned long long modifiers,
                               const Zenth::CoordPoint &location, int buttonIndex, int clickCount,
                               bool synthesized, bool longPress);
  Zenth::CoordPoint Location() const override { return m_location; }
  int ButtonIndex() const override { return m_buttonIndex; }
  IMouseButtonDownEvent *ButtonDownEvent() override { return this; }
  const IMouseButtonDownEvent *ButtonDownEvent() const override { return this; }
  int ClickCount() const override { return m_clickCount; }
  // Fixed by whoever builds the event and kept by a copy, so the answer is the same in each view
  // the event passes through.
  bool IsSynthesizedEvent() const override { return m_synthesized; }
  bool IsLongPress() const override { return m_longPress; }
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  Zenth::CoordPoint m_location;
  std::int32_t m_buttonIndex;
  std::int32_t m_clickCount;
  bool m_synthesized;
  bool m_longPress;
};

// Mirrors the button-down event without the long-press flag. The two share no base for their
// common fields, so a change to one has to be repeated in the other.
class ConcreteMouseButtonUpEvent final
    : public ConcreteMouseEventOfKind<IMouseButtonUpEvent, IMouseEvent::kButtonUp> {
public:
  ConcreteMouseButtonUpEvent(IView *view, double timeStamp, unsigned long long modifiers,
                             const Zenth::CoordPoint &location, int buttonIndex, int clickCount,
                             bool synthesized);
  Zenth::CoordPoint Location() const override { return m_location; }
  int ButtonIndex() const override { return m_buttonIndex; }
  IMouseButtonUpEvent *ButtonUpEvent() override { return this; }
  const IMouseButtonUpEvent *ButtonUpEvent() const override { return this; }
  bool IsSynthesizedEvent() const override { return m_synthesized; }
  int ClickCount() const override { return m_clickCount; }
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  Zenth::CoordPoint m_location;
  std::int32_t m_buttonIndex;
  std::int32_t m_clickCount;
  bool m_synthesized;
};

// The one pointer event here that does not convert its location when copied, which is why it does
// not share the location-only base.
class ConcreteMouseWheelEvent final
    : public ConcreteMouseEventOfKind<IMouseWheelEvent, IMouseEvent::kScrollWheel> {
public:
  // The phase comes before the momentum phase; both are plain ints, so the compiler would not
  // notice them swapped.
  ConcreteMouseWheelEvent(IView *view, double timeStamp, unsigned long long modifiers,
                          const Zenth::CoordPoint &location, const Zenth::Coord3DVector &delta,
                          int phase, int momentumPhase);
  // In the terms of the view the event was first built for, also when this event is a copy made
  // for another one.
  Zenth::CoordPoint Location() const override { return m_location; }
  IMouseWheelEvent *ScrollWheelEvent() override { return this; }
  const IMouseWheelEvent *ScrollWheelEvent() const override { return this; }
  // Returned as stored: neither the constructor nor the copy scales or converts it.
  Zenth::Coord3DVector Delta() const override { return m_delta; }
  int Phase() const override { return m_phase; }
  int MomentumPhase() const override { return m_momentumPhase; }
  // The location is copied as it is, not converted.
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  Zenth::CoordPoint m_location;
  Zenth::Coord3DVector m_delta;
  // Both phases are passed through as numbers without a check, so a receiver has to cope with
  // values it does not know.
  std::int32_t m_phase;
  std::int32_t m_momentumPhase;
};
