// Button and scroll-wheel events and their copies for other views.
#include "views/core/ConcreteMouseEvents.h"

// Builds button and scroll-wheel events and rebuilds them for another view. Each copy is a new
// heap object made through the same public constructor, so a field added to one of these classes
// has to join both the constructor and the copy, or its value does not reach the next view. Button
// events convert their point from the view they hold to the new one; the wheel event passes its
// point on unchanged.
ConcreteMouseButtonDownEvent::ConcreteMouseButtonDownEvent(IView *view, double timeStamp,
                                                           unsigned long long modifiers,
                                                           const Zenth::CoordPoint &location,
                                                           int buttonIndex, int clickCount,
                                                           bool synthesized, bool longPress)
    : ConcreteMouseEventOfKind(view, timeStamp, modifiers), m_location(location),
      m_buttonIndex(buttonIndex), m_clickCount(clickCount), m_synthesized(synthesized),
      m_longPress(longPress) {}

IEvent *ConcreteMouseButtonDownEvent::NewEventInTermsOfAnotherView(IView *view) const {
  // View() is still the old view here and the parameter is the new one; the order of these two
  // arguments sets the direction of the conversion.
  return new ConcreteMouseButtonDownEvent(view, m_timeStamp, m_modifiers,
                                          LocationInTermsOfView(View(), view, m_location),
                                          m_buttonIndex, m_clickCount, m_synthesized, m_longPress);
}

// Takes the same values as a button-down event except for the long-press flag, which a release
// does not carry.
ConcreteMouseButtonUpEvent::ConcreteMouseButtonUpEvent(IView *view, double timeStamp,
                                                       unsigned long long modifiers,
                                                       const Zenth::CoordPoint &location,
                                                       int buttonIndex, int clickCount,
                                                       bool synthesized)
    : ConcreteMouseEventOfKind(view, timeStamp, modifiers), m_location(location),
      m_buttonIndex(buttonIndex), m_clickCount(clickCount), m_synthesized(synthesized) {}

IEvent *ConcreteMouseButtonUpEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteMouseButtonUpEvent(view, m_timeStamp, m_modifiers,
                                        LocationInTermsOfView(View(), view, m_location),
                                        m_buttonIndex, m_clickCount, m_synthesized);
}

ConcreteMouseWheelEvent::ConcreteMouseWheelEvent(IView *view, double timeStamp,
                                                 unsigned long long modifiers,
                                                 const Zenth::CoordPoint &location,
                                                 const Zenth::Coord3DVector &delta, int phase,
                                                 int momentumPhase)
    : ConcreteMouseEventOfKind(view, timeStamp, modifiers), m_location(location), m_delta(delta),
      m_phase(phase), m_momentumPhase(momentumPhase) {}

// The point keeps the numbers it had in the first view, while the new event names the new view.
// Delta and both phases are passed on as they are too.
IEvent *ConcreteMouseWheelEvent::NewEventInTermsOfAnotherView(IView *view) const {
  return new ConcreteMouseWheelEvent(view, m_timeStamp, m_modifiers, m_location, m_delta, m_phase,
                                     m_momentumPhase);
}
