// Exact cutting of display rectangles into a set without overlaps.
#include "views/core/BasicDirtyRectCollection.h"
#include "views/core/DisplayRectIndex.h"

#include <algorithm>
#include <boost/container_hash/hash.hpp>
#include <tuple>

namespace {

// The edges are summed in 128 bits so that rectangles near the ends of the 64-bit range cannot
// overflow.
using Wide = __int128;

// Widening x before the addition makes the whole sum 128 bits wide.
Wide RightOf(const BasicDirtyRect &rect) {
  return Wide{rect.x} + rect.width;
}
Wide BottomOf(const BasicDirtyRect &rect) {
  return Wide{rect.y} + rect.height;
}

// Takes edges instead of sizes, so a caller may pass a band turned inside out: an extent below 1
// means that there is no such part, and nothing is appended.
void AppendPiece(Wide left, Wide top, Wide right, Wide bottom,
                 std::vector<BasicDirtyRect> &pieces) {
  Wide width = right - left;
  Wide height = bottom - top;
  if (width < 1 || height < 1)
    return;
  if (width > INT64_MAX || height > INT64_MAX)
    return;
  pieces.push_back({static_cast<long long>(left), static_cast<long long>(top),
                    static_cast<long long>(width), static_cast<long long>(height)});
}

// An edge beyond the 64-bit range saturates; comparisons against 64-bit edges stay exact.
long long SaturatedSum(long long a, long long b) {
  long long sum;
  // A sum overflows only when both operands have the same sign, so the sign of b alone tells which
  // end of the range was passed.
  if (__builtin_add_overflow(a, b, &sum))
    return b > 0 ? INT64_MAX : INT64_MIN;
  return sum;
}

} // namespace

bool BasicDirtyRect::Intersects(const BasicDirtyRect &other) const {
  return x <= SaturatedSum(other.x, other.width) && other.x <= SaturatedSum(x, width) &&
         y <= SaturatedSum(other.y, other.height) && other.y <= SaturatedSum(y, height);
}

// Works on edges, then turns them back into sizes: {0, 0, 10, 10} with {20, 5, 10, 10} becomes {0,
// 0, 30, 15}. An extent above INT64_MAX is cut to INT64_MAX before it is narrowed.
bool BasicDirtyRect::MakeUnion(const BasicDirtyRect &other) {
  Wide left = std::min(x, other.x);
  Wide top = std::min(y, other.y);
  Wide right = std::max(RightOf(*this), RightOf(other));
  Wide bottom = std::max(BottomOf(*this), BottomOf(other));
  Wide width = std::min<Wide>(right - left, INT64_MAX);
  Wide height = std::min<Wide>(bottom - top, INT64_MAX);
  BasicDirtyRect grown{static_cast<long long>(left), static_cast<long long>(top),
                       static_cast<long long>(width), static_cast<long long>(height)};
  if (grown == *this)
    return false;
  *this = grown;
  return true;
}

// The two rectangles must meet or touch; for ones that lie apart, a band would reach past this
// rectangle. {0, 0, 30, 30} without {10, 10, 10, 10} gives {0, 0, 30, 10}, {0, 10, 10, 10}, {20,
// 10, 10, 10} and {0, 20, 30, 10}. A rectangle that is only touched comes back whole.
void BasicDirtyRect::AppendDifference(const BasicDirtyRect &other,
                                      std::vector<BasicDirtyRect> &pieces) const {
  Wide left = x, top = y, right = RightOf(*this), bottom = BottomOf(*this);
  Wide otherLeft = other.x, otherTop = other.y, otherRight = RightOf(other),
       otherBottom = BottomOf(other);
  Wide bandTop = std::max(top, otherTop);
  Wide bandBottom = std::min(bottom, otherBottom);
  AppendPiece(left, top, right, otherTop, pieces);
  AppendPiece(left, bandTop, otherLeft, bandBottom, pieces);
  AppendPiece(otherRight, bandTop, right, bandBottom, pieces);
  AppendPiece(left, otherBottom, right, bottom, pieces);
}

bool BasicDirtyRect::operator<(const BasicDirtyRect &other) const {
  return std::tie(x, y, width, height) < std::tie(other.x, other.y, other.width, other.height);
}

// Covers the same four fields as operator==, so equal rectangles hash alike, which the lookups in
// positions_ depend on.
std::size_t hash_value(const BasicDirtyRect &rect) {
  std::size_t seed = 0;
  boost::hash_combine(seed, rect.x);
  boost::hash_combine(seed, rect.y);
  boost::hash_combine(seed, rect.width);
  boost::hash_combine(seed, rect.height);
  return seed;
}

