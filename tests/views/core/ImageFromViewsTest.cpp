// Images made from views: their pixel size within the limits and the mark of a cut picture, the
// white or transparent ground, and each view drawn where it lies at one and two pixels a unit,
// beside cairo filling the same rectangles.
#include "RenderingTestSupport.h"
#include "ViewTestSupport.h"

#include "tests/support/rendering/RenderingComparison.h"
#include "views/graphics/CGImagePT.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

namespace {

using tbx_test::Raster;
using Zenth::CoordRect;

const std::filesystem::path kPictures =
    std::filesystem::path(TBX_BUILD_DIR) / "rendering/views-core";
// Colours whose components are whole bytes: (204, 51, 51) and (51, 102, 204).
const igColor kRed{0.8f, 0.2f, 0.2f, 1}, kBlue{0.2f, 0.4f, 0.8f, 1};

// The image's pixels (straight alpha, opaque where anything was drawn) as a raster.
Raster PixelsOf(CGImagePT &image) {
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  Raster raster(static_cast<int>(width), static_cast<int>(height));
  for (long long row = 0; row < height; ++row)
    std::memcpy(raster.data() + row * raster.rowBytes(), bits + row * rowBytes, raster.rowBytes());
  image.DestroyRawBits(bits);
  return raster;
}

class ImageFromViewsTest : public ::testing::Test {
protected:
  void SetUp() override {
    top = WindowOfRatio::Make({0, 0, 200, 200}, 1);
    red = RenderProbe::Make("red", {20, 30, 40, 20}, kRed);
    blue = RenderProbe::Make("blue", {100, 120, 30, 30}, kBlue);
    top->AddChild(red);
    top->AddChild(blue);
  }

  std::unique_ptr<CGImagePT> Image(const CoordRect &rect, double scale, bool transparent = false) {
    return std::unique_ptr<CGImagePT>(
        top->CreateImageFromViews({top.get()}, top.get(), rect, scale, transparent, true));
  }

