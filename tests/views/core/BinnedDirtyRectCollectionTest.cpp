// Tests of the binned dirty-rect collection: cutting on addition, the merge pass and scrolling.
#include "views/core/BinnedDirtyRectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <list>
#include <random>
#include <tuple>
#include <vector>

namespace {

using Rect = std::tuple<long long, long long, long long, long long>;

// Empties the collection and answers its rectangles (left, top, right, bottom) in list order.
std::vector<Rect> TakeRects(BinnedDirtyRectCollection &collection) {
  // The collection writes node pointers into this raw array, so it must have room for GetCount()
  // entries before the call.
  std::vector<BinnedDirtyRectCollection::BinnedDirtyRectNode *> nodes(
      static_cast<std::size_t>(collection.GetCount()));
  // The nodes now belong to the caller, which is why the loop deletes them after copying their
  // corners. The collection can be filled again afterwards, as several tests do.
  collection.MoveRectsIntoPointerList(nodes.data());
  std::vector<Rect> rects;
  for (auto *node : nodes) {
    rects.emplace_back(node->rect.left, node->rect.top, node->rect.right, node->rect.bottom);
    delete node;
  }
  return rects;
}

// Corners are inclusive here, unlike the width and height of a CoordRect: 0, 0, 9, 9 is a square
// of 10 x 10 pixels, and a single pixel has equal corners.
void Add(BinnedDirtyRectCollection &collection, long long left, long long top, long long right,
         long long bottom) {
  BinnedDirtyRect rect{left, top, right, bottom};
  collection.Add_Rect(&rect);
}

// For tests that care which rectangles remain but not in which order the list holds them.
std::vector<Rect> Sorted(std::vector<Rect> rects) {
  std::sort(rects.begin(), rects.end());
  return rects;
}

std::vector<std::tuple<double, double, double, double>>
DirtyRects(BinnedDirtyRectCollection &collection) {
  Zenth::CoordRectQuickList list;
  list.Append({1, 2, 3, 4}); // the call resets the list
  // This call also runs the merge pass, so the answer may hold fewer and larger rectangles than
  // were added. It does not hand over the nodes.
  collection.GetDirtyRects(list);
  std::vector<std::tuple<double, double, double, double>> rects;
  for (const Zenth::CoordRect &rect : list)
    rects.emplace_back(rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
  return rects;
}

} // namespace

TEST(BinnedDirtyRectCollection, OverlappingAdditionSplitsTheExistingRectangle) {
  BinnedDirtyRectCollection collection;
  // The existing square sticks out on the left and at the top of the new one. It shrinks to the
  // columns 0 to 4, and the rest above the new rectangle becomes the piece {5, 0, 9, 4}. The new
  // rectangle comes first in the list and the piece stands before the rectangle it was cut from.
  Add(collection, 0, 0, 9, 9);
  Add(collection, 5, 5, 14, 14);
  EXPECT_EQ(TakeRects(collection), (std::vector<Rect>{{5, 5, 14, 14}, {5, 0, 9, 4}, {0, 0, 4, 9}}));
}

TEST(BinnedDirtyRectCollection, EveryCaseOfTheTableKeepsTheAreaExact) {
  // The new rectangle is the 10 x 10 square at (10, 10); the existing one sticks out on the sides
  // the case code names.
  for (unsigned code = 0; code < 15; ++code) {
    // Bit 1 stands for left, 2 for right, 4 for top and 8 for bottom; a clear bit puts that edge
    // inside the square, at 12 or 17. Code 5 gives {5, 5, 17, 17}. Code 15 is left out because the
    // existing rectangle would then contain the new one, which is the containment case.
    SCOPED_TRACE(code);
    long long left = code & 1 ? 5 : 12, right = code & 2 ? 25 : 17;
    long long top = code & 4 ? 5 : 12, bottom = code & 8 ? 25 : 17;
    BinnedDirtyRectCollection collection;
    Add(collection, left, top, right, bottom);
    Add(collection, 10, 10, 19, 19);
    std::vector<Rect> rects = TakeRects(collection);
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        bool expected = (x >= 10 && x <= 19 && y >= 10 && y <= 19) ||
                        (x >= left && x <= right && y >= top && y <= bottom);
        // Counting the covering rectangles catches an overlap as well as a gap.
        int covering = 0;
        for (auto [l, t, r, b] : rects)
          covering += x >= l && x <= r && y >= t && y <= b;
        ASSERT_EQ(covering, expected ? 1 : 0) << x << "," << y;
      }
    }
  }
}

