// Stands in for AppKit's NSTrackingArea: a rectangle of a view whose owner is told when the
// pointer enters and leaves it.
#pragma once

#include <Foundation/NSGeometry.h>
#include <Foundation/NSObject.h>

class NSResponder;

typedef NSUInteger NSTrackingAreaOptions;
enum : NSTrackingAreaOptions {
  NSTrackingMouseEnteredAndExited = 0x01,
  NSTrackingMouseMoved = 0x02,
  NSTrackingCursorUpdate = 0x04,
  NSTrackingActiveWhenFirstResponder = 0x10,
  NSTrackingActiveInKeyWindow = 0x20,
  NSTrackingActiveInActiveApp = 0x40,
  NSTrackingActiveAlways = 0x80,
  NSTrackingAssumeInside = 0x100,
  NSTrackingInVisibleRect = 0x200,
  NSTrackingEnabledDuringMouseDrag = 0x400,
};

class NSTrackingArea : public NSObject {
public:
  // The owner is not retained: it removes the area before it goes, as AppKit asks of owners.
  NSTrackingArea(NSRect rect, NSTrackingAreaOptions options, NSResponder *owner)
      : rect_(rect), options_(options), owner_(owner),
        pointerInside_((options & NSTrackingAssumeInside) != 0) {}

  NSRect rect() const { return rect_; }
  NSTrackingAreaOptions options() const { return options_; }
  NSResponder *owner() const { return owner_; }

  // Internal: whether the pointer was inside at its last move, kept by the driver.
  bool TBXPointerInside() const { return pointerInside_; }
  void TBXSetPointerInside(bool inside) { pointerInside_ = inside; }

private:
  NSRect rect_;
  NSTrackingAreaOptions options_;
  NSResponder *owner_;
  bool pointerInside_;
};
