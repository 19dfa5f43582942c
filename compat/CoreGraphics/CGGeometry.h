// Stands in for Core Graphics' points, sizes and rectangles.
#pragma once

#include <CoreGraphics/CGBase.h>

struct CGPoint {
  CGFloat x;
  CGFloat y;
};

struct CGSize {
  CGFloat width;
  CGFloat height;
};

struct CGRect {
  CGPoint origin;
  CGSize size;
};

extern const CGPoint CGPointZero;
extern const CGSize CGSizeZero;
extern const CGRect CGRectZero;

inline CGPoint CGPointMake(CGFloat x, CGFloat y) {
  return CGPoint{x, y};
}

inline CGSize CGSizeMake(CGFloat width, CGFloat height) {
  return CGSize{width, height};
}

inline CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return CGRect{CGPoint{x, y}, CGSize{width, height}};
}

inline bool CGPointEqualToPoint(CGPoint first, CGPoint second) {
  return first.x == second.x && first.y == second.y;
}

inline bool CGSizeEqualToSize(CGSize first, CGSize second) {
  return first.width == second.width && first.height == second.height;
}

inline bool CGRectEqualToRect(CGRect first, CGRect second) {
  return CGPointEqualToPoint(first.origin, second.origin) &&
         CGSizeEqualToSize(first.size, second.size);
}