TEST(BinnedDirtyRectCollection, ContainedAdditionChangesNothingCoveringOneReplacesIt) {
  BinnedDirtyRectCollection collection;
  Add(collection, 0, 0, 9, 9);
  Add(collection, 2, 2, 3, 3);
  EXPECT_EQ(TakeRects(collection), (std::vector<Rect>{{0, 0, 9, 9}}));
  Add(collection, 2, 2, 3, 3);
  Add(collection, 0, 0, 9, 9);
  EXPECT_EQ(TakeRects(collection), (std::vector<Rect>{{0, 0, 9, 9}}));
  // The right edge 4 lies before the left edge 5. TakeRects has just emptied the collection, so
  // the count of 0 shows that nothing was stored.
  Add(collection, 5, 5, 4, 9);
  EXPECT_EQ(collection.GetCount(), 0) << "an inverted rectangle adds nothing";
}

TEST(BinnedDirtyRectCollection, MergePassThresholds) {
  // Joining these two squares adds 500 clean pixels, the gap of 50 x 10, and the merge pass
  // accepts that. The pair further down would add 200 x 200 = 40000 clean pixels and stays apart.
  BinnedDirtyRectCollection close;
  Add(close, 0, 0, 9, 9);
  Add(close, 60, 0, 69, 9);
  EXPECT_EQ(DirtyRects(close),
            (std::vector<std::tuple<double, double, double, double>>{{0, 0, 70, 10}}));
  BinnedDirtyRectCollection far;
  Add(far, 0, 0, 199, 199);
  Add(far, 400, 0, 599, 199);
  EXPECT_EQ(DirtyRects(far).size(), 2u);
}

TEST(BinnedDirtyRectCollection, IntersectingAfterGrowthMergesOnlyWhenLoose) {
  // The tall rectangle stands in the gap between the two small squares and meets neither. It
  // becomes involved when the squares are merged into {0, 0, 309, 9}, which crosses it in the rows
  // 5 to 9.
  auto fill = [](BinnedDirtyRectCollection &collection) {
    Add(collection, 0, 0, 9, 9);
    Add(collection, 300, 0, 309, 9);
    Add(collection, 100, 5, 200, 400);
  };
  BinnedDirtyRectCollection strict, loose;
  fill(strict);
  fill(loose);
  // With true the grown rectangle and the tall one both stay, so the list may hold overlapping
  // rectangles after this pass. With false they are joined into one.
  strict.OptimiseRects2(true);
  loose.OptimiseRects2(false);
  EXPECT_EQ(Sorted(TakeRects(strict)), Sorted({{0, 0, 309, 9}, {100, 5, 200, 400}}));
  EXPECT_EQ(TakeRects(loose), (std::vector<Rect>{{0, 0, 309, 400}}));
}

TEST(BinnedDirtyRectCollection, ListsRectanglesWithInclusiveCorners) {
  BinnedDirtyRectCollection collection;
  // The helper puts a rectangle into the list beforehand, so an empty answer also shows that the
  // list is reset when nothing is dirty.
  EXPECT_TRUE(DirtyRects(collection).empty());
  // Inclusive corners turn into sizes by adding one: x 3 to 3 is width 1, and y 4 to 9 is height
  // 6.
  Add(collection, 3, 4, 3, 9);
  EXPECT_EQ(DirtyRects(collection),
            (std::vector<std::tuple<double, double, double, double>>{{3, 4, 1, 6}}));
  EXPECT_TRUE(collection.IsOptimised());
}

