// Fills core's hook table with the accessibility objects of views when libPictor loads: a view
// gets its object and wrapper on first request, and its automation events become AppKit
// accessibility notifications.
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityObject.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/core/BaseView.h"
#include "views/core/PlatformServices.h"

namespace {

// The accessibility parent of a new wrapper: the wrapper of the view's accessibility parent,
// unless that is the top-most view, whose place the top-most view's own parent takes (the host
// view, once one has set it). The top-most view itself has none yet.
NSObject *accessibilityParentFor(BaseView &view) {
  IView *top = view.GetTopMostView();
  if (top == &view)
    return nullptr;
  IView *parent = view.GetAccessibilityIView(IView::kNavigateParent);
  if (parent != nullptr && parent != parent->GetTopMostView())
    return AccessibilityWrapperOf(*parent);
  AccessibilityWrapper *topWrapper = AccessibilityWrapperOf(*top);
  return topWrapper != nullptr ? topWrapper->parent().get() : nullptr;
}

AccessibilityObject *createAccessibilityObject(BaseView &view) {
  AccessibilityObject *object = AccessibilityObject::createObject(view.ID());
  // The parent's own wrapper (or the top-most view's) keeps its parent alive meanwhile.
  NSObject *parent = accessibilityParentFor(view);
  NSRef<AccessibilityWrapper *> wrapper =
      AccessibilityWrapper::initWithViewId(view.ID(), view.Automation_GetViewType(), parent);
  object->setWrapper(wrapper.get());
  return object;
}

void deleteAccessibilityObject(AccessibilityObject *object) {
  delete object;
}

CFStringRef notificationForEvent(int eventType) {
  switch (eventType) {
  case 1:
    return NSAccessibilitySelectedChildrenChangedNotification;
  case 2:
    return NSAccessibilityFocusedUIElementChangedNotification;
  case 4:
    return NSAccessibilityValueChangedNotification;
  case 5:
    return NSAccessibilityCreatedNotification;
  case 6:
    return NSAccessibilityUIElementDestroyedNotification;
  case 7:
    return NSAccessibilityResizedNotification;
  case 8:
    return NSAccessibilityMovedNotification;
  case 9:
    return NSAccessibilitySelectedTextChangedNotification;
  case 10:
    return NSAccessibilityRowCountChangedNotification;
  default:
    return nullptr;
  }
}

void postAccessibilityNotification(BaseView &view, int eventType) {
  const CFStringRef notification = notificationForEvent(eventType);
  AccessibilityWrapper *wrapper = notification != nullptr ? AccessibilityWrapperOf(view) : nullptr;
  if (wrapper == nullptr)
    return;
  // The top-most view is seen through its wrapper's parent, the host view above the tree.
  NSRef<NSObject *> element =
      view.GetTopMostView() == &view ? wrapper->parent() : wrapper->accessibilityElement();
  NSAccessibilityPostNotification(element.get(), notification);
}

const bool registered = [] {
  PlatformServices &services = platformServices();
  services.createAccessibilityObject = createAccessibilityObject;
  services.deleteAccessibilityObject = deleteAccessibilityObject;
  services.postAccessibilityNotification = postAccessibilityNotification;
  return true;
}();

} // namespace
