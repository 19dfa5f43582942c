// Building, checking and transforming igPath records.
#include "views/graphics/igPath.h"

#include "views/graphics/PictorAssert.h"

#include <algorithm>
#include <cmath>

using Zenth::Coord;
using Zenth::Coord3x3Matrix;
using Zenth::CoordPoint;
using Zenth::CoordRect;

namespace {

// The control points of a quarter ellipse lie this fraction of the half axes from its ends.
constexpr double kEllipseControlFactor = 0.5522848;

// How many doubles a valid record of the kind holds, or -1 for an unknown kind.
int DataLength(igPathOpKind kind) {
  // There is no default case, so a number outside the enumeration falls through to the -1 below.
  switch (kind) {
  case kPathMoveTo:
  case kPathLineTo:
    return 2;
  case kPathCurveTo:
    return 6;
  case kPathArcTo:
    return 5;
  case kPathClose:
    return 0;
  }
  return -1;
}

// The index is not checked here; callers make sure that index + 1 lies within the data.
CoordPoint PointAt(const std::vector<Coord> &data, std::size_t index) {
  return {data[index], data[index + 1]};
}

} // namespace

igPathRecord::igPathRecord(igPathOpKind opKind, const CoordPoint &point) : kind(opKind) {
  PushPoint(point);
}

igPathRecord::igPathRecord(igPathOpKind opKind, const CoordPoint &point1, const CoordPoint &point2,
                           const CoordPoint &point3)
    : kind(opKind) {
  // Room for all three points is reserved up front, so the pushes do not reallocate.
  data.reserve(6);
  PushPoint(point1);
  PushPoint(point2);
  PushPoint(point3);
}

igPathRecord::igPathRecord(igPathOpKind opKind, const CoordPoint &point1, const CoordPoint &point2,
                           float radius)
    : kind(opKind) {
  data.reserve(5);
  PushPoint(point1);
  PushPoint(point2);
  // The radius is widened for storage and narrowed again by GetArcArgs(), which returns the same
  // float.
  data.push_back(radius);
}

void igPathRecord::PushPoint(const CoordPoint &point) {
  data.push_back(point.x);
  data.push_back(point.y);
}

void igPathRecord::GetCurveArgs(CoordPoint &control1, CoordPoint &control2, CoordPoint &end) const {
  // Extra doubles pass here, whereas IsValid() demands the exact length.
  PICTOR_ASSERT(data.size() >= 6, "igPath");
  control1 = PointAt(data, 0);
  control2 = PointAt(data, 2);
  end = PointAt(data, 4);
}

void igPathRecord::GetArcArgs(CoordPoint &point1, CoordPoint &point2, float &radius) const {
  PICTOR_ASSERT(data.size() >= 5, "igPath");
  point1 = PointAt(data, 0);
  point2 = PointAt(data, 2);
  radius = static_cast<float>(data[4].Value());
}

bool igPathRecord::IsValid() const {
  int length = DataLength(kind);
  // The sign is tested first because -1 converted to std::size_t would be a huge length.
  return length >= 0 && data.size() == static_cast<std::size_t>(length);
}

void igPathRecord::ApplyTransformation(const Coord3x3Matrix &matrix) {
  if (matrix == Coord3x3Matrix::kIdentity)
    return;
  // An arc's fifth double is its radius, not a coordinate.
  std::size_t pointDoubles =
      kind == kPathArcTo ? std::min<std::size_t>(data.size(), 4) : data.size();
  // The index moves by whole x, y pairs. Writing the bound as index + 1 leaves an odd last double
  // alone and does nothing for the empty data of a close, where size - 1 would wrap round.
  for (std::size_t index = 0; index + 1 < pointDoubles; index += 2)
    TransformPointAtIndex(matrix, index);
  if (kind == kPathArcTo && data.size() >= 5) {
    // A mirroring transform has a negative determinant, hence the absolute value below. Scaling by
    // 2 and 8 gives 16, whose root 4 turns a radius of 5 into 20; the arc stays circular even when
    // the axes scale differently.
    double determinant =
        matrix.m0.Value() * matrix.m4.Value() - matrix.m1.Value() * matrix.m3.Value();
    data[4] = static_cast<float>(data[4].Value() * std::sqrt(std::fabs(determinant)));
  }
}

