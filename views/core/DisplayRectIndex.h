// The grid over the rectangles of a display-rect set, which answers the stored rectangles that
// may meet a given one without scanning the whole set.
#pragma once

#include "views/core/BasicDirtyRectCollection.h"
#include "views/core/UniformGridIndex.h"

#include <climits>

struct DisplayRectGeometry {
  using Item = BasicDirtyRect;
  using Rect = BasicDirtyRect;

  static const Rect &RectOf(const Item &rect) { return rect; }
  // The far edges are included because touching rectangles intersect; they saturate rather
  // than wrap for rectangles at the ends of the coordinate range.
  static GridExtent ExtentOf(const Rect &rect) {
    return {rect.x, rect.y, SaturatedSum(rect.x, rect.width), SaturatedSum(rect.y, rect.height)};
  }
  static bool Intersects(const Rect &a, const Rect &b) { return a.Intersects(b); }

private:
  static long long SaturatedSum(long long a, long long b) {
    long long sum;
    if (__builtin_add_overflow(a, b, &sum))
      return b > 0 ? LLONG_MAX : LLONG_MIN;
    return sum;
  }
};

class DisplayRectIndex : public UniformGridIndex<DisplayRectGeometry> {};
