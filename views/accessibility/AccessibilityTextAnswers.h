// The text-navigation answers of a view that the text, button and table-row elements share: its
// value counted in UTF-16 units, its selection and the parts of it asked for. Each takes the view
// or null and gives, for null, the answer AppKit gets for an element without a view.
#pragma once

#include "views/core/IView.h"

#include <CoreFoundation/CFAttributedString.h>
#include <Foundation/NSString.h>

namespace AccessibilityTextAnswers {

// Text fields (6, 14) and combo boxes (7), whose text is read by line and by range.
bool ReadsTextByRange(IView::ViewType type);

// The selected part of the text, cut at its end; empty for an empty selection or one starting
// outside the text; nil without a view.
NSRef<CFStringRef> SelectedText(const IView *view);
// (start, end - start) of the selection, of length 0 when the end comes first; (0, 0) without a
// view.
NSRange SelectedTextRange(const IView *view);
NSInteger NumberOfCharacters(const IView *view);
// The whole text; (0, 0) without a view.
NSRange VisibleCharacterRange(const IView *view);
// The text is one line: the whole text for a view read by range, (0, 0) for others.
NSRange RangeForLine(const IView *view);
// The part of the text in the range, cut at its end and empty when the range starts beyond it;
// nil without a view or for a view not read by range.
NSRef<CFStringRef> StringForRange(const IView *view, NSRange range);
// The same text without attributes.
NSRef<CFAttributedStringRef> AttributedStringForRange(const IView *view, NSRange range);

// The secure-text-field subrole for a password text field (types 6 and 14); nil otherwise.
NSRef<CFStringRef> SecureTextFieldSubrole(const IView *view);
// Whether a combo box (type 7) shows its list; false for every other view.
bool IsComboBoxExpanded(const IView *view);

} // namespace AccessibilityTextAnswers