void igPathRecord::TransformPointAtIndex(const Coord3x3Matrix &matrix, unsigned long index) {
  PICTOR_ASSERT(index + 1 < data.size(), "igPath");
  // Both results are computed before either is stored, since each new coordinate can depend on
  // both old ones.
  CoordPoint transformed = matrix.TransformPoint(PointAt(data, index));
  data[index] = transformed.x;
  data[index + 1] = transformed.y;
}

void igPath::MoveToPoint(const CoordPoint &point) {
  records_.emplace_back(kPathMoveTo, point);
}

void igPath::AddLineToPoint(const CoordPoint &point) {
  records_.emplace_back(kPathLineTo, point);
}

void igPath::AddCurveToPoint(const CoordPoint &control1, const CoordPoint &control2,
                             const CoordPoint &end) {
  records_.emplace_back(kPathCurveTo, control1, control2, end);
}

void igPath::AddArcToPoint(const CoordPoint &point1, const CoordPoint &point2, float radius) {
  records_.emplace_back(kPathArcTo, point1, point2, radius);
}

void igPath::ClosePath() {
  records_.emplace_back(kPathClose);
}

void igPath::AddRect(const CoordRect &rect) {
  // Only an exact 0 is skipped, so a negative size passes and reverses the direction along that
  // axis.
  if (rect.width == 0.0 || rect.height == 0.0)
    return;
  MoveToPoint({rect.x, rect.y});
  AddLineToPoint({rect.Right(), rect.y});
  AddLineToPoint({rect.Right(), rect.Bottom()});
  AddLineToPoint({rect.x, rect.Bottom()});
  // Closing supplies the fourth edge, from the bottom left back to the top left.
  ClosePath();
}

void igPath::AddEllipseInRect(const CoordRect &rect) {
  if (rect.width == 0.0 || rect.height == 0.0)
    return;
  const Coord x = rect.x, y = rect.y;
  const Coord a = rect.width / 2.0, b = rect.height / 2.0;
  // These are the distances of the control points from the edge middles. A rect of 100 by 50 has
  // half axes 50 and 25, which gives about 27.61 and 13.81.
  const Coord ka = kEllipseControlFactor * a, kb = kEllipseControlFactor * b;
  const Coord centreX = x + a, centreY = y + b, right = rect.Right(), bottom = rect.Bottom();
  // Each cubic starts where the one before it ended. Its control points lie on the rect's edges,
  // so neighbouring curves share a tangent and join smoothly. For (0, 0, 100, 50) the first runs
  // from (0, 25) by about (0, 11.19) and (22.39, 0) to (50, 0).
  MoveToPoint({x, centreY});
  AddCurveToPoint({x, centreY - kb}, {centreX - ka, y}, {centreX, y});
  AddCurveToPoint({centreX + ka, y}, {right, centreY - kb}, {right, centreY});
  AddCurveToPoint({right, centreY + kb}, {centreX + ka, bottom}, {centreX, bottom});
  AddCurveToPoint({centreX - ka, bottom}, {x, centreY + kb}, {x, centreY});
}

void igPath::ApplyTransformation(const Coord3x3Matrix &matrix) {
  if (matrix == Coord3x3Matrix::kIdentity)
    return;
  // The records change in place, so repeated transforms accumulate and the earlier coordinates are
  // not kept.
  for (igPathRecord &record : records_)
    record.ApplyTransformation(matrix);
}

bool igPath::IsValid() const {
  // This test has to come first, because front() needs a record to exist.
  if (records_.empty())
    return true;
  // Append() takes records unchecked, so this is where a wrong kind or length shows up.
  return records_.front().kind == kPathMoveTo &&
         std::all_of(records_.begin(), records_.end(),
                     [](const igPathRecord &record) { return record.IsValid(); });
}
