// Drawing helpers of the AppKit stand-in: text through Pango in the current graphics context,
// and drawing a view tree or a whole window into a cairo surface.
#pragma once

#include <AppKit/NSCell.h>
#include <Foundation/NSGeometry.h>

#include <string>

typedef struct _PangoLayout PangoLayout;
class NSColor;
class NSFont;
class NSView;
class NSWindow;

namespace appkit {

// A layout of the text in the font; a width above 0 wraps at word boundaries (or inside a word
// that does not fit). The caller releases it with g_object_unref.
PangoLayout *createTextLayout(const std::u16string &text, const NSFont *font, CGFloat wrapWidth);
// The size the text takes: all lines, or the first only when `allLines` is false.
NSSize measureText(const std::u16string &text, const NSFont *font, CGFloat wrapWidth,
                   bool allLines);

struct TextStyle {
  const NSFont *font = nullptr;
  const NSColor *color = nullptr;
  NSTextAlignment alignment = NSTextAlignmentNatural;
  bool wraps = false;
  bool underline = false;
  // Centred vertically in the rectangle instead of starting at its top.
  bool centredVertically = false;
};

// Draws the text into a rectangle given in the current view's coordinates, upright whichever way
// the view is flipped.
void drawText(const std::u16string &text, NSRect rect, const TextStyle &style);

// Writes the window, title bar included, as a PNG of its frame size; false with the reason when
// the file cannot be written.
bool writeWindowSnapshot(NSWindow *window, const std::string &path, std::string &failure);

} // namespace appkit
