// Part of the Core Foundation stand-in (private): helpers its own sources share.
#pragma once

#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFRuntime.h>

#include <string>
#include <string_view>

namespace cfinternal {

// A new string of UTF-8 text (invalid sequences become U+FFFD).
CFStringRef createStringFromUTF8(std::string_view utf8);
CFStringRef createStringFromUnits(std::u16string units);
// The string's text as UTF-8; empty for a null string.
std::string utf8Of(CFStringRef string);
const std::u16string &unitsOf(CFStringRef string);

// UTF-16 to UTF-8, lone surrogates as U+FFFD; UTF-8 to UTF-16, false on invalid input.
std::string utf8FromUnits(std::u16string_view units);
bool unitsFromUTF8(std::string_view utf8, std::u16string &units, bool replaceInvalid);

// Makes a container that only its maker holds immutable in place, as a copy would be, without
// copying it; returns it.
CFDictionaryRef freezeDictionary(CFMutableDictionaryRef dictionary);
CFArrayRef freezeArray(CFMutableArrayRef array);

} // namespace cfinternal
