// The control elements: buttons, radio and tab buttons, check boxes, images and progress
// indicators.
#include "views/accessibility/ControlAccessibilityElements.h"

#include "host/strata/DBResource.h"
#include "views/accessibility/AccessibilityElementViews.h"
#include "views/accessibility/AccessibilityTextAnswers.h"
#include "views/accessibility/AccessibilityWrapper.h"
#include "views/core/IEvent.h"

#include <Foundation/NSValue.h>

#include <algorithm>
#include <vector>

namespace {

// A null view matches no type, so callers can pass on whatever AccessibilityElementView returned
// without checking it first.
bool isType(const IView *view, IView::ViewType type) {
  return view != nullptr && view->Automation_GetViewType() == type;
}

// Decides both whether the menu action is offered and whether it runs, so the two answers agree.
// The type test comes first because it is false for null; only a real view is asked about setup
// mode.
bool mayShowMenu(const IView *view) {
  return isType(view, IView::kViewTypePopUpButton) && !view->Automation_SetupMode();
}

// Used by the confirm action and by its selector check. The null test must stay first, since the
// setup mode call goes straight through the pointer. A pop-up button is refused even while it is
// the active editing view.
bool mayConfirm(const IView *view) {
  return view != nullptr && !view->Automation_SetupMode() && IsActiveEditingView(view) &&
         !isType(view, IView::kViewTypePopUpButton);
}

// A shape takes a press only when clicking it would focus it.
bool imageCanBePressed(const IView *view) {
  // Null is refused, and any type other than a shape passes at once; Automation_CanClickToFocus is
  // asked of shapes alone.
  return view != nullptr &&
         (!isType(view, IView::kViewTypeShape) || view->Automation_CanClickToFocus());
}

// A missing view gives the number for false, not nil, so a radio button or check box whose view
// has gone reads as unselected.
NSRef<CFTypeRef> selectionAsNumber(const IView *view) {
  return NSNumber::numberWithBool(view != nullptr && view->Automation_IsSelected());
}

// The view of the element's accessibility parent, when that parent is a view's element.
IView *parentElementView(const LayoutObjectViewAccessibilityElement &element) {
  // The strong reference keeps the parent element alive while it is cast and its view is looked
  // up. The cast gives null both for a missing parent and for one that is not a view's element,
  // such as a foreign object at the top of the tree.
  NSRef<NSObject *> parent = element.mAxParent();
  auto *parentElement = dynamic_cast<LayoutObjectViewAccessibilityElement *>(parent.get());
  return parentElement != nullptr ? AccessibilityElementView(*parentElement) : nullptr;
}

// "tab, 3 of 5": the role's name and, when the parent lists the button among its tab labels,
// its position there.
Zenth::unistring describeRadioButton(IView &button, IView::ViewType type, IView &parent) {
  // Starts with the role's name alone, item 16 for a tab button and item 11 otherwise; the early
  // return below hands it back unchanged.
  Zenth::unistring description =
      Zenth::DBResource::GetResourceString(147, type == IView::kViewTypeTabButton ? 16 : 11, 1);
  std::vector<IView *> labels;
  parent.Automation_GetTabLabels(labels);
  // The button is found by pointer identity, so the parent must list this very view object. An
  // empty list ends in the same way as one without the button.
  const auto found = std::find(labels.begin(), labels.end(), &button);
  if (found == labels.end())
    return description;
  Zenth::unistring position = Zenth::DBResource::GetResourceString(129, 1390, 1);
  // The parameters go in as position, then count. For the third of five labels, found - begin is
  // 2, so the texts are "3" and "5"; without the + 1 the first label would be announced as 0.
  Zenth::DBResource::SetParamText(
      position, {Zenth::unistring::NumToString(found - labels.begin() + 1),
                 Zenth::unistring::NumToString(static_cast<long long>(labels.size()))});
  return description + u", " + position;
}

} // namespace

