// The AppKit scroller of a platform scroller: AppKit's look, or a custom one (a light track shown
// while the pointer has been over it), and brackets around knob drags and pointer crossings that
// it reports to its target.
#pragma once

#include <AppKit/NSScroller.h>
#include <AppKit/NSTrackingArea.h>

class TbPlatformViewScrollTarget;

class TrackingScroller : public NSScroller {
public:
  explicit TrackingScroller(NSRect frame);

  // Nonzero: the custom look.
  int customScrollerStyle() const { return customStyle_; }
  void setCustomScrollerStyle(int style);
  // Redraws the scroller.
  void update() { setNeedsDisplay(true); }
  // Whether the custom track shows now.
  bool drawsCustomTrack() const { return drawCustomTrack_; }

  // The knob drag runs between the target's beginKnobTracking and endKnobTracking.
  void trackKnob(NSEvent *event) override;
  // A value set under a resting pointer shows the custom track as if the pointer had entered.
  void setDoubleValue(double value) override;

  void drawRect(NSRect dirtyRect) override;
  void drawKnob() override;
  void drawKnobSlotInRect(NSRect slotRect, bool highlight) override;
  void drawCustomTrack();

  // One area over the bounds, entered and exited, active always.
  void updateTrackingAreas() override;
  NSTrackingArea *trackingArea() const { return trackingArea_.get(); }
  void mouseEntered(NSEvent *event) override;
  void mouseExited(NSEvent *event) override;
  void viewDidHide() override;
  void viewDidUnhide() override;
  void viewWillStartLiveResize() override;
  void viewDidEndLiveResize() override;

private:
  TbPlatformViewScrollTarget *scrollTarget() const;

  int customStyle_ = 1;
  NSRef<NSTrackingArea *> trackingArea_;
  bool drawCustomTrack_ = false;
};
