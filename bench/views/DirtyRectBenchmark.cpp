// Adding 10,000 random small rectangles to the dirty-rect sets and reading them back.
#include "views/core/BasicDirtyRectCollection.h"
#include "views/core/BinnedDirtyRectCollection.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

struct SmallRect {
  long long x, y, width, height;
};

// Small invalidations (1 to 32 units a side) scattered over a 2048 x 2048 window.
std::vector<SmallRect> RandomSmallRects(int count) {
  // The seed is fixed, so both benchmarks below are handed the same rectangles, and so is every
  // iteration.
  std::mt19937 random(42);
  // The largest position is 2015 and the largest extent 32, so the far edge is at most 2015 + 32 =
  // 2047 and no rectangle leaves the window.
  std::uniform_int_distribution<long long> position(0, 2047 - 32), extent(1, 32);
  std::vector<SmallRect> rects;
  // Braced initialisers are evaluated left to right, so the four draws are taken as x, y, width,
  // height.
  for (int index = 0; index < count; ++index)
    rects.push_back({position(random), position(random), extent(random), extent(random)});
  return rects;
}

void BM_BasicDirtyRectCollection_Add10000AndRead(benchmark::State &state) {
  std::vector<SmallRect> rects = RandomSmallRects(10000);
  std::size_t listed = 0;
  for (auto _ : state) {
    // A fresh set per iteration keeps earlier rectangles out of the result; its construction and
    // destruction are timed too.
    BasicDirtyRectCollection set;
    for (const SmallRect &rect : rects)
      set.AddRect({rect.x, rect.y, rect.width, rect.height});
    std::vector<BasicDirtyRect> result = set.GetRects();
    listed = result.size();
    benchmark::DoNotOptimize(result.data());
  }
  state.counters["rects_out"] = static_cast<double>(listed);
}
BENCHMARK(BM_BasicDirtyRectCollection_Add10000AndRead)->Unit(benchmark::kMillisecond);

void BM_BinnedDirtyRectCollection_Add10000AndReadOptimised(benchmark::State &state) {
  std::vector<SmallRect> rects = RandomSmallRects(10000);
  std::size_t listed = 0;
  for (auto _ : state) {
    BinnedDirtyRectCollection collection;
    for (const SmallRect &rect : rects) {
      // This type takes inclusive far corners, hence the minus one: x = 10 with width 5 ends at
      // 14.
      BinnedDirtyRect adding{rect.x, rect.y, rect.x + rect.width - 1, rect.y + rect.height - 1};
      collection.Add_Rect(&adding);
    }
    Zenth::CoordRectQuickList list;
    collection.GetDirtyRects(list);
    listed = list.GetCount();
    benchmark::DoNotOptimize(&list[0]);
  }
  state.counters["rects_out"] = static_cast<double>(listed);
}
BENCHMARK(BM_BinnedDirtyRectCollection_Add10000AndReadOptimised)->Unit(benchmark::kMillisecond);

} // namespace
