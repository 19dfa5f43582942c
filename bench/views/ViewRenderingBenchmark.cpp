// The rendering pass beside its nearest peers, alternating on the same data: a pass over a tree of
// 10,000 views for 100 small update rectangles beside the same tree drawn once in full, into a
// graphics that only counts; and redrawing 100 small invalidations of a window of 2,000 filled
// views, gathered by the binned dirty-region manager and drawn through the Core Graphics back end,
// beside cairo repainting the same scene clipped to a pixman region of the same rectangles.
#include "bench/support/PeerComparison.h"
#include "views/core/BaseBackedView.h"
#include "views/core/BinnedDirtyRegionManager.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/NullGraphics.h"

#include <cairo.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

using Zenth::CoordRect;

class RenderingBenchTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  RenderingBenchTopLevelView() { SetOrphaned(false); }
  // The children are detached while the object is still a RenderingBenchTopLevelView. Once this
  // body ends, virtual calls resolve to the base classes and the overrides below no longer apply.
  ~RenderingBenchTopLevelView() override { RemoveAllChildren(); }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
};

// A view that fills its bounds with its colour.
class FilledView : public BaseBackedView {
public:
  // The rectangle to update is ignored and the whole bounds are filled, leaving any clipping to
  // the graphics. One call makes exactly one DrawRect, which is why CountingGraphics can count
  // views by counting rectangles.
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    graphics->SetFillColor(color);
    graphics->DrawRect(kDrawModeFillNonZero, GetBounds());
  }
  igColor color = igColor::kBlack;
};

// Counts what it is asked to draw, and nothing else.
class CountingGraphics : public NullGraphics {
public:
  void DrawRect(int, const CoordRect &) override { ++rects; }
  std::size_t rects = 0;
};

template <class View> std::shared_ptr<View> Placed(const CoordRect &frame) {
  std::shared_ptr<View> view = IView::Create<View>();
  view->SetFrame(frame, CoordRect::kZero, Zenth::Coord::kZero);
  return view;
}

// The third colour is translucent, so where views overlap the result depends on their order. Both
// sides therefore have to paint in the same order.
const igColor kPalette[4] = {
    {0.9f, 0.2f, 0.1f, 1}, {0.1f, 0.6f, 0.2f, 1}, {0.2f, 0.3f, 0.9f, 0.8f}, {0.5f, 0.5f, 0.5f, 1}};

