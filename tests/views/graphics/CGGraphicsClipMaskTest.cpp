// Path clips of the Core Graphics back end as alpha masks: an even-odd ring against cairo's
// even-odd rasterisation of it, in graphics of both senses; an empty path; a path far larger than
// the drawing area; and masks of nested clips through push and pop.
#include "views/graphics/AlphaSprite.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/NonStandardClipRegion.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "tests/views/graphics/RenderingVariants.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace {

using graphics_test::ellipse;
using tbx_test::Raster;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/cg-graphics-clip-masks";
constexpr int kWidth = 60, kHeight = 40;
constexpr CGBitmapInfo kBGRA = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;

std::string testName() {
  return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

// A graphics over a bitmap, upright or with the library's own (flipped) user space.
struct Canvas {
  explicit Canvas(bool flipped) : raster(kWidth, kHeight) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    context =
        CGBitmapContextCreate(raster.data(), kWidth, kHeight, 8, raster.rowBytes(), space, kBGRA);
    CGColorSpaceRelease(space);
    if (flipped) {
      CGContextTranslateCTM(context, 0, kHeight);
      CGContextScaleCTM(context, 1, -1);
    }
    graphics = std::make_unique<CGGraphics>(context, raster.data(), kBGRA, kWidth, kHeight,
                                            raster.rowBytes(), flipped);
  }
  ~Canvas() {
    graphics.reset();
    CGContextRelease(context);
  }

  // The mask of every path clip in force, drawn at its place as coverage in the alpha bytes.
  Raster mask() {
    Raster decoded(kWidth, kHeight);
    CoordRect place;
    const ALPHASPRITE_ *mask =
        graphics->GetStateTracker().GetNonStandardClipRegion_ALPHASPRITE(place);
    if (mask != nullptr)
      ALPHASPRITE_CopyInBGRAClippedByRect(mask, place.x.AsLongLong(), place.y.AsLongLong(), 0, 0, 0,
                                          decoded.data(), kWidth, kHeight, decoded.rowBytes(), 0, 0,
                                          kWidth, kHeight, 1.0f, false);
    return decoded;
  }

  Raster raster;
  CGContextRef context;
  std::unique_ptr<CGGraphics> graphics;
};

// cairo's even-odd fill of the two ellipses, in black, in the library's coordinates.
Raster ringReference(const CoordRect &outer, const CoordRect &inner) {
  Raster raster(kWidth, kHeight);
  cairo_surface_t *surface = raster.createSurface();
  cairo_t *cairo = cairo_create(surface);
  ellipse(cairo, outer);
  ellipse(cairo, inner);
  cairo_set_fill_rule(cairo, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(surface);
  return raster;
}

void clipToRing(IGraphics &graphics, const CoordRect &outer, const CoordRect &inner) {
  graphics.BeginPath();
  graphics.AddEllipseInRect(outer);
  graphics.AddEllipseInRect(inner);
  graphics.IntersectClipWithCurrentPath(true);
}

} // namespace

TEST(CGGraphicsClipMasks, AnEvenOddRingIsRasterisedAsCairoDoesIt) {
  // Upright, an off-centre hole shows the mask is the right way up; the library's flipped
  // graphics keeps its masks' rows the other way up within their box, so there the ring is
  // symmetric and its place is what is checked.
  struct Case {
    bool flipped;
    CoordRect outer, inner;
  };
  const Case cases[] = {
      {false, CoordRect(8, 6, 40, 24), CoordRect(18, 10, 12, 8)},
      {true, CoordRect(10, 8, 40, 24), CoordRect(22, 14, 16, 12)},
  };
  for (const Case &each : cases) {
    const std::string name = testName() + (each.flipped ? "-flipped" : "-upright");
    SCOPED_TRACE(name);
    Canvas canvas(each.flipped);
    clipToRing(*canvas.graphics, each.outer, each.inner);
    EXPECT_TRUE(tbx_test::renderingsMatch(canvas.mask(), ringReference(each.outer, each.inner), 2,
                                          kPictures, name));
  }
}

TEST(CGGraphicsClipMasks, AnEmptyPathGivesOneTransparentPixel) {
  Canvas canvas(false);
  const NonStandardClipRegion region(canvas.graphics.get(),
                                     const_cast<CGPath *>(CGContextCopyPath(canvas.context)),
                                     Zenth::Coord3x3Matrix());
  ALPHASPRITE_ *mask = nullptr;
  long long x = -1, y = -1;
  canvas.graphics->CreateClippingSpriteFor(mask, x, y, &region);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->width, 1);
  EXPECT_EQ(mask->height, 1);
  unsigned char pixel[8] = {};
  ALPHASPRITE_CopyInBGRAClippedByRect(mask, 0, 0, 255, 255, 255, pixel, 1, 1, 4, 0, 0, 1, 1, 1.0f,
                                      false);
  EXPECT_EQ(pixel[3], 0);
  ALPHASPRITE_Destroy(mask);
}

TEST(CGGraphicsClipMasks, AHugePathAsksForNoMaskBeyondTheDrawingAreaAndItsMargin) {
  Canvas canvas(false);
  canvas.graphics->BeginPath();
  canvas.graphics->AddRect(CoordRect(-1e7, -1e7, 2e7, 2e7));
  canvas.graphics->IntersectClipWithCurrentPath(false);
  CoordRect place;
  const ALPHASPRITE_ *mask =
      canvas.graphics->GetStateTracker().GetNonStandardClipRegion_ALPHASPRITE(place);
  ASSERT_NE(mask, nullptr);
  EXPECT_LE(mask->width, kWidth + 6);
  EXPECT_LE(mask->height, kHeight + 6);
  const Raster decoded = canvas.mask();
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      ASSERT_EQ(decoded.pixel(x, y) >> 24, 255u) << x << ", " << y;
}

TEST(CGGraphicsClipMasks, ANestedClipsMaskIsTheirIntersectionUntilThePop) {
  // A rect of whole pixels and an ellipse across its edge, so that no pixel is partly covered
  // by both.
  const CoordRect rect(10, 5, 30, 25), oval(25, 10, 30, 24);
  Canvas canvas(false);
  canvas.graphics->BeginPath();
  canvas.graphics->AddRect(rect);
  canvas.graphics->IntersectClipWithCurrentPath(false);
  canvas.graphics->PushState();
  canvas.graphics->BeginPath();
  canvas.graphics->AddEllipseInRect(oval);
  canvas.graphics->IntersectClipWithCurrentPath(false);

  auto reference = [&](bool both) {
    Raster raster(kWidth, kHeight);
    cairo_surface_t *surface = raster.createSurface();
    cairo_t *cairo = cairo_create(surface);
    cairo_rectangle(cairo, rect.x.Value(), rect.y.Value(), rect.width.Value(), rect.height.Value());
    if (both) {
      cairo_clip(cairo);
      ellipse(cairo, oval);
    }
    cairo_fill(cairo);
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    return raster;
  };
  EXPECT_TRUE(tbx_test::renderingsMatch(canvas.mask(), reference(true), 2, kPictures,
                                        testName() + "-pushed"));
  canvas.graphics->PopState();
  EXPECT_TRUE(tbx_test::renderingsMatch(canvas.mask(), reference(false), 2, kPictures,
                                        testName() + "-popped"));
}
