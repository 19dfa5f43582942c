// Tests of the display-rect set: exact cutting without overlaps, removal and union mode.
#include "views/core/BasicDirtyRectCollection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace {

// Sorts a copy with the rectangle's own operator<, so a test can compare which pieces are stored
// without depending on the order in which the collection keeps them.
std::vector<BasicDirtyRect> Sorted(std::vector<BasicDirtyRect> rects) {
  std::sort(rects.begin(), rects.end());
  return rects;
}

// Checks that the rectangles cover exactly the expected pixels, each pixel once.
void ExpectCoversExactly(const std::vector<BasicDirtyRect> &rects,
                         const std::vector<std::vector<bool>> &expected) {
  // Counts instead of flags let an overlap show as 2 and a gap as 0. The width comes from
  // expected[0], so the grid needs at least one row, and the rectangles must lie inside it because
  // the indexing below is unchecked.
  std::vector<std::vector<int>> count(expected.size(), std::vector<int>(expected[0].size()));
  for (const BasicDirtyRect &rect : rects) {
    ASSERT_FALSE(rect.IsDegenerate());
    for (long long y = rect.y; y < rect.y + rect.height; ++y)
      for (long long x = rect.x; x < rect.x + rect.width; ++x)
        ++count[y][x];
  }
  for (std::size_t y = 0; y < expected.size(); ++y)
    for (std::size_t x = 0; x < expected[y].size(); ++x)
      ASSERT_EQ(count[y][x], expected[y][x] ? 1 : 0) << "pixel " << x << "," << y;
}

} // namespace

TEST(BasicDirtyRect, IntersectsWhenTouchingAndUnites) {
  // The right and bottom edges are exclusive, so this covers x 0 to 9. A rectangle starting at 10
  // shares just the edge or corner and still counts as intersecting; one starting at 11 leaves a
  // gap.
  BasicDirtyRect a{0, 0, 10, 10};
  EXPECT_TRUE(a.Intersects({10, 0, 5, 5}));
  EXPECT_TRUE(a.Intersects({10, 10, 1, 1}));
  EXPECT_FALSE(a.Intersects({11, 0, 5, 5}));
  // The result tells whether the rectangle grew. {2, 2, 3, 3} lies inside and changes nothing,
  // while {20, -5, 1, 1} moves the right edge to 21 and the top to -5, giving width 21 and height
  // 10 + 5 = 15.
  EXPECT_FALSE(a.MakeUnion({2, 2, 3, 3}));
  EXPECT_TRUE(a.MakeUnion({20, -5, 1, 1}));
  EXPECT_EQ(a, (BasicDirtyRect{0, -5, 21, 15}));
  EXPECT_TRUE((BasicDirtyRect{0, 0, 0, 5}).IsDegenerate());
  EXPECT_TRUE((BasicDirtyRect{0, 0, 1, 1}) < (BasicDirtyRect{0, 0, 1, 2}));
}

TEST(BasicDirtyRectCollection, AddsOnlyWhatIsNotCovered) {
  BasicDirtyRectCollection set;
  set.AddRect({0, 0, 100, 100});
  set.AddRect({20, 20, 10, 10});
  EXPECT_EQ(set.GetRects(), (std::vector<BasicDirtyRect>{{0, 0, 100, 100}}));
  // The new rectangle is the one that gets cut. It spans 50 to 150 both ways and its quarter up to
  // 100 is already covered, which leaves a strip on the right and a full-width strip below.
  set.AddRect({50, 50, 100, 100});
  EXPECT_EQ(Sorted(set.GetRects()),
            Sorted({{0, 0, 100, 100}, {100, 50, 50, 50}, {50, 100, 100, 50}}));
}

TEST(BasicDirtyRectCollection, RemovesByCuttingIntoFourPieces) {
  BasicDirtyRectCollection set;
  set.AddRect({0, 0, 100, 100});
  // The bands above and below the hole keep the full width, and the side pieces take the hole's
  // height of 10. The areas 2000 + 200 + 700 + 7000 make 9900, the square less the 100 removed.
  set.RemoveRect({20, 20, 10, 10});
  EXPECT_EQ(Sorted(set.GetRects()),
            Sorted({{0, 0, 100, 20}, {0, 20, 20, 10}, {30, 20, 70, 10}, {0, 30, 100, 70}}));
  set.RemoveRect({-10, -10, 200, 200});
  EXPECT_TRUE(set.GetRects().empty());
}

TEST(BasicDirtyRectCollection, TouchingRectangleIsStoredExactly) {
  BasicDirtyRectCollection set;
  set.AddRect({0, 0, 10, 10});
  set.AddRect({10, 0, 5, 20});
  // The grid reaches beyond the 15 x 20 extent of both rectangles, so area stored in excess would
  // be counted too. Comparing pixels leaves open how the area is divided.
  std::vector<std::vector<bool>> expected(25, std::vector<bool>(25));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 15; ++x)
      expected[y][x] = x >= 10 || y < 10;
  ExpectCoversExactly(set.GetRects(), expected);
}