TEST(BinnedDirtyRectCollection, ScrollingAddsTheMovedArea) {
  BinnedDirtyRectCollection collection;
  Add(collection, 0, 0, 9, 9);
  // The old place stays dirty and the moved copy is added: rows 0 to 9 shifted by 10 become rows
  // 10 to 19, which border on the original without overlapping it.
  collection.ScrollDirtyRects({0, 0, 100, 100}, {0, 10});
  EXPECT_EQ(Sorted(TakeRects(collection)), Sorted({{0, 0, 9, 9}, {0, 10, 9, 19}}));

  Add(collection, 0, 0, 9, 9);
  // The moved area runs from 10.5 to 20.5, so it touches the pixel columns 10 to 20, eleven
  // instead of ten.
  collection.ScrollDirtyRects({0, 0, 100, 100}, {10.5, 0});
  EXPECT_EQ(Sorted(TakeRects(collection)), Sorted({{0, 0, 9, 9}, {10, 0, 20, 9}}))
      << "a fractional move is rounded outwards";
  Add(collection, 0, 0, 9, 9);
  collection.ScrollDirtyRects({50, 50, 10, 10}, {0, 10});
  EXPECT_EQ(TakeRects(collection), (std::vector<Rect>{{0, 0, 9, 9}}))
      << "nothing dirty inside the scroll rectangle";
}

TEST(BinnedDirtyRectCollection, SingleRectModeAndUnion) {
  BinnedDirtyRectCollection collection;
  Add(collection, 0, 0, 4, 4);
  // From here an addition enlarges the one stored rectangle. The corners 0 and 24 are inclusive,
  // hence the size of 25.
  collection.SetSingleRectMode(true);
  Add(collection, 20, 20, 24, 24);
  EXPECT_EQ(collection.GetCount(), 1);
  EXPECT_EQ(DirtyRects(collection),
            (std::vector<std::tuple<double, double, double, double>>{{0, 0, 25, 25}}));
  // Clearing also leaves single-rectangle mode, so the three additions below are stored separately
  // until UnionRects joins them.
  collection.ClearAllRects();
  EXPECT_FALSE(collection.IsInSingleRectMode());
  Add(collection, 0, 0, 4, 4);
  Add(collection, 500, 500, 504, 504);
  // The union has to take its edges from different rectangles: the left from this one, the top
  // from the first, the right and bottom from the second.
  Add(collection, -5, 100, -1, 104);
  collection.UnionRects();
  EXPECT_EQ(TakeRects(collection), (std::vector<Rect>{{-5, 0, 504, 504}}));
}

TEST(BinnedDirtyRectCollection, ComparisonIsAStrictOrderForFarApartRectangles) {
  // The nodes live on the stack and are not put into a collection. The comparison takes pointers
  // to node pointers, the form in which qsort passes the elements of a pointer array.
  BinnedDirtyRectCollection::BinnedDirtyRectNode a, b;
  // The left edges differ by 2^63 - 1. Subtracting b's from a's and narrowing the result to 32
  // bits would give 1, the wrong sign, so the comparison must not be reduced to such a
  // subtraction.
  a.rect = {INT64_MIN / 2, 0, 0, 0};
  b.rect = {INT64_MAX / 2, 0, 0, 0};
  auto *pa = &a, *pb = &b;
  EXPECT_LT(BinnedDirtyRectCollection::CompareBinnedDirtyRectNode(&pa, &pb), 0);
  EXPECT_GT(BinnedDirtyRectCollection::CompareBinnedDirtyRectNode(&pb, &pa), 0);
  // Here b comes before a both by its top and by its left edge, with tops that are negative and
  // one apart.
  b.rect = {0, -70000, 0, 0};
  a.rect = {100000, -69999, 0, 0};
  EXPECT_LT(BinnedDirtyRectCollection::CompareBinnedDirtyRectNode(&pb, &pa), 0);
  EXPECT_EQ(BinnedDirtyRectCollection::CompareBinnedDirtyRectNode(&pa, &pa), 0);
}