void BM_PassFor100UpdateRectsOver10000Views(benchmark::State &state) {
  // A 1000 x 1000 window of 10 x 10 panels of 10 x 10 cells.
  auto top = IView::Create<RenderingBenchTopLevelView>();
  top->SetExplicitBounds({0, 0, 1000, 1000});
  for (int panel = 0; panel < 100; ++panel) {
    // Panels sit at a pitch of 100 with a gap of 4 between them: panel 37 is column 7, row 3, so
    // it starts at (702, 302) and ends at (798, 398).
    auto view = Placed<FilledView>({(panel % 10) * 100 + 2.0, (panel / 10) * 100 + 2.0, 96, 96});
    top->AddChild(view);
    // Cells have a pitch of 9.6 and a side of 7.6. The last one ends at 9 * 9.6 + 1 + 7.6 = 95,
    // inside the panel's 96.
    for (int cell = 0; cell < 100; ++cell)
      view->AddChild(Placed<FilledView>({(cell % 10) * 9.6 + 1, (cell / 10) * 9.6 + 1, 7.6, 7.6}));
  }
  std::mt19937 random(5);
  // Corners stop at 980 so that a 20 x 20 rectangle stays within the 1000 x 1000 root.
  std::uniform_real_distribution<double> corner(0, 980);
  Zenth::CoordRectQuickList small, whole;
  for (int index = 0; index < 100; ++index)
    small.Append({corner(random), corner(random), 20, 20});
  whole.Append({0, 0, 1000, 1000});

  // Twenty passes a run, so that a run outlasts the noise of a busy machine.
  constexpr int kPasses = 20;
  // Both counters live outside the lambdas and are never reset, so they add up over all runs and
  // are divided by the number of passes at the end.
  CountingGraphics ours, peer;
  bench_support::comparePeerRates(
      state, "views: pass for 100 update rects over 10,000 views",
      "the same tree drawn once in full", kPasses, "passes",
      [&] {
        for (int pass = 0; pass < kPasses; ++pass)
          top->UpdateRectListToAncestor(top.get(), &ours, small);
      },
      [&] {
        for (int pass = 0; pass < kPasses; ++pass)
          top->UpdateRectListToAncestor(top.get(), &peer, whole);
      },
      15);
  // Views drawn by one pass of each.
  const double passes = kPasses * (1 + 15);
  state.counters["drawn_for_100_rects"] = static_cast<double>(ours.rects) / passes;
  state.counters["drawn_in_full"] = static_cast<double>(peer.rects) / passes;
}
BENCHMARK(BM_PassFor100UpdateRectsOver10000Views)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_RedrawOf100InvalidationsIn2000Views(benchmark::State &state) {
  constexpr int kWidth = 1024, kHeight = 768;
  // 50 panels of 40 filled views each, in a 10 x 5 grid.
  auto top = IView::Create<RenderingBenchTopLevelView>();
  top->SetExplicitBounds({0, 0, kWidth, kHeight});
  std::mt19937 random(9);
  // An offset of up to 80 plus a size of up to 40 can pass the panel's width of 102.4, and 120 +
  // 40 can pass its height of 153.6. Cells overlap one another and can reach beyond their panel.
  std::uniform_real_distribution<double> offset(0, 80), size(8, 40);
  std::vector<CoordRect> filled;
  std::vector<igColor> colors;
  for (int panel = 0; panel < 50; ++panel) {
    // Panel 27 is column 7, row 2, and starts at (716.8, 307.2).
    const double panelX = (panel % 10) * 102.4, panelY = (panel / 10) * 153.6;
    auto container = Placed<BaseBackedView>({panelX, panelY, 102.4, 153.6});
    // The containers only group the cells. They paint nothing, so the cairo side can leave them
    // out.
    container->SetDoesDrawContent(false);
    top->AddChild(container);
    for (int cell = 0; cell < 40; ++cell) {
      CoordRect frame{offset(random), offset(random) * 1.5, size(random), size(random)};
      auto view = Placed<FilledView>(frame);
      view->color = kPalette[filled.size() % 4];
      container->AddChild(view);
      // The peer has no tree, so each frame is stored in window coordinates, the panel's origin
      // added. The order is that of insertion, panel by panel and cell by cell, and colors runs
      // parallel to it by index.
      filled.push_back({panelX + frame.x, panelY + frame.y, frame.width, frame.height});
      colors.push_back(view->color);
    }
  }
  // Sides reach at most 30, so corners that stop 30 short of the far edges keep every invalidation
  // inside the window.
  std::uniform_real_distribution<double> x(0, kWidth - 30), y(0, kHeight - 30), side(4, 30);
  std::vector<CoordRect> invalidations;
  for (int index = 0; index < 100; ++index)
    invalidations.push_back({x(random), y(random), side(random), side(random)});

  // The manager outlives the single run, so each run has to close its BeginUpdate with EndUpdate
  // before the next one adds its rectangles.
  BinnedDirtyRegionManager manager;
  std::vector<std::uint32_t> ourPixels(kWidth * kHeight), peerPixels(kWidth * kHeight);
  std::size_t updateRects = 0, regionRects = 0;
  bench_support::comparePeerRates(
      state, "views: redraw of 100 invalidations in 2,000 views",
      "cairo clipped to a pixman region", 1, "redraws",
      [&] {
        for (const CoordRect &rect : invalidations)
          manager.AddDirtyRegion(top.get(), rect, true);
        // The commands are used only between BeginUpdate and EndUpdate, and all invalidations must
        // have been added before, since this call turns what was gathered into the lists drawn
        // below.
        ScreenUpdateCommands *commands = manager.BeginUpdate(top.get());
        CGGraphics graphics(ourPixels.data(), kWidth, kHeight, kWidth * 4, false);
        for (int index = 0; index < commands->NumCommands(); ++index) {
          // The cast is unchecked: it relies on the manager issuing nothing but dirty-rectangle
          // commands for this root.
          const auto *update = static_cast<const SUC_UpdateDirtyRects *>((*commands)[index]);
          updateRects = update->rects.GetCount();
          top->UpdateRectListToAncestor(top.get(), &graphics, update->rects);
        }
        manager.EndUpdate(top.get());
      },
      [&] {
        pixman_region32_t region;
        pixman_region32_init(&region);
        for (const CoordRect &rect : invalidations) {
          // The same whole pixels the manager dirties.
          int left = static_cast<int>(rect.x.Floor().Value());
          int topEdge = static_cast<int>(rect.y.Floor().Value());
          // The edges are rounded outwards, not the width. With x 10.7 and width 5.5 the right
          // edge is 16.2, so the box runs from 10 to 17, 7 pixels wide; rounding the width alone
          // would give 6 and lose the last column.
          int right = static_cast<int>(rect.Right().Ceil().Value());
          int bottom = static_cast<int>(rect.Bottom().Ceil().Value());
          // The region is both source and destination, which pixman allows. Overlapping rectangles
          // merge, so the boxes read back are disjoint and their count can differ from 100.
          pixman_region32_union_rect(&region, &region, left, topEdge, right - left,
                                     bottom - topEdge);
        }
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kWidth,
            kHeight, kWidth * 4);
        cairo_t *cairo = cairo_create(surface);
        int count = 0;
        // The boxes point into the region's own storage, so the region is finished only after the
        // last use of them.
        const pixman_box32_t *boxes = pixman_region32_rectangles(&region, &count);
        regionRects = static_cast<std::size_t>(count);
        for (int index = 0; index < count; ++index)
          cairo_rectangle(cairo, boxes[index].x1, boxes[index].y1,
                          boxes[index].x2 - boxes[index].x1, boxes[index].y2 - boxes[index].y1);
        // All boxes have to be in the path before this one clip. Clipping box by box would
        // intersect them, and disjoint boxes would leave nothing to draw.
        cairo_clip(cairo);
        // All 2,000 views are handed to cairo, even those wholly outside the clip; nothing is
        // culled beforehand.
        for (std::size_t index = 0; index < filled.size(); ++index) {
          const igColor &color = colors[index];
          cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
          const CoordRect &rect = filled[index];
          cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(),
                          rect.height.Value());
          // Filling also clears the path, so the next rectangle starts from an empty one.
          cairo_fill(cairo);
        }
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
        pixman_region32_fini(&region);
      },
      15);
  state.counters["update_rects"] = static_cast<double>(updateRects);
  state.counters["region_rects"] = static_cast<double>(regionRects);
}
BENCHMARK(BM_RedrawOf100InvalidationsIn2000Views)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
