// Stands in for AppKit's NSSlider: a value between a minimum and a maximum, with tick marks.
#pragma once

#include <AppKit/NSControl.h>

class NSSlider : public NSControl {
public:
  using NSControl::NSControl;

  double minValue() const { return minValue_; }
  void setMinValue(double value) { minValue_ = value; }
  double maxValue() const { return maxValue_; }
  void setMaxValue(double value) { maxValue_ = value; }
  double doubleValue() const override { return value_; }
  void setDoubleValue(double value) override;
  NSInteger numberOfTickMarks() const { return tickMarks_; }
  void setNumberOfTickMarks(NSInteger count) { tickMarks_ = count; }

  // A click sets the value where the knob goes and sends the action.
  void mouseDown(NSEvent *event) override;
  void drawRect(NSRect dirtyRect) override;

private:
  double minValue_ = 0;
  double maxValue_ = 1;
  double value_ = 0;
  NSInteger tickMarks_ = 0;
};
