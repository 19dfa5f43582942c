// How accessibility elements reach the views of the tree: the view an element stands for, a
// view's accessible children and wrapper, and accessibility actions handed to a view as
// automation events through the event system, as a click would go.
#pragma once

#include "views/core/IView.h"

#include <vector>

class AccessibilityWrapper;
class LayoutObjectViewAccessibilityElement;

// The view the element stands for, looked up again by id; null when the wrapper or the view is
// gone, or the view has left every top-level hierarchy.
IView *AccessibilityElementView(const LayoutObjectViewAccessibilityElement &element);

// The view's accessible children in order: its first accessible child, then each next accessible
// sibling.
std::vector<IView *> AccessibleChildrenOf(IView &view);

// The wrapper of the view's accessibility object, made on first use; null for a view that takes
// no part in accessibility.
AccessibilityWrapper *AccessibilityWrapperOf(IView &view);

// Sends the action (IView::AutomationActionType) to the view through its Pictor's event system,
// stamped with the current time; false, with nothing sent, without a view or an event system.
bool SendAutomationAction(IView *view, IView::AutomationActionType action);