TEST(BasicDirtyRectCollection, UnionModeKeepsTheBoundingRectangle) {
  BasicDirtyRectCollection set;
  set.SwitchToUnionMode();
  EXPECT_FALSE(set.IsInUnionMode()) << "an empty set stays as it is";
  set.AddRect({0, 0, 10, 10});
  set.AddRect({20, 0, 10, 10});
  // The bounding rectangle takes in the gap from x 10 to 20, which was not added by any call.
  set.SwitchToUnionMode();
  EXPECT_EQ(set.GetRects(), (std::vector<BasicDirtyRect>{{0, 0, 30, 10}}));
  set.AddRect({0, 40, 1, 1});
  EXPECT_EQ(set.GetRects(), (std::vector<BasicDirtyRect>{{0, 0, 30, 41}}));
  // A removal cuts the bounding rectangle and ends union mode: of y 0 to 41 the part from 20
  // remains, with height 21.
  set.RemoveRect({0, 0, 30, 20});
  EXPECT_FALSE(set.IsInUnionMode());
  EXPECT_EQ(set.GetRects(), (std::vector<BasicDirtyRect>{{0, 20, 30, 21}}));
  set.SwitchToUnionMode();
  set.Clear();
  EXPECT_FALSE(set.IsInUnionMode());
  EXPECT_TRUE(set.GetRects().empty());
}

TEST(BasicDirtyRectCollection, DegenerateAndExtremeRectanglesAreSafe) {
  BasicDirtyRectCollection set;
  set.AddRect({5, 5, 0, 10});
  set.AddRect({5, 5, -3, 10});
  EXPECT_TRUE(set.GetRects().empty());
  // The far edges land exactly on INT64_MAX, the largest value an edge can have; the next
  // rectangle starts at INT64_MIN and ends at -1.
  set.AddRect({INT64_MAX - 10, INT64_MAX - 10, 10, 10});
  set.AddRect({INT64_MIN, INT64_MIN, INT64_MAX, 5});
  EXPECT_EQ(set.GetRects().size(), 2u);
  // This takes the right five columns over the full height of the first rectangle, so one 5 x 10
  // piece remains beside the untouched second one.
  set.RemoveRect({INT64_MAX - 5, INT64_MAX - 20, 5, 20});
  EXPECT_EQ(set.GetRects().size(), 2u);
}

TEST(BasicDirtyRectCollection, RandomAdditionsAndRemovalsMatchAPixelSet) {
  // Coarse runs scale every coordinate by 100 around negative positions, so that rectangles span
  // many grid cells; all edges stay on the coarse grid, where the pixel oracle is exact.
  constexpr int kSize = 48;
  for (long long scale : {1LL, 100LL}) {
    SCOPED_TRACE(scale);
    // The fixed seed makes failures repeatable, and creating the generator anew for each scale
    // replays the same steps on both.
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> position(0, kSize - 8), extent(1, 14), choice(0, 3),
        large(0, 9);
    const long long origin = scale == 1 ? 7 : -2400;
    for (int round = 0; round < 40; ++round) {
      BasicDirtyRectCollection set;
      // Positions go up to 40 and extents up to 14, so edges reach 54 at most and stay inside the
      // 68 cells.
      std::vector<std::vector<bool>> pixels(kSize + 20, std::vector<bool>(kSize + 20));
      for (int step = 0; step < 30; ++step) {
        long long x = position(random), y = position(random);
        long long width = large(random) == 0 ? kSize - x : extent(random);
        long long height = extent(random);
        bool remove = choice(random) == 0;
        BasicDirtyRect rect{origin + x * scale, origin + y * scale, width * scale, height * scale};
        if (remove)
          set.RemoveRect(rect);
        else
          set.AddRect(rect);
        for (long long py = y; py < y + height; ++py)
          for (long long px = x; px < x + width; ++px)
            pixels[py][px] = !remove;
        std::vector<BasicDirtyRect> coarse;
        // The stored rectangles are mapped back to the coarse grid. The remainders are checked
        // first because the integer division would silently round an edge lying between grid
        // positions.
        for (const BasicDirtyRect &stored : set.GetRects()) {
          ASSERT_EQ((stored.x - origin) % scale, 0);
          ASSERT_EQ(stored.width % scale, 0);
          coarse.push_back({(stored.x - origin) / scale, (stored.y - origin) / scale,
                            stored.width / scale, stored.height / scale});
        }
        ExpectCoversExactly(coarse, pixels);
        // A fatal assertion inside the helper returns from the helper alone, so the test has to
        // stop itself here.
        if (HasFatalFailure())
          return;
      }
    }
  }
}
