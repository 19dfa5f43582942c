// How accessibility elements reach the views of the tree: the view an element stands for, and
// accessibility actions handed to a view as automation events through the event system, as a
// click would go.
#pragma once

#include "views/core/IView.h"

class LayoutObjectViewAccessibilityElement;

// The view the element stands for, looked up again by id; null when the wrapper or the view is
// gone, or the view has left every top-level hierarchy.
IView *AccessibilityElementView(const LayoutObjectViewAccessibilityElement &element);

// Sends the action (IView::AutomationActionType) to the view through its Pictor's event system,
// stamped with the current time; false, with nothing sent, without a view or an event system.
bool SendAutomationAction(IView *view, IView::AutomationActionType action);
