// The clip view: a source shown through the shape its DrawView fills, rendered by the pass through
// the Core Graphics back end beside cairo clipping the same way (in place, scaled and turned, and
// in a pass with a transform of its own), and what it does without a source or with a hidden one.
// The PNGs are kept in build/rendering/clip-view.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "views/core/ClipView.h"
#include "views/graphics/CGGraphics.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tbx_test::Raster;
using Zenth::Coord3x3Matrix;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/clip-view";
constexpr int kWidth = 120, kHeight = 90;
const igColor kBlue{0.1f, 0.2f, 0.9f, 1}, kRed{0.9f, 0.1f, 0.1f, 1};

// In the clip view's units: R1 lies apart from R2 and R3, so what shows is R1 and R2 x R3.
const CoordRect kR1(0, 0, 20, 20), kR2(30, 10, 50, 40), kR3(40, 30, 50, 30);

// Fills R1, clips to R2 and fills R3.
class ShapeView : public ClipView {
public:
  void DrawView(IGraphics *graphics, const CoordRect &rect) override {
    drawnRect = rect;
    graphics->SetFillColor(igColor::kBlack);
    graphics->DrawRect(kDrawModeFillNonZero, kR1);
    graphics->IntersectClipRect(kR2);
    graphics->DrawRect(kDrawModeFillNonZero, kR3);
  }
  using ClipView::GetSourceView_private;
  CoordRect drawnRect;
};

// A source that fills only a part of itself, so that drawing it under a transform twice shows.
class PartSource : public BaseBackedView {
public:
  static constexpr Zenth::Coord kLeft = 35, kTop = 25, kWidth = 30, kHeight = 20;
  void DrawView(IGraphics *graphics, const CoordRect &) override {
    graphics->SetFillColor(kBlue);
    graphics->DrawRect(kDrawModeFillNonZero, {kLeft, kTop, kWidth, kHeight});
  }
};

// A window holding the clip view, whose source (blue, filling the clip view) holds a red child.
struct Scene {
  Scene() {
    top = TestTopLevelView::Make({0, 0, kWidth, kHeight});
    clip = IView::Create<ShapeView>();
    clip->SetFrame({10, 10, 100, 70}, CoordRect::kZero, Zenth::Coord::kZero);
    source = RenderProbe::Make("source", {0, 0, 100, 70}, kBlue);
    inner = RenderProbe::Make("inner", {50, 35, 40, 30}, kRed);
    source->AddChild(inner);
    clip->Init(source.get());
    top->AddChild(clip);
  }

  std::shared_ptr<TestTopLevelView> top;
  std::shared_ptr<ShapeView> clip;
  std::shared_ptr<RenderProbe> source, inner;
};

// The window drawn by the pass, under the pass's transform when there is one.
Raster RenderScene(Scene &scene, const Coord3x3Matrix *passTransform = nullptr, int side = 1) {
  Raster raster(kWidth * side, kHeight * side);
  CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
  Zenth::CoordRectQuickList whole;
  whole.Append({0, 0, kWidth, kHeight});
  ViewRenderContext context(passTransform);
  context.backEnd = scene.top.get();
  scene.top->UpdateRectListToAncestor(scene.top.get(), &graphics, whole, context);
  return raster;
}

void Transform(cairo_t *cairo, const Coord3x3Matrix &m) {
  cairo_matrix_t matrix;
  cairo_matrix_init(&matrix, m.m0.Value(), m.m3.Value(), m.m1.Value(), m.m4.Value(), m.m2.Value(),
                    m.m5.Value());
  cairo_transform(cairo, &matrix);
}

void AddRect(cairo_t *cairo, const CoordRect &rect) {
  cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
}

void Fill(cairo_t *cairo, const CoordRect &rect, const igColor &color) {
  cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
  AddRect(cairo, rect);
  cairo_fill(cairo);
}

// cairo clipping as the shape says (even-odd R1 with R2, then R1 with R3) and filling the source,
// and its child when asked, under the clip view's transform in the window and the pass's.
Raster Reference(const Coord3x3Matrix &clipToWindow, bool withChild,
                 const Coord3x3Matrix &pass = Coord3x3Matrix::kIdentity, int side = 1,
                 const CoordRect &sourceFill = {0, 0, 100, 70}) {
  Raster raster(kWidth * side, kHeight * side);
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  Transform(cairo, pass);
  AddRect(cairo, {0, 0, kWidth, kHeight});
  cairo_clip(cairo);
  Transform(cairo, clipToWindow);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  for (const CoordRect &second : {kR2, kR3}) {
    AddRect(cairo, kR1);
    AddRect(cairo, second);
    cairo_clip(cairo);
  }
  Fill(cairo, sourceFill, kBlue);
  if (withChild)
    Fill(cairo, {50, 35, 40, 30}, kRed);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

TEST(ClipViewTest, ShowsItsSourceThroughTheShapeItsDrawViewFills) {
  Scene scene;
  const Coord3x3Matrix placed = scene.clip->GetTransformToView(scene.top.get());
  Raster plain = RenderScene(scene);
  EXPECT_TRUE(tbx_test::renderingsMatch(plain, Reference(placed, false), 2, kPictures, "plain"));
  // R1 and the part of R3 inside R2, nothing else; the source's child is not drawn.
  EXPECT_EQ(plain.pixel(15, 15) >> 24, 0xFFu);
  EXPECT_EQ(plain.pixel(65, 50) >> 24, 0xFFu);
  EXPECT_EQ(plain.pixel(45, 15), 0u);
  EXPECT_EQ(plain.pixel(95, 65), 0u);
  EXPECT_EQ(scene.inner->draws, 0);
  // The shape was asked for the update rectangle in the clip view's units.
  EXPECT_EQ(scene.clip->drawnRect, CoordRect(-10, -10, kWidth, kHeight));

  scene.clip->SetRenderFullSourceViewHierarchy(true);
  EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene), Reference(placed, true), 2, kPictures,
                                        "full-hierarchy"));
  EXPECT_GT(scene.inner->draws, 0);
}

