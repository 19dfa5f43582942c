// Stands in for Quartz Core's 3-D layer transform: a 4 x 4 matrix applied to row vectors, so that
// m41, m42 and m43 translate.
#pragma once

#include <CoreGraphics/CGAffineTransform.h>

struct CATransform3D {
  CGFloat m11, m12, m13, m14;
  CGFloat m21, m22, m23, m24;
  CGFloat m31, m32, m33, m34;
  CGFloat m41, m42, m43, m44;
};

extern const CATransform3D CATransform3DIdentity;

bool CATransform3DIsIdentity(CATransform3D transform);
bool CATransform3DEqualToTransform(CATransform3D a, CATransform3D b);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
// a then b.
CATransform3D CATransform3DConcat(CATransform3D a, CATransform3D b);
// The part that acts in the x-y plane, which is all a flat layer tree shows.
CGAffineTransform CATransform3DGetAffineTransform(CATransform3D transform);
