// The data records of the library's events and the conversion of their locations.
#include "views/core/ConcreteEvent.h"

#include "views/core/IView.h"

// Fills the records that concrete events build on, each derived constructor supplying its own type
// code, and converts locations between views. A null view, or one whose weak self has expired,
// leaves the record without a view.
ConcreteEvent::ConcreteEvent(IView *view, double timeStamp, int eventType)
    : m_view(view ? view->GetWeakSelf().lock() : nullptr), m_timeStamp(timeStamp),
      m_eventType(eventType) {}

ConcreteMouseEvent::ConcreteMouseEvent(IView *view, double timeStamp, unsigned long long modifiers)
    : ConcreteEvent(view, timeStamp, IEvent::kMouseEvent), m_modifiers(modifiers) {}

ConcreteKeyEvent::ConcreteKeyEvent(IView *view, double timeStamp, unsigned long long modifiers)
    : ConcreteEvent(view, timeStamp, IEvent::kKeyEvent), m_modifiers(modifiers) {}

ConcreteTextInputEvent::ConcreteTextInputEvent(IView *view, double timeStamp)
    : ConcreteEvent(view, timeStamp, IEvent::kTextInputEvent) {}

Zenth::CoordPoint LocationInTermsOfView(const IView *eventView, IView *other,
                                        const Zenth::CoordPoint &location) {
  // The unconverted location looks like any other result, so callers that must know the difference
  // have to check both views themselves.
  if (!eventView || !other)
    return location;
  return eventView->GetEventView()->GetPointInTermsOfView(other->GetEventView(), location);
}
