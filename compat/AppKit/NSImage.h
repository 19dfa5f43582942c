// Stands in for AppKit's NSImage: a picture read from a PNG file or made from a bitmap image,
// drawn through cairo.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <CoreGraphics/CGImage.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

typedef struct _cairo_surface cairo_surface_t;

class NSImage : public NSObject {
public:
  explicit NSImage(cairo_surface_t *surface);
  // initWithCGImage:size: — a copy of the image's pixels, shown at size (the image's own size in
  // pixels when size is zero). An image that keeps no pixels gives a transparent one.
  NSImage(CGImageRef image, NSSize size);
  ~NSImage() override;

  // Null when the file cannot be read as a PNG.
  static NSRef<NSImage *> imageWithContentsOfFile(CFStringRef path);

  NSSize size() const { return size_; }
  cairo_surface_t *surface() const { return surface_; }
  // Draws the image scaled into a rectangle of the current graphics context's view.
  void drawInRect(NSRect rect) const;

private:
  cairo_surface_t *surface_;
  NSSize size_;
};