TEST(BinnedDirtyRectCollection, RandomAdditionsStayExactAndMergingOnlyEnlarges) {
  constexpr int kSize = 64;
  std::mt19937 random(99);
  // The largest corner is 52 + 11 = 63, the last index of the pixel grid, so the marking below
  // needs no bounds check.
  std::uniform_int_distribution<int> position(0, kSize - 12), extent(0, 11);
  for (int round = 0; round < 60; ++round) {
    // Two collections receive the same rectangles because reading one empties it, while
    // GetDirtyRects merges the other.
    BinnedDirtyRectCollection exact, merged;
    std::vector<std::vector<bool>> pixels(kSize, std::vector<bool>(kSize));
    for (int step = 0; step < 25; ++step) {
      long long left = position(random), top = position(random);
      long long right = left + extent(random), bottom = top + extent(random);
      Add(exact, left, top, right, bottom);
      Add(merged, left, top, right, bottom);
      for (long long y = top; y <= bottom; ++y)
        for (long long x = left; x <= right; ++x)
          pixels[y][x] = true;
    }
    std::vector<Rect> rects = TakeRects(exact);
    Zenth::CoordRectQuickList optimised;
    merged.GetDirtyRects(optimised);
    EXPECT_LE(optimised.GetCount(), rects.size());
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        int covering = 0;
        for (auto [l, t, r, b] : rects)
          covering += x >= l && x <= r && y >= t && y <= b;
        ASSERT_EQ(covering, pixels[y][x] ? 1 : 0) << x << "," << y;
        // Merged rectangles may cover clean pixels and overlap one another, so the check is that
        // no dirty pixel is lost.
        if (pixels[y][x]) {
          bool covered = false;
          // A CoordRect ends before its right and bottom edges, hence the < here beside the <=
          // used for the inclusive corners above.
          for (const Zenth::CoordRect &rect : optimised)
            covered = covered || (x >= rect.x.Value() && x < rect.Right().Value() &&
                                  y >= rect.y.Value() && y < rect.Bottom().Value());
          ASSERT_TRUE(covered) << x << "," << y;
        }
      }
    }
  }
}

