// Rectangles of the Support framework (origin at the top left, y downwards) and lists of them.
#pragma once

#include "host/support/Coord3x3Matrix.h"
#include "host/support/CoordPoint.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Zenth {

class CoordRectQuickList;

struct CoordRect {
  static const CoordRect kZero;
  static const CoordRect kUnit;

  Coord x;
  Coord y;
  Coord width;
  Coord height;

  constexpr CoordRect() = default;
  constexpr CoordRect(Coord xValue, Coord yValue, Coord widthValue, Coord heightValue)
      : x(xValue), y(yValue), width(widthValue), height(heightValue) {}

  Coord Right() const { return x + width; }
  Coord Bottom() const { return y + height; }
  bool IsEmpty() const { return !(width > 0.0) || !(height > 0.0); }

  // Grows this rectangle to the bounding box of itself and the other.
  void Union(const CoordRect &other);
  static CoordRect BoundingBox(const CoordRect &a, const CoordRect &b);
  // Moves every edge inwards by dx and dy; negative amounts grow the rectangle.
  void Inset(Coord dx, Coord dy);
  // Whether the two rectangles overlap in an area; the overlap goes to intersection (kZero when
  // there is none).
  bool CalcIntersection(const CoordRect &other, CoordRect &intersection) const;
  // Appends to the list the parts of this rectangle outside the other, as up to four rectangles:
  // the band above, the parts left and right, the band below.
  void Difference(const CoordRect &other, CoordRectQuickList &pieces) const;
  // The four corners: top left, top right, bottom right, bottom left.
  std::array<CoordPoint, 4> GetCoordinates() const;
  // The bounding box of this rectangle rotated by the angle (degrees) about its own centre.
  CoordRect GetRotatedBounds(Coord degrees) const;
  CoordRect GetRotatedBounds(Coord degrees, const CoordPoint &centre) const;
  // The transform that maps this rectangle onto the target.
  Coord3x3Matrix GetTransformationToRect(const CoordRect &target) const;
  CoordRect BoundingRectUnderTransformation(const Coord3x3Matrix &matrix) const;

  friend CoordRect operator*(const CoordRect &rect, Coord factor) {
    return {rect.x * factor, rect.y * factor, rect.width * factor, rect.height * factor};
  }
  friend constexpr bool operator==(const CoordRect &, const CoordRect &) = default;
};

inline constexpr CoordRect CoordRect::kZero{0.0, 0.0, 0.0, 0.0};
inline constexpr CoordRect CoordRect::kUnit{0.0, 0.0, 1.0, 1.0};

// A growable list of rectangles.
class CoordRectQuickList {
public:
  std::size_t GetCount() const { return rects_.size(); }
  bool IsEmpty() const { return rects_.empty(); }
  void Append(const CoordRect &rect) { rects_.push_back(rect); }
  void SetCount(std::size_t count) { rects_.resize(count); }
  void Clear() { rects_.clear(); }
  CoordRect &operator[](std::size_t index) { return rects_[index]; }
  const CoordRect &operator[](std::size_t index) const { return rects_[index]; }
  std::vector<CoordRect>::const_iterator begin() const { return rects_.begin(); }
  std::vector<CoordRect>::const_iterator end() const { return rects_.end(); }

private:
  std::vector<CoordRect> rects_;
};

} // namespace Zenth
