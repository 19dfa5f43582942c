// Shape layers.
#include <QuartzCore/CAShapeLayer.h>

// Adopts the new colour, because the create call already hands over a reference.
CAShapeLayer::CAShapeLayer()
    : fillColor_(NSRef<CGColorRef>::adopt(CGColorCreateGenericRGB(0, 0, 0, 1))) {}
