// A uniform grid over the rectangles of a display-rect set, which answers the stored rectangles
// that may meet a given one without scanning the whole set.
#pragma once

#include "views/core/BasicDirtyRectCollection.h"

#include <boost/unordered_map.hpp>

#include <utility>
#include <vector>

class DisplayRectIndex {
public:
  void Insert(const BasicDirtyRect &rect);
  void Erase(const BasicDirtyRect &rect);
  void Clear();
  // Appends, once each, every stored rectangle that intersects the query (closed ranges, so
  // touching rectangles are found too).
  void Query(const BasicDirtyRect &query, std::vector<BasicDirtyRect> &found) const;

private:
  struct CellRange {
    long long left, top, right, bottom;
    bool large;
  };
  using CellKey = std::pair<long long, long long>;

  static CellRange CellsOf(const BasicDirtyRect &rect);
  static void EraseFrom(std::vector<BasicDirtyRect> &rects, const BasicDirtyRect &rect);
  // Reports a rectangle found in a cell only from the first cell it shares with the query.
  static void ReportFromCell(const BasicDirtyRect &stored, const BasicDirtyRect &query,
                             const CellRange &queryCells, long long cellX, long long cellY,
                             std::vector<BasicDirtyRect> &found);

  boost::unordered_map<CellKey, std::vector<BasicDirtyRect>> cells_;
  // Rectangles over too many cells to list in each of them.
  std::vector<BasicDirtyRect> large_;
};
