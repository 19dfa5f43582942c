// Stands in for AppKit's NSImage: a picture read from a PNG file, drawn through cairo.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

typedef struct _cairo_surface cairo_surface_t;

class NSImage : public NSObject {
public:
  explicit NSImage(cairo_surface_t *surface);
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
