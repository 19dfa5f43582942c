// Stands in for Core Foundation's CFAttributedString: a string whose characters carry dictionaries
// of attributes, kept as runs of characters that share one dictionary.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFString.h>

typedef const struct __CFAttributedString *CFAttributedStringRef;
typedef struct __CFAttributedString *CFMutableAttributedStringRef;

CFTypeID CFAttributedStringGetTypeID();
// The string with the attributes over all of it (none for null attributes); null for a null
// string.
CFAttributedStringRef CFAttributedStringCreate(CFAllocatorRef allocator, CFStringRef string,
                                               CFDictionaryRef attributes);
// An empty string to fill by CFAttributedStringReplaceString; maxLength 0 means no limit.
CFMutableAttributedStringRef CFAttributedStringCreateMutable(CFAllocatorRef allocator,
                                                             CFIndex maxLength);
CFMutableAttributedStringRef CFAttributedStringCreateMutableCopy(CFAllocatorRef allocator,
                                                                 CFIndex maxLength,
                                                                 CFAttributedStringRef string);
// The characters, valid until the string changes or is released.
CFStringRef CFAttributedStringGetString(CFAttributedStringRef string);
CFIndex CFAttributedStringGetLength(CFAttributedStringRef string);
// The attributes of the character at location (valid until the string changes), and in
// effectiveRange, when not null, the characters around it that have the same ones. Null for a
// location outside the string.
CFDictionaryRef CFAttributedStringGetAttributes(CFAttributedStringRef string, CFIndex location,
                                                CFRange *effectiveRange);
CFTypeRef CFAttributedStringGetAttribute(CFAttributedStringRef string, CFIndex location,
                                         CFStringRef name, CFRange *effectiveRange);
// The new characters take the attributes of the first character replaced or, when none is
// replaced, of the character before (after, at the start). A range outside the string changes
// nothing.
void CFAttributedStringReplaceString(CFMutableAttributedStringRef string, CFRange range,
                                     CFStringRef replacement);
// Sets one attribute over the range, keeping the characters' other attributes; a null value
// removes it. A range outside the string changes nothing.
void CFAttributedStringSetAttribute(CFMutableAttributedStringRef string, CFRange range,
                                    CFStringRef name, CFTypeRef value);
// Sets the attributes over the range: in place of all the characters' attributes when
// clearOtherAttributes, else beside them. A range outside the string changes nothing.
void CFAttributedStringSetAttributes(CFMutableAttributedStringRef string, CFRange range,
                                     CFDictionaryRef replacement, Boolean clearOtherAttributes);
