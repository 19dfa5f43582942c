// The text a dropped item gives the plug-in: its HFS-style path, a folder's followed by ":".
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSObject.h>

#include <string>

namespace vn7 {

// Null for a URL that names no file.
NSRef<CFStringRef> dropTextOfFileURL(CFURLRef url);
NSRef<CFStringRef> dropTextOfPath(const std::string &posixPath);
// Appends one item's text to the drop's result, after a CR when an item came before; true when
// there was text to append.
bool appendDropLine(CFMutableStringRef result, CFStringRef text, bool appendedBefore);

} // namespace vn7
