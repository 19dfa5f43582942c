// Sliders.
#include <AppKit/NSSlider.h>

#include <algorithm>

// Holds a slider's value within its limits and turns a click's horizontal place into a value.
void NSSlider::setDoubleValue(double value) {
  // The limits are sorted first, as std::clamp needs them in order and the minimum may exceed the
  // maximum.
  value_ = std::clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  setNeedsDisplay(true);
}

void NSSlider::mouseDown(NSEvent *event) {
  if (!isEnabled())
    return;
  const NSPoint point = convertPointFromView(event->locationInWindow(), nullptr);
  const CGFloat width = bounds().size.width;
  const double fraction = width > 0 ? std::clamp(point.x / width, 0.0, 1.0) : 0;
  // From 10 to 20, a click at 50 of 200 points gives 12.5.
  setDoubleValue(minValue_ + fraction * (maxValue_ - minValue_));
  sendAction(action(), target());
}
