// Walking the layout tree inside the layout passes: children in order, neighbours, and sizes
// along an axis.
#pragma once

#include <algorithm>

#include "mailplugin/gui/DW_Layout.h"

namespace dw_layout {

// The children of a node, in order.
class Children {
public:
  explicit Children(DWLayoutIterator parent) : parent_(parent) {}
  struct Position {
    DWLayoutTree::node_type *node;
    DWLayoutIterator operator*() const { return DWLayoutIterator(node); }
    Position &operator++() {
      node = node->next_sibling;
      return *this;
    }
    bool operator!=(const Position &other) const { return node != other.node; }
  };
  Position begin() const { return Position{parent_.node->first_child}; }
  Position end() const { return Position{nullptr}; }

private:
  DWLayoutIterator parent_;
};

inline bool hasChildren(DWLayoutIterator node) {
  return node.node->first_child != nullptr;
}
// The neighbours among the children of one parent; an empty position when there is none.
inline DWLayoutIterator nextSibling(DWLayoutIterator node) {
  return DWLayoutIterator(node.node->next_sibling);
}
inline DWLayoutIterator previousSibling(DWLayoutIterator node) {
  return DWLayoutIterator(node.node->prev_sibling);
}

// Sizes and flags along the main axis of a box: the width in an HBox, the height in a VBox.
inline int32_t mainSize(const DWLayoutObject &node, bool horizontal) {
  return horizontal ? node.width() : node.height();
}
inline bool expandableAlong(const DWLayoutObject &node, bool horizontal) {
  return horizontal ? node.expandableRight() : node.expandableDown();
}

// Marks as frozen (skipExpand) each candidate child that may grow along the axis and already has
// at least an equal share of the spare space, taking its size out of the pool, until none is
// left that large; spare and count are the pool and the number of children sharing it.
template <typename IsCandidate>
void freezeLargeChildren(DWLayoutIterator node, bool horizontal, IsCandidate isCandidate,
                         int32_t *spare, int32_t *count) {
  while (*spare > 0 && *count > 0) {
    const int32_t share = *spare / *count;
    DWLayoutIterator frozen;
    for (DWLayoutIterator child : Children(node)) {
      if (isCandidate(*child) && expandableAlong(*child, horizontal) && !child->skipExpand() &&
          mainSize(*child, horizontal) >= share) {
        frozen = child;
        break;
      }
    }
    if (frozen.node == nullptr)
      return;
    frozen->setSkipExpand(true);
    *spare -= mainSize(*frozen, horizontal);
    *count -= 1;
  }
}

} // namespace dw_layout
