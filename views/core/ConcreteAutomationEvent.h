// The library's accessibility action event: an assistive client asks a view to select, invoke,
// confirm, pick, delete or take focus. It is never copied for another view.
#pragma once

#include "views/core/ConcreteEvent.h"

class ConcreteAutomationEvent final : public ConcreteEventWith<IAutomationEvent, ConcreteEvent> {
public:
  ConcreteAutomationEvent(IView *view, double timeStamp, int actionType);

  const IAutomationEvent *AutomationEvent() const override { return this; }
  int ActionType() const override { return m_actionType; }

private:
  std::int32_t m_actionType;
};
