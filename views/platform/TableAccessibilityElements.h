// The accessibility elements of tables, their rows and cells (one class serves both), and lists.
#pragma once

#include "views/platform/LayoutObjectViewAccessibilityElement.h"

// Element classes for tables, their rows and lists, told apart by type alone: each inherits the
// base constructor and adds one static factory but no state. Wrapper, parent and view id live in
// the base, which holds the first two weakly.
class TableLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableWithAccessibilityWrapper:parent:
  static NSRef<TableLayoutObjectViewAccessibilityElement *>
  initTableWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

// The inherited constructor is what lets the factory build the element from a wrapper and a
// parent.
class TableRowLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableRowWithAccessibilityWrapper:parent:
  static NSRef<TableRowLayoutObjectViewAccessibilityElement *>
  initTableRowWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

// Derives from the base directly, so a list element is not a table element to a cast.
class ListLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initListWithAccessibilityWrapper:parent:
  static NSRef<ListLayoutObjectViewAccessibilityElement *>
  initListWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};
