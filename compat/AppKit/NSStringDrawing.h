// Stands in for AppKit's string drawing additions on NSString: bounding rectangles and drawing
// through Pango, with the attributes NSFontAttributeName, NSForegroundColorAttributeName and
// NSUnderlineStyleAttributeName.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSGeometry.h>

typedef NSUInteger NSStringDrawingOptions;
enum : NSStringDrawingOptions {
  NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
  NSStringDrawingUsesFontLeading = 1 << 1,
};

extern const CFStringRef NSFontAttributeName;
extern const CFStringRef NSForegroundColorAttributeName;
extern const CFStringRef NSUnderlineStyleAttributeName;

// The selectors are static methods with the receiver first, as for NSString.
class NSStringDrawing {
public:
  NSStringDrawing() = delete;

  // With NSStringDrawingUsesLineFragmentOrigin the text is laid out in lines wrapped at the
  // width (0: no limit), carriage returns and line feeds ending paragraphs, and the rectangle
  // holds every line; without it the text is one line. An empty text measures 0 by 0. The font
  // is the attributes' NSFontAttributeName, else the system font.
  static NSRect boundingRectWithSize(CFStringRef self, NSSize size, NSStringDrawingOptions options,
                                     CFDictionaryRef attributes);
  static NSSize sizeWithAttributes(CFStringRef self, CFDictionaryRef attributes);
  // Draws the text wrapped in the rectangle of the current graphics context's view.
  static void drawInRect(CFStringRef self, NSRect rect, CFDictionaryRef attributes);
};
