// An input event as views read it: its time stamp, kind, location and view, the down-casts to
// the kinds of event, and a copy in terms of another view. The event system owns every event it
// is handed and deletes it once delivered or discarded.
#pragma once

#include "host/support/CoordPoint.h"

#include <cstdint>

class IAutomationEvent;
class IGestureEvent;
class IKeyEvent;
class IMouseEvent;
class ITextInputEvent;
class IView;

// The bits of an event's modifier set; option sets two bits at once.
enum EventModifier : unsigned long long {
  kEventModifierShift = 1,
  kEventModifierCapsLock = 2,
  kEventModifierControl = 4,
  kEventModifierOption = 8 | 64,
  kEventModifierCommand = 16,
  kEventModifierNumericPad = 128,
  kEventModifierHelp = 256,
  kEventModifierFunction = 512,
};

// The phases of a scroll-wheel gesture and of its momentum.
enum EventPhase : int {
  kEventPhaseNone = 0,
  kEventPhaseBegan = 1,
  kEventPhaseStationary = 2,
  kEventPhaseChanged = 4,
  kEventPhaseEnded = 8,
  kEventPhaseCancelled = 16,
};

class IEvent {
public:
  // What EventType() answers.
  enum Type : int {
    kMouseEvent = 0,
    kKeyEvent = 1,
    kTextInputEvent = 2,
    kAutomationEvent = 3,
    kGestureEvent = 4,
  };

  // One underlined range of marked text; the host gives the three numbers their meaning (a range
  // and its style) and the library hands them back unchanged.
  struct IMEUnderline {
    std::int32_t rangeFirst = 0;
    std::int32_t rangeSecond = 0;
    std::int32_t style = 0;
  };

  virtual ~IEvent();

  // Seconds since the system started (timeSinceStartup()).
  virtual double TimeStamp() const = 0;
  virtual int EventType() const = 0;
  // In the coordinates of the event's view; kNegativeOne for an event without a location.
  virtual Zenth::CoordPoint Location() const;
  virtual IView *View() const = 0;

  // Each down-cast answers the event itself when it is of that kind, else null.
  virtual IMouseEvent *MouseEvent();
  virtual const IMouseEvent *MouseEvent() const;
  virtual IKeyEvent *KeyEvent();
  virtual const IKeyEvent *KeyEvent() const;
  virtual ITextInputEvent *TextInputEvent();
  virtual const ITextInputEvent *TextInputEvent() const;
  virtual const IAutomationEvent *AutomationEvent() const;
  virtual IGestureEvent *GestureEvent();
  virtual const IGestureEvent *GestureEvent() const;

  // A new event of the same kind for the view, its location converted into that view's
  // coordinates; the caller owns it. Null for kinds that cannot be passed on.
  virtual IEvent *NewEventInTermsOfAnotherView(IView *view) const;
};

class IGestureEvent : public IEvent {
public:
  virtual int GestureEventType() const = 0;
  virtual int GestureEventState() const = 0;
  virtual Zenth::CoordPoint Delta() const = 0;
};

// An action asked of a view by an assistive client.
class IAutomationEvent : public IEvent {
public:
  // What ActionType() answers; other values dispatch nothing.
  enum Action : int {
    kSelect = 1,
    kInvoke = 2,
    kConfirm = 3,
    kPick = 4,
    kDelete = 5,
    kSetFocus = 6,
  };

  virtual int ActionType() const = 0;
};
