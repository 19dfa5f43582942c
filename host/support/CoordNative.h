// Conversions of Support geometry to and from Core Graphics and AppKit values.
#pragma once

#include "host/support/CoordPoint.h"
#include "host/support/CoordRect.h"

#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSGeometry.h>

namespace Zenth {

// Rectangles keep their origin and size as they are: a negative size is not standardised away.
inline CGRect MakeCGRect(const CoordRect &rect) {
  return CGRectMake(rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
}

inline CGPoint MakeCGPoint(const CoordPoint &point) {
  return CGPointMake(point.x.Value(), point.y.Value());
}

// Takes Core Graphics and AppKit rectangles alike (NSRect is CGRect).
inline CoordRect MakeCoordRect(const CGRect &rect) {
  return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height};
}

inline CoordPoint MakeCoordPoint(const CGPoint &point) {
  return {point.x, point.y};
}

inline NSRect MakeNativeRect(const CoordRect &rect) {
  return NSMakeRect(rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
}

inline NSSize MakeNativeSize(const CoordSize &size) {
  return NSMakeSize(size.width.Value(), size.height.Value());
}

inline NSPoint MakeNativePoint(const CoordPoint &point) {
  return NSMakePoint(point.x.Value(), point.y.Value());
}

} // namespace Zenth
