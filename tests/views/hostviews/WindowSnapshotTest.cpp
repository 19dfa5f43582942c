// A window holding a drawn tree, as the AppKit stand-in writes it: nested host views drawn into
// their ancestors' layers, an in-front view with a layer of its own, and a view in image-cache
// mode whose layer stretches a nine-slice image; compared with the same scene drawn by cairo.
#include "tests/support/hostviews/HostViewTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "views/queues/PTPerformQueue.h"

#include <AppKit/AppKitDrawing.h>
#include <AppKit/NSColor.h>
#include <QuartzCore/CALayer.h>

#include <gtest/gtest.h>

#include <cairo.h>
#include <filesystem>

namespace {

void fill(cairo_t *cairo, double x, double y, double width, double height, double red, double green,
          double blue) {
  cairo_set_source_rgb(cairo, red, green, blue);
  cairo_rectangle(cairo, x, y, width, height);
  cairo_fill(cairo);
}

TEST(WindowSnapshot, ATreeOfHostViewsAndLayersMatchesCairoDrawingTheSameScene) {
  auto top = HostedTopLevelView::Make(200, 120);
  auto outer = DrawnView::Make({10, 10, 120, 80}, igColor(1, 0, 0, 1));
  auto nested = DrawnView::Make({10, 10, 40, 30}, igColor(0, 0, 1, 1));
  auto inFront = DrawnView::Make({140, 10, 50, 50}, igColor(0, 0.5, 0, 1));
  inFront->inFront = true;
  auto cached = DrawnView::Make({140, 70, 50, 40}, igColor(1, 1, 0, 1));
  cached->cacheKey = "framed";
  top->AddImage("framed", MakeFramedNineSliceEntry(50, 40));
  outer->AddChild(nested);
  top->AddChild(outer);
  top->AddChild(inFront);
  top->AddChild(cached);
  // The host commits; the window's first display finds host views the tree has not asked to
  // draw yet, whose requests the back end then delivers, and the host commits again.
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  queue->commit();
  top->Window()->displayIfNeeded();
  top->UpdateViewsForPendingDisplay(false);
  queue->commit();
  ASSERT_TRUE(HostViewOf(*inFront)->wantsLayer());
  ASSERT_NE(HostViewOf(*cached)->layer()->contents(), nullptr);

  const std::filesystem::path folder =
      std::filesystem::path(TBX_BUILD_DIR) / "test-output" / "views_hostviews" / "snapshot";
  std::filesystem::create_directories(folder);
  std::string failure;
  ASSERT_TRUE(appkit::writeWindowSnapshot(top->Window(), (folder / "window.png").string(), failure))
      << failure;
  tbx_test::Raster rendering = tbx_test::readPngRaster(folder / "window.png");

  tbx_test::Raster reference(200, 120);
  cairo_surface_t *surface = reference.createSurface();
  cairo_t *cairo = cairo_create(surface);
  NSColor *background = NSColor::windowBackgroundColor();
  cairo_set_source_rgb(cairo, background->redComponent(), background->greenComponent(),
                       background->blueComponent());
  cairo_paint(cairo);
  fill(cairo, 10, 10, 120, 80, 1, 0, 0);
  fill(cairo, 20, 20, 40, 30, 0, 0, 1);
  fill(cairo, 140, 10, 50, 50, 0, 0.5, 0);
  fill(cairo, 140, 70, 50, 40, 0, 0, 0);
  fill(cairo, 145, 75, 40, 30, 1, 1, 1);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(tbx_test::renderingsMatch(rendering, reference, 2, folder, "window"));
}

} // namespace
