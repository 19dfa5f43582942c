// Pointer events as views read them: moves, drags, button presses and releases, enter and leave,
// and the scroll wheel, each with the down-casts to its kind.
#pragma once

#include "views/core/IEvent.h"

class IMouseButtonDownEvent;
class IMouseButtonUpEvent;
class IMouseDragBeginEvent;
class IMouseDragEndEvent;
class IMouseDragEvent;
class IMouseEnterEvent;
class IMouseEnterTrackingEvent;
class IMouseLeaveEvent;
class IMouseLeaveTrackingEvent;
class IMouseMoveEvent;
class IMouseWheelEvent;

class IMouseEvent : public IEvent {
public:
  // What MouseEventType() answers.
  enum Kind : int {
    kMove = 0,
    kDrag = 1,
    kDragBegin = 2,
    kDragEnd = 3,
    kButtonDown = 4,
    kButtonUp = 5,
    kEnter = 6,
    kLeave = 7,
    kEnterTracking = 8,
    kLeaveTracking = 9,
    kScrollWheel = 10,
  };

  virtual int MouseEventType() const = 0;
  // The bits of EventModifier.
  virtual unsigned long long Modifiers() const = 0;
  // -1 for an event that has no button.
  virtual int ButtonIndex() const;

  virtual IMouseMoveEvent *MoveEvent();
  virtual const IMouseMoveEvent *MoveEvent() const;
  virtual IMouseDragEvent *DragEvent();
  virtual const IMouseDragEvent *DragEvent() const;
  virtual IMouseDragBeginEvent *DragBeginEvent();
  virtual const IMouseDragBeginEvent *DragBeginEvent() const;
  virtual IMouseDragEndEvent *DragEndEvent();
  virtual const IMouseDragEndEvent *DragEndEvent() const;
  virtual IMouseButtonDownEvent *ButtonDownEvent();
  virtual const IMouseButtonDownEvent *ButtonDownEvent() const;
  virtual IMouseButtonUpEvent *ButtonUpEvent();
  virtual const IMouseButtonUpEvent *ButtonUpEvent() const;
  virtual IMouseEnterEvent *EnterEvent();
  virtual const IMouseEnterEvent *EnterEvent() const;
  virtual IMouseLeaveEvent *LeaveEvent();
  virtual const IMouseLeaveEvent *LeaveEvent() const;
  virtual IMouseEnterTrackingEvent *EnterTrackingEvent();
  virtual const IMouseEnterTrackingEvent *EnterTrackingEvent() const;
  virtual IMouseLeaveTrackingEvent *LeaveTrackingEvent();
  virtual const IMouseLeaveTrackingEvent *LeaveTrackingEvent() const;
  virtual IMouseWheelEvent *ScrollWheelEvent();
  virtual const IMouseWheelEvent *ScrollWheelEvent() const;
};

class IMouseMoveEvent : public IMouseEvent {};
class IMouseEnterEvent : public IMouseEvent {};
class IMouseLeaveEvent : public IMouseEvent {};
class IMouseEnterTrackingEvent : public IMouseEvent {};
class IMouseLeaveTrackingEvent : public IMouseEvent {};

class IMouseButtonDownEvent : public IMouseEvent {
public:
  virtual int ClickCount() const = 0;
  // Played by Pictor's synthesized clicks rather than the user.
  virtual bool IsSynthesizedEvent() const = 0;
  virtual bool IsLongPress() const = 0;
};

class IMouseButtonUpEvent : public IMouseEvent {
public:
  virtual bool IsSynthesizedEvent() const = 0;
  virtual int ClickCount() const = 0;
};

// A move with a button held; Location() is the current location.
class IMouseDragEvent : public IMouseEvent {
public:
  virtual Zenth::CoordPoint CurrentLocation() const = 0;
  // Where the button went down.
  virtual Zenth::CoordPoint StartingLocation() const = 0;
  // The current location minus the starting one.
  virtual Zenth::CoordPoint StartToCurrentVector() const = 0;
};

class IMouseDragBeginEvent : public IMouseDragEvent {};
class IMouseDragEndEvent : public IMouseDragEvent {};

class IMouseWheelEvent : public IMouseEvent {
public:
  virtual Zenth::Coord3DVector Delta() const = 0;
  // Values of EventPhase.
  virtual int Phase() const = 0;
  virtual int MomentumPhase() const = 0;
};
