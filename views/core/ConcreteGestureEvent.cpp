// The gesture event and its copy for another view.
#include "views/core/ConcreteGestureEvent.h"

#include "views/core/ConcreteEvent.h"

// Carries one trackpad gesture to a view and rebuilds it for another. Each value is stored as
// given, and the location counts in the terms of the view passed with it.
ConcreteGestureEvent::ConcreteGestureEvent(IView *view, int gestureType,
                                           const Zenth::CoordPoint &location, double timeStamp,
                                           int gestureState, const Zenth::CoordPoint &delta)
    : m_view(view), m_gestureType(gestureType), m_location(location), m_timeStamp(timeStamp),
      m_gestureState(gestureState), m_delta(delta) {}

// Only the location is converted; type, time stamp, state and delta go over unchanged.
IEvent *ConcreteGestureEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteGestureEvent(view, m_gestureType,
                                  LocationInTermsOfView(m_view, view, m_location), m_timeStamp,
                                  m_gestureState, m_delta);
}
