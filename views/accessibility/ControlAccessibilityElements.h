// The accessibility elements of simple controls: buttons and their relatives, radio and tab
// buttons, check boxes, images and shapes, and progress indicators. Each turns presses into the
// automation action its kind of control takes.
#pragma once

#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

// Buttons, combo boxes, pop-up buttons and some text fields. The element factory makes them with
// the inherited base initialiser. Combo boxes and type-14 text fields also answer the text
// attributes; text fields of types 6 and 14 their text by range.
class ButtonLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initButtonWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<ButtonLayoutObjectViewAccessibilityElement *>
  initButtonWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  // Confirms a combo box, invokes any other button.
  bool accessibilityPerformPress() override;
  // Opens a pop-up button's menu by invoking it, outside setup mode.
  bool accessibilityPerformShowMenu() override;
  // Confirms the view being edited, outside setup mode; never a pop-up button.
  bool accessibilityPerformConfirm() override;
  bool isAccessibilitySelectorAllowed(const SEL &selector) override;
  bool isAccessibilityExpanded() override;
  NSRef<CFStringRef> accessibilitySubrole() override;

  NSRef<CFStringRef> accessibilitySelectedText() override;
  NSRange accessibilitySelectedTextRange() override;
  NSInteger accessibilityNumberOfCharacters() override;
  NSRange accessibilityVisibleCharacterRange() override;
  NSRef<CFStringRef> accessibilityStringForRange(NSRange range) override;
  NSRef<CFAttributedStringRef> accessibilityAttributedStringForRange(NSRange range) override;

private:
  // The view when it is a combo box or a type-14 text field, whose text the button answers for;
  // null otherwise.
  IView *editableTextView() const;
};

// Radio buttons (types 4 and 12) and tab buttons (28).
class RadioButtonLayoutObjectViewAccessibilityElement
    : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initRadioButtonWithAccessibilityWrapper:parent:
  static NSRef<RadioButtonLayoutObjectViewAccessibilityElement *>
  initRadioButtonWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  // Whether the button is selected, as a number.
  NSRef<CFTypeRef> accessibilityValue() override;
  // The role's name followed by the button's position among its parent's tab labels ("tab, 3 of
  // 5"); the name alone when the parent does not list it; nil for type 12.
  NSRef<CFStringRef> accessibilityRoleDescription() override;
  // Selects a radio or tab button; invokes one of type 12.
  bool accessibilityPerformPress() override;
};

class CheckBoxLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initCheckBoxWithAccessibilityWrapper:parent:
  static NSRef<CheckBoxLayoutObjectViewAccessibilityElement *>
  initCheckBoxWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  // Whether the box is checked, as a number.
  NSRef<CFTypeRef> accessibilityValue() override;
  bool accessibilityPerformPress() override;
};

// Images (5) and shapes (25); a shape takes a press only when clicking it would focus it.
class ImageLayoutObjectViewAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initImageViewWithAccessibilityWrapper:parent:, which also takes the wrapper's role.
  static NSRef<ImageLayoutObjectViewAccessibilityElement *>
  initImageViewWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);

  bool isAccessibilitySelectorAllowed(const SEL &selector) override;
  bool accessibilityPerformPress() override;
};

// A progress indicator: its value is the view's, and its children are whatever was stored.
class ProgressIndicatorAccessibilityElement : public LayoutObjectViewAccessibilityElement {
public:
  using LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement;
  // -initProgressIndicatorWithAccessibilityWrapper:parent:
  static NSRef<ProgressIndicatorAccessibilityElement *>
  initProgressIndicatorWithAccessibilityWrapper(AccessibilityWrapper *wrapper, NSObject *parent);
};
