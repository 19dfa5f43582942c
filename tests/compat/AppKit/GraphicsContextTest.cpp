// The Core Graphics context of the graphics context a view draws in: it draws into the window's
// snapshot at the view's place, flipped and not, as cairo drawing there directly does; and drawing
// into an image between lockFocus and unlockFocus.
#include "AppKitTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"

#include <AppKit/AppKitDrawing.h>

#include <cairo.h>
#include <cstring>

namespace appkit_test {
namespace {

using tbx_test::Raster;

// Fills two rectangles of its own through the Core Graphics context: one at its origin, one at
// its far corner.
class CGDrawingView : public NSView {
public:
  CGDrawingView(NSRect frame, bool flipped, bool draws)
      : NSView(frame), flipped_(flipped), draws_(draws) {}
  bool isFlipped() const override { return flipped_; }
  void drawRect(NSRect) override {
    if (!draws_)
      return;
    CGContextRef context = NSGraphicsContext::currentContext()->CGContext();
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, 10, 5));
    CGContextSetRGBFillColor(context, 0, 0, 1, 1);
    CGContextFillRect(context, CGRectMake(36, 27, 4, 3));
  }

private:
  bool flipped_;
  bool draws_;
};

Raster snapshotOf(NSWindow *window, const std::filesystem::path &path) {
  std::string failure;
  EXPECT_TRUE(appkit::writeWindowSnapshot(window, path.string(), failure)) << failure;
  cairo_surface_t *image = cairo_image_surface_create_from_png(path.c_str());
  Raster raster(cairo_image_surface_get_width(image), cairo_image_surface_get_height(image));
  for (int y = 0; y < raster.height(); ++y)
    std::memcpy(raster.data() + y * raster.rowBytes(),
                cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image),
                raster.rowBytes());
  cairo_surface_destroy(image);
  return raster;
}

class GraphicsContext : public AppKitTest {};

TEST_F(GraphicsContext, TheCGContextOfAViewDrawsAtItsPlaceInTheWindowFlippedAndNot) {
  for (bool flipped : {false, true}) {
    const std::string name = flipped ? "flipped" : "upright";
    auto snapshot = [&](bool draws) {
      NSRef<NSWindow *> window = makeWindow("", NSMakeRect(0, 0, 100, 80), 0);
      auto view = NSObject::make<CGDrawingView>(NSMakeRect(20, 10, 40, 30), flipped, draws);
      window->contentView()->addSubview(view.get());
      return snapshotOf(window.get(), scratch_.root() / (name + (draws ? "-drawn.png" : ".png")));
    };
    const Raster drawn = snapshot(true);
    Raster reference = snapshot(false);
    // The view spans x 20 to 60 and, on the image whose rows run downwards, y 40 to 70.
    cairo_surface_t *surface = reference.createSurface();
    cairo_t *cairo = cairo_create(surface);
    cairo_set_source_rgb(cairo, 1, 0, 0);
    cairo_rectangle(cairo, 20, flipped ? 40 : 65, 10, 5);
    cairo_fill(cairo);
    cairo_set_source_rgb(cairo, 0, 0, 1);
    cairo_rectangle(cairo, 56, flipped ? 67 : 40, 4, 3);
    cairo_fill(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    EXPECT_TRUE(tbx_test::renderingsMatch(
        drawn, reference, 0, std::filesystem::path(TBX_BUILD_DIR) / "rendering/appkit", name));
  }
}

} // namespace
TEST(ImageFocus, DrawingLandsInTheImageAndTheContextBeforeComesBack) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  CGContextRef bitmap =
      CGBitmapContextCreate(nullptr, 4, 4, 8, 16, space, kCGImageAlphaPremultipliedFirst);
  NSRef<NSGraphicsContext *> outer = NSGraphicsContext::graphicsContextWithCGContext(bitmap, false);
  CGContextRelease(bitmap);
  NSGraphicsContext::setCurrentContext(outer.get());
  // Over a picture of its own: what is drawn adds to it.
  unsigned char green[4 * 8 * 6];
  for (std::size_t index = 0; index < sizeof green; index += 4)
    std::memcpy(green + index, "\x00\xff\x00\xff", 4);
  CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, green, sizeof green, nullptr);
  CGImageRef picture = CGImageCreate(8, 6, 8, 32, 32, space,
                                     kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
                                     provider, nullptr, false, kCGRenderingIntentDefault);
  CGDataProviderRelease(provider);
  CGColorSpaceRelease(space);
  NSRef<NSImage *> image = NSObject::make<NSImage>(picture, NSMakeSize(0, 0));
  CGImageRelease(picture);
  image->lockFocus();
  NSGraphicsContext *focused = NSGraphicsContext::currentContext();
  ASSERT_NE(focused, outer.get());
  EXPECT_FALSE(focused->isFlipped());
  // The bottom-left 4 x 2 points, y upwards.
  CGContextSetRGBFillColor(focused->CGContext(), 1, 0, 0, 1);
  CGContextFillRect(focused->CGContext(), CGRectMake(0, 0, 4, 2));
  image->unlockFocus();
  EXPECT_EQ(NSGraphicsContext::currentContext(), outer.get());
  cairo_surface_t *surface = image->surface();
  cairo_surface_flush(surface);
  auto pixel = [&](int x, int y) {
    const unsigned char *row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
  };
  EXPECT_EQ(pixel(1, 5), 0xFF0000) << "drawn, at the bottom";
  EXPECT_EQ(pixel(5, 5), 0x00FF00) << "the picture around it";
  EXPECT_EQ(pixel(1, 0), 0x00FF00);
  NSGraphicsContext::setCurrentContext(nullptr);
}

} // namespace appkit_test
