// The container elements' initialisers.
#include "views/platform/ContainerAccessibilityElements.h"

// Factories for container elements: each builds its element through the inherited constructor and
// returns the owning reference. The group factory also copies the wrapper's role; the tab and
// table header factories do not.
NSRef<GroupLayoutObjectViewAccessibilityElement *>
GroupLayoutObjectViewAccessibilityElement::initGroupWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<GroupLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<GroupLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // Must follow construction, since it reads the wrapper that the constructor stored.
  element->setRoleFromWrapper();
  return element;
}

NSRef<TabLayoutObjectViewAccessibilityElement *>
TabLayoutObjectViewAccessibilityElement::initTabViewWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TabLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<TableHeaderLayoutObjectViewAccessibilityElement *>
TableHeaderLayoutObjectViewAccessibilityElement::initTableHeaderWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableHeaderLayoutObjectViewAccessibilityElement>(wrapper, parent);
}
