// The zero point, size and rectangle of Core Graphics' geometry.
#include <CoreGraphics/CGGeometry.h>

const CGPoint CGPointZero = {0, 0};
const CGSize CGSizeZero = {0, 0};
const CGRect CGRectZero = {{0, 0}, {0, 0}};

#include <CoreGraphics/CGAffineTransform.h>

const CGAffineTransform CGAffineTransformIdentity = {1, 0, 0, 1, 0, 0};
