// The current path of a context: built in cairo's path, which holds each point where the CTM of
// its time put it on the device, and copied out as a CGPath.
#include <CoreGraphics/CGContext.h>

#include <CoreGraphics/CGPrivate.h>

#include <cmath>
#include <new>

using coregraphics::logCall;

namespace {

// Where the points of a path go in cairo's user space. Under a CTM cairo could not take, cairo's
// matrix is set aside and each point is carried to the device by that CTM here. Points that end
// up not finite are left out, because cairo would store garbage for them.
class PathSpace {
public:
  // When the context's CTM is one cairo can hold, nothing is touched and cairo's own matrix maps
  // the points. Otherwise cairo's matrix is swapped for the identity until the destructor runs, so
  // other drawing with this cairo_t must wait until the object is gone.
  explicit PathSpace(CGContext *context)
      : cairo_(context->cairo), degenerate_(coregraphics::drawsNothing(context)) {
    if (!degenerate_)
      return;
    cairo_get_matrix(cairo_, &saved_);
    cairo_identity_matrix(cairo_);
    const cairo_matrix_t ctm = coregraphics::cairoMatrixOf(context->state().degenerateCTM);
    // cairo_matrix_multiply applies its first operand first, so a point goes through the CTM to
    // the device and then through deviceToCairo. The identity matrix set above keeps cairo from
    // transforming it again.
    cairo_matrix_multiply(&toCairo_, &ctm, &context->deviceToCairo);
  }
  ~PathSpace() {
    if (degenerate_)
      cairo_set_matrix(cairo_, &saved_);
  }
  PathSpace(const PathSpace &) = delete;
  PathSpace &operator=(const PathSpace &) = delete;

  // Changes x and y in place. The callers pass their own by-value parameters, so the coordinates
  // of whoever called moveTo, lineTo or curveTo stay as they were.
  bool map(double &x, double &y) const {
    if (degenerate_)
      cairo_matrix_transform_point(&toCairo_, &x, &y);
    return std::isfinite(x) && std::isfinite(y);
  }
  bool degenerate() const { return degenerate_; }

  void moveTo(double x, double y) const {
    if (map(x, y))
      cairo_move_to(cairo_, x, y);
  }
  // Without a current point cairo_line_to acts as a move, so a line whose starting move was left
  // out begins a subpath at its own end.
  void lineTo(double x, double y) const {
    if (map(x, y))
      cairo_line_to(cairo_, x, y);
  }
  // One point that is not finite drops the whole curve, and the current point then stays where it
  // was.
  void curveTo(double x1, double y1, double x2, double y2, double x3, double y3) const {
    if (map(x1, y1) && map(x2, y2) && map(x3, y3))
      cairo_curve_to(cairo_, x1, y1, x2, y2, x3, y3);
  }

private:
  cairo_t *cairo_;
  bool degenerate_;
  cairo_matrix_t saved_{};
  cairo_matrix_t toCairo_{};
};

// The four Bézier quarters of the ellipse in the rect, from (maxX, midY) with the angle increasing.
void addEllipse(const PathSpace &space, CGRect rect) {
  // The control-point distance that makes a cubic quarter closest to a circle.
  constexpr double kKappa = 0.5522847498307936;
  const double cx = CGRectGetMidX(rect), cy = CGRectGetMidY(rect);
  // For a rect at (0, 0) of 200 by 100 the centre is (100, 50), the radii are 100 and 50, and kx
  // and ky about 55.2 and 27.6. The first quarter then runs from (200, 50) through (200, 77.6) and
  // (155.2, 100) to (100, 100).
  const double rx = rect.size.width / 2, ry = rect.size.height / 2;
  const double kx = rx * kKappa, ky = ry * kKappa;
  space.moveTo(cx + rx, cy);
  space.curveTo(cx + rx, cy + ky, cx + kx, cy + ry, cx, cy + ry);
  space.curveTo(cx - kx, cy + ry, cx - rx, cy + ky, cx - rx, cy);
  space.curveTo(cx - rx, cy - ky, cx - kx, cy - ry, cx, cy - ry);
  space.curveTo(cx + kx, cy - ry, cx + rx, cy - ky, cx + rx, cy);
}

} // namespace

void CGContextBeginPath(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextBeginPath");
  cairo_new_path(context->cairo);
}

