// Conversions between ucstring and Core Foundation strings.
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include "mailplugin/text/ucstring.h"

// A new immutable string of the text's units; the caller releases it.
CFStringRef ucstringCreateCFStringRef(const ucstring &text);
// The string's UTF-16 units; empty for a null string.
ucstring ucstringFromCFStringRef(CFStringRef string);
