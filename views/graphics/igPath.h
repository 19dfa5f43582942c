// A drawing path held as data: a list of path operations that the host builds once, transforms,
// and later emits into an IGraphics with the matching path calls.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordRect.h"

#include <cstdint>
#include <utility>
#include <vector>

enum igPathOpKind : std::int32_t {
  kPathMoveTo = 1,  // the point
  kPathLineTo = 2,  // the point
  kPathCurveTo = 3, // control point 1, control point 2, end point
  kPathArcTo = 4,   // the two points of AddArcToPoint, then the radius
  kPathClose = 7,
};

// One operation: its kind and its data, the points as x, y pairs in order and, for an arc, the
// radius last.
struct igPathRecord {
  igPathOpKind kind;
  std::vector<Zenth::Coord> data;

  explicit igPathRecord(igPathOpKind opKind) : kind(opKind) {}
  igPathRecord(igPathOpKind opKind, const Zenth::CoordPoint &point);
  igPathRecord(igPathOpKind opKind, const Zenth::CoordPoint &point1,
               const Zenth::CoordPoint &point2, const Zenth::CoordPoint &point3);
  igPathRecord(igPathOpKind opKind, const Zenth::CoordPoint &point1,
               const Zenth::CoordPoint &point2, float radius);

  void PushPoint(const Zenth::CoordPoint &point);
  // The record must hold what it is asked for (IsValid() tells).
  void GetCurveArgs(Zenth::CoordPoint &control1, Zenth::CoordPoint &control2,
                    Zenth::CoordPoint &end) const;
  void GetArcArgs(Zenth::CoordPoint &point1, Zenth::CoordPoint &point2, float &radius) const;

  // Whether the kind is known and the data has its length: 2, 2, 6, 5 or 0 doubles.
  bool IsValid() const;
  // Transforms every point; an arc's radius is multiplied by the square root of the absolute
  // determinant of the transform's linear part (the factor by which it scales areas), so a
  // translation or rotation keeps it and a uniform scale scales it.
  void ApplyTransformation(const Zenth::Coord3x3Matrix &matrix);
  // Transforms the point whose x is the double at the index.
  void TransformPointAtIndex(const Zenth::Coord3x3Matrix &matrix, unsigned long index);
};

class igPath {
public:
  const std::vector<igPathRecord> &GetRecords() const { return records_; }
  void Append(igPathRecord record) { records_.push_back(std::move(record)); }

  void MoveToPoint(const Zenth::CoordPoint &point);
  void AddLineToPoint(const Zenth::CoordPoint &point);
  void AddCurveToPoint(const Zenth::CoordPoint &control1, const Zenth::CoordPoint &control2,
                       const Zenth::CoordPoint &end);
  void AddArcToPoint(const Zenth::CoordPoint &point1, const Zenth::CoordPoint &point2,
                     float radius);
  void ClosePath();
  // A closed subpath along the edges; nothing when the width or the height is 0 (a negative size
  // is drawn as given).
  void AddRect(const Zenth::CoordRect &rect);
  // Four cubics from the left middle through the top, right and bottom middles back to the left,
  // not closed; nothing when the width or the height is 0.
  void AddEllipseInRect(const Zenth::CoordRect &rect);

  void ApplyTransformation(const Zenth::Coord3x3Matrix &matrix);
  // An empty path is valid; any other starts with kPathMoveTo and holds only valid records.
  bool IsValid() const;

private:
  std::vector<igPathRecord> records_;
};