  std::shared_ptr<WindowOfRatio> top;
  std::shared_ptr<RenderProbe> red, blue;
};

TEST_F(ImageFromViewsTest, ThePixelSizeKeepsToTheLimitsAndMarksACutPicture) {
  const struct {
    CoordRect rect;
    double scale;
    float ratio;
    double width, height;
    int clippedMark;
  } cases[] = {
      {{0, 0, 10000, 10000}, 1, 1, 8192, 8192, 1},
      {{0, 0, 40000, 100}, 1, 1, 32767, 100, 1},
      {{0, 0, 0, 0}, 1, 1, 1, 1, 0},
      {{5, 5, -20, 10}, 1, 1, 1, 10, 0},
      {{0, 0, 100.7, 50.2}, 1, 1, 100, 50, 0},
      // Two pixels a point on the screen, asked for at one and a half: three pixels a unit.
      {{10, 10, 100, 50}, 1.5, 2, 300, 150, 0},
      {{0, 0, 8192, 8192}, 1, 1, 8192, 8192, 0},
  };
  for (const auto &testCase : cases) {
    top->ratio = testCase.ratio;
    std::unique_ptr<CGImagePT> image = Image(testCase.rect, testCase.scale, true);
    ASSERT_NE(image, nullptr) << RectText(testCase.rect);
    EXPECT_EQ(image->PixelSize(), (Zenth::CoordSize{testCase.width, testCase.height}))
        << RectText(testCase.rect);
    EXPECT_EQ(image->GetClippedMark(), testCase.clippedMark) << RectText(testCase.rect);
  }
}

TEST_F(ImageFromViewsTest, TheGroundIsWhiteUnlessTransparentIsAsked) {
  const CoordRect empty{180, 0, 10, 10};
  EXPECT_EQ(PixelsOf(*Image(empty, 1)).pixel(5, 5), 0xffffffffu);
  EXPECT_EQ(PixelsOf(*Image(empty, 1, true)).pixel(5, 5), 0x00000000u);
}

TEST_F(ImageFromViewsTest, EachViewLiesWhereItIsAtOneAndTwoPixelsAUnit) {
  const CoordRect rect{10, 20, 150, 140};
  for (int scale : {1, 2}) {
    std::unique_ptr<CGImagePT> image = Image(rect, scale);
    ASSERT_NE(image, nullptr);
    Raster pixels = PixelsOf(*image);
    // Probes just inside and just outside each view's corners, in the image's pixels.
    auto at = [&](double x, double y) {
      return pixels.pixel(static_cast<int>((x - 10) * scale), static_cast<int>((y - 20) * scale));
    };
    EXPECT_EQ(at(20.5, 30.5), 0xffcc3333u) << scale;
    EXPECT_EQ(at(59.5, 49.5), 0xffcc3333u) << scale;
    EXPECT_EQ(at(19.5, 30.5), 0xffffffffu) << scale;
    EXPECT_EQ(at(60.5, 49.5), 0xffffffffu) << scale;
    EXPECT_EQ(at(100.5, 120.5), 0xff3366ccu) << scale;
    EXPECT_EQ(at(129.5, 149.5), 0xff3366ccu) << scale;
    EXPECT_EQ(at(100.5, 150.5), 0xffffffffu) << scale;

    Raster reference(pixels.width(), pixels.height());
    cairo_surface_t *surface = reference.createSurface();
    cairo_t *cairo = cairo_create(surface);
    cairo_scale(cairo, scale, scale);
    cairo_translate(cairo, -rect.x.Value(), -rect.y.Value());
    for (const auto &[area, color] : {std::pair{CoordRect{10, 20, 150, 140}, igColor::kWhite},
                                      std::pair{CoordRect{20, 30, 40, 20}, kRed},
                                      std::pair{CoordRect{100, 120, 30, 30}, kBlue}}) {
      cairo_set_source_rgba(cairo, color.red, color.green, color.blue, color.alpha);
      cairo_rectangle(cairo, area.x.Value(), area.y.Value(), area.width.Value(),
                      area.height.Value());
      cairo_fill(cairo);
    }
    cairo_destroy(cairo);
    cairo_surface_destroy(surface);
    EXPECT_TRUE(tbx_test::renderingsMatch(pixels, reference, 2, kPictures,
                                          "image-from-views-" + std::to_string(scale) + "x"));
  }
}

TEST_F(ImageFromViewsTest, ACutPictureStillStartsAtTheRectanglesCorner) {
  // 20,000 units tall at two pixels a unit is cut to 32,767 rows: the top of the rectangle is
  // still the image's first row.
  std::unique_ptr<CGImagePT> image = Image({20, 30, 10, 20000}, 2);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->GetClippedMark(), 1);
  Raster pixels = PixelsOf(*image);
  ASSERT_EQ(pixels.height(), 32767);
  EXPECT_EQ(pixels.pixel(5, 5), 0xffcc3333u);
  EXPECT_EQ(pixels.pixel(5, 39), 0xffcc3333u);
  EXPECT_EQ(pixels.pixel(5, 41), 0xffffffffu);
}

TEST_F(ImageFromViewsTest, ViewsDrawKnowingTheyMakeAnImageWithTheirHostViews) {
  NSRef<NSView *> hostView = NSObject::make<NSView>(NSMakeRect(0, 0, 40, 20));
  red->SetNativeView(hostView.get());
  std::unique_ptr<CGImagePT> image(top->CreateImageFromViews({red.get(), blue.get()}, top.get(),
                                                             {0, 0, 200, 200}, 1, false, true));
  EXPECT_TRUE(red->drewIntoImageOfViews);
  EXPECT_TRUE(blue->drewIntoImageOfViews);
  EXPECT_EQ(PixelsOf(*image).pixel(25, 35), 0xffcc3333u);
  red->SetNativeView(nullptr);
}

} // namespace
