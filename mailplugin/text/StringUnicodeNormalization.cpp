// Unicode normalisation form NFC of ucstrings, and comparison in that form.
#include <CoreFoundation/CoreFoundation.h>

#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/ucstringCFString.h"

ucstring stringNormalizeUnicode(const ucstring &text) {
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
