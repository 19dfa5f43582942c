// The library's trackpad gesture event. Unlike the other events it names its view by a plain
// pointer: the event system builds it for a live view and delivers it at once.
#pragma once

#include "views/core/IEvent.h"

#include <cstdint>

class ConcreteGestureEvent final : public IGestureEvent {
public:
  ConcreteGestureEvent(IView *view, int gestureType, const Zenth::CoordPoint &location,
                       double timeStamp, int gestureState, const Zenth::CoordPoint &delta);

  double TimeStamp() const override { return m_timeStamp; }
  int EventType() const override { return kGestureEvent; }
  Zenth::CoordPoint Location() const override { return m_location; }
  IView *View() const override { return m_view; }
  IGestureEvent *GestureEvent() override { return this; }
  const IGestureEvent *GestureEvent() const override { return this; }
  int GestureEventType() const override { return m_gestureType; }
  int GestureEventState() const override { return m_gestureState; }
  Zenth::CoordPoint Delta() const override { return m_delta; }
  IEvent *NewEventInTermsOfAnotherView(IView *view) const override;

private:
  IView *m_view;
  std::int32_t m_gestureType;
  Zenth::CoordPoint m_location;
  double m_timeStamp;
  std::int32_t m_gestureState;
  Zenth::CoordPoint m_delta;
};