NSRef<ButtonLayoutObjectViewAccessibilityElement *>
ButtonLayoutObjectViewAccessibilityElement::initButtonWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<ButtonLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<ButtonLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // The role can only be taken once the element exists, because it is read through the element's
  // own wrapper reference. Elements made directly with the inherited constructor don't pass
  // through this step.
  element->setRoleFromWrapper();
  return element;
}

// A combo box takes kConfirm here whether or not it is being edited; the setup mode and editing
// tests belong to accessibilityPerformConfirm alone.
bool ButtonLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  IView *view = AccessibilityElementView(*this);
  return SendAutomationAction(view, isType(view, IView::kViewTypeComboBox)
                                        ? IAutomationEvent::kConfirm
                                        : IAutomationEvent::kInvoke);
}

bool ButtonLayoutObjectViewAccessibilityElement::accessibilityPerformShowMenu() {
  IView *view = AccessibilityElementView(*this);
  // The condition is tested again here, so a call made without asking
  // isAccessibilitySelectorAllowed first sends no event and returns false when the menu may not
  // open.
  return mayShowMenu(view) && SendAutomationAction(view, IAutomationEvent::kInvoke);
}

bool ButtonLayoutObjectViewAccessibilityElement::accessibilityPerformConfirm() {
  IView *view = AccessibilityElementView(*this);
  return mayConfirm(view) && SendAutomationAction(view, IAutomationEvent::kConfirm);
}

// Each action is judged by the rule its method applies, so a change to one must be made in the
// other. Confirm is settled here and never reaches the base class, whose exception for combo boxes
// therefore does not apply to buttons.
bool ButtonLayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(
    const SEL &selector) {
  if (selector == "accessibilityPerformPress")
    return AccessibilityElementView(*this) != nullptr;
  if (selector == "accessibilityPerformShowMenu")
    return mayShowMenu(AccessibilityElementView(*this));
  if (selector == "accessibilityPerformConfirm")
    return mayConfirm(AccessibilityElementView(*this));
  return LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(selector);
}

bool ButtonLayoutObjectViewAccessibilityElement::isAccessibilityExpanded() {
  return AccessibilityTextAnswers::IsComboBoxExpanded(AccessibilityElementView(*this));
}

NSRef<CFStringRef> ButtonLayoutObjectViewAccessibilityElement::accessibilitySubrole() {
  return AccessibilityTextAnswers::SecureTextFieldSubrole(AccessibilityElementView(*this));
}

// Filters the view for the selection, character count and visible range answers below. An ordinary
// button hands them null, just as an element without a view does.
IView *ButtonLayoutObjectViewAccessibilityElement::editableTextView() const {
  IView *view = AccessibilityElementView(*this);
  return isType(view, IView::kViewTypeComboBox) || isType(view, IView::kViewTypeTextFieldButton)
             ? view
             : nullptr;
}

NSRef<CFStringRef> ButtonLayoutObjectViewAccessibilityElement::accessibilitySelectedText() {
  return AccessibilityTextAnswers::SelectedText(editableTextView());
}

NSRange ButtonLayoutObjectViewAccessibilityElement::accessibilitySelectedTextRange() {
  return AccessibilityTextAnswers::SelectedTextRange(editableTextView());
}

NSInteger ButtonLayoutObjectViewAccessibilityElement::accessibilityNumberOfCharacters() {
  return AccessibilityTextAnswers::NumberOfCharacters(editableTextView());
}

NSRange ButtonLayoutObjectViewAccessibilityElement::accessibilityVisibleCharacterRange() {
  return AccessibilityTextAnswers::VisibleCharacterRange(editableTextView());
}

NSRef<CFStringRef>
ButtonLayoutObjectViewAccessibilityElement::accessibilityStringForRange(NSRange range) {
  // The view goes in unfiltered, unlike in the four answers above, because the text fields that
  // answer by range are not the same set as those editableTextView lets through.
  return AccessibilityTextAnswers::StringForRange(AccessibilityElementView(*this), range);
}

NSRef<CFAttributedStringRef>
ButtonLayoutObjectViewAccessibilityElement::accessibilityAttributedStringForRange(NSRange range) {
  return AccessibilityTextAnswers::AttributedStringForRange(AccessibilityElementView(*this), range);
}

