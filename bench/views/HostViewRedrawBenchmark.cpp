// The road of one redraw beside cairo: 100 NeedsDisplayInRect calls on views of a window of 2,000
// drawn views, the back end's delivery of pending display to the host view, the host's commit of
// the native UI queue and the window's display pass drawing through the host view and the Core
// Graphics back end; beside cairo repainting the same scene into a surface of the window's size
// clipped to the same rectangles.
#include "bench/support/PeerComparison.h"
#include "views/core/BaseBackedView.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"
#include "views/graphics/igColor.h"
#include "views/queues/PTPerformQueue.h"

#include <AppKit/NSWindow.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Zenth::CoordRect;

constexpr int kWidth = 800, kHeight = 600, kColumns = 50, kRows = 40, kRequests = 100;
// Redraws a timed run makes, so that a run outlasts the jitter of a loaded machine.
constexpr int kRedrawsPerRun = 10;
constexpr double kCellWidth = 16, kCellHeight = 15;

igColor colorOf(int index) {
  return {static_cast<float>(index % 7) / 7, static_cast<float>(index % 11) / 11,
          static_cast<float>(index % 13) / 13, 1};
}

class FlippedContent : public NSView {
public:
  using NSView::NSView;
  bool isFlipped() const override { return true; }
};

class RedrawTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  RedrawTopLevelView() { SetOrphaned(false); }
  ~RedrawTopLevelView() override {
    RemoveAllChildren();
    SetNativeView(nullptr);
  }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
};

// A cell of the grid: a fill and a darker frame line along its top.
class CellView : public BaseBackedView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    const CoordRect bounds = GetBounds();
    graphics->SetFillColor(fill);
    graphics->DrawRect(kDrawModeFillNonZero, bounds);
    graphics->SetFillColor({0, 0, 0, 1});
    graphics->DrawRect(kDrawModeFillNonZero, {bounds.x, bounds.y, bounds.width, 1});
  }
  igColor fill;
};

// The window's one host view: a container that wants one and holds the cells.
class ContainerView : public BaseBackedView {
public:
  ContainerView() { SetFlags(kFlagWantsNativeView, true); }
};

void BM_RoadOfOneRedrawBesideCairo(benchmark::State &state) {
  auto top = IView::Create<RedrawTopLevelView>();
  top->SetExplicitBounds({0, 0, kWidth, kHeight});
  NSRef<NSWindow *> window =
      NSObject::make<NSWindow>(NSMakeRect(0, 0, kWidth, kHeight), NSWindowStyleMaskBorderless,
                               NSBackingStoreBuffered, false);
  NSRef<FlippedContent *> content =
      NSObject::make<FlippedContent>(NSMakeRect(0, 0, kWidth, kHeight));
  window->setContentView(content.get());
  top->SetNativeView(static_cast<NSObject *>(content.get()));
  auto container = IView::Create<ContainerView>();
  container->SetFrame({0, 0, kWidth, kHeight}, CoordRect::kZero, Zenth::Coord::kZero);
  top->AddChild(container);
  std::vector<std::shared_ptr<CellView>> cells;
  for (int index = 0; index < kColumns * kRows; ++index) {
    auto cell = IView::Create<CellView>();
    cell->fill = colorOf(index);
    cell->SetFrame({(index % kColumns) * kCellWidth, (index / kColumns) * kCellHeight, kCellWidth,
                    kCellHeight},
                   CoordRect::kZero, Zenth::Coord::kZero);
    container->AddChild(cell);
    cells.push_back(cell);
  }
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  queue->commit();
  top->UpdateViewsForPendingDisplay(false);
  queue->commit();
  window->displayIfNeeded();

  // The same 100 part-cell rectangles each round, in the cells' own coordinates.
  std::mt19937 random(107);
  struct Request {
    CellView *cell;
    CoordRect rect;
  };
  std::vector<Request> requests;
  for (int request = 0; request < kRequests; ++request) {
    CellView *cell = cells[random() % cells.size()].get();
    requests.push_back({cell, {2.5, 1.5, 9, 10}});
  }

  std::vector<unsigned char> peerPixels(static_cast<size_t>(kWidth) * kHeight * 4);
  bench_support::comparePeerRates(
      state, "views: 100 display requests among 2,000 views, delivered, committed and drawn",
      "cairo repainting the scene clipped to the rects", kRedrawsPerRun, "redraws",
      [&] {
        for (int redraw = 0; redraw < kRedrawsPerRun; ++redraw) {
          for (const Request &request : requests)
            request.cell->NeedsDisplayInRect(request.rect, false);
          top->UpdateViewsForPendingDisplay(false);
          queue->commit();
          window->displayIfNeeded();
        }
      },
      [&] {
        for (int redraw = 0; redraw < kRedrawsPerRun; ++redraw) {
          cairo_surface_t *surface = cairo_image_surface_create_for_data(
              peerPixels.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
          cairo_t *cairo = cairo_create(surface);
          for (const Request &request : requests) {
            const CoordRect frame = request.cell->GetFrame();
            cairo_rectangle(cairo, frame.x.Value() + request.rect.x.Value(),
                            frame.y.Value() + request.rect.y.Value(), request.rect.width.Value(),
                            request.rect.height.Value());
          }
          cairo_clip(cairo);
          for (int index = 0; index < kColumns * kRows; ++index) {
            const igColor fill = colorOf(index);
            const double x = (index % kColumns) * kCellWidth, y = (index / kColumns) * kCellHeight;
            cairo_set_source_rgba(cairo, fill.red, fill.green, fill.blue, fill.alpha);
            cairo_rectangle(cairo, x, y, kCellWidth, kCellHeight);
            cairo_fill(cairo);
            cairo_set_source_rgb(cairo, 0, 0, 0);
            cairo_rectangle(cairo, x, y, kCellWidth, 1);
            cairo_fill(cairo);
          }
          cairo_destroy(cairo);
          cairo_surface_destroy(surface);
        }
      },
      9);
  // The window's picture shows at each request's centre what cairo painted there, and so it does
  // at every pixel wholly inside a request (cairo's clip covers its edge pixels only in part).
  cairo_surface_t *backing = window->backingSurface();
  cairo_surface_flush(backing);
  const unsigned char *ours = cairo_image_surface_get_data(backing);
  const int ourStride = cairo_image_surface_get_stride(backing);
  auto samePixel = [&](int x, int y) {
    return std::equal(ours + y * ourStride + x * 4, ours + y * ourStride + x * 4 + 4,
                      peerPixels.data() + (y * kWidth + x) * 4);
  };
  int matching = 0, differing = 0;
  for (const Request &request : requests) {
    const CoordRect frame = request.cell->GetFrame();
    matching +=
        samePixel(static_cast<int>(frame.x.Value() + 7), static_cast<int>(frame.y.Value() + 7));
    const double left = frame.x.Value() + request.rect.x.Value();
    const double top = frame.y.Value() + request.rect.y.Value();
    for (int y = static_cast<int>(std::ceil(top));
         y < static_cast<int>(std::floor(top + request.rect.height.Value())); ++y)
      for (int x = static_cast<int>(std::ceil(left));
           x < static_cast<int>(std::floor(left + request.rect.width.Value())); ++x)
        differing += !samePixel(x, y);
  }
  state.counters["centres_matching_peer"] = matching;
  state.counters["pixels_inside_requests_differing"] = differing;
}
BENCHMARK(BM_RoadOfOneRedrawBesideCairo)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
