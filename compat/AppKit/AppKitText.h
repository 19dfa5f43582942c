// Text conversions the AppKit stand-in uses between NSString (CFStringRef), the UTF-16 text its
// controls keep and the UTF-8 of scripts, reports and Pango.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <string>

namespace appkit {

std::u16string unitsOf(CFStringRef string);
NSRef<CFStringRef> stringOf(const std::u16string &units);
std::string utf8Of(const std::u16string &units);
std::string utf8Of(CFStringRef string);
std::u16string unitsOfUtf8(const std::string &text);

} // namespace appkit
