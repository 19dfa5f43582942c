// Stands in for AppKit's NSScroller: a knob in a slot whose value (0 to 1) and proportion the
// owner sets, whose clicks and knob drags send its action with the part that was hit, drawn in
// the standard look or by a subclass.
#pragma once

#include <AppKit/NSControl.h>
#include <AppKit/NSFont.h>

#include <vector>

// The parts of a scroller, as hitPart reports them.
enum NSScrollerPart : NSUInteger {
  NSScrollerNoPart = 0,
  NSScrollerDecrementPage = 1,
  NSScrollerKnob = 2,
  NSScrollerIncrementPage = 3,
  NSScrollerDecrementLine = 4,
  NSScrollerIncrementLine = 5,
  NSScrollerKnobSlot = 6,
};

enum NSScrollerStyle : NSInteger {
  NSScrollerStyleLegacy = 0,
  NSScrollerStyleOverlay = 1,
};

class NSScroller : public NSControl {
public:
  // The orientation follows the frame's proportions: taller than wide is vertical.
  explicit NSScroller(NSRect frame = NSRect{});

  bool isVertical() const { return vertical_; }
  bool isFlipped() const override { return true; }
  double doubleValue() const override { return value_; }
  // Clamped to 0 to 1.
  void setDoubleValue(double value) override;
  CGFloat knobProportion() const { return knobProportion_; }
  void setKnobProportion(CGFloat proportion);
  // The part the last click or drag acted on.
  virtual NSScrollerPart hitPart() const { return hitPart_; }
  NSControlSize controlSize() const { return controlSize_; }
  void setControlSize(NSControlSize size);
  NSScrollerStyle scrollerStyle() const { return scrollerStyle_; }
  void setScrollerStyle(NSScrollerStyle style);

  // The knob and the slot in the scroller's coordinates; no line arrows, so their parts are
  // empty.
  NSRect rectForPart(NSScrollerPart part) const;
  // The part under a point in window coordinates.
  NSScrollerPart testPart(NSPoint pointInWindow) const;

  // A click on the slot pages towards it; one on the knob drags it (trackKnob).
  void mouseDown(NSEvent *event) override;
  // Follows the pointer from the event's place until the button is released, moving the knob and
  // sending the action at each step.
  virtual void trackKnob(NSEvent *event);

  // The standard look: the slot, then the knob when the scroller is enabled.
  void drawRect(NSRect dirtyRect) override;
  virtual void drawKnob();
  virtual void drawKnobSlotInRect(NSRect slotRect, bool highlight);

  // The scroller style the user chose in the system settings; tests set it.
  static NSScrollerStyle preferredScrollerStyle();
  static void TBXSetPreferredScrollerStyle(NSScrollerStyle style);
  // The thickness of a scroller of that size and style.
  static CGFloat scrollerWidthForControlSize(NSControlSize size, NSScrollerStyle style);
  // Internal: the places (window coordinates) the pointer passes through, button held, during
  // the next knob drag; the driver sets them before it presses on the knob.
  static void TBXSetKnobDragPath(std::vector<NSPoint> windowPoints);

private:
  // Along the scroller's axis: where a point lies, the slot's start and length.
  CGFloat along(NSPoint point) const { return vertical_ ? point.y : point.x; }
  CGFloat slotLength() const;
  CGFloat knobLength() const;

  bool vertical_;
  double value_ = 0;
  CGFloat knobProportion_ = 0;
  NSScrollerPart hitPart_ = NSScrollerNoPart;
  NSControlSize controlSize_ = NSControlSizeRegular;
  NSScrollerStyle scrollerStyle_ = NSScrollerStyleLegacy;
};
