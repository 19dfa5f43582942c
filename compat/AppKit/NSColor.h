// Stands in for AppKit's NSColor: device RGB colours that set the current context's fill and
// stroke.
#pragma once

#include <CoreGraphics/CGBase.h>
#include <Foundation/NSObject.h>

class NSColor : public NSObject {
public:
  NSColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
      : red_(red), green_(green), blue_(blue), alpha_(alpha) {}

  static NSRef<NSColor *> colorWithDeviceRed(CGFloat red, CGFloat green, CGFloat blue,
                                             CGFloat alpha);
  // A grey of the device's colour space: white in all three components.
  static NSRef<NSColor *> colorWithDeviceWhite(CGFloat white, CGFloat alpha);
  static NSColor *blackColor();
  static NSColor *whiteColor();
  static NSColor *grayColor();
  static NSColor *lightGrayColor();
  static NSColor *darkGrayColor();
  static NSColor *blueColor();
  static NSColor *redColor();
  static NSColor *clearColor();
  static NSColor *textColor();
  static NSColor *textBackgroundColor();
  static NSColor *controlColor();
  static NSColor *windowBackgroundColor();
  static NSColor *selectedControlColor();
  static NSColor *keyboardFocusIndicatorColor();
  static NSColor *disabledControlTextColor();

  CGFloat redComponent() const { return red_; }
  CGFloat greenComponent() const { return green_; }
  CGFloat blueComponent() const { return blue_; }
  CGFloat alphaComponent() const { return alpha_; }

  // Sets the current graphics context's fill and stroke colour.
  void set() const;
  void setFill() const { set(); }
  void setStroke() const { set(); }

private:
  CGFloat red_, green_, blue_, alpha_;
};
