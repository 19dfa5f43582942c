// Layer transforms.
#include <QuartzCore/CATransform3D.h>

// Builds, compares and multiplies 4 x 4 matrices, and flattens them for two-dimensional drawing.
// Comparison and multiplication treat the sixteen fields as one array in row order.
const CATransform3D CATransform3DIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

namespace {

const CGFloat *entries(const CATransform3D &transform) {
  // Relies on the fields staying sixteen CGFloats declared row by row, m11 to m44.
  return &transform.m11;
}

} // namespace

bool CATransform3DEqualToTransform(CATransform3D a, CATransform3D b) {
  for (int index = 0; index < 16; ++index) {
    // Exact comparison without tolerance: a rounding difference makes matrices unequal.
    if (entries(a)[index] != entries(b)[index])
      return false;
  }
  return true;
}

bool CATransform3DIsIdentity(CATransform3D transform) {
  return CATransform3DEqualToTransform(transform, CATransform3DIdentity);
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
  CATransform3D scale = CATransform3DIdentity;
  scale.m11 = sx;
  scale.m22 = sy;
  scale.m33 = sz;
  return scale;
}

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
  CATransform3D translation = CATransform3DIdentity;
  translation.m41 = tx;
  translation.m42 = ty;
  translation.m43 = tz;
  return translation;
}

CATransform3D CATransform3DConcat(CATransform3D a, CATransform3D b) {
  CATransform3D product{};
  CGFloat *result = &product.m11;
  const CGFloat *left = entries(a);
  const CGFloat *right = entries(b);
  // Order matters: scaling by 2 then moving by 10 gives m41 = 10, while moving first gives 10 * 2
  // = 20.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      CGFloat sum = 0;
      for (int index = 0; index < 4; ++index)
        sum += left[row * 4 + index] * right[index * 4 + column];
      result[row * 4 + column] = sum;
    }
  }
  return product;
}

CGAffineTransform CATransform3DGetAffineTransform(CATransform3D transform) {
  // Drops the z and perspective entries.
  return CGAffineTransform{transform.m11, transform.m12, transform.m21,
                           transform.m22, transform.m41, transform.m42};
}
