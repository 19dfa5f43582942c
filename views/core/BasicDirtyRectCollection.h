// A set of integer rectangles that never overlap, kept for display, with an optional union mode
// that keeps one bounding rectangle instead.
#pragma once

#include <boost/unordered_map.hpp>

#include <cstddef>
#include <memory>
#include <vector>

struct BasicDirtyRect {
  long long x = 0;
  long long y = 0;
  long long width = 0;
  long long height = 0;

  // Whether the closed ranges [x, x + width] and [y, y + height] of both overlap: rectangles that
  // only touch intersect.
  bool Intersects(const BasicDirtyRect &other) const;
  // Becomes the bounding rectangle of both; answers whether it changed.
  bool MakeUnion(const BasicDirtyRect &other);
  bool IsDegenerate() const { return width <= 0 || height <= 0; }
  // Appends the parts of this rectangle outside the other: the band above, the parts left and
  // right, the band below; nothing when the other covers it.
  void AppendDifference(const BasicDirtyRect &other, std::vector<BasicDirtyRect> &pieces) const;

  bool operator<(const BasicDirtyRect &other) const;
  friend bool operator==(const BasicDirtyRect &, const BasicDirtyRect &) = default;
};

std::size_t hash_value(const BasicDirtyRect &rect);

class DisplayRectIndex;

class BasicDirtyRectCollection {
public:
  BasicDirtyRectCollection();
  ~BasicDirtyRectCollection();
  BasicDirtyRectCollection(const BasicDirtyRectCollection &) = delete;
  BasicDirtyRectCollection &operator=(const BasicDirtyRectCollection &) = delete;

  // Adds the parts of the rectangle not yet covered; in union mode grows the union rectangle.
  // Degenerate rectangles add nothing.
  void AddRect(const BasicDirtyRect &rect);
  // Removes the rectangle's area from the set; leaves union mode first.
  void RemoveRect(const BasicDirtyRect &rect);
  // Replaces a non-empty set by its bounding rectangle and keeps only that from now on.
  void SwitchToUnionMode();
  void Clear();
  std::vector<BasicDirtyRect> GetRects() const;
  // Whether GetRects() answers nothing.
  bool IsEmpty() const { return !unionMode_ && rects_.empty(); }
  bool IsInUnionMode() const { return unionMode_; }

private:
  void Insert(const BasicDirtyRect &rect);
  void Erase(const BasicDirtyRect &rect);

  // The set: unique rectangles in a dense array, a hash index from each rectangle to its place
  // (for uniqueness and removal), and a grid that finds the rectangles an addition meets.
  std::vector<BasicDirtyRect> rects_;
  boost::unordered_map<BasicDirtyRect, std::size_t> positions_;
  std::unique_ptr<DisplayRectIndex> index_;
  BasicDirtyRect unionRect_;
  bool unionMode_ = false;
};
