// A slide and a popover as the Quartz Core stand-in draws them at their start, middle and end,
// kept as PNGs and compared at probe pixels with the same scenes drawn by cairo; and the slide's
// rounded mask with a different radius at each corner.
#include "AnimationTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <QuartzCore/CALayerDrawing.h>
#include <QuartzCore/CAShapeLayer.h>

#include <cairo.h>
#include <filesystem>
#include <functional>
#include <mach/mach_time.h>

namespace {

std::filesystem::path outputFolder() {
  const std::filesystem::path folder =
      std::filesystem::path(TBX_BUILD_DIR) / "test-output" / "views_animation" / "animation";
  std::filesystem::create_directories(folder);
  return folder;
}

struct Probe {
  int x, y;
};

// Writes the layer tree over the area, draws the reference with cairo, keeps both (and their
// difference) as PNGs, and compares the probe pixels.
void expectSnapshotMatches(const CALayer *layer, CGRect area, const std::string &name,
                           const std::function<void(cairo_t *)> &drawReference,
                           const std::vector<Probe> &probes) {
  SCOPED_TRACE(name);
  const std::filesystem::path folder = outputFolder();
  std::string failure;
  ASSERT_TRUE(
      quartzcore::writeLayerTreeSnapshot(layer, area, (folder / (name + ".png")).string(), failure))
      << failure;
  tbx_test::Raster rendering = tbx_test::readPngRaster(folder / (name + ".png"));
  tbx_test::Raster reference(rendering.width(), rendering.height());
  cairo_surface_t *surface = reference.createSurface();
  cairo_t *cairo = cairo_create(surface);
  drawReference(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  tbx_test::compareRenderings(rendering, reference, 2, folder, name);
  for (const Probe &probe : probes) {
    const uint32_t shown = rendering.pixel(probe.x, probe.y);
    const uint32_t expected = reference.pixel(probe.x, probe.y);
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
      largest = std::max(largest, std::abs(static_cast<int>((shown >> shift) & 255) -
                                           static_cast<int>((expected >> shift) & 255)));
    EXPECT_LE(largest, 2) << "at (" << probe.x << ", " << probe.y << "): " << std::hex << shown
                          << " against " << expected;
  }
}

void fill(cairo_t *cairo, double x, double y, double width, double height, double red, double green,
          double blue, double alpha = 1) {
  cairo_set_source_rgba(cairo, red, green, blue, alpha);
  cairo_rectangle(cairo, x, y, width, height);
  cairo_fill(cairo);
}

using SlideSnapshot = SlideSceneTest;
using PopoverSnapshot = AnimationTest;

TEST_F(SlideSnapshot, ASlideAtItsStartMiddleAndEnd) {
  Animation::SlideData data;
  for (Zenth::CoordSize &radius : data.cornerRadii)
    radius = Zenth::CoordSize(12, 12);
  ASSERT_TRUE(Animation::SlideViews(from.get(), to.get(), true, data));
  commit();
  const CGRect window = CGRectMake(0, 0, 400, 200);
  // Away from the rounded corners and the seam between the images.
  const std::vector<Probe> probes = {{60, 70},  {120, 30}, {190, 110}, {210, 30},
                                     {280, 70}, {340, 70}, {25, 70},   {375, 70}};

  expectSnapshotMatches(
      windowLayer(), window, "slide-start",
      [](cairo_t *cairo) { fill(cairo, 50, 20, 300, 100, 1, 0, 0); }, probes);
  advance(0.0875);
  expectSnapshotMatches(
      windowLayer(), window, "slide-middle",
      [](cairo_t *cairo) {
        fill(cairo, 50, 20, 150, 100, 1, 0, 0);
        fill(cairo, 200, 20, 150, 100, 0, 0, 1);
      },
      probes);
  // Past its end, before the main run loop has reported it: the model values.
  TBXAdvanceTestHostClock(100000000);
  expectSnapshotMatches(
      windowLayer(), window, "slide-end",
      [](cairo_t *cairo) { fill(cairo, 50, 20, 300, 100, 0, 0, 1); }, probes);
  runMainLoop();
  commit();
  EXPECT_TRUE(windowLayer()->sublayers().empty());
}

TEST_F(PopoverSnapshot, APopoverAtItsStartMiddleAndEnd) {
  auto popover = Drawn({100, 50, 80, 40}, igColor(0, 0.5, 0, 1), true);
  popover->inFront = true;
  // In image-cache mode its layer shows the view's drawing as contents.
  popover->cacheKey = "popover";
  top->AddChild(popover);
  commit();
  top->UpdateViewsForPendingDisplay(false);
  commit();
  CALayer *layer = HostViewOf(*popover)->layer();
  ASSERT_NE(layer->contents(), nullptr);
  ASSERT_TRUE(
      Animation::Popover(popover.get(), true, true, [] { return Zenth::CoordPoint(40, 0); }));
  commit();
  const CGRect window = CGRectMake(0, 0, 400, 200);
  const std::vector<Probe> probes = {{105, 55}, {140, 52}, {140, 70}, {120, 60},
                                     {160, 60}, {175, 85}, {140, 88}, {300, 150}};

  expectSnapshotMatches(
      layer, window, "popover-start", [](cairo_t *) {}, probes);
  // Half way: the scale has come 0.625 of the way from 0.01 to 1.1, about the anchor at the
  // middle of the top edge, at half opacity.
  advance(0.33f / 2);
  const double scale = 0.01 + (1.1 - 0.01) * 0.625;
  expectSnapshotMatches(
      layer, window, "popover-middle",
      [scale](cairo_t *cairo) {
        fill(cairo, 140 - 40 * scale, 50, 80 * scale, 40 * scale, 0, 0.5, 0, 0.5);
      },
      probes);
  advance(0.33f / 2 + 0.001);
  expectSnapshotMatches(
      layer, window, "popover-end", [](cairo_t *cairo) { fill(cairo, 100, 50, 80, 40, 0, 0.5, 0); },
      probes);
}

TEST(SlideMask, EachCornerHasItsOwnRadius) {
  Animation::SlideData data;
  // Top-left, top-right, bottom-left, bottom-right, as the data keeps them.
  const double radii[4] = {10, 20, 5, 30};
  for (int corner = 0; corner < 4; ++corner)
    data.cornerRadii[corner] = Zenth::CoordSize(radii[corner], radii[corner]);
  const Zenth::CoordRect outline(0, 0, 100, 80);
  NSRef<CAShapeLayer *> mask = Animation::CreateMaskingLayer(outline, outline, data);
  EXPECT_TRUE(mask->masksToBounds());
  EXPECT_TRUE(CGRectEqualToRect(mask->frame(), CGRectMake(0, 0, 100, 80)));

  const std::filesystem::path file = outputFolder() / "slide-mask.png";
  std::string failure;
  ASSERT_TRUE(quartzcore::writeLayerTreeSnapshot(mask.get(), CGRectMake(0, 0, 100, 80),
                                                 file.string(), failure))
      << failure;
  tbx_test::Raster rendering = tbx_test::readPngRaster(file);
  struct Corner {
    const char *name;
    double radius;
    int x, y;   // the corner's pixel
    int dx, dy; // towards the inside
  };
  const Corner corners[] = {{"top-left", 10, 0, 0, 1, 1},
                            {"top-right", 20, 99, 0, -1, 1},
                            {"bottom-left", 5, 0, 79, 1, -1},
                            {"bottom-right", 30, 99, 79, -1, -1}};
  for (const Corner &corner : corners) {
    SCOPED_TRACE(corner.name);
    // A tenth of the radius in from the corner lies outside the arc; two fifths lie inside.
    const int outside = static_cast<int>(corner.radius * 0.1);
    const int inside = static_cast<int>(corner.radius * 0.4) + 1;
    EXPECT_EQ(rendering.pixel(corner.x + corner.dx * outside, corner.y + corner.dy * outside) >> 24,
              0u);
    EXPECT_EQ(rendering.pixel(corner.x + corner.dx * inside, corner.y + corner.dy * inside) >> 24,
              255u);
  }
  EXPECT_EQ(rendering.pixel(50, 40) >> 24, 255u);
}

} // namespace