TEST(ClipViewTest, FollowsItsTransformAndThePassTransformOnce) {
  Scene scene;
  // Turned by 10 degrees and drawn at four fifths of its size.
  scene.clip->SetFrame({15, 5, 80, 56}, {0, 0, 100, 70}, 10);
  const Coord3x3Matrix turned = scene.clip->GetTransformToView(scene.top.get());
  ASSERT_NE(turned.m1.Value(), 0);
  EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene), Reference(turned, false), 2, kPictures,
                                        "turned"));

  // A pass that draws the window twice as large and moved: the source shows once, in the clip.
  scene.clip->SetFrame({10, 10, 100, 70}, CoordRect::kZero, Zenth::Coord::kZero);
  const Coord3x3Matrix placed = scene.clip->GetTransformToView(scene.top.get());
  Coord3x3Matrix pass = Coord3x3Matrix::CreateAffineScale(2, 2);
  pass.m2 = 5;
  pass.m5 = 3;
  EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene, &pass, 2),
                                        Reference(placed, false, pass, 2), 2, kPictures,
                                        "pass-transform"));
  scene.clip->SetRenderFullSourceViewHierarchy(true);
  EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene, &pass, 2),
                                        Reference(placed, true, pass, 2), 2, kPictures,
                                        "pass-transform-full-hierarchy"));

  // A source drawn twice under the pass's transform would land elsewhere.
  std::shared_ptr<PartSource> part = IView::Create<PartSource>();
  part->SetFrame({0, 0, 100, 70}, CoordRect::kZero, Zenth::Coord::kZero);
  scene.clip->Init(part.get());
  scene.clip->SetRenderFullSourceViewHierarchy(false);
  EXPECT_TRUE(tbx_test::renderingsMatch(
      RenderScene(scene, &pass, 2),
      Reference(placed, false, pass, 2,
                {PartSource::kLeft, PartSource::kTop, PartSource::kWidth, PartSource::kHeight}),
      2, kPictures, "pass-transform-part"));
}

TEST(ClipViewTest, WithoutADrawableSourceDrawsNothingOfIt) {
  Scene scene;
  const CoordRect whole(0, 0, kWidth, kHeight);
  ViewRenderContext context;
  RecordingGraphics graphics;

  // Hidden, or drawing no content: the clip and the state bracket still happen.
  for (bool hidden : {true, false}) {
    scene.source->SetVisible(!hidden);
    scene.source->SetDoesDrawContent(hidden);
    graphics.Reset();
    scene.clip->RenderToAncestor(scene.top.get(), &graphics, whole, context);
    EXPECT_EQ(graphics.Lines("draw"), std::vector<std::string>()) << hidden;
    EXPECT_EQ(graphics.Lines("push").size(), 1u);
    EXPECT_EQ(graphics.Lines("pop").size(), 1u);
    EXPECT_EQ(graphics.depth, 0);
  }
  EXPECT_EQ(scene.source->draws, 0);

  // Gone: nothing at all.
  scene.source->RemoveFromParent();
  std::weak_ptr<RenderProbe> gone = scene.source;
  scene.source.reset();
  scene.inner.reset();
  ASSERT_TRUE(gone.expired());
  EXPECT_FALSE(scene.clip->GetSourceView_private());
  graphics.Reset();
  scene.clip->RenderToAncestor(scene.top.get(), &graphics, whole, context);
  EXPECT_TRUE(graphics.log.empty());
}

TEST(ClipViewTest, AlwaysDrawsContentAndMeasuresOnlyWhatItsViewsShow) {
  Scene scene;
  scene.clip->SetDoesDrawContent(false);
  EXPECT_TRUE(scene.clip->DoesDrawContent());
  Coord3x3Matrix zero;
  zero.m0 = 0;
  zero.m4 = 0;
  EXPECT_EQ(scene.clip->GetViewToImageTransform(), zero);

  // A child clipped by its parent adds nothing; one that is not does.
  auto outside = RenderProbe::Make("outside", {90, 60, 30, 30});
  scene.source->AddChild(outside);
  CoordRect bounds;
  scene.clip->GetBoundsForFullViewHierarchy(scene.source.get(), bounds, scene.source.get());
  EXPECT_EQ(bounds, CoordRect(0, 0, 100, 70));
  outside->SetClippedByParent(false);
  bounds = CoordRect();
  scene.clip->GetBoundsForFullViewHierarchy(scene.source.get(), bounds, scene.source.get());
  EXPECT_EQ(bounds, CoordRect(0, 0, 120, 90));

  // In the top-most view's terms when the reference is a top-level view.
  auto beyond = RenderProbe::Make("beyond", {100, 80, 40, 40});
  beyond->SetClippedByParent(false);
  scene.top->AddChild(beyond);
  bounds = CoordRect();
  scene.clip->GetBoundsForFullViewHierarchy(scene.top.get(), bounds, scene.top.get());
  EXPECT_EQ(bounds, CoordRect(0, 0, 140, 120));
}

} // namespace
