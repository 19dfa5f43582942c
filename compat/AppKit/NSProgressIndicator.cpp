// Progress indicators.
#include <AppKit/NSProgressIndicator.h>

#include <algorithm>

// Stores the state the indicator shows and marks the view for redisplay after each change; a value
// outside the range is pinned, so 130 becomes 100 with bounds 0 and 100.
void NSProgressIndicator::setDoubleValue(double value) {
  value_ = std::clamp(value, minValue_, maxValue_);
  setNeedsDisplay(true);
}

void NSProgressIndicator::setIndeterminate(bool flag) {
  indeterminate_ = flag;
  setNeedsDisplay(true);
}

void NSProgressIndicator::startAnimation(NSObject *sender) {
  (void)sender;
  animating_ = true;
  setNeedsDisplay(true);
}

void NSProgressIndicator::stopAnimation(NSObject *sender) {
  (void)sender;
  animating_ = false;
  setNeedsDisplay(true);
}