BasicDirtyRectCollection::BasicDirtyRectCollection()
    : index_(std::make_unique<DisplayRectIndex>()) {}

// Defined here because unique_ptr needs the complete DisplayRectIndex to destroy it, and the
// header only declares that class.
BasicDirtyRectCollection::~BasicDirtyRectCollection() = default;

void BasicDirtyRectCollection::Insert(const BasicDirtyRect &rect) {
  // The size before push_back is the slot the rectangle is about to take. A rectangle already in
  // the set stops here, so all three containers stay in step.
  if (!positions_.emplace(rect, rects_.size()).second)
    return;
  rects_.push_back(rect);
  index_->Insert(rect);
}

void BasicDirtyRectCollection::Erase(const BasicDirtyRect &rect) {
  auto found = positions_.find(rect);
  if (found == positions_.end())
    return;
  std::size_t position = found->second;
  positions_.erase(found);
  index_->Erase(rect);
  // The last rectangle fills the gap so that the array stays dense: erasing A from A, B, C leaves
  // C, B, and C's entry in positions_ must change from 2 to 0.
  if (position + 1 != rects_.size()) {
    rects_[position] = rects_.back();
    positions_[rects_[position]] = position;
  }
  rects_.pop_back();
}

void BasicDirtyRectCollection::AddRect(const BasicDirtyRect &rect) {
  if (rect.IsDegenerate())
    return;
  if (unionMode_) {
    unionRect_.MakeUnion(rect);
    return;
  }
  // Stored rectangles stay as they are; only the new one is cut, by each rectangle it meets in
  // turn. Adding {0, 0, 30, 10} over {10, 0, 10, 10} inserts {0, 0, 10, 10} and {20, 0, 10, 10}.
  std::vector<BasicDirtyRect> met;
  index_->Query(rect, met);
  std::vector<BasicDirtyRect> pieces{rect};
  std::vector<BasicDirtyRect> remaining;
  for (const BasicDirtyRect &existing : met) {
    remaining.clear();
    for (const BasicDirtyRect &piece : pieces) {
      // An earlier cut may have left this piece apart from the existing rectangle, and
      // AppendDifference must not be applied to such a pair.
      if (piece.Intersects(existing))
        piece.AppendDifference(existing, remaining);
      else
        remaining.push_back(piece);
    }
    pieces.swap(remaining);
    if (pieces.empty())
      return;
  }
  for (const BasicDirtyRect &piece : pieces)
    Insert(piece);
}

void BasicDirtyRectCollection::RemoveRect(const BasicDirtyRect &rect) {
  if (unionMode_) {
    // The mode must end before AddRect runs, or the rectangle would be merged into unionRect_
    // instead of entering the set.
    unionMode_ = false;
    AddRect(unionRect_);
  }
  if (rect.IsDegenerate())
    return;
  std::vector<BasicDirtyRect> cut;
  index_->Query(rect, cut);
  std::vector<BasicDirtyRect> pieces;
  for (const BasicDirtyRect &existing : cut)
    existing.AppendDifference(rect, pieces);
  // All erasing comes before inserting. A rectangle that rect only touches yields itself as a
  // piece; inserted first, it would be refused as a duplicate and then erased, losing its area.
  for (const BasicDirtyRect &existing : cut)
    Erase(existing);
  for (const BasicDirtyRect &piece : pieces)
    Insert(piece);
}

void BasicDirtyRectCollection::SwitchToUnionMode() {
  // Also true when union mode is already on, since rects_ is then empty; the union rectangle is
  // kept.
  if (rects_.empty())
    return;
  // Starts from a real rectangle, because a default one would pull the origin into the bounds.
  auto rect = rects_.begin();
  unionRect_ = *rect;
  for (++rect; rect != rects_.end(); ++rect)
    unionRect_.MakeUnion(*rect);
  rects_.clear();
  positions_.clear();
  index_->Clear();
  unionMode_ = true;
}

void BasicDirtyRectCollection::Clear() {
  unionMode_ = false;
  rects_.clear();
  positions_.clear();
  index_->Clear();
}

std::vector<BasicDirtyRect> BasicDirtyRectCollection::GetRects() const {
  if (unionMode_)
    return {unionRect_};
  return rects_;
}
