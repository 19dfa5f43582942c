// A view's list of accessible children as the wrapper computes and keeps it.
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

#include <AppKit/NSView.h>

#include <algorithm>
#include <vector>

namespace {

// Builds the list of accessible children for a view and decides whether the list kept by its
// wrapper is replaced. Child views are gathered first, each is turned into an element whose
// wrapper is linked to the given parent, and the result is compared with the caller's previous
// list. If nothing changed, the fresh array is dropped and the kept one returned. Tab groups
// differ only in where the children come from: the labels, then the active panel.
bool isTabGroup(IView::ViewType type) {
  return type == IView::kViewTypeTabView || type == IView::kViewTypeTabGroupWithOwnDescription;
}

// Gives 0 for an entry that is no layout element or has no wrapper, so two such entries compare as
// equal.
unsigned long long viewIdOfEntry(NSObject *entry) {
  auto *element = dynamic_cast<LayoutObjectViewAccessibilityElement *>(entry);
  NSRef<AccessibilityWrapper *> wrapper = element ? element->mAxWrapper() : nullptr;
  return wrapper ? wrapper->viewId() : 0;
}

// Compares by position, so ids 3, 5 against 5, 3 count as a change, as does a null previous list.
bool listChanged(CFArrayRef previous, CFArrayRef current) {
  const CFIndex count = CFArrayGetCount(current);
  if (previous == nullptr || CFArrayGetCount(previous) != count)
    return true;
  for (CFIndex index = 0; index < count; ++index) {
    NSObject *old = NSAccessibilityObjectOf(CFArrayGetValueAtIndex(previous, index));
    NSObject *now = NSAccessibilityObjectOf(CFArrayGetValueAtIndex(current, index));
    // A native view can give id 0 on both sides, so the id test alone could miss that the old one
    // has left its superview.
    if (auto *oldView = dynamic_cast<NSView *>(old); oldView && oldView->superview() == nullptr)
      return true;
    if (viewIdOfEntry(old) != viewIdOfEntry(now))
      return true;
  }
  return false;
}

} // namespace

void AccessibilityWrapper::addChildWrapper(IView *child, CFMutableArrayRef children,
                                           NSObject *axParent) {
  if (child == nullptr || child->IsActiveInteractiveView())
    return;
  AccessibilityWrapper *wrapper = AccessibilityWrapperOf(*child);
  if (wrapper == nullptr)
    return;
  NSRef<NSObject *> element = elementForType(child->Automation_GetViewType(), wrapper, axParent);
  // The wrapper is updated even when no element came back; only the append below depends on having
  // one.
  wrapper->setAccessibilityElement(element.get());
  wrapper->setParent(axParent);
  if (auto *layoutElement = dynamic_cast<LayoutObjectViewAccessibilityElement *>(element.get()))
    layoutElement->setViewID(child->ID());
  if (element)
    CFArrayAppendValue(children, element.get());
}

NSRef<CFArrayRef> AccessibilityWrapper::accessibilityChildrenOfIView(IView *view,
                                                                     NSObject *axParent,
                                                                     CFArrayRef previous) {
  if (view == nullptr)
    return nullptr;
  NSRef<CFMutableArrayRef> children =
      NSRef<CFMutableArrayRef>::adopt(CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks));
  if (isTabGroup(view->Automation_GetViewType())) {
    std::vector<IView *> labels;
    view->Automation_GetTabLabels(labels);
    for (IView *label : labels)
      addChildWrapper(label, children.get(), axParent);
    // A label that is also a child of the panel would otherwise be listed twice: labels A, B and
    // panel children B, C give A, B, C.
    if (IView *panel = view->Automation_GetActivePanel())
      for (IView *child : AccessibleChildrenOf(*panel))
        if (std::find(labels.begin(), labels.end(), child) == labels.end())
          addChildWrapper(child, children.get(), axParent);
  } else {
    for (IView *child : AccessibleChildrenOf(*view))
      addChildWrapper(child, children.get(), axParent);
  }

  AccessibilityWrapper *ownWrapper = AccessibilityWrapperOf(*view);
  // Without a wrapper there is nowhere to keep the list, so the fresh array goes straight to the
  // caller.
  if (ownWrapper == nullptr)
    return NSRef<CFArrayRef>(std::move(children));
  if (listChanged(previous, children.get()))
    ownWrapper->setAccessibilityChildren(children.get());
  return ownWrapper->accessibilityChildren();
}
