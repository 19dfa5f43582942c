// The views behind accessibility elements, and actions sent to them.
#include "views/accessibility/AccessibilityElementViews.h"

#include "views/accessibility/AccessibilityObject.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"
#include "views/core/EventSystem.h"
#include "views/core/Pictor.h"
#include "views/core/PictorSupportMac.h"

IView *AccessibilityElementView(const LayoutObjectViewAccessibilityElement &element) {
  // The local reference holds the wrapper while its view is looked up.
  NSRef<AccessibilityWrapper *> wrapper = element.mAxWrapper();
  return wrapper ? wrapper->getIView() : nullptr;
}

std::vector<IView *> AccessibleChildrenOf(IView &view) {
  std::vector<IView *> children;
  // Each child names its own successor, so the walk ends at the first null sibling. The list holds
  // plain pointers and keeps no view alive.
  for (IView *child = view.GetAccessibilityIView(IView::kNavigateFirstChild); child != nullptr;
       child = child->GetAccessibilityIView(IView::kNavigateNextSibling))
    children.push_back(child);
  return children;
}

AccessibilityWrapper *AccessibilityWrapperOf(IView &view) {
  // The returned wrapper is borrowed from the accessibility object; a caller that needs it beyond
  // detachWrapper must retain it.
  AccessibilityObject *object = view.getAccessibilityObject();
  return object != nullptr ? object->wrapper() : nullptr;
}

bool SendAutomationAction(IView *view, IView::AutomationActionType action) {
  if (view == nullptr || view->GetPictor() == nullptr)
    return false;
  EventSystem *eventSystem = view->GetPictor()->GetEventSystem();
  if (eventSystem == nullptr)
    return false;
  // True means that the event was handed over, not that the view acted on it.
  eventSystem->SystemEventRelativeToView_Automation(view, timeSinceStartup(), action);
  return true;
}
