// Unicode normalisation form NFC of ucstrings, and comparison in that form.
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>

#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringCFString.h"

ucstring stringNormalizeUnicode(const ucstring &text) {
  // ASCII has no decomposition and no mark to compose with: such a text is its own normal form.
  // Path parsing compares every volume name this way.
  if (std::all_of(text.begin(), text.end(), [](unichar unit) { return unit < 0x80; }))
    return text;
  CFStringRef string = ucstringCreateCFStringRef(text);
  if (string == nullptr)
    return ucstring();
  CFMutableStringRef copy = CFStringCreateMutableCopy(kCFAllocatorDefault, 0, string);
  CFRelease(string);
  if (copy == nullptr)
    return ucstring();
  CFStringNormalize(copy, kCFStringNormalizationFormC);
  ucstring result = ucstringFromCFStringRef(copy);
  CFRelease(copy);
  return result;
}

bool stringNormalizeUnicodeUpperCaseCompare(const ucstring &first, const ucstring &second) {
  const ucstring normalizedFirst = stringUpperCase(stringNormalizeUnicode(first));
  const ucstring normalizedSecond = stringUpperCase(stringNormalizeUnicode(second));
  return normalizedFirst.size() == normalizedSecond.size() && normalizedFirst == normalizedSecond;
}