namespace {

// The addition walked over the whole list, as a plain reference for the collection, which only
// visits the rectangles an addition meets.
class ReferenceList {
public:
  // Takes its own copy because the walk may trim it. Listed rectangles stay disjoint: wherever one
  // meets the addition, either the listed one gives up the shared area or the addition does.
  void Add(BinnedDirtyRect adding) {
    bool keepAdding = true;
    // The loop header does not advance the iterator, since erase already answers the next node.
    for (auto node = rects_.begin(); node != rects_.end() && keepAdding;) {
      BinnedDirtyRect &existing = *node;
      // With inclusive corners a shared row or column is a real overlap, so >= is right: 0 to 9
      // and 10 to 19 do not meet, 0 to 9 and 9 to 19 do.
      if (!(adding.right >= existing.left && existing.right >= adding.left &&
            adding.bottom >= existing.top && existing.bottom >= adding.top)) {
        ++node;
        continue;
      }
      // Tests what is left of the addition after earlier trims. If one listed rectangle holds all
      // of it, nothing needs storing.
      if (adding.left >= existing.left && adding.right <= existing.right &&
          adding.top >= existing.top && adding.bottom <= existing.bottom) {
        keepAdding = false;
        break;
      }
      // Each bit marks a side on which the existing rectangle sticks out beyond the addition. All
      // four together cannot occur here, as that would have been containment, so the default case
      // below stands for 14.
      unsigned sides =
          (existing.left < adding.left ? 1u : 0u) | (existing.right > adding.right ? 2u : 0u) |
          (existing.top < adding.top ? 4u : 0u) | (existing.bottom > adding.bottom ? 8u : 0u);
      // Starts as a copy of the whole rectangle, so a case that splits it sets just the edges that
      // change.
      BinnedDirtyRect piece = existing;
      switch (sides) {
      // The addition covers the existing rectangle completely. The continue skips the increment,
      // which would otherwise pass over the node that erase answered.
      case 0:
        node = rects_.erase(node);
        continue;
      case 1:
        existing.right = adding.left - 1;
        break;
      case 2:
        existing.left = adding.right + 1;
        break;
      case 4:
        existing.bottom = adding.top - 1;
        break;
      case 8:
        existing.top = adding.bottom + 1;
        break;
      // The addition cuts through the middle and leaves two ends. For an existing 5 to 25 and an
      // addition of 10 to 19, the piece is 20 to 25 and the node keeps 5 to 9. The piece goes in
      // before the node, so this walk does not visit it.
      case 3:
        piece.left = adding.right + 1;
        rects_.insert(node, piece);
        existing.right = adding.left - 1;
        break;
      case 12:
        piece.top = adding.bottom + 1;
        rects_.insert(node, piece);
        existing.bottom = adding.top - 1;
        break;
      // The two overlap at a corner and an L shape remains. The node keeps a strip of full height
      // beside the addition, and the piece takes the part above or below it. For {5, 5, 17, 17}
      // against {10, 10, 19, 19} these are {5, 5, 9, 17} and {10, 5, 17, 9}.
      case 5:
      case 6:
      case 9:
      case 10:
        (sides & 1 ? piece.left = adding.left : piece.right = adding.right);
        (sides & 4 ? piece.bottom = adding.top - 1 : piece.top = adding.bottom + 1);
        rects_.insert(node, piece);
        (sides & 1 ? existing.right = adding.left - 1 : existing.left = adding.right + 1);
        break;
      // In this case and the ones below, the existing rectangle covers one whole end of the
      // addition, so the addition is trimmed and the list stays as it is. An existing {5, 5, 25,
      // 17} moves the top of {10, 10, 19, 19} to 18. Something is always left over, since reaching
      // the opposite edge would have been containment.
      case 7:
        adding.top = existing.bottom + 1;
        break;
      case 11:
        adding.bottom = existing.top - 1;
        break;
      case 13:
        adding.left = existing.right + 1;
        break;
      default:
        adding.right = existing.left - 1;
        break;
      }
      // Nodes already passed need no second look, because the addition can only shrink during the
      // walk.
      ++node;
    }
    // The newest rectangle goes to the front, so later walks meet it first.
    if (keepAdding)
      rects_.push_front(adding);
  }

  std::vector<Rect> Rects() const {
    std::vector<Rect> rects;
    for (const BinnedDirtyRect &rect : rects_)
      rects.emplace_back(rect.left, rect.top, rect.right, rect.bottom);
    return rects;
  }

private:
  // The order is part of the reference: additions stand at the front, and split pieces directly
  // before the node they came from.
  std::list<BinnedDirtyRect> rects_;
};

} // namespace

TEST(BinnedDirtyRectCollection, AdditionsMatchAWalkOverTheWholeList) {
  std::mt19937 random(77);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    BinnedDirtyRectCollection collection;
    ReferenceList reference;
    // Small rectangles in a few grid cells, with now and then one across many cells, around
    // negative and positive coordinates.
    std::uniform_int_distribution<long long> position(-300, 300), extent(0, 90), wide(0, 3000);
    for (int step = 0; step < 60; ++step) {
      long long left = position(random), top = position(random);
      bool large = random() % 10 == 0;
      // The braces evaluate their elements from left to right, so the two random draws have a
      // fixed order and the seed gives the same rectangles again.
      BinnedDirtyRect rect{left, top, left + (large ? wide(random) : extent(random)),
                           top + (large ? wide(random) : extent(random))};
      reference.Add(rect);
      collection.Add_Rect(&rect);
    }
    std::vector<Rect> expected = reference.Rects();
    // Compared without sorting, so the collection must match the reference in list order as well
    // as in area.
    ASSERT_EQ(TakeRects(collection), expected);
  }
}

