// Stands in for Core Graphics' paths: immutable copies of a context's path, their bounds, and
// adding them back to a context.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>
#include <CoreGraphics/CGGeometry.h>

typedef const struct CGPath *CGPathRef;
typedef struct CGPath *CGMutablePathRef;

CFTypeID CGPathGetTypeID();
// A closed path around the rectangle, from its origin along x first, mapped by the transform when
// one is given.
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform *transform);
// Whether the path has no elements; true for a null path.
bool CGPathIsEmpty(CGPathRef path);
// The smallest rectangle holding every point of the path, control points included; CGRectNull for
// an empty or null path.
CGRect CGPathGetBoundingBox(CGPathRef path);
// The smallest rectangle holding the path's outline (curves at their extremes, control points
// left out); CGRectNull for an empty or null path.
CGRect CGPathGetPathBoundingBox(CGPathRef path);
CGPathRef CGPathRetain(CGPathRef path);
// Null-tolerant CFRelease.
void CGPathRelease(CGPathRef path);
