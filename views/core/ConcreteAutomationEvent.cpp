// The accessibility action event.
#include "views/core/ConcreteAutomationEvent.h"

// Fills the shared event record, fixing its type to kAutomationEvent, and keeps the action type.
ConcreteAutomationEvent::ConcreteAutomationEvent(IView *view, double timeStamp, int actionType)
    : ConcreteEventWith(view, timeStamp, IEvent::kAutomationEvent), m_actionType(actionType) {}
