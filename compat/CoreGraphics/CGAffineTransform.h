// Stands in for Core Graphics' affine transforms: [x' y' 1] = [x y 1] × [a b 0; c d 0; tx ty 1].
#pragma once

#include <CoreGraphics/CGGeometry.h>

struct CGAffineTransform {
  CGFloat a, b, c, d;
  CGFloat tx, ty;
};

extern const CGAffineTransform CGAffineTransformIdentity;

inline CGAffineTransform CGAffineTransformMake(CGFloat a, CGFloat b, CGFloat c, CGFloat d,
                                               CGFloat tx, CGFloat ty) {
  return CGAffineTransform{a, b, c, d, tx, ty};
}

inline bool CGAffineTransformIsIdentity(CGAffineTransform t) {
  return t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == 0 && t.ty == 0;
}

// The size transformed without the translation (its components may come out negative).
inline CGSize CGSizeApplyAffineTransform(CGSize size, CGAffineTransform t) {
  return CGSize{t.a * size.width + t.c * size.height, t.b * size.width + t.d * size.height};
}