NSRef<RadioButtonLayoutObjectViewAccessibilityElement *>
RadioButtonLayoutObjectViewAccessibilityElement::initRadioButtonWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<RadioButtonLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

NSRef<CFTypeRef> RadioButtonLayoutObjectViewAccessibilityElement::accessibilityValue() {
  return selectionAsNumber(AccessibilityElementView(*this));
}

// Nil when the view is gone, when the type is neither radio nor tab button, or when the parent is
// not a view's element. The bare role name needs a parent view that does not list the button; a
// missing parent gives nil instead.
NSRef<CFStringRef> RadioButtonLayoutObjectViewAccessibilityElement::accessibilityRoleDescription() {
  IView *view = AccessibilityElementView(*this);
  if (view == nullptr)
    return nullptr;
  const IView::ViewType type = view->Automation_GetViewType();
  if (type != IView::kViewTypeRadioButton && type != IView::kViewTypeTabButton)
    return nullptr;
  IView *parent = parentElementView(*this);
  if (parent == nullptr)
    return nullptr;
  return Acc_StringWithUnistring(describeRadioButton(*view, type, *parent));
}

// With no view both type tests fail, so the press returns false and no event is sent.
bool RadioButtonLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  IView *view = AccessibilityElementView(*this);
  if (isType(view, IView::kViewTypeRadioButton) || isType(view, IView::kViewTypeTabButton))
    return SendAutomationAction(view, IAutomationEvent::kSelect);
  if (isType(view, IView::kViewTypeInvokedRadioButton))
    return SendAutomationAction(view, IAutomationEvent::kInvoke);
  return false;
}

NSRef<CheckBoxLayoutObjectViewAccessibilityElement *>
CheckBoxLayoutObjectViewAccessibilityElement::initCheckBoxWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  return NSObject::make<CheckBoxLayoutObjectViewAccessibilityElement>(wrapper, parent);
}

// The checked state is the view's selection state, read afresh on each request, so nothing here
// needs updating after a press.
NSRef<CFTypeRef> CheckBoxLayoutObjectViewAccessibilityElement::accessibilityValue() {
  return selectionAsNumber(AccessibilityElementView(*this));
}

// Sends kInvoke, where an ordinary radio button is sent kSelect.
bool CheckBoxLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  return SendAutomationAction(AccessibilityElementView(*this), IAutomationEvent::kInvoke);
}

NSRef<ImageLayoutObjectViewAccessibilityElement *>
ImageLayoutObjectViewAccessibilityElement::initImageViewWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  NSRef<ImageLayoutObjectViewAccessibilityElement *> element =
      NSObject::make<ImageLayoutObjectViewAccessibilityElement>(wrapper, parent);
  // One class serves images and shapes, so the role comes from the wrapper and is not fixed by the
  // class.
  element->setRoleFromWrapper();
  return element;
}

bool ImageLayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(
    const SEL &selector) {
  // The same test guards accessibilityPerformPress, so a shape that clicking would not focus
  // neither offers the press nor carries it out.
  if (selector == "accessibilityPerformPress")
    return imageCanBePressed(AccessibilityElementView(*this));
  return LayoutObjectViewAccessibilityElement::isAccessibilitySelectorAllowed(selector);
}

bool ImageLayoutObjectViewAccessibilityElement::accessibilityPerformPress() {
  IView *view = AccessibilityElementView(*this);
  return imageCanBePressed(view) && SendAutomationAction(view, IAutomationEvent::kInvoke);
}

NSRef<ProgressIndicatorAccessibilityElement *>
ProgressIndicatorAccessibilityElement::initProgressIndicatorWithAccessibilityWrapper(
    AccessibilityWrapper *wrapper, NSObject *parent) {
  // The class overrides nothing, so the value is the base element's: the view's automation value
  // as a string, not a number as for check boxes.
  return NSObject::make<ProgressIndicatorAccessibilityElement>(wrapper, parent);
}
