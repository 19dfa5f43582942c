// Stands in for AppKit's NSImage: a picture read from a PNG file or made from a bitmap image,
// drawn through cairo; or an image of representations, opened from a file or bytes through the
// ImageIO stand-in, drawn through Core Graphics.
#pragma once

#include <AppKit/NSGraphics.h>
#include <AppKit/NSGraphicsContext.h>
#include <AppKit/NSImageRep.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

#include <vector>

typedef struct _cairo_surface cairo_surface_t;
class NSPasteboard;

class NSImage : public NSObject {
public:
  explicit NSImage(cairo_surface_t *surface);
  // initWithCGImage:size: — a copy of the image's pixels, shown at size (the image's own size in
  // pixels when size is zero). An image that keeps no pixels gives a transparent one.
  NSImage(CGImageRef image, NSSize size);
  // [[NSImage alloc] initWithSize:]: an empty image of the size, to which representations are
  // added.
  explicit NSImage(NSSize size);
  ~NSImage() override;

  // [[NSImage alloc] initWithContentsOfFile:] and initWithData: the image's first picture as a
  // bitmap representation of its pixel size; null when the content does not decode.
  static NSRef<NSImage *> initWithContentsOfFile(CFStringRef path);
  static NSRef<NSImage *> initWithData(CFDataRef data);

  void addRepresentation(NSImageRep *rep);
  const std::vector<NSRef<NSImageRep *>> &representations() const { return reps_; }
  // The representation that best fits the rectangle: the first, at its full pixel size; null
  // without representations.
  NSImageRep *bestRepresentationForRect(NSRect rect) const;
  // Draws the part of the image inside the source rectangle (in points, y upwards) into the
  // rectangle of the current context, which must be made over a Core Graphics context. The copy
  // operation replaces what is there, alpha included; every other operation draws over it.
  void drawInRectFromRect(NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                          CGFloat fraction) const;

  // Whether the pasteboard offers image data (TIFF or PNG), as initWithPasteboard: needs.
  static bool canInitWithPasteboard(NSPasteboard *pasteboard);
  // The first item's image data decoded; null when there is none or it does not decode.
  static NSRef<NSImage *> initWithPasteboard(NSPasteboard *pasteboard);
  // The image as an uncompressed TIFF (8-bit RGB samples, with alpha when the image has it);
  // null for an empty image.
  NSRef<CFDataRef> TIFFRepresentation() const;

  // Null when the file cannot be read as a PNG. Images made here draw only through drawInRect.
  static NSRef<NSImage *> imageWithContentsOfFile(CFStringRef path);

  // lockFocus and unlockFocus: drawing into the image. Between the two, the current graphics
  // context draws into a bitmap of one pixel a point (y upwards, not flipped) that starts with the
  // image's picture; unlockFocus makes the bitmap the image's picture and its one representation,
  // and makes the context that was current before current again. Pairs do not nest.
  void lockFocus();
  void unlockFocus();
  // What a layer shows of the image at that many pixels a point: the picture drawn into a bitmap
  // of its size times the scale (whole pixels, at least one); null when it cannot be made.
  NSRef<CGImageRef> layerContentsForContentsScale(CGFloat scale) const;

  NSSize size() const { return size_; }
  cairo_surface_t *surface() const { return surface_; }
  // Draws the image scaled into a rectangle of the current graphics context's view.
  void drawInRect(NSRect rect) const;

private:
  // Draws the picture (its best representation, else its cairo surface) over the whole bitmap.
  void drawPictureInto(CGContextRef bitmap, size_t width, size_t height) const;

  cairo_surface_t *surface_ = nullptr;
  NSSize size_;
  std::vector<NSRef<NSImageRep *>> reps_;
  // While focused: the bitmap drawn into, its context, and the context current before.
  CGContextRef focusBitmap_ = nullptr;
  NSRef<NSGraphicsContext *> focusContext_;
  NSRef<NSGraphicsContext *> previousContext_;
};
