// Stands in for AppKit's NSImageView: shows an image, scaled as asked.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSImage.h>

// A control that retains one image and a scaling mode for its drawing. Replacing the image also
// asks for a redraw.
enum NSImageScaling : NSUInteger {
  NSImageScaleProportionallyDown = 0,
  NSImageScaleAxesIndependently = 1,
  NSImageScaleNone = 2,
  NSImageScaleProportionallyUpOrDown = 3,
};

class NSImageView : public NSControl {
public:
  using NSControl::NSControl;

  NSImage *image() const { return image_.get(); }
  void setImage(NSImage *image) {
    image_ = NSRef<NSImage *>::retain(image);
    setNeedsDisplay(true);
  }
  NSImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(NSImageScaling scaling) { scaling_ = scaling; }

  void drawRect(NSRect dirtyRect) override;

private:
  // Holds its own reference, so the image stays alive as long as the view has it.
  NSRef<NSImage *> image_;
  NSImageScaling scaling_ = NSImageScaleProportionallyDown;
};
