// Rectangles as text.
#include <Foundation/NSGeometry.h>

#include <CoreFoundation/CFString.h>

#include <cstdio>

// Formats the four values into a fixed buffer with %g, so 0.5 stays 0.5 and 1234567 becomes
// 1.23457e+06.
NSRef<CFStringRef> NSStringFromRect(NSRect rect) {
  char text[160];
  std::snprintf(text, sizeof text, "{{%g, %g}, {%g, %g}}", rect.origin.x, rect.origin.y,
                rect.size.width, rect.size.height);
  return NSRef<CFStringRef>::adopt(CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8));
}
