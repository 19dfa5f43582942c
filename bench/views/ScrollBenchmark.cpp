// Scrolling a long document beside repainting it: 1,000 scrolls by 10 units of a 10,000-row
// document in an 800 x 600 viewport, where a scroll view's content view invalidates only the strip
// each scroll exposes, the window's pixels move up as a screen scroll moves them, and the strip
// is redrawn through the Core Graphics back end; beside cairo repainting the whole viewport of the
// same rows for each scroll.
#include "bench/support/PeerComparison.h"
#include "views/core/BaseBackedView.h"
#include "views/core/CVScrollableContent.h"
#include "views/core/ITopLevelViewBackEnd.h"
#include "views/core/ScrollView.h"
#include "views/graphics/CGGraphics.h"

#include <AppKit/NSView.h>
#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Zenth::CoordRect;

constexpr int kWidth = 800, kHeight = 600, kRows = 10'000, kScrolls = 1'000;
constexpr double kRowHeight = 20, kStep = 10;

const igColor kRowColors[2] = {{0.95f, 0.95f, 0.97f, 1}, {0.85f, 0.88f, 0.95f, 1}};
const igColor kRuleColor{0.6f, 0.6f, 0.65f, 1};

// A window, hosted by an AppKit view, that keeps the rectangles its views ask to have redrawn.
class ScrollBenchTopLevelView : public BaseBackedView, public ITopLevelViewBackEnd {
public:
  ScrollBenchTopLevelView() : hostView_(NSObject::make<NSView>(NSMakeRect(0, 0, kWidth, kHeight))) {
    SetOrphaned(false);
    SetNativeView(hostView_.get());
  }
  ~ScrollBenchTopLevelView() override { RemoveAllChildren(); }
  Pictor *GetOwningPictor() override { return GetPictor(); }
  ITopLevelViewBackEnd *GetTopMostViewBackEnd() override { return this; }
  const ITopLevelViewBackEnd *GetTopMostViewBackEnd() const override { return this; }
  void RegisterViewForDisplayNotification(IView *, const CoordRect &rect) override {
    dirty.Append(rect);
  }
  Zenth::CoordRectQuickList dirty;

private:
  NSRef<NSView *> hostView_;
};

// Draws the rows that meet the rectangle asked for: a fill and a rule under each, as a list does.
class RowsDocumentView : public BaseBackedView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &rect) override {
    const int first = std::max(0, static_cast<int>(rect.y.Value() / kRowHeight));
    const int last = std::min(kRows - 1, static_cast<int>(rect.Bottom().Value() / kRowHeight));
    for (int row = first; row <= last; ++row) {
      graphics->SetFillColor(kRowColors[row % 2]);
      graphics->DrawRect(kDrawModeFillNonZero, {0, row * kRowHeight, kWidth, kRowHeight});
      graphics->SetFillColor(kRuleColor);
      graphics->DrawRect(kDrawModeFillNonZero, {0, row * kRowHeight + kRowHeight - 1, kWidth, 1});
    }
  }
};

// A host that shows the rows without scrollers and scrolls both axes through the library.
class RowsScrollDelegate : public IScrollViewDelegate {
public:
  std::shared_ptr<IViewScroller> CreateScroller(IViewScrollTarget *,
                                                IViewScroller::Orientation) override {
    return nullptr;
  }
  std::shared_ptr<IScrollableContentView>
  CreateContentView(IView *document, IScrollableContentViewDelegate *contentDelegate) override {
    auto content = IView::Create<CVScrollableContent>();
    content->Init(document, contentDelegate);
    return content;
  }
  bool AllowInteractiveScrolling() override { return true; }
  bool IsHorizontalScrollHandledExternally() override { return false; }
  bool IsVerticalScrollHandledExternally() override { return false; }
  void ScrollExternally(const Zenth::CoordPoint &) override {}
  void OnAboutToScrollInteractively() override {}
  void OnScrollPositionChanged() override {}
  void OnSubviewsRepositioned() override {}
  Zenth::CoordPoint GetLineScrollAmount() override { return {kStep, kStep}; }
  Zenth::CoordPoint GetPageScrollOverlap() override { return {0, 0}; }
  bool HasScroller(IViewScroller::Orientation) override { return false; }
};

