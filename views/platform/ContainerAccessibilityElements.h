// The accessibility elements of views that contain other accessible views: groups (the element
// of most view types), tab groups and table headers.
#pragma once

#include "views/platform/LayoutObjectViewAccessibilityElement.h"

class GroupLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initGroupWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<GroupLayoutObjectViewAccessibilityElement *>
  initGroupWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class TabLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTabViewWithAccessibilityWrapper:parent:
  static NSRef<TabLayoutObjectViewAccessibilityElement *>
  initTabViewWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class TableHeaderLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableHeaderWithAccessibilityWrapper:parent:
  static NSRef<TableHeaderLayoutObjectViewAccessibilityElement *>
  initTableHeaderWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};
