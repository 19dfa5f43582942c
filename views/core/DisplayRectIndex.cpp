// Grid cells of display rectangles and the queries over them.
#include "views/core/DisplayRectIndex.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kCellShift = 6; // cells of 64 x 64 units
constexpr __int128 kLargestCellCount = 256;

// An overflow needs both terms to have the same sign, so the sign of b tells which end was passed:
// LLONG_MAX + 1 stays LLONG_MAX.
long long SaturatedSum(long long a, long long b) {
  long long sum;
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? LLONG_MAX : LLONG_MIN;
  return sum;
}

} // namespace

// For x = 60 and width = 10 the columns are 0 to 1, as 60 >> 6 is 0 and 70 >> 6 is 1; x = -1 falls
// in column -1.
DisplayRectIndex::CellRange DisplayRectIndex::CellsOf(const BasicDirtyRect &rect) {
  // Arithmetic shifts divide rounding down, also for negative coordinates; the far edges are
  // included because touching rectangles intersect.
  CellRange range{rect.x >> kCellShift, rect.y >> kCellShift,
                  SaturatedSum(rect.x, rect.width) >> kCellShift,
                  SaturatedSum(rect.y, rect.height) >> kCellShift, false};
  // Counted in 128 bits because the product of two long spans can exceed 64. A square at the
  // origin with side 960 covers 16 x 16 = 256 cells and stays in the grid; side 1024 covers 17 x
  // 17 = 289 and is large.
  __int128 cells =
      (__int128{range.right} - range.left + 1) * (__int128{range.bottom} - range.top + 1);
  range.large = cells > kLargestCellCount;
  return range;
}

// Stores the rectangle in each cell it covers, or once in large_, never in both. Duplicates are
// kept.
void DisplayRectIndex::Insert(const BasicDirtyRect &rect) {
  CellRange range = CellsOf(rect);
  if (range.large) {
    large_.push_back(rect);
    return;
  }
  for (long long y = range.top; y <= range.bottom; ++y)
    for (long long x = range.left; x <= range.right; ++x)
      cells_[{x, y}].push_back(rect);
}

void DisplayRectIndex::EraseFrom(std::vector<BasicDirtyRect> &rects, const BasicDirtyRect &rect) {
  auto found = std::find(rects.begin(), rects.end(), rect);
  if (found == rects.end())
    return;
  *found = rects.back();
  // The last entry fills the gap, so removal shifts nothing but does not keep the order.
  rects.pop_back();
}

// Finds the same cells as Insert because both ask CellsOf. It removes one copy per cell and does
// nothing for an unknown rectangle.
void DisplayRectIndex::Erase(const BasicDirtyRect &rect) {
  CellRange range = CellsOf(rect);
  if (range.large) {
    EraseFrom(large_, rect);
    return;
  }
  for (long long y = range.top; y <= range.bottom; ++y) {
    for (long long x = range.left; x <= range.right; ++x) {
      auto cell = cells_.find({x, y});
      if (cell == cells_.end())
        continue;
      EraseFrom(cell->second, rect);
      // Dropping empty cells keeps the walk over cells_ in a large query short.
      if (cell->second.empty())
        cells_.erase(cell);
    }
  }
}

void DisplayRectIndex::Clear() {
  cells_.clear();
  large_.clear();
}

// A rectangle lies in several cells but must be reported once, so only the first cell shared with
// the query counts. With stored columns 0 to 3 and query columns 2 to 5, that is column 2.
void DisplayRectIndex::ReportFromCell(const BasicDirtyRect &stored, const BasicDirtyRect &query,
                                      const CellRange &queryCells, long long cellX, long long cellY,
                                      std::vector<BasicDirtyRect> &found) {
  CellRange storedCells = CellsOf(stored);
  if (cellX != std::max(storedCells.left, queryCells.left) ||
      cellY != std::max(storedCells.top, queryCells.top))
    return;
  // Sharing a cell is not yet meeting: spans 0 to 10 and 20 to 30 both lie in column 0.
  if (stored.Intersects(query))
    found.push_back(stored);
}

// Appends to found without clearing it.
void DisplayRectIndex::Query(const BasicDirtyRect &query,
                             std::vector<BasicDirtyRect> &found) const {
  CellRange range = CellsOf(query);
  // A large query walks the occupied cells instead of its own range, which could be enormous.
  if (range.large) {
    for (const auto &[key, rects] : cells_) {
      if (key.first < range.left || key.first > range.right || key.second < range.top ||
          key.second > range.bottom)
        continue;
      for (const BasicDirtyRect &stored : rects)
        ReportFromCell(stored, query, range, key.first, key.second, found);
    }
  } else {
    for (long long y = range.top; y <= range.bottom; ++y) {
      for (long long x = range.left; x <= range.right; ++x) {
        auto cell = cells_.find({x, y});
        if (cell == cells_.end())
          continue;
        for (const BasicDirtyRect &stored : cell->second)
          ReportFromCell(stored, query, range, x, y, found);
      }
    }
  }
  // Large rectangles are in no cell, so each query tests them one by one.
  for (const BasicDirtyRect &stored : large_) {
    if (stored.Intersects(query))
      found.push_back(stored);
  }
}