// An addition walked through the named steps, node by node, leaves the same rectangles as Add_Rect
// over random rectangles; a walk ended early adds nothing more.
TEST(BinnedDirtyRectCollection, TheNamedStepsWalkAnAdditionAsAdd_RectDoes) {
  std::mt19937 random(17);
  std::uniform_int_distribution<long long> position(0, 199), extent(0, 59);
  BinnedDirtyRectCollection byAddRect, bySteps;
  for (int index = 0; index < 300; ++index) {
    const long long left = position(random), top = position(random);
    const BinnedDirtyRect rect{left, top, left + extent(random), top + extent(random)};
    BinnedDirtyRect added = rect;
    byAddRect.Add_Rect(&added);
    // The steps depend on this order: start the walk, process nodes while it is still adding, then
    // reduce and finish before the next rectangle begins.
    bySteps.Add_CreateNewRectToAdd(rect);
    while (bySteps.Add_IsAdding())
      bySteps.Add_ProcessCurrentRect();
    bySteps.Add_ReduceRectsToWatermarkIfNeeded();
    bySteps.Add_BailAndFinish();
    // Counts are compared in the loop because taking the rectangles would empty both collections;
    // the rectangles themselves are compared once at the end.
    ASSERT_EQ(byAddRect.GetCount(), bySteps.GetCount()) << index;
  }
  const std::vector<Rect> expected = Sorted(TakeRects(byAddRect));
  EXPECT_EQ(Sorted(TakeRects(bySteps)), expected);

  // The steps one by one: a node passed over, then one that gives way and is removed.
  BinnedDirtyRectCollection collection;
  Add(collection, 50, 50, 59, 59);
  Add(collection, 0, 0, 9, 9);
  // The walk starts at the latest addition, {0, 0, 9, 9}, which does not meet the new rectangle.
  // The next node, {50, 50, 59, 59}, lies wholly inside it, so the intersecting step can be called
  // directly.
  collection.Add_CreateNewRectToAdd({40, 40, 70, 70});
  ASSERT_TRUE(collection.Add_IsAdding());
  collection.Add_ProcessCurrentRect();
  ASSERT_TRUE(collection.Add_IsAdding());
  collection.Add_ProcessCurrentRectIntersectingTestRect();
  // No node is left after the removal, so the walk has reached its end and the new rectangle is
  // kept.
  EXPECT_FALSE(collection.Add_IsAdding());
  collection.Add_BailAndFinish();
  EXPECT_EQ(Sorted(TakeRects(collection)), (std::vector<Rect>{{0, 0, 9, 9}, {40, 40, 70, 70}}));

  // A walk ended before its last node adds nothing; the removal step takes the current node out.
  Add(collection, 0, 0, 9, 9);
  Add(collection, 20, 0, 29, 9);
  collection.Add_CreateNewRectToAdd({100, 100, 110, 110});
  // The current node is {20, 0, 29, 9}, the latest addition. One node remains unvisited, so the
  // walk is still adding and the pending rectangle is unchanged when it is ended.
  collection.Add_RemoveCurrentRectAndGoToNext();
  EXPECT_TRUE(collection.Add_IsAdding());
  EXPECT_EQ(collection.Add_RectToAdd().left, 100);
  collection.Add_BailAndFinish();
  EXPECT_EQ(Sorted(TakeRects(collection)), (std::vector<Rect>{{0, 0, 9, 9}}));

  // Emptying the list ends a walk: the steps after it reach no freed node and add nothing.
  Add(collection, 0, 0, 9, 9);
  Add(collection, 20, 0, 29, 9);
  // This rectangle covers both nodes, so any step that still worked on them after the clearing
  // would have something to remove.
  collection.Add_CreateNewRectToAdd({0, 0, 40, 40});
  collection.ClearAllRects();
  EXPECT_FALSE(collection.Add_IsAdding());
  collection.Add_RemoveCurrentRectAndGoToNext();
  collection.Add_ProcessCurrentRectIntersectingTestRect();
  collection.Add_GoToNextRect();
  collection.Add_BailAndFinish();
  EXPECT_EQ(collection.GetCount(), 0);
}
