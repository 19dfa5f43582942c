// Grid cells of binned dirty rectangles and the queries over them.
#include "views/core/BinnedRectIndex.h"

#include <algorithm>

namespace {

// Files rectangle nodes under the grid cells they cover, so that a query looks at nearby nodes
// instead of all of them. A node covering more than 256 cells goes to a separate list that each
// query tests in full. Insert and Erase both derive the cells from the node's current rectangle,
// so a node must be erased before its rectangle changes and inserted again afterwards.
constexpr int kCellShift = 6; // cells of 64 x 64 pixels
constexpr __int128 kLargestCellCount = 256;

bool Intersects(const BinnedDirtyRect &a, const BinnedDirtyRect &b) {
  return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

} // namespace

// For example, x from -10 to 70 covers columns -1 to 1, as -10 >> 6 is -1 and 70 >> 6 is 1.
BinnedRectIndex::CellRange BinnedRectIndex::CellsOf(const BinnedDirtyRect &rect) {
  // Arithmetic shifts divide rounding down, also for negative coordinates.
  CellRange range{rect.left >> kCellShift, rect.top >> kCellShift, rect.right >> kCellShift,
                  rect.bottom >> kCellShift, false};
  // The product of two 64-bit spans can exceed 64 bits, hence the wider type. An aligned 1024 x
  // 1024 rectangle covers 16 x 16 = 256 cells and stays in the grid; one pixel wider makes 272 and
  // counts as large.
  __int128 cells =
      (__int128{range.right} - range.left + 1) * (__int128{range.bottom} - range.top + 1);
  range.large = cells > kLargestCellCount;
  return range;
}

void BinnedRectIndex::Insert(Node *node) {
  CellRange range = CellsOf(node->rect);
  if (range.large) {
    large_.push_back(node);
    return;
  }
  for (long long y = range.top; y <= range.bottom; ++y)
    for (long long x = range.left; x <= range.right; ++x)
      cells_[{x, y}].push_back(node);
}

// Fills the gap with the last entry, so the order within a cell is not kept. A node that is not
// there is ignored.
void BinnedRectIndex::EraseFrom(std::vector<Node *> &nodes, Node *node) {
  auto found = std::find(nodes.begin(), nodes.end(), node);
  if (found == nodes.end())
    return;
  *found = nodes.back();
  nodes.pop_back();
}

void BinnedRectIndex::Erase(Node *node) {
  CellRange range = CellsOf(node->rect);
  if (range.large) {
    EraseFrom(large_, node);
    return;
  }
  for (long long y = range.top; y <= range.bottom; ++y) {
    for (long long x = range.left; x <= range.right; ++x) {
      auto cell = cells_.find({x, y});
      if (cell == cells_.end())
        continue;
      EraseFrom(cell->second, node);
      // Large queries walk all stored cells, so empty ones would only slow them down.
      if (cell->second.empty())
        cells_.erase(cell);
    }
  }
}

void BinnedRectIndex::Clear() {
  cells_.clear();
  large_.clear();
}

// A node sits in several cells, so it is reported only from the top-left cell it shares with the
// query. With node columns and rows 0 to 2 and query 1 to 3, only cell (1, 1) reports it.
void BinnedRectIndex::ReportFromCell(Node *node, const BinnedDirtyRect &rect,
                                     const CellRange &queryCells, long long cellX, long long cellY,
                                     std::vector<Node *> &found) {
  CellRange nodeCells = CellsOf(node->rect);
  if (cellX != std::max(nodeCells.left, queryCells.left) ||
      cellY != std::max(nodeCells.top, queryCells.top))
    return;
  // Sharing a cell is not enough: x ranges 0 to 10 and 50 to 60 both lie in column 0 without
  // meeting.
  if (Intersects(node->rect, rect))
    found.push_back(node);
}

// Appends to found without clearing it, in no particular order. A large query walks the occupied
// cells, since its own range could hold vastly more.
void BinnedRectIndex::Query(const BinnedDirtyRect &rect, std::vector<Node *> &found) const {
  CellRange range = CellsOf(rect);
  if (range.large) {
    for (const auto &[key, nodes] : cells_) {
      if (key.first < range.left || key.first > range.right || key.second < range.top ||
          key.second > range.bottom)
        continue;
      for (Node *node : nodes)
        ReportFromCell(node, rect, range, key.first, key.second, found);
    }
  } else {
    for (long long y = range.top; y <= range.bottom; ++y) {
      for (long long x = range.left; x <= range.right; ++x) {
        auto cell = cells_.find({x, y});
        if (cell == cells_.end())
          continue;
        for (Node *node : cell->second)
          ReportFromCell(node, rect, range, x, y, found);
      }
    }
  }
  for (Node *node : large_) {
    if (Intersects(node->rect, rect))
      found.push_back(node);
  }
}
