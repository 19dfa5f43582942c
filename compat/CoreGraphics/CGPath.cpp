// Paths as lists of elements in the user space they were copied in, and their bounds.
#include <CoreGraphics/CGPath.h>

#include <CoreGraphics/CGPrivate.h>

#include <CoreFoundation/CFRuntime.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Builds rectangle paths and measures paths in two ways, both through one accumulator that grows
// from an inside-out infinite box. One measure adds the stored points as they are; the other walks
// the elements with a current point, adding end points and the places where curves turn back. A
// path is a flat list of elements, in which a close carries no point and sends the walk back to
// its subpath's start.
struct Bounds {
  CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;

  void add(CGPoint point) {
    minX = std::min(minX, point.x);
    minY = std::min(minY, point.y);
    maxX = std::max(maxX, point.x);
    maxY = std::max(maxY, point.y);
  }
  CGRect rect() const {
    // With no point added, minX is still infinity and maxX minus infinity, which gives CGRectNull;
    // a single point gives a rectangle of zero size instead.
    return minX > maxX ? CGRectNull : CGRectMake(minX, minY, maxX - minX, maxY - minY);
  }
};

// Adds the points where one coordinate of the cubic curve p0..p3 turns back.
void addCurveExtremes(Bounds &bounds, const CGFloat *p0, const CGFloat *p1, const CGFloat *p2,
                      const CGFloat *p3, int axis) {
  // The derivative's coefficients: a t² + b t + c.
  const CGFloat a = 3 * (-p0[axis] + 3 * p1[axis] - 3 * p2[axis] + p3[axis]);
  const CGFloat b = 6 * (p0[axis] - 2 * p1[axis] + p2[axis]);
  const CGFloat c = 3 * (p1[axis] - p0[axis]);
  CGFloat roots[2];
  int count = 0;
  // Without a squared term the derivative is a line, and the quadratic formula would divide by
  // zero. Coordinates 0, 1, 1, 0 give a = 0, b = -6 and c = 3, so t = 0.5 and the curve turns at
  // 0.75, short of its control points' 1.
  if (std::abs(a) < 1e-12) {
    if (std::abs(b) > 1e-12)
      roots[count++] = -c / b;
  } else {
    const CGFloat discriminant = b * b - 4 * a * c;
    if (discriminant >= 0) {
      const CGFloat root = std::sqrt(discriminant);
      roots[count++] = (-b + root) / (2 * a);
      roots[count++] = (-b - root) / (2 * a);
    }
  }
  for (int index = 0; index < count; ++index) {
    const CGFloat t = roots[index];
    // Roots at or beyond the ends are no turning points inside the curve; written as a negation,
    // the test drops a NaN root too.
    if (!(t > 0 && t < 1))
      continue;
    const CGFloat u = 1 - t;
    auto at = [&](int which) {
      return u * u * u * p0[which] + 3 * u * u * t * p1[which] + 3 * u * t * t * p2[which] +
             t * t * t * p3[which];
    };
    bounds.add(CGPointMake(at(0), at(1)));
  }
}

} // namespace

CFTypeID CGPathGetTypeID() {
  static const CFTypeID identifier = CFRuntimeRegisterTypeID();
  return identifier;
}

CGPath::~CGPath() {
  coregraphics::counts().pathsFreed.fetch_add(1, std::memory_order_relaxed);
}

CFTypeID CGPath::typeID() const {
  return CGPathGetTypeID();
}

std::string CGPath::description() const {
  return "<CGPath " + std::to_string(elements.size()) + " elements>";
}

CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform *transform) {
  auto *path = new CGPath;
  const CGFloat x = rect.origin.x, y = rect.origin.y;
  const CGFloat right = x + rect.size.width, top = y + rect.size.height;
  const CGPoint corners[] = {{x, y}, {right, y}, {right, top}, {x, top}};
  // Each corner is mapped by itself, so a rotation gives a tilted outline, not an upright box
  // around it.
  for (const CGPoint &corner : corners) {
    CGPath::Element element{
        path->elements.empty() ? CGPath::Element::kMove : CGPath::Element::kLine, {}};
    element.points[0] =
        transform != nullptr ? CGPointApplyAffineTransform(corner, *transform) : corner;
    path->elements.push_back(element);
  }
  path->elements.push_back(CGPath::Element{CGPath::Element::kClose, {}});
  return path;
}

bool CGPathIsEmpty(CGPathRef path) {
  return path == nullptr || path->elements.empty();
}

CGRect CGPathGetBoundingBox(CGPathRef path) {
  Bounds bounds;
  if (path != nullptr)
    for (const CGPath::Element &element : path->elements)
      for (int index = 0; index < element.pointCount(); ++index)
        bounds.add(element.points[index]);
  return bounds.rect();
}

CGRect CGPathGetPathBoundingBox(CGPathRef path) {
  Bounds bounds;
  if (path == nullptr)
    return bounds.rect();
  CGPoint current = CGPointZero, subpathStart = CGPointZero;
  for (const CGPath::Element &element : path->elements) {
    if (element.type == CGPath::Element::kClose) {
      // A close leaves the current point at the subpath's start, so a curve that follows without a
      // move is measured from there.
      current = subpathStart;
      continue;
    }
    if (element.type == CGPath::Element::kCurve) {
      const CGFloat p0[2] = {current.x, current.y};
      const CGFloat p1[2] = {element.points[0].x, element.points[0].y};
      const CGFloat p2[2] = {element.points[1].x, element.points[1].y};
      const CGFloat p3[2] = {element.points[2].x, element.points[2].y};
      // Has to come before current moves on: the curve starts where the previous element ended.
      addCurveExtremes(bounds, p0, p1, p2, p3, 0);
      addCurveExtremes(bounds, p0, p1, p2, p3, 1);
    }
    current = element.points[element.pointCount() - 1];
    if (element.type == CGPath::Element::kMove)
      subpathStart = current;
    bounds.add(current);
  }
  return bounds.rect();
}

CGPathRef CGPathRetain(CGPathRef path) {
  if (path != nullptr)
    CFRetain(path);
  return path;
}

void CGPathRelease(CGPathRef path) {
  if (path != nullptr)
    CFRelease(path);
}