void BM_ScrollExposedOnlyBesideFullRepaint(benchmark::State &state) {
  auto top = IView::Create<ScrollBenchTopLevelView>();
  top->SetExplicitBounds({0, 0, kWidth, kHeight});
  RowsScrollDelegate delegate;
  auto scrollView = IView::Create<ScrollView>();
  auto document = IView::Create<RowsDocumentView>();
  scrollView->Init(&delegate, true, document.get(), false, {}, {});
  scrollView->SetFrame({0, 0, kWidth, kHeight}, CoordRect::kZero, Zenth::Coord::kZero);
  top->AddChild(scrollView);
  scrollView->SetDocumentBounds({0, 0, kWidth, kRows * kRowHeight});

  std::vector<std::uint32_t> ourPixels(kWidth * kHeight), peerPixels(kWidth * kHeight);
  CGGraphics graphics(ourPixels.data(), kWidth, kHeight, kWidth * 4, false);
  top->dirty.Clear();
  Zenth::CoordRectQuickList whole;
  whole.Append({0, 0, kWidth, kHeight});
  top->UpdateRectListToAncestor(top.get(), &graphics, whole);

  double peerPosition = 0;
  std::size_t redrawnRects = 0;
  bench_support::comparePeerRates(
      state, "views: 1,000 scrolls by 10 of 10,000 rows in 800 x 600",
      "cairo repainting the viewport", kScrolls, "scrolls",
      [&] {
        for (int scroll = 0; scroll < kScrolls; ++scroll) {
          // Wrap before the end, as a reader going back to the top would.
          if (scrollView->GetCurScrollPos().y + kStep > scrollView->GetMaxScrollPos().y)
            scrollView->ScrollTo({0, 0}, false);
          top->dirty.Clear();
          scrollView->Scroll(Zenth::CoordPoint(0, kStep), false);
          // The screen moves what stays visible up by the step.
          const int rows = static_cast<int>(kStep);
          std::memmove(ourPixels.data(), ourPixels.data() + rows * kWidth,
                       (kHeight - rows) * kWidth * sizeof(std::uint32_t));
          redrawnRects = top->dirty.GetCount();
          top->UpdateRectListToAncestor(top.get(), &graphics, top->dirty);
        }
      },
      [&] {
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kWidth,
            kHeight, kWidth * 4);
        cairo_t *cairo = cairo_create(surface);
        for (int scroll = 0; scroll < kScrolls; ++scroll) {
          peerPosition += kStep;
          if (peerPosition > kRows * kRowHeight - kHeight)
            peerPosition = 0;
          const int first = static_cast<int>(peerPosition / kRowHeight);
          const int last =
              std::min(kRows - 1, static_cast<int>((peerPosition + kHeight) / kRowHeight));
          for (int row = first; row <= last; ++row) {
            const double y = row * kRowHeight - peerPosition;
            const igColor &fill = kRowColors[row % 2];
            cairo_set_source_rgba(cairo, fill.red, fill.green, fill.blue, fill.alpha);
            cairo_rectangle(cairo, 0, y, kWidth, kRowHeight);
            cairo_fill(cairo);
            cairo_set_source_rgba(cairo, kRuleColor.red, kRuleColor.green, kRuleColor.blue,
                                  kRuleColor.alpha);
            cairo_rectangle(cairo, 0, y + kRowHeight - 1, kWidth, 1);
            cairo_fill(cairo);
          }
        }
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      },
      7);
  state.counters["rects_redrawn_per_scroll"] = static_cast<double>(redrawnRects);
  // The moved and redrawn window equals the same place drawn in full.
  std::vector<std::uint32_t> fullPixels(kWidth * kHeight);
  CGGraphics full(fullPixels.data(), kWidth, kHeight, kWidth * 4, false);
  top->UpdateRectListToAncestor(top.get(), &full, whole);
  state.counters["equals_full_redraw"] = fullPixels == ourPixels ? 1 : 0;
}
BENCHMARK(BM_ScrollExposedOnlyBesideFullRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
