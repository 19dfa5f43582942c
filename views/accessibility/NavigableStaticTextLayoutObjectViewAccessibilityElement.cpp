// The text element.
#include "views/accessibility/NavigableStaticTextLayoutObjectViewAccessibilityElement.h"

#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityTextAnswers.h"
#include "views/core/IEvent.h"

namespace {

// A static text takes a press only when clicking it would focus it.
bool canBePressed(const IView *view) {
  // Null is refused first, so callers may pass a lookup result unchecked. Types other than static
  // text pass without being asked about focus.
  return view != nullptr && (view->Automation_GetViewType() != IView::kViewTypeStaticText ||
                             view->Automation_CanClickToFocus());
}

} // namespace

NSRef<NavigableStaticTextLayoutObjectViewAccessibilityElement *>
NavigableStaticTextLayoutObjectViewAccessibilityElement::
    initNavigableStaticTextWithAccessibilityWrapper(AccessibilityWrapper *wrapper,
                                                    NSObject *parent) {
  return NSObject::make<NavigableStaticTextLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

// The view is looked up anew at each call, because it can go away while a client still holds the
// element. A null view is passed on unchecked here and in the other text methods, so the shared
// text answers must cope with it.
NSRef<CFStringRef>
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilitySelectedText() {
  return AccessibilityTextAnswers::SelectedText(AccessibilityElementView(*this));
}

NSRange NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilitySelectedTextRange() {
  return AccessibilityTextAnswers::SelectedTextRange(AccessibilityElementView(*this));
}

NSInteger
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityNumberOfCharacters() {
  return AccessibilityTextAnswers::NumberOfCharacters(AccessibilityElementView(*this));
}

NSRange
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityVisibleCharacterRange() {
  return AccessibilityTextAnswers::VisibleCharacterRange(AccessibilityElementView(*this));
}

NSInteger
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityLineForIndex(NSInteger) {
  return 0;
}

NSRange
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityRangeForLine(NSInteger) {
  return AccessibilityTextAnswers::RangeForLine(AccessibilityElementView(*this));
}

NSRef<CFStringRef>
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityStringForRange(
    NSRange range) {
  return AccessibilityTextAnswers::StringForRange(AccessibilityElementView(*this), range);
}

NSRef<CFAttributedStringRef>
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityAttributedStringForRange(
    NSRange range) {
  return AccessibilityTextAnswers::AttributedStringForRange(AccessibilityElementView(*this), range);
}

// Goes through accessibilityFrame, so a missing view gives the zero frame here too.
NSRect
NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityFrameForRange(NSRange) {
  return accessibilityFrame();
}

NSRef<CFStringRef> NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilitySubrole() {
  return AccessibilityTextAnswers::SecureTextFieldSubrole(AccessibilityElementView(*this));
}

bool NavigableStaticTextLayoutObjectViewAccessibilityElement::isAccessibilityExpanded() {
  return AccessibilityTextAnswers::IsComboBoxExpanded(AccessibilityElementView(*this));
}

// Press follows the rule of canBePressed instead of the base class's answer. Keep it in step with
// accessibilityPerformPress, or clients would be offered an action that is then refused.
bool NavigableStaticTextLayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(
    const SEL &selector) {
  if (selector == "accessibilityPerformPress")
    return canBePressed(AccessibilityElementView(*this));
  return LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(selector);
}

// The condition is tested again because a client can send the press without asking for the
// selector first. The test also stops a null view before the event is sent, and both the check and
// the action must succeed for a true answer.
bool NavigableStaticTextLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  IView *view = AccessibilityElementView(*this);
  return canBePressed(view) && SendAutomationAction(view, IAutomationEvent::kInvoke);
}
