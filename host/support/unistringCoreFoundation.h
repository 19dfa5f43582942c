// Conversion of Core Foundation strings into the Support framework's UTF-16 string.
#pragma once

#include "host/support/unistring.h"

#include <CoreFoundation/CFString.h>

inline void Zenth::unistring::ConvertFromCFString(CFStringRef text) {
  clear();
  if (text == nullptr)
    return;
  CFIndex length = CFStringGetLength(text);
  if (length <= 0)
    return;
  std::u16string units(static_cast<std::size_t>(length), u'\0');
  CFStringGetCharacters(text, CFRangeMake(0, length), reinterpret_cast<UniChar *>(units.data()));
  assign(units);
}