void CGContextMoveToPoint(CGContextRef context, CGFloat x, CGFloat y) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextMoveToPoint", {x, y});
  // The temporary lives until the end of this statement, so a matrix it set aside is back before
  // the function returns.
  PathSpace(context).moveTo(x, y);
}

void CGContextAddLineToPoint(CGContextRef context, CGFloat x, CGFloat y) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextAddLineToPoint", {x, y});
  PathSpace(context).lineTo(x, y);
}

void CGContextAddCurveToPoint(CGContextRef context, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x,
                              CGFloat cp2y, CGFloat x, CGFloat y) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextAddCurveToPoint", {cp1x, cp1y, cp2x, cp2y, x, y});
  PathSpace(context).curveTo(cp1x, cp1y, cp2x, cp2y, x, y);
}

void CGContextAddArcToPoint(CGContextRef context, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2,
                            CGFloat radius) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextAddArcToPoint", {x1, y1, x2, y2, radius});
  const PathSpace space(context);
  double x0 = 0, y0 = 0;
  // The tangents need the current point in the same space as x1 and y1. Under a degenerate CTM the
  // identity matrix is in force and cairo would answer in other coordinates, so a line to the
  // corner takes the arc's place. With no current point that line only starts a subpath at the
  // corner.
  if (space.degenerate() || !cairo_has_current_point(context->cairo)) {
    space.lineTo(x1, y1);
    return;
  }
  cairo_get_current_point(context->cairo, &x0, &y0);
  // Unit vectors from the corner towards both neighbours, and the corner's half angle.
  const double ux = x0 - x1, uy = y0 - y1, vx = x2 - x1, vy = y2 - y1;
  const double uLength = std::hypot(ux, uy), vLength = std::hypot(vx, vy);
  const double cross = ux * vy - uy * vx;
  // The negated test also catches a NaN radius. The cross product divided by both lengths is the
  // sine of the corner's angle; when it is almost zero the sides are parallel, and the divisions
  // below by the tangent or by the bisector's length would break down.
  if (!(radius > 0) || !std::isfinite(radius) || uLength == 0 || vLength == 0 ||
      std::abs(cross) <= 1e-12 * uLength * vLength) {
    space.lineTo(x1, y1);
    return;
  }
  // Rounding can carry the cosine slightly past 1 or -1, where acos would give NaN.
  const double angle = std::acos(std::clamp((ux * vx + uy * vy) / (uLength * vLength), -1.0, 1.0));
  // From (0, 0) with corner (10, 0), end (10, 10) and radius 2, the angle is a right one, so the
  // tangent distance is 2 and the centre distance about 2.83. The tangent points are (8, 0) and
  // (10, 2), and the centre is (8, 2).
  const double tangentDistance = radius / std::tan(angle / 2);
  const double centreDistance = radius / std::sin(angle / 2);
  const double t1x = x1 + ux / uLength * tangentDistance, t1y = y1 + uy / uLength * tangentDistance;
  const double t2x = x1 + vx / vLength * tangentDistance, t2y = y1 + vy / vLength * tangentDistance;
  double bisectorX = ux / uLength + vx / vLength, bisectorY = uy / uLength + vy / vLength;
  const double bisectorLength = std::hypot(bisectorX, bisectorY);
  bisectorX /= bisectorLength;
  bisectorY /= bisectorLength;
  const double cx = x1 + bisectorX * centreDistance, cy = y1 + bisectorY * centreDistance;
  const double start = std::atan2(t1y - cy, t1x - cx), end = std::atan2(t2y - cy, t2x - cx);
  // The difference of two atan2 results can exceed half a turn, while a rounded corner turns by
  // less than that, so it is brought to the short way round: from 135 to -135 degrees gives -270,
  // which becomes 90. Its sign then picks the cairo call, since cairo_arc only increases the angle
  // and cairo_arc_negative only decreases it.
  double sweep = end - start;
  if (sweep > M_PI)
    sweep -= 2 * M_PI;
  if (sweep < -M_PI)
    sweep += 2 * M_PI;
  // cairo draws the line to the arc's start itself.
  if (sweep > 0)
    cairo_arc(context->cairo, cx, cy, radius, start, start + sweep);
  else
    cairo_arc_negative(context->cairo, cx, cy, radius, start, start + sweep);
}

void CGContextAddRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextAddRect",
          {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
  const PathSpace space(context);
  const double x = rect.origin.x, y = rect.origin.y;
  // A negative width or height is kept as it is, so the corners then run left or down from the
  // origin and the winding may reverse.
  const double right = x + rect.size.width, top = y + rect.size.height;
  space.moveTo(x, y);
  space.lineTo(right, y);
  space.lineTo(right, top);
  space.lineTo(x, top);
  cairo_close_path(context->cairo);
}

void CGContextAddEllipseInRect(CGContextRef context, CGRect rect) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextAddEllipseInRect",
          {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height});
  const PathSpace space(context);
  addEllipse(space, rect);
  cairo_close_path(context->cairo);
}

void CGContextAddPath(CGContextRef context, CGPathRef path) {
  if (context == nullptr || path == nullptr)
    return;
  logCall(context, "CGContextAddPath");
  // One PathSpace serves the whole loop, so every element is carried by the CTM in force now.
  const PathSpace space(context);
  for (const CGPath::Element &element : path->elements) {
    const CGPoint *points = element.points;
    switch (element.type) {
    case CGPath::Element::kMove:
      space.moveTo(points[0].x, points[0].y);
      break;
    case CGPath::Element::kLine:
      space.lineTo(points[0].x, points[0].y);
      break;
    case CGPath::Element::kCurve:
      space.curveTo(points[0].x, points[0].y, points[1].x, points[1].y, points[2].x, points[2].y);
      break;
    case CGPath::Element::kClose:
      cairo_close_path(context->cairo);
      break;
    }
  }
}

void CGContextClosePath(CGContextRef context) {
  if (context == nullptr)
    return;
  logCall(context, "CGContextClosePath");
  cairo_close_path(context->cairo);
}

bool CGContextIsPathEmpty(CGContextRef context) {
  if (context == nullptr)
    return true;
  logCall(context, "CGContextIsPathEmpty");
  // A lone move already sets a current point, so such a path does not count as empty.
  return !cairo_has_current_point(context->cairo);
}

CGPathRef CGContextCopyPath(CGContextRef context) {
  if (context == nullptr)
    return nullptr;
  logCall(context, "CGContextCopyPath");
  auto *copy = new CGPath;
  coregraphics::counts().pathsCopied.fetch_add(1, std::memory_order_relaxed);
  // Under a degenerate CTM the caller gets an empty path to own, not null.
  if (coregraphics::drawsNothing(context))
    return copy;
  // cairo gives the points back in the user space of its present matrix, so a path built under
  // another CTM comes out with different numbers than were put in.
  cairo_path_t *path = cairo_copy_path(context->cairo);
  if (path->status == CAIRO_STATUS_SUCCESS) {
    try {
      bool afterClose = false;
      CGPoint subpathStart = CGPointZero;
      // The length counts the header and its points, 2 for a move and 4 for a curve, which is why
      // points are read from index 1.
      for (int index = 0; index < path->num_data; index += path->data[index].header.length) {
        const cairo_path_data_t *data = &path->data[index];
        auto point = [&](int which) {
          return CGPointMake(data[which].point.x, data[which].point.y);
        };
        switch (data->header.type) {
        // Move (0, 0), line (10, 0), close comes back from cairo with a second move to (0, 0) at
        // the end, and that one is skipped. A move elsewhere after a close is kept.
        case CAIRO_PATH_MOVE_TO:
          // cairo restates the start of a closed subpath after closing it; the platform does not.
          if (!afterClose || !CGPointEqualToPoint(point(1), subpathStart))
            copy->elements.push_back({CGPath::Element::kMove, {point(1)}});
          subpathStart = point(1);
          break;
        case CAIRO_PATH_LINE_TO:
          copy->elements.push_back({CGPath::Element::kLine, {point(1)}});
          break;
        case CAIRO_PATH_CURVE_TO:
          copy->elements.push_back({CGPath::Element::kCurve, {point(1), point(2), point(3)}});
          break;
        case CAIRO_PATH_CLOSE_PATH:
          copy->elements.push_back({CGPath::Element::kClose, {}});
          break;
        }
        afterClose = data->header.type == CAIRO_PATH_CLOSE_PATH;
      }
    } catch (const std::bad_alloc &) {
      // Running out of memory yields an empty path instead of a truncated one, and control still
      // reaches the destroy call below.
      copy->elements.clear();
    }
  }
  cairo_path_destroy(path);
  return copy;
}
