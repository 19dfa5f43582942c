// A uniform grid of 64 x 64 cells over stored items, answering the items whose rectangles may meet
// a query rectangle without walking them all. Both dirty-rect collections index with it; each
// says through a geometry type what an item is and where its rectangle lies:
//
//   struct Geometry {
//     using Item = ...;   // what is stored and answered (copied, compared with ==)
//     using Rect = ...;   // what queries are made with
//     static const Rect &RectOf(const Item &);
//     static GridExtent ExtentOf(const Rect &);        // closed coordinate ranges
//     static bool Intersects(const Rect &, const Rect &);
//   };
#pragma once

#include <boost/unordered_map.hpp>

#include <algorithm>
#include <utility>
#include <vector>

// The closed ranges [left, right] x [top, bottom] a rectangle covers.
struct GridExtent {
  long long left, top, right, bottom;
};

template <typename Geometry> class UniformGridIndex {
public:
  using Item = typename Geometry::Item;
  using Rect = typename Geometry::Rect;

  // Insert and Erase place an item by its rectangle as it is at the call: an item whose rectangle
  // changes is erased before and inserted after the change.
  void Insert(const Item &item) {
    CellRange range = CellsOf(Geometry::RectOf(item));
    if (range.large) {
      large_.push_back(item);
      return;
    }
    for (long long y = range.top; y <= range.bottom; ++y)
      for (long long x = range.left; x <= range.right; ++x)
        cells_[{x, y}].push_back(item);
  }

  void Erase(const Item &item) {
    CellRange range = CellsOf(Geometry::RectOf(item));
    if (range.large) {
      EraseFrom(large_, item);
      return;
    }
    for (long long y = range.top; y <= range.bottom; ++y) {
      for (long long x = range.left; x <= range.right; ++x) {
        auto cell = cells_.find({x, y});
        if (cell == cells_.end())
          continue;
        EraseFrom(cell->second, item);
        if (cell->second.empty())
          cells_.erase(cell);
      }
    }
  }

  void Clear() {
    cells_.clear();
    large_.clear();
  }

  // Appends, once each, every stored item whose rectangle intersects the query.
  void Query(const Rect &query, std::vector<Item> &found) const {
    CellRange range = CellsOf(query);
    if (range.large) {
      // A query over more cells than are occupied walks the occupied ones.
      for (const auto &[key, items] : cells_) {
        if (key.first < range.left || key.first > range.right || key.second < range.top ||
            key.second > range.bottom)
          continue;
        for (const Item &item : items)
          ReportFromCell(item, query, range, key.first, key.second, found);
      }
    } else {
      for (long long y = range.top; y <= range.bottom; ++y) {
        for (long long x = range.left; x <= range.right; ++x) {
          auto cell = cells_.find({x, y});
          if (cell == cells_.end())
            continue;
          for (const Item &item : cell->second)
            ReportFromCell(item, query, range, x, y, found);
        }
      }
    }
    for (const Item &item : large_) {
      if (Geometry::Intersects(Geometry::RectOf(item), query))
        found.push_back(item);
    }
  }

private:
  static constexpr int kCellShift = 6; // cells of 64 x 64
  static constexpr __int128 kLargestCellCount = 256;

  struct CellRange {
    long long left, top, right, bottom;
    bool large; // over too many cells to list the item in each
  };
  using CellKey = std::pair<long long, long long>;

  static CellRange CellsOf(const Rect &rect) {
    GridExtent extent = Geometry::ExtentOf(rect);
    // Arithmetic shifts divide rounding down, also for negative coordinates.
    CellRange range{extent.left >> kCellShift, extent.top >> kCellShift, extent.right >> kCellShift,
                    extent.bottom >> kCellShift, false};
    __int128 cells =
        (__int128{range.right} - range.left + 1) * (__int128{range.bottom} - range.top + 1);
    range.large = cells > kLargestCellCount;
    return range;
  }

  static void EraseFrom(std::vector<Item> &items, const Item &item) {
    auto found = std::find(items.begin(), items.end(), item);
    if (found == items.end())
      return;
    *found = items.back();
    items.pop_back();
  }

  // An item listed in several cells is reported only from the first cell it shares with the
  // query, so that it is found once.
  static void ReportFromCell(const Item &item, const Rect &query, const CellRange &queryCells,
                             long long cellX, long long cellY, std::vector<Item> &found) {
    CellRange itemCells = CellsOf(Geometry::RectOf(item));
    if (cellX != std::max(itemCells.left, queryCells.left) ||
        cellY != std::max(itemCells.top, queryCells.top))
      return;
    if (Geometry::Intersects(Geometry::RectOf(item), query))
      found.push_back(item);
  }

  boost::unordered_map<CellKey, std::vector<Item>> cells_;
  std::vector<Item> large_;
};
