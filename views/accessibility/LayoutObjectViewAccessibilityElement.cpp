// The base accessibility element of a view: its attributes, computed from the view on each
// request, and its actions, sent to the view as automation events.
#include "views/accessibility/LayoutObjectViewAccessibilityElement.h"

#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityObject.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/core/IEvent.h"

#include "host/support/unistringCoreFoundation.h"

#include <Foundation/NSValue.h>

namespace {

NSRef<CFStringRef> emptyString() {
  return NSString::stringWithUTF8String("");
}

// [value stringValue] for the values assistive clients set: strings and numbers.
NSRef<CFStringRef> stringValueOf(CFTypeRef value) {
  // CFGetTypeID must not be given null, so this test has to come first.
  if (value == nullptr)
    return nullptr;
  const CFTypeID type = CFGetTypeID(value);
  // Retained so that the caller owns its reference, as it does with the newly made strings of the
  // other branches.
  if (type == CFStringGetTypeID())
    return NSRef<CFStringRef>::retain(static_cast<CFStringRef>(value));
  // Booleans have a Core Foundation type of their own, so the number branch would not catch them;
  // true becomes "1" and false "0".
  if (type == CFBooleanGetTypeID())
    return NSString::stringWithUTF8String(NSNumber::boolValue(value) ? "1" : "0");
  if (type == CFNumberGetTypeID()) {
    // %g keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", 3.0 gives "3" and
    // 1234567.0 gives "1.23457e+06". Integers take the path below, where 1234567 stays "1234567".
    if (CFNumberIsFloatType(static_cast<CFNumberRef>(value)))
      return NSRef<CFStringRef>::adopt(
          CFStringCreateWithFormat(nullptr, nullptr, CFSTR("%g"), NSNumber::doubleValue(value)));
    return NSString::stringWithUTF8String(std::to_string(NSNumber::longLongValue(value)).c_str());
  }
  // Any other type gives null, which setAccessibilityValue takes as nothing to set.
  return nullptr;
}

} // namespace

LayoutObjectViewAccessibilityElement::LayoutObjectViewAccessibilityElement(
    AccessibilityWrapper *wrapper, NSObject *parent)
    : m_axWrapper(wrapper), m_axParent(parent) {}

// The wrapper is held weakly and may go away before its element does. Each caller takes this
// strong reference once, tests it, and keeps it for as long as it uses the wrapper.
NSRef<AccessibilityWrapper *> LayoutObjectViewAccessibilityElement::mAxWrapper() const {
  return m_axWrapper.load();
}

void LayoutObjectViewAccessibilityElement::setMAxWrapper(AccessibilityWrapper *wrapper) {
  m_axWrapper = NSWeakRef<AccessibilityWrapper *>(wrapper);
}

// Copies the wrapper's role once, at the time of the call; with the wrapper gone the role is left
// as it was. accessibilityRole below asks the wrapper anew each time instead.
void LayoutObjectViewAccessibilityElement::setRoleFromWrapper() {
  if (NSRef<AccessibilityWrapper *> wrapper = mAxWrapper())
    setAccessibilityRole(wrapper->role().get());
}

bool LayoutObjectViewAccessibilityElement::isActiveEditingView(const IView *view) const {
  return IsActiveEditingView(view);
}

NSRect LayoutObjectViewAccessibilityElement::accessibilityFrame() {
  NSRef<AccessibilityWrapper *> wrapper = mAxWrapper();
  // An element that outlives its wrapper still answers: an empty rectangle here, empty strings for
  // label and help, and the unknown role below.
  return wrapper ? wrapper->getAccessibilityFrame() : CGRectZero;
}

NSRef<CFStringRef> LayoutObjectViewAccessibilityElement::accessibilityLabel() {
  NSRef<AccessibilityWrapper *> wrapper = mAxWrapper();
  return wrapper ? wrapper->getAccessibilityLabel() : emptyString();
}

NSRef<CFStringRef> LayoutObjectViewAccessibilityElement::accessibilityHelp() {
  NSRef<AccessibilityWrapper *> wrapper = mAxWrapper();
  return wrapper ? wrapper->getAccessibilityHint() : emptyString();
}

NSRef<CFStringRef> LayoutObjectViewAccessibilityElement::accessibilityRole() {
  NSRef<AccessibilityWrapper *> wrapper = mAxWrapper();
  return wrapper ? wrapper->getAccessibilityRole()
                 : NSRef<CFStringRef>::retain(NSAccessibilityUnknownRole);
}

NSRef<NSObject *> LayoutObjectViewAccessibilityElement::accessibilityParent() {
  return mAxParent();
}

bool LayoutObjectViewAccessibilityElement::isAccessibilityFocused() {
  IView *view = AccessibilityElementView(*this);
  return view != nullptr && view->Automation_HasFocus();
}

