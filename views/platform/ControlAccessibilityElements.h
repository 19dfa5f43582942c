// The accessibility elements of simple controls: buttons and their relatives, radio and tab
// buttons, check boxes, images and shapes, and progress indicators.
#pragma once

#include "views/platform/LayoutObjectViewAccessibilityElement.h"

// Buttons, combo boxes, pop-up buttons and some text fields. The element factory makes them with
// the inherited base initialiser.
class ButtonLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initButtonWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<ButtonLayoutObjectViewAccessibilityElement *>
  initButtonWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class RadioButtonLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initRadioButtonWithAccessibilityWrapper:parent:
  static NSRef<RadioButtonLayoutObjectViewAccessibilityElement *>
  initRadioButtonWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class CheckBoxLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initCheckBoxWithAccessibilityWrapper:parent:
  static NSRef<CheckBoxLayoutObjectViewAccessibilityElement *>
  initCheckBoxWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class ImageLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initImageViewWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<ImageLayoutObjectViewAccessibilityElement *>
  initImageViewWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};

class ProgressIndicatorAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initProgressIndicatorWithAccessibilityWrapper:parent:
  static NSRef<ProgressIndicatorAccessibilityElement *>
  initProgressIndicatorWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};
