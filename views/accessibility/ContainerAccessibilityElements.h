// The accessibility elements of views that contain other accessible views: groups (the element
// of most view types), tab groups and table headers. They keep the list of child elements the
// wrapper computes, answer hit tests through the front-most child under the point, and report a
// selected child as their value.
#pragma once

#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

// What every element with children shares (the table-row element too).
namespace AccessibilityContainer {

// The element's view's child elements, recomputed and kept on the element when the view is there;
// the list kept last time otherwise.
NSRef<CFArrayRef> Children(LayoutObjectViewAccessibilityElement &element);

// Asks the front-most of the kept children under the point (in screen coordinates) for its own
// hit test; the element's nearest unignored ancestor when no child is under it.
NSRef<NSObject *> HitTest(LayoutObjectViewAccessibilityElement &element, NSPoint point);

} // namespace AccessibilityContainer

class GroupLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initGroupWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<GroupLayoutObjectViewAccessibilityElement *>
  initGroupWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;
  // The wrapper of the first selected child; without one, nil for a radio group and the view's
  // own value for other groups.
  NSRef<CFTypeRef> accessibilityValue() override;
  // A plain group (type 0) names itself after what its identification or title says it is.
  NSRef<CFStringRef> accessibilityLabel() override;
  bool isAccessibilitySelectorAllowed(const SEL &selector) override;
  // Invokes the view; a scroll area refuses.
  bool accessibilityPerformPress() override;
};

class TabLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTabViewWithAccessibilityWrapper:parent:
  static NSRef<TabLayoutObjectViewAccessibilityElement *>
  initTabViewWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;
  // The wrapper of the selected view.
  NSRef<CFTypeRef> accessibilityValue() override;
  // For a type-27 tab group the host's own description of it.
  NSRef<CFStringRef> accessibilityRoleDescription() override;
};

class TableHeaderLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initTableHeaderWithAccessibilityWrapper:parent:
  static NSRef<TableHeaderLayoutObjectViewAccessibilityElement *>
  initTableHeaderWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFArrayRef> accessibilityChildren() override;
  NSRef<NSObject *> accessibilityHitTest(NSPoint point) override;
  // As a group's.
  NSRef<CFTypeRef> accessibilityValue() override;
  bool isAccessibilitySelectorAllowed(const SEL &selector) override;
  bool accessibilityPerformPress() override;
};
