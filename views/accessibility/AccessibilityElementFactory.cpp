// The element factory: the accessibility element class each view type gets.
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/ContainerAccessibilityElements.h"
#include "views/accessibility/ControlAccessibilityElements.h"
#include "views/accessibility/NavigableStaticTextLayoutObjectViewAccessibilityElement.h"
#include "views/accessibility/TableAccessibilityElements.h"
#include "views/core/NativeViewCast.h"
#include "views/hostviews/NativeViewHost.h"

namespace {

// The last view hosting a platform view in the subtree, in depth-first order with each view
// before its children, hosts nested in hosts included.
IView *lastNativeViewHostIn(IView *view) {
  // The view itself is only the starting answer, because a host found further down replaces it.
  // For a host A that contains a host B the result is B.
  IView *last = dynamic_cast<NativeViewHost *>(view) != nullptr ? view : nullptr;
  // A child's answer replaces the one before it only when it is not null. With three children
  // whose subtrees yield X, nothing and Y, last goes X, X, Y.
  for (const std::shared_ptr<IView> &child : view->GetChildren())
    if (IView *found = lastNativeViewHostIn(child.get()))
      last = found;
  return last;
}

// A browser view is seen through the AppKit view that a view below it hosts, whose own
// accessibility (a web view's, say) then takes over; null when there is none.
NSView *hostedPlatformViewOf(AccessibilityWrapper *wrapper) {
  // Null is passed along from step to step: no wrapper, no live view or no host below it all end
  // in a null result, which sends the browser case of elementForType to its fallback.
  IView *view = wrapper != nullptr ? wrapper->getIView() : nullptr;
  IView *host = view != nullptr ? lastNativeViewHostIn(view) : nullptr;
  // Only the last host counts. When that host has no native view the answer is null, and hosts
  // before it are not tried.
  return host != nullptr && host->GetNativeView() != nullptr ? AsNSView(host->GetNativeView())
                                                             : nullptr;
}

} // namespace

// Picks the element class from the type alone; child is the wrapper the new element stands on, not
// a child view. Types that share a case share a class, so any difference between them has to come
// from the view's current type, as the tab element does for its role description. A type without a
// case ends at the group element after the switch.
NSRef<NSObject *> AccessibilityWrapper::elementForType(IView::ViewType type,
                                                       AccessibilityWrapper *child,
                                                       NSObject *parent) {
  switch (type) {
  case IView::kViewTypeStaticText:
  case IView::kViewTypeTextField:
    return NavigableStaticTextLayoutObjectViewAccessibilityElement::
        initNavigableStaticTextWithAccessibilityWrapper(child, parent);
  case IView::kViewTypeButton:
  case IView::kViewTypeComboBox:
  case IView::kViewTypePopUpButton:
  case IView::kViewTypeTextFieldButton:
  case IView::kViewTypePushButton:
    return NSObject::make<ButtonLayoutObjectViewAccessibilityElement>(child, parent);
  case IView::kViewTypeTabView:
  case IView::kViewTypeTabGroupWithOwnDescription:
    return TabLayoutObjectViewAccessibilityElement::initTabViewWithAccessibilityWrapper(child,
                                                                                        parent);
  case IView::kViewTypeRadioButton:
  case IView::kViewTypeInvokedRadioButton:
  case IView::kViewTypeTabButton:
    return RadioButtonLayoutObjectViewAccessibilityElement::initRadioButtonWithAccessibilityWrapper(
        child, parent);
  case IView::kViewTypeImage:
  case IView::kViewTypeShape:
    return ImageLayoutObjectViewAccessibilityElement::initImageViewWithAccessibilityWrapper(child,
                                                                                            parent);
  case IView::kViewTypeCheckBox:
    return CheckBoxLayoutObjectViewAccessibilityElement::initCheckBoxWithAccessibilityWrapper(
        child, parent);
  case IView::kViewTypeList:
    return ListLayoutObjectViewAccessibilityElement::initListWithAccessibilityWrapper(child,
                                                                                      parent);
  case IView::kViewTypeTable:
    return TableLayoutObjectViewAccessibilityElement::initTableWithAccessibilityWrapper(child,
                                                                                        parent);
  case IView::kViewTypeTableRow:
  case IView::kViewTypeTableCell:
    return TableRowLayoutObjectViewAccessibilityElement::initTableRowWithAccessibilityWrapper(
        child, parent);
  case IView::kViewTypeTableHeader:
    return TableHeaderLayoutObjectViewAccessibilityElement::initTableHeaderWithAccessibilityWrapper(
        child, parent);
  case IView::kViewTypeBrowser:
    // The hosted view already exists, so it is retained rather than made, and parent plays no part
    // in this branch. The result is then not a layout-object element, which elementForViewID has
    // to allow for.
    if (NSView *hosted = hostedPlatformViewOf(child))
      return NSRef<NSObject *>::retain(hosted);
    // Without a hosted platform view the browser falls through to the group element below, so it
    // still gets an element of its own.
    break;
  case IView::kViewTypeProgressIndicator:
    return ProgressIndicatorAccessibilityElement::initProgressIndicatorWithAccessibilityWrapper(
        child, parent);
  // Scroll areas, radio groups and plain groups come here, among others. One class can serve them
  // all because the group initialiser takes its role from the wrapper.
  default:
    break;
  }
  return GroupLayoutObjectViewAccessibilityElement::initGroupWithAccessibilityWrapper(child,
                                                                                      parent);
}

// Runs while the wrapper is being set up: initWithViewId calls it once the parent is in place and
// stores the result as the wrapper's element.
NSRef<NSObject *> AccessibilityWrapper::elementForViewID(unsigned long long viewId,
                                                         IView::ViewType type, NSObject *parent) {
  NSRef<NSObject *> element = elementForType(type, this, parent);
  // The cast fails for a hosted platform view, which has no view id to set; that object is
  // returned unchanged.
  if (auto *layoutElement = dynamic_cast<LayoutObjectViewAccessibilityElement *>(element.get()))
    layoutElement->setViewID(viewId);
  return element;
}
