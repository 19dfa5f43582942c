// The table and list elements' initialisers.
#include "views/platform/TableAccessibilityElements.h"

// Factories for table, row and list elements. Each passes wrapper and parent to the inherited
// constructor and returns the owning reference; none calls setRoleFromWrapper, so the role
// property is not filled from the wrapper here.
NSRef<TableLayoutObjectViewAccessibilityElement *>
TableLayoutObjectViewAccessibilityElement::initTableWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<TableRowLayoutObjectViewAccessibilityElement *>
TableRowLayoutObjectViewAccessibilityElement::initTableRowWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<TableRowLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<ListLayoutObjectViewAccessibilityElement *>
ListLayoutObjectViewAccessibilityElement::initListWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<ListLayoutObjectViewAccessibilityElement>(wrapper, parent);
}
