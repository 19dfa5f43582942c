// A layer tree drawn as it shows at a clock time: placement by position and anchor point,
// contents upright, clipping to bounds, opacity, a shape layer as mask and an animated position
// half way, compared with the same picture drawn by cairo.
#include "LayerTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <QuartzCore/CALayerDrawing.h>
#include <QuartzCore/CAShapeLayer.h>

#include <CoreGraphics/CGContext.h>

#include <cairo.h>
#include <filesystem>

namespace {

NSRef<CGColorRef> rgb(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha = 1) {
  return NSRef<CGColorRef>::adopt(CGColorCreateGenericRGB(red, green, blue, alpha));
}

NSRef<CALayer *> coloredLayer(CGRect frame, CGFloat red, CGFloat green, CGFloat blue) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  layer->setFrame(frame);
  layer->setBackgroundColor(rgb(red, green, blue).get());
  return layer;
}

// 40 x 20 pixels: blue above, green below.
NSRef<CGImageRef> twoBandImage() {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(
      nullptr, 40, 20, 8, 160, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
  CGColorSpaceRelease(space);
  // Core Graphics' y runs upwards: the upper band is y 10 to 20.
  CGContextSetRGBFillColor(context, 0, 0, 1, 1);
  CGContextFillRect(context, CGRectMake(0, 10, 40, 10));
  CGContextSetRGBFillColor(context, 0, 1, 0, 1);
  CGContextFillRect(context, CGRectMake(0, 0, 40, 10));
  NSRef<CGImageRef> image = NSRef<CGImageRef>::adopt(CGBitmapContextCreateImage(context));
  CGContextRelease(context);
  return image;
}

void fill(cairo_t *cairo, double x, double y, double width, double height, double red, double green,
          double blue, double alpha = 1) {
  cairo_set_source_rgba(cairo, red, green, blue, alpha);
  cairo_rectangle(cairo, x, y, width, height);
  cairo_fill(cairo);
}

using LayerDrawing = TestClockTest;

TEST_F(LayerDrawing, ALayerTreeHalfWayThroughAnAnimationMatchesCairoDrawingTheSameScene) {
  NSRef<CALayer *> root = coloredLayer(CGRectMake(0, 0, 120, 80), 1, 1, 1);

  // Contents placed by an anchor point at the origin, sliding from x 10 to x 50 over a second.
  NSRef<CALayer *> picture = NSObject::make<CALayer>();
  picture->setAnchorPoint(CGPointMake(0, 0));
  picture->setFrame(CGRectMake(50, 10, 40, 20));
  picture->setContents(twoBandImage().get());
  root->addSublayer(picture.get());
  NSRef<CABasicAnimation *> slide = CABasicAnimation::animationWithKeyPath("position");
  slide->setFromValue(CGPointMake(10, 10));
  slide->setToValue(CGPointMake(50, 10));
  slide->setDuration(1);
  picture->addAnimation(slide.get(), "slide");

  // A clipping layer shows only the part of its red sublayer inside its bounds.
  NSRef<CALayer *> clip = NSObject::make<CALayer>();
  clip->setFrame(CGRectMake(5, 40, 30, 30));
  clip->setMasksToBounds(true);
  NSRef<CALayer *> red = coloredLayer(CGRectMake(-10, 10, 60, 60), 1, 0, 0);
  clip->addSublayer(red.get());
  root->addSublayer(clip.get());

  // Half opacity, and a mask whose path covers the left half only.
  root->addSublayer(coloredLayer(CGRectMake(40, 40, 20, 30), 0, 0, 1).get());
  root->sublayers().back()->setOpacity(0.5);
  NSRef<CALayer *> masked = coloredLayer(CGRectMake(70, 40, 40, 30), 0, 0.5, 0);
  NSRef<CAShapeLayer *> mask = NSObject::make<CAShapeLayer>();
  mask->setFrame(CGRectMake(0, 0, 40, 30));
  NSRef<CGPathRef> leftHalf =
      NSRef<CGPathRef>::adopt(CGPathCreateWithRect(CGRectMake(0, 0, 20, 30), nullptr));
  mask->setPath(leftHalf.get());
  masked->setMask(mask.get());
  root->addSublayer(masked.get());

  advance(0.5);

  const std::filesystem::path folder =
      std::filesystem::path(TBX_BUILD_DIR) / "test-output" / "quartzcore";
  std::filesystem::create_directories(folder);
  std::string failure;
  ASSERT_TRUE(quartzcore::writeLayerTreeSnapshot(root.get(), CGRectMake(0, 0, 120, 80),
                                                 (folder / "tree.png").string(), failure))
      << failure;
  tbx_test::Raster rendering = tbx_test::readPngRaster(folder / "tree.png");

  tbx_test::Raster reference(120, 80);
  cairo_surface_t *surface = reference.createSurface();
  cairo_t *cairo = cairo_create(surface);
  fill(cairo, 0, 0, 120, 80, 1, 1, 1);
  fill(cairo, 30, 10, 40, 10, 0, 0, 1);
  fill(cairo, 30, 20, 40, 10, 0, 1, 0);
  fill(cairo, 5, 50, 30, 20, 1, 0, 0);
  fill(cairo, 40, 40, 20, 30, 0, 0, 1, 0.5);
  fill(cairo, 70, 40, 20, 30, 0, 0.5, 0);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  EXPECT_TRUE(tbx_test::renderingsMatch(rendering, reference, 2, folder, "tree"));
}

TEST(LayerSnapshot, AnEmptyAreaOrAnUnwritablePathIsReported) {
  NSRef<CALayer *> layer = NSObject::make<CALayer>();
  std::string failure;
  EXPECT_FALSE(quartzcore::writeLayerTreeSnapshot(layer.get(), CGRectMake(0, 0, 0, 10),
                                                  "/tmp/never.png", failure));
  EXPECT_NE(failure.find("empty area"), std::string::npos);
  EXPECT_FALSE(quartzcore::writeLayerTreeSnapshot(layer.get(), CGRectMake(0, 0, 4, 4),
                                                  "/nonexistent-folder/layer.png", failure));
  EXPECT_NE(failure.find("/nonexistent-folder/layer.png"), std::string::npos);
}

} // namespace
