// The arithmetic of the text-navigation answers: a view's value counted in UTF-16 units, and the
// parts of it that a selection or a requested range covers, never read past its end.
#pragma once

#include "host/support/unistring.h"

#include <Foundation/NSString.h>

#include <string_view>

namespace AccessibilityTextRanges {

// The text the answers count in: the UTF-16 units of a UTF-8 value, each malformed sequence one
// replacement character.
Zenth::unistring TextOfValue(std::string_view value);

// The units from the range's location, at most its length of them, cut at the end of the text;
// nothing when the location lies at or beyond the end. AppKit's ranges are unsigned, so a negative
// location is read as one beyond every text and a negative length as one past its end.
Zenth::unistring UnitsInRange(const Zenth::unistring &text, NSRange range);

// The range of a selection reported as a start and an exclusive end: (start, end - start), of
// length 0 when the end comes before the start.
NSRange RangeOfSelection(int start, int end);

// The selected units: from the start, end - start of them, cut at the end of the text; nothing
// when the selection is empty or its start lies outside the text.
Zenth::unistring UnitsOfSelection(const Zenth::unistring &text, int start, int end);

} // namespace AccessibilityTextRanges
