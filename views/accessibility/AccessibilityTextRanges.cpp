// The UTF-16 arithmetic of the text-navigation answers.
#include "views/accessibility/AccessibilityTextRanges.h"

#include <algorithm>
#include <cstdint>

namespace AccessibilityTextRanges {

Zenth::unistring TextOfValue(std::string_view value) {
  Zenth::unistring text;
  text.ConvertFromStdString(value);
  return text;
}

Zenth::unistring UnitsInRange(const Zenth::unistring &text, NSRange range) {
  // Read as unsigned, a location of -1 becomes the largest 64-bit value and fails the next test.
  // That test also keeps the subtraction after it from wrapping.
  const auto location = static_cast<std::uint64_t>(range.location);
  if (location >= text.size())
    return {};
  const std::uint64_t available = text.size() - location;
  // With 5 units, location 3 and length 10, 2 units are available and 2 are taken. Comparing
  // lengths avoids the sum of location and length, which could overflow.
  const std::uint64_t count = std::min(static_cast<std::uint64_t>(range.length), available);
  return text.substr(location, count);
}

NSRange RangeOfSelection(int start, int end) {
  // In 64 bits: the difference of two ints does not always fit in one.
  const CFIndex length = static_cast<CFIndex>(end) - start;
  // Only the length is clamped; the start is passed on as reported, even when negative.
  return NSRange{start, std::max<CFIndex>(length, 0)};
}

Zenth::unistring UnitsOfSelection(const Zenth::unistring &text, int start, int end) {
  const NSRange selection = RangeOfSelection(start, end);
  // The sign is tested before the cast to size_t. Over 5 units a selection from 2 to 9 has length
  // 7, which UnitsInRange then cuts to 3.
  if (selection.length == 0 || start < 0 || static_cast<std::size_t>(start) >= text.size())
    return {};
  return UnitsInRange(text, selection);
}

} // namespace AccessibilityTextRanges
