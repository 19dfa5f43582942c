// Stands in for Foundation's points, sizes and rectangles, which on 64-bit platforms are Core
// Graphics' own types.
#pragma once

#include <CoreGraphics/CGGeometry.h>
#include <Foundation/NSObject.h>

typedef CGPoint NSPoint;
typedef CGSize NSSize;
typedef CGRect NSRect;

inline NSPoint NSMakePoint(CGFloat x, CGFloat y) {
  return NSPoint{x, y};
}

inline NSSize NSMakeSize(CGFloat width, CGFloat height) {
  return NSSize{width, height};
}

inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return NSRect{NSPoint{x, y}, NSSize{width, height}};
}

inline BOOL NSEqualPoints(NSPoint first, NSPoint second) {
  return CGPointEqualToPoint(first, second);
}

inline BOOL NSEqualSizes(NSSize first, NSSize second) {
  return CGSizeEqualToSize(first, second);
}

inline BOOL NSEqualRects(NSRect first, NSRect second) {
  return CGRectEqualToRect(first, second);
}

// Whether the point lies in the rectangle: its left and bottom edges inside, its right and top
// edges outside.
inline BOOL NSPointInRect(NSPoint point, NSRect rect) {
  return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) &&
         point.y >= CGRectGetMinY(rect) && point.y < CGRectGetMaxY(rect);
}

// "{{x, y}, {width, height}}", each value written as %g writes it.
NSRef<CFStringRef> NSStringFromRect(NSRect rect);
