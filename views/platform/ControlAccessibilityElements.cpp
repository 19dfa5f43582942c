// The control elements' initialisers.
#include "views/platform/ControlAccessibilityElements.h"

// Factories for control elements, all built from a wrapper and a parent through the inherited
// constructor. The button and image factories then copy the role the wrapper computed into the
// element; the radio button, check box and progress indicator factories return the element as
// constructed.
NSRef<ButtonLayoutObjectViewAccessibilityElement *>
ButtonLayoutObjectViewAccessibilityElement::initButtonWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<ButtonLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<ButtonLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // The role is taken once, here; a role the wrapper computes later does not reach the element by
  // itself.
  element->setRoleFromWrapper();
  return element;
}

NSRef<RadioButtonLayoutObjectViewAccessibilityElement *>
RadioButtonLayoutObjectViewAccessibilityElement::initRadioButtonWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<RadioButtonLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CheckBoxLayoutObjectViewAccessibilityElement *>
CheckBoxLayoutObjectViewAccessibilityElement::initCheckBoxWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<CheckBoxLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<ImageLayoutObjectViewAccessibilityElement *>
ImageLayoutObjectViewAccessibilityElement::initImageViewWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<ImageLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<ImageLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // As for buttons, this runs after construction because it needs the stored wrapper.
  element->setRoleFromWrapper();
  return element;
}

NSRef<ProgressIndicatorAccessibilityElement *>
ProgressIndicatorAccessibilityElement::initProgressIndicatorWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<ProgressIndicatorAccessibilityElement>(wrapper, parent);
}
