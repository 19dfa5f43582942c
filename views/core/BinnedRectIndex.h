// A uniform grid over the nodes of a binned dirty-rect collection, which answers the nodes that
// may meet a rectangle without walking the whole list.
#pragma once

#include "views/core/BinnedDirtyRectCollection.h"

#include <boost/unordered_map.hpp>

#include <utility>
#include <vector>

class BinnedRectIndex {
public:
  using Node = BinnedDirtyRectCollection::BinnedDirtyRectNode;

  // Insert and Erase use the node's rectangle as it is at the call: a node whose rectangle
  // changes is erased before and inserted after the change.
  void Insert(Node *node);
  void Erase(Node *node);
  void Clear();
  // Appends, once each, every node whose rectangle intersects the given one (corners inclusive).
  void Query(const BinnedDirtyRect &rect, std::vector<Node *> &found) const;

private:
  struct CellRange {
    long long left, top, right, bottom;
    bool large;
  };
  using CellKey = std::pair<long long, long long>;

  static CellRange CellsOf(const BinnedDirtyRect &rect);
  static void EraseFrom(std::vector<Node *> &nodes, Node *node);
  static void ReportFromCell(Node *node, const BinnedDirtyRect &rect, const CellRange &queryCells,
                             long long cellX, long long cellY, std::vector<Node *> &found);

  boost::unordered_map<CellKey, std::vector<Node *>> cells_;
  // Nodes over too many cells to list in each of them.
  std::vector<Node *> large_;
};
