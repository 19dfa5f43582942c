// The accessibility element of static texts and text fields: besides the base attributes it
// answers AppKit's text navigation, so that assistive clients can read the text, the selection
// and parts of it.
#pragma once

#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

class NavigableStaticTextLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initNavigableStaticTextWithAccessibilityWrapper:parent:
  static NSRef<NavigableStaticTextLayoutObjectViewAccessibilityElement *>
  initNavigableStaticTextWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  NSRef<CFStringRef> accessibilitySelectedText() override;
  NSRange accessibilitySelectedTextRange() override;
  NSInteger accessibilityNumberOfCharacters() override;
  NSRange accessibilityVisibleCharacterRange() override;
  // The text counts as one line.
  NSInteger accessibilityLineForIndex(NSInteger index) override;
  NSRange accessibilityRangeForLine(NSInteger line) override;
  NSRef<CFStringRef> accessibilityStringForRange(NSRange range) override;
  NSRef<CFAttributedStringRef> accessibilityAttributedStringForRange(NSRange range) override;
  // The element's whole frame, whatever the range.
  NSRect accessibilityFrameForRange(NSRange range) override;

  NSRef<CFStringRef> accessibilitySubrole() override;
  bool isAccessibilityExpanded() override;
  bool isAccessibilitySelectorAllowed(const SEL &selector) override;
  // Invokes the view; a static text that cannot be clicked to focus refuses.
  bool accessibilityPerformPress() override;
};
