// A clip view showing a 1024 x 1024 source (a gradient) through a shape of 50 rectangles, drawn
// through the Core Graphics back end, beside cairo clipping to the same 50 rectangles and painting
// the same gradient. What the clip view adds is its shape drawn into a clip graphics, the command
// tree and the clip intersections it replays.
#include "bench/support/PeerComparison.h"

#include "views/core/BaseBackedView.h"
#include "views/core/ClipView.h"
#include "views/graphics/CGGraphics.h"

#include <cairo.h>

#include <cstdint>
#include <vector>

namespace {

using Zenth::CoordRect;

constexpr int kSide = 1024;
constexpr int kClips = 100;

// Ten columns by five rows of rectangles that do not touch.
std::vector<CoordRect> shape() {
  std::vector<CoordRect> rects;
  for (int row = 0; row < 5; ++row)
    for (int column = 0; column < 10; ++column)
      rects.push_back({column * 102.0 + 5, row * 204.0 + 10, 90, 180});
  return rects;
}

const std::vector<CoordRect> kShape = shape();

class ShapeClipView : public ClipView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    for (const CoordRect &rect : kShape)
      graphics->DrawRect(kDrawModeFillNonZero, rect);
  }
};

class GradientView : public BaseBackedView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    igGradient gradient;
    gradient.AddColorStop({0.9f, 0.2f, 0.1f, 1}, 0);
    gradient.AddColorStop({0.1f, 0.3f, 0.9f, 1}, 1);
    graphics->SetGradient(kLinearGradient, gradient, {0, 0}, {kSide, kSide});
    graphics->DrawLinearGradientRect(kDrawModeFillNonZero, GetBounds());
  }
};

void clipViewThroughFiftyRects(benchmark::State &state) {
  const CoordRect whole(0, 0, kSide, kSide);
  std::shared_ptr<ShapeClipView> clip = IView::Create<ShapeClipView>();
  clip->SetFrame(whole, CoordRect::kZero, Zenth::Coord::kZero);
  std::shared_ptr<GradientView> source = IView::Create<GradientView>();
  source->SetFrame(whole, CoordRect::kZero, Zenth::Coord::kZero);
  clip->Init(source.get());
  std::vector<std::uint32_t> ourPixels(kSide * kSide), peerPixels(kSide * kSide);
  bench_support::comparePeerRates(
      state, "ClipView: 100 renderings of 1024 x 1024 through 50 rectangles",
      "cairo clip and paint", kClips, "clips",
      [&] {
        CGGraphics graphics(ourPixels.data(), kSide, kSide, kSide * 4, false);
        ViewRenderContext context;
        for (int index = 0; index < kClips; ++index)
          clip->RenderToAncestor(clip.get(), &graphics, whole, context);
      },
      [&] {
        cairo_surface_t *surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char *>(peerPixels.data()), CAIRO_FORMAT_ARGB32, kSide, kSide,
            kSide * 4);
        cairo_t *cairo = cairo_create(surface);
        cairo_pattern_t *gradient = cairo_pattern_create_linear(0, 0, kSide, kSide);
        cairo_pattern_add_color_stop_rgba(gradient, 0, 0.9, 0.2, 0.1, 1);
        cairo_pattern_add_color_stop_rgba(gradient, 1, 0.1, 0.3, 0.9, 1);
        for (int index = 0; index < kClips; ++index) {
          cairo_save(cairo);
          cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
          for (const CoordRect &rect : kShape)
            cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(),
                            rect.height.Value());
          cairo_clip(cairo);
          cairo_set_source(cairo, gradient);
          cairo_rectangle(cairo, 0, 0, kSide, kSide);
          cairo_fill(cairo);
          cairo_restore(cairo);
        }
        cairo_pattern_destroy(gradient);
        cairo_destroy(cairo);
        cairo_surface_destroy(surface);
      });
  clip->SetSourceView(nullptr);
}
BENCHMARK(clipViewThroughFiftyRects)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
