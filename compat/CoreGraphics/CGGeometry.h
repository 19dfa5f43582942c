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
// The rectangle that stands for "no rectangle" (the bounds of an empty path): an infinite origin.
extern const CGRect CGRectNull;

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

inline bool CGRectIsNull(CGRect rect) {
  return rect.origin.x == CGRectNull.origin.x && rect.origin.y == CGRectNull.origin.y;
}

inline CGFloat CGRectGetMinX(CGRect rect) {
  return rect.size.width < 0 ? rect.origin.x + rect.size.width : rect.origin.x;
}

inline CGFloat CGRectGetMaxX(CGRect rect) {
  return rect.size.width < 0 ? rect.origin.x : rect.origin.x + rect.size.width;
}

inline CGFloat CGRectGetMinY(CGRect rect) {
  return rect.size.height < 0 ? rect.origin.y + rect.size.height : rect.origin.y;
}

inline CGFloat CGRectGetMaxY(CGRect rect) {
  return rect.size.height < 0 ? rect.origin.y : rect.origin.y + rect.size.height;
}

inline CGFloat CGRectGetMidX(CGRect rect) {
  return (CGRectGetMinX(rect) + CGRectGetMaxX(rect)) / 2;
}

inline CGFloat CGRectGetMidY(CGRect rect) {
  return (CGRectGetMinY(rect) + CGRectGetMaxY(rect)) / 2;
}

// A point on the maximum edges lies outside, as on the platform.
inline bool CGRectContainsPoint(CGRect rect, CGPoint point) {
  return point.x >= CGRectGetMinX(rect) && point.x < CGRectGetMaxX(rect) &&
         point.y >= CGRectGetMinY(rect) && point.y < CGRectGetMaxY(rect);
}

inline CGRect CGRectInset(CGRect rect, CGFloat dx, CGFloat dy) {
  return CGRect{CGPoint{rect.origin.x + dx, rect.origin.y + dy},
                CGSize{rect.size.width - 2 * dx, rect.size.height - 2 * dy}};
}

// Rectangles with negative sizes are taken as their standardised equivalents, as on the platform.
// Whether the rectangle is null or has no area.
bool CGRectIsEmpty(CGRect rect);
// The common part; CGRectNull when they do not overlap.
CGRect CGRectIntersection(CGRect first, CGRect second);
// The smallest rectangle holding both; a null rectangle adds nothing.
CGRect CGRectUnion(CGRect first, CGRect second);
