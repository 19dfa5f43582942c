// A small view tree drawn by the rendering pass through the Core Graphics back end into a bitmap,
// at one and two pixels a unit, for the whole window and for a list of update rectangles, beside
// cairo filling the same rectangles where they must land. The PNGs are kept in
// build/rendering/views-core.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "views/graphics/CGGraphics.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tbx_test::Raster;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/views-core";
constexpr int kWidth = 120, kHeight = 90;

const igColor kRed{0.9f, 0.1f, 0.1f, 1}, kBlue{0.1f, 0.2f, 0.9f, 1}, kGreen{0.1f, 0.7f, 0.2f, 1},
    kTranslucentYellow{1, 0.9f, 0, 0.5f}, kMagenta{0.8f, 0, 0.8f, 1}, kGrey{0.5f, 0.5f, 0.5f, 1};

// The scene in window units: a grey back view; a (red) holding a1 (blue), which a cuts at its
// right and bottom edges, and c (magenta), which a does not clip and which lies outside it; b
// (green) drawn at twice its size, holding b1 (translucent yellow); and a hidden view.
struct Scene {
  Scene() {
    top = TestTopLevelView::Make({0, 0, kWidth, kHeight});
    back = RenderProbe::Make("back", {0, 0, kWidth, kHeight}, kGrey);
    a = RenderProbe::Make("a", {10, 10, 60, 40}, kRed);
    a1 = RenderProbe::Make("a1", {40, 20, 40, 40}, kBlue);
    c = RenderProbe::Make("c", {75, -5, 20, 20}, kMagenta);
    b = RenderProbe::Make("b", {20, 55, 40, 30}, kGreen);
    b1 = RenderProbe::Make("b1", {5, 5, 20, 20}, kTranslucentYellow);
    hidden = RenderProbe::Make("hidden", {0, 0, kWidth, kHeight}, kBlue);
    top->AddChild(back);
    top->AddChild(a);
    a->AddChild(a1);
    a->AddChild(c);
    c->SetClippedByParent(false);
    // Bounds of half the frame's size: the view is drawn at twice its size.
    b->SetFrame({20, 55, 40, 30}, {0, 0, 20, 15}, Zenth::Coord::kZero);
    top->AddChild(b);
    b->AddChild(b1);
    top->AddChild(hidden);
    hidden->SetVisible(false);
  }

  std::shared_ptr<TestTopLevelView> top;
  std::shared_ptr<RenderProbe> back, a, a1, c, b, b1, hidden;
};

void Fill(cairo_t *cairo, const CoordRect &rect, const igColor &color) {
  cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
  cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
  cairo_fill(cairo);
}

// Where each view must land, in window units: b1 (5, 5, 20, 20) in b's doubled units is
// (30, 65, 40, 40) in the window, cut by b at (20, 55, 40, 30).
void DrawReference(cairo_t *cairo) {
  Fill(cairo, {0, 0, kWidth, kHeight}, kGrey);
  Fill(cairo, {10, 10, 60, 40}, kRed);
  Fill(cairo, {50, 30, 20, 20}, kBlue);
  Fill(cairo, {85, 5, 20, 20}, kMagenta);
  Fill(cairo, {20, 55, 40, 30}, kGreen);
  Fill(cairo, {30, 65, 30, 20}, kTranslucentYellow);
}

Raster RenderScene(Scene &scene, int scale, const Zenth::CoordRectQuickList &rects) {
  Raster raster(kWidth * scale, kHeight * scale);
  CGGraphics graphics(raster.data(), raster.width(), raster.height(), raster.rowBytes(), false);
  graphics.SetLogicalPixelSize(scale);
  graphics.SetIntrinsicScaling({static_cast<double>(scale), static_cast<double>(scale)});
  // A bitmap is drawn from the bottom up: at s pixels a unit the picture would rise by
  // (s - 1) x its height.
  graphics.SetIntrinsicOrigin({0, (scale - 1.0) * raster.height()});
  scene.top->UpdateRectListToAncestor(scene.top.get(), &graphics, rects);
  return raster;
}

Raster Reference(int scale, const Zenth::CoordRectQuickList &clips) {
  Raster raster(kWidth * scale, kHeight * scale);
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  cairo_scale(cairo, scale, scale);
  for (const CoordRect &clip : clips)
    cairo_rectangle(cairo, clip.x.Value(), clip.y.Value(), clip.width.Value(), clip.height.Value());
  cairo_clip(cairo);
  DrawReference(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

TEST(ViewRenderingTest, ATreeDrawnThroughCoreGraphicsEqualsCairoFillingItsViews) {
  Scene scene;
  Zenth::CoordRectQuickList whole;
  whole.Append({0, 0, kWidth, kHeight});
  // Two update rectangles that do not touch: nothing is drawn between them.
  Zenth::CoordRectQuickList update;
  update.Append({0, 0, 50, 40});
  update.Append({55, 45, 60, 40});
  for (int scale : {1, 2}) {
    std::string suffix = "-" + std::to_string(scale) + "x";
    EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene, scale, whole), Reference(scale, whole),
                                          2, kPictures, "whole-window" + suffix));
    EXPECT_TRUE(tbx_test::renderingsMatch(RenderScene(scene, scale, update),
                                          Reference(scale, update), 2, kPictures,
                                          "update-rects" + suffix));
  }
  EXPECT_EQ(scene.hidden->draws, 0);
}

} // namespace
