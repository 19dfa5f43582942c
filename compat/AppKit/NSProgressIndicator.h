// Stands in for AppKit's NSProgressIndicator: a bar, determinate with a value between a minimum
// and a maximum, or indeterminate and animating.
#pragma once

#include <AppKit/NSView.h>

// Holds the settings and state of a progress view: a range with a current value for measured work,
// and separate flags for indeterminate and animating. Changes to the value, the indeterminate flag
// or the animation request a redraw, while the inline setters for bounds, style and display when
// stopped only store.
enum NSProgressIndicatorStyle : NSUInteger {
  NSProgressIndicatorStyleBar = 0,
  NSProgressIndicatorStyleSpinning = 1,
};

class NSProgressIndicator : public NSView {
public:
  using NSView::NSView;

  double minValue() const { return minValue_; }
  // Leaves value_ as it is; the bounds take effect at the next setDoubleValue, where the minimum
  // must not exceed the maximum because std::clamp requires that.
  void setMinValue(double value) { minValue_ = value; }
  double maxValue() const { return maxValue_; }
  void setMaxValue(double value) { maxValue_ = value; }
  double doubleValue() const { return value_; }
  void setDoubleValue(double value);
  bool isIndeterminate() const { return indeterminate_; }
  void setIndeterminate(bool flag);
  void startAnimation(NSObject *sender);
  void stopAnimation(NSObject *sender);
  bool isAnimating() const { return animating_; }
  bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
  void setDisplayedWhenStopped(bool flag) { displayedWhenStopped_ = flag; }
  NSProgressIndicatorStyle style() const { return style_; }
  void setStyle(NSProgressIndicatorStyle style) { style_ = style; }

  void drawRect(NSRect dirtyRect) override;

private:
  double minValue_ = 0;
  double maxValue_ = 100;
  double value_ = 0;
  bool indeterminate_ = true;
  bool animating_ = false;
  bool displayedWhenStopped_ = true;
  NSProgressIndicatorStyle style_ = NSProgressIndicatorStyleBar;
};
