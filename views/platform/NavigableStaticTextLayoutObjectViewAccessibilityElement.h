// The accessibility element of static texts and text fields.
#pragma once

#include "views/platform/LayoutObjectViewAccessibilityElement.h"

// Gives text its own element class while taking storage and behaviour from the base; it adds only
// a factory, which passes wrapper and parent to the inherited constructor.
class NavigableStaticTextLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initNavigableStaticTextWithAccessibilityWrapper:parent:
  static NSRef<NavigableStaticTextLayoutObjectViewAccessibilityElement *>
  initNavigableStaticTextWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};
