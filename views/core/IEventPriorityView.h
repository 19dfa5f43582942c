// A view that can claim pointer events over the views under it: a scroll view claims the wheel
// events it can scroll.
#pragma once

#include "host/support/CoordPoint.h"

class IEvent;

class IEventPriorityView {
public:
  // Whether the view takes the event (null: any event of its kind) at the point, in its own
  // coordinates.
  virtual bool HasEventPriority(const IEvent *event, const Zenth::CoordPoint &point) const = 0;

protected:
  // Mixed into views, which the tree deletes through IView.
  ~IEventPriorityView() = default;
};