// Only setting focus does anything; a request to clear it is ignored and sends no event.
void LayoutObjectViewAccessibilityElement::setAccessibilityFocused(bool flag) {
  if (flag)
    SendAutomationAction(AccessibilityElementView(*this), IAutomationEvent::kSetFocus);
}

bool LayoutObjectViewAccessibilityElement::isAccessibilityEnabled() {
  IView *view = AccessibilityElementView(*this);
  return view != nullptr && view->Automation_IsEnabled();
}

// The return type is general because subclasses answer with other things, such as numbers or a
// selected child's wrapper.
NSRef<CFTypeRef> LayoutObjectViewAccessibilityElement::accessibilityValue() {
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr)
    return emptyString();
  return NSString::stringWithUTF8String(view->Automation_GetValue().c_str());
}

void LayoutObjectViewAccessibilityElement::setAccessibilityValue(CFTypeRef value) {
  IView *view = AccessibilityElementView(*this);
  NSRef<CFStringRef> text = stringValueOf(value);
  // This tests for a missing string, not an empty one: setting "" goes through and gives the view
  // an empty value.
  if (view == nullptr || !text)
    return;
  Zenth::unistring units;
  units.ConvertFromCFString(text.get());
  std::string utf8 = units.ConvertToStdString();
  view->Automation_SetValue(utf8);
}

// Goes from the view to its label view and that view's wrapper id, then looks for the sibling
// element with the same id. The element returned is thus one the parent itself lists; a label
// under a different parent gives nil.
NSRef<NSObject *> LayoutObjectViewAccessibilityElement::accessibilityTitleUIElement() {
  IView *view = AccessibilityElementView(*this);
  IView *labelView = view != nullptr ? view->Automation_GetLabelView() : nullptr;
  AccessibilityObject *labelObject =
      labelView != nullptr ? labelView->getAccessibilityObject() : nullptr;
  if (labelObject == nullptr || labelObject->wrapper() == nullptr)
    return nullptr;
  const unsigned long long labelId = labelObject->wrapper()->viewId();
  NSAccessibility *parent = NSAccessibilityOf(accessibilityParent().get());
  // Asking for the children may make the parent recompute its list, so the array is fetched once
  // and held through the loop. A missing parent or list counts as no siblings.
  NSRef<CFArrayRef> siblings = parent != nullptr ? parent->accessibilityChildren() : nullptr;
  for (CFIndex index = 0, count = siblings ? CFArrayGetCount(siblings.get()) : 0; index < count;
       ++index) {
    // Children that are not view elements, or whose wrapper has gone, are passed over and do not
    // end the search.
    auto *sibling = dynamic_cast<LayoutObjectViewAccessibilityElement *>(
        NSAccessibilityObjectOf(CFArrayGetValueAtIndex(siblings.get(), index)));
    NSRef<AccessibilityWrapper *> siblingWrapper = sibling ? sibling->mAxWrapper() : nullptr;
    // The match is retained because the array that keeps it alive is released on return.
    if (siblingWrapper && siblingWrapper->viewId() == labelId)
      return NSRef<NSObject *>::retain(sibling);
  }
  return nullptr;
}

// Confirm works only outside setup mode, while pick and delete work only inside it, so a view
// never accepts both kinds at once.
bool LayoutObjectViewAccessibilityElement::accessibilityPerformConfirm() {
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr || view->Automation_SetupMode() || !isActiveEditingView(view))
    return false;
  return SendAutomationAction(view, IAutomationEvent::kConfirm);
}

bool LayoutObjectViewAccessibilityElement::accessibilityPerformPick() {
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr || !view->Automation_SetupMode())
    return false;
  return SendAutomationAction(view, IAutomationEvent::kPick);
}

bool LayoutObjectViewAccessibilityElement::accessibilityPerformDelete() {
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr || !view->Automation_SetupMode())
    return false;
  return SendAutomationAction(view, IAutomationEvent::kDelete);
}

// Only five selectors depend on the view's state. The rest are allowed without looking for the
// view, even when it is gone; these five are refused without one.
bool LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(const SEL &selector) {
  const bool confirm = selector == "accessibilityPerformConfirm";
  const bool pickOrDelete =
      selector == "accessibilityPerformPick" || selector == "accessibilityPerformDelete";
  const bool focus = selector == "setAccessibilityFocused:";
  const bool value = selector == "setAccessibilityValue:";
  if (!confirm && !pickOrDelete && !focus && !value)
    return true;
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr)
    return false;
  // A combo box is offered confirm in any mode; other views only while being edited outside setup
  // mode.
  if (confirm)
    return view->Automation_GetViewType() == IView::kViewTypeComboBox ||
           (!view->Automation_SetupMode() && isActiveEditingView(view));
  if (pickOrDelete)
    return view->Automation_SetupMode();
  if (focus)
    return view->Automation_CanReceiveKeyboardFocus();
  // Only setAccessibilityValue: can reach this point. A further selector added to the early test
  // needs its own branch above, or it would be judged by the read-only state.
  return !view->Automation_IsReadOnly();
}
