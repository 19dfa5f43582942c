// The grid over the nodes of a binned dirty-rect collection, which answers the nodes that may
// meet a rectangle without walking the whole list.
#pragma once

#include "views/core/BinnedDirtyRectCollection.h"
#include "views/core/UniformGridIndex.h"

struct BinnedNodeGeometry {
  using Item = BinnedDirtyRectCollection::BinnedDirtyRectNode *;
  using Rect = BinnedDirtyRect;

  static const Rect &RectOf(Item node) { return node->rect; }
  static GridExtent ExtentOf(const Rect &rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
  }
  // Corners inclusive.
  static bool Intersects(const Rect &a, const Rect &b) {
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
  }
};

class BinnedRectIndex : public UniformGridIndex<BinnedNodeGeometry> {
public:
  using Node = BinnedNodeGeometry::Item;
};
