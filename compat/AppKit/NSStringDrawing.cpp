// String measurement and drawing through the Pango helpers.
#include <AppKit/NSStringDrawing.h>

#include <AppKit/AppKitDrawing.h>
#include <AppKit/AppKitText.h>
#include <AppKit/NSColor.h>
#include <AppKit/NSFont.h>
#include <Foundation/NSValue.h>

// Turns string drawing calls into calls of the shared text helpers, taking font, colour and
// underline from a dictionary under these keys. The two measuring methods differ only in the width
// and line mode they pass to measureText, while drawInRect gathers a style for drawText.
const CFStringRef NSFontAttributeName = CFSTR("NSFont");
const CFStringRef NSForegroundColorAttributeName = CFSTR("NSColor");
const CFStringRef NSUnderlineStyleAttributeName = CFSTR("NSUnderline");

namespace {

// Yields null for a null dictionary, a missing key or a value of another class, since the dynamic
// cast checks the object's real type.
template <typename Class> Class *attribute(CFDictionaryRef attributes, CFStringRef name) {
  if (attributes == nullptr)
    return nullptr;
  const void *value = CFDictionaryGetValue(attributes, name);
  return value == nullptr
             ? nullptr
             : dynamic_cast<Class *>(const_cast<CFRuntimeBase *>(CFRuntimeObject(value)));
}

} // namespace

NSRect NSStringDrawing::boundingRectWithSize(CFStringRef self, NSSize size,
                                             NSStringDrawingOptions options,
                                             CFDictionaryRef attributes) {
  // Only this option bit is looked at. Of the size only the width counts, so the result may be
  // taller than the height given.
  const bool allLines = options & NSStringDrawingUsesLineFragmentOrigin;
  const NSSize measured =
      appkit::measureText(appkit::unitsOf(self), attribute<NSFont>(attributes, NSFontAttributeName),
                          size.width, allLines);
  return NSRect{NSPoint{0, 0}, measured};
}

NSSize NSStringDrawing::sizeWithAttributes(CFStringRef self, CFDictionaryRef attributes) {
  // Width 0 sets no limit, so lines end only where paragraphs do.
  return appkit::measureText(appkit::unitsOf(self),
                             attribute<NSFont>(attributes, NSFontAttributeName), 0, true);
}

void NSStringDrawing::drawInRect(CFStringRef self, NSRect rect, CFDictionaryRef attributes) {
  appkit::TextStyle style;
  style.font = attribute<NSFont>(attributes, NSFontAttributeName);
  style.color = attribute<NSColor>(attributes, NSForegroundColorAttributeName);
  style.wraps = true;
  if (attributes != nullptr) {
    const void *underline = CFDictionaryGetValue(attributes, NSUnderlineStyleAttributeName);
    // A number of 0 means no underline, just as a missing entry does.
    style.underline = underline != nullptr && NSNumber::longLongValue(underline) != 0;
  }
  appkit::drawText(appkit::unitsOf(self), rect, style);
}
