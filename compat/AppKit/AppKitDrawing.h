// Drawing helpers of the AppKit stand-in: text through Pango in the current graphics context,
// and drawing a view tree or a whole window into a cairo surface.
#pragma once

#include <AppKit/NSCell.h>
#include <CoreGraphics/CGContext.h>
#include <Foundation/NSGeometry.h>

#include <string>
#include <vector>

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;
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

// A cleared bitmap context in cairo's pixel layout (B, G, R, A bytes, premultiplied alpha), y
// upwards; null when it cannot be made. The caller releases it.
CGContextRef createBitmapContext(size_t width, size_t height);

// Draws the view and its subviews, back to front, through cairo onto a window's picture that is
// pictureHeight points high, in the current graphics context (which draws through the same cairo
// context). A layer-backed view shows its layer: background colour, then its contents in place of
// drawRect:, then, above its subviews, its border. With rects (in window coordinates), only views
// that meet them draw, each drawRect: given the bounding box of the part it covers; the caller
// clips cairo to them.
void drawViewTree(cairo_t *cairo, NSView *view, CGFloat pictureHeight,
                  const std::vector<NSRect> *rectsInWindow = nullptr);

// Draws the view's rectangle (in the view's coordinates) onto a page whose top left is cairo's
// current origin, y downwards, clipped to the rectangle, through drawRect: with a current
// graphics context over cairo that reports a page pageHeight points high; toScreen is false when
// the page is printed.
void drawViewRectOnPage(cairo_t *cairo, NSView *view, NSRect rect, CGFloat pageHeight,
                        bool toScreen);

// Writes the window, title bar included, as a PNG of its frame size; false with the reason when
// the file cannot be written.
bool writeWindowSnapshot(NSWindow *window, const std::string &path, std::string &failure);

} // namespace appkit
