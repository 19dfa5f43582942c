// Stands in for AppKit's NSGraphicsContext over a cairo context, and the plain drawing
// functions (NSRectFill, NSFrameRect, NSSetFocusRingStyle).
#pragma once

#include <CoreGraphics/CGContext.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <vector>

typedef struct _cairo cairo_t;

enum NSFocusRingPlacement : NSUInteger {
  NSFocusRingOnly = 0,
  NSFocusRingBelow = 1,
  NSFocusRingAbove = 2,
};

class NSGraphicsContext : public NSObject {
public:
  // Draws into a cairo context (kept referenced while this object lives) whose device is
  // deviceHeight high (a window's image, a page); its CGContext draws through the same cairo
  // context, with the CTM of whatever view cairo's matrix is set for.
  NSGraphicsContext(cairo_t *cairo, bool flipped, CGFloat deviceHeight);
  // Draws into the Core Graphics context (kept retained while this object lives).
  NSGraphicsContext(CGContextRef context, bool flipped);
  ~NSGraphicsContext() override;
  // [NSGraphicsContext graphicsContextWithCGContext:flipped:]: draws into the Core Graphics
  // context (kept retained while this object lives); null for a null context.
  static NSRef<NSGraphicsContext *> graphicsContextWithCGContext(CGContextRef context,
                                                                 bool flipped);

  static NSGraphicsContext *currentContext();
  static void setCurrentContext(NSGraphicsContext *context);
  // Save and restore the current context's state (clip, colour, line width, focus-ring style).
  static void saveGraphicsState();
  static void restoreGraphicsState();

  cairo_t *cairoContext() const { return cairo_; }
  // The Core Graphics context drawn into.
  CGContextRef CGContext() const { return cgContext_; }
  bool isFlipped() const { return flipped_; }
  // False for a printing context; a window's or an image's context draws to the screen.
  bool isDrawingToScreen() const { return drawingToScreen_; }
  void TBXSetDrawingToScreen(bool drawingToScreen) { drawingToScreen_ = drawingToScreen; }
  void setFlipped(bool flipped) { flipped_ = flipped; }

  // The focus-ring style set for the next fill, if any.
  bool hasFocusRingStyle() const { return focusRing_.back().set; }
  NSFocusRingPlacement focusRingStyle() const { return focusRing_.back().placement; }
  void setFocusRingStyle(NSFocusRingPlacement placement) { focusRing_.back() = {true, placement}; }

private:
  struct FocusRing {
    bool set;
    NSFocusRingPlacement placement;
  };
  CGContextRef cgContext_;
  cairo_t *cairo_;
  bool flipped_;
  bool drawingToScreen_ = true;
  std::vector<FocusRing> focusRing_{{false, NSFocusRingOnly}};
};

void NSRectFill(NSRect rect);
void NSFrameRect(NSRect rect);
void NSSetFocusRingStyle(NSFocusRingPlacement placement);
