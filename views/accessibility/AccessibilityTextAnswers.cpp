// The text-navigation answers shared by the text, button and table-row elements.
#include "views/accessibility/AccessibilityTextAnswers.h"

#include "views/accessibility/AccessibilityTextRanges.h"
#include "views/accessibility/AccessibilityWrapper.h"

#include <AppKit/NSAccessibility.h>

namespace AccessibilityTextAnswers {

namespace {

// The text is converted afresh on each call, so a count and a range from two calls fit together
// only while the view's value stays the same.
Zenth::unistring textOf(const IView &view) {
  return AccessibilityTextRanges::TextOfValue(view.Automation_GetValue());
}

// The selection as the view reports it: a start and an exclusive end.
std::pair<int, int> selectionOf(const IView &view) {
  // Both ends start at 0, so a view that leaves them untouched counts as having an empty selection
  // at the start.
  int start = 0, end = 0;
  view.GetSelectedTextRange(start, end);
  return {start, end};
}

} // namespace

// Gates RangeForLine and StringForRange, and through the latter AttributedStringForRange. The
// selection and character-count answers do not consult it.
bool ReadsTextByRange(IView::ViewType type) {
  return type == IView::kViewTypeTextField || type == IView::kViewTypeComboBox ||
         type == IView::kViewTypeTextFieldButton;
}

NSRef<CFStringRef> SelectedText(const IView *view) {
  if (view == nullptr)
    return nullptr;
  const auto [start, end] = selectionOf(*view);
  // For the text "hello" a selection from 1 to 3 gives "el". A reversed one, from 3 to 1, gives an
  // empty string, not nil.
  return Acc_StringWithUnistring(
      AccessibilityTextRanges::UnitsOfSelection(textOf(*view), start, end));
}

NSRange SelectedTextRange(const IView *view) {
  if (view == nullptr)
    return NSRange{0, 0};
  const auto [start, end] = selectionOf(*view);
  return AccessibilityTextRanges::RangeOfSelection(start, end);
}

NSInteger NumberOfCharacters(const IView *view) {
  return view != nullptr ? static_cast<NSInteger>(textOf(*view).size()) : 0;
}

// Needs no null test of its own, since NumberOfCharacters answers 0 for a null view.
NSRange VisibleCharacterRange(const IView *view) {
  return NSRange{0, NumberOfCharacters(view)};
}

NSRange RangeForLine(const IView *view) {
  // A static text therefore answers (0, 0) here, although VisibleCharacterRange still covers its
  // whole value.
  if (view == nullptr || !ReadsTextByRange(view->Automation_GetViewType()))
    return NSRange{0, 0};
  return NSRange{0, NumberOfCharacters(view)};
}

NSRef<CFStringRef> StringForRange(const IView *view, NSRange range) {
  if (view == nullptr || !ReadsTextByRange(view->Automation_GetViewType()))
    return nullptr;
  return Acc_StringWithUnistring(AccessibilityTextRanges::UnitsInRange(textOf(*view), range));
}

NSRef<CFAttributedStringRef> AttributedStringForRange(const IView *view, NSRange range) {
  NSRef<CFStringRef> string = StringForRange(view, range);
  // StringForRange has already applied the null and type tests. Its nil has to stop here, because
  // CFAttributedStringCreate needs a string.
  if (!string)
    return nullptr;
  return NSRef<CFAttributedStringRef>::adopt(
      CFAttributedStringCreate(nullptr, string.get(), nullptr));
}

NSRef<CFStringRef> SecureTextFieldSubrole(const IView *view) {
  if (view == nullptr)
    return nullptr;
  const IView::ViewType type = view->Automation_GetViewType();
  // Spelled out instead of calling ReadsTextByRange, which would let combo boxes through as well.
  if ((type != IView::kViewTypeTextField && type != IView::kViewTypeTextFieldButton) ||
      !view->Automation_IsPassword())
    return nullptr;
  // The constant belongs to AppKit, so the reference takes its own retain to balance its later
  // release.
  return NSRef<CFStringRef>::retain(NSAccessibilitySecureTextFieldSubrole);
}

bool IsComboBoxExpanded(const IView *view) {
  return view != nullptr && view->Automation_GetViewType() == IView::kViewTypeComboBox &&
         view->Automation_IsExpanded();
}

} // namespace AccessibilityTextAnswers
