// Cached renderings of views: their kinds, and whether an image still fits its view.
#include "ViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"
#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGImagePT.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace {

// The kind alone doesn't tell what an entry holds: a colour has kind 0, and so has the nine-slice
// entry tested further down, which does have an image. An entry made without a colour answers
// opaque black, and one without an image answers null.
TEST(ImageCacheEntryTest, EachConstructorGivesItsKind) {
  NSRef<NSImage *> picture = NSObject::make<NSImage>(NSMakeSize(10, 10));
  ImageCacheEntry image(picture.get());
  EXPECT_EQ(image.GetKind(), 3);
  EXPECT_EQ(image.GetImage(), picture.get());
  EXPECT_EQ(image.GetColor(), igColor(0, 0, 0, 1));
  EXPECT_TRUE(CGRectEqualToRect(image.GetContentsCenter(), CGRectZero));

  ImageCacheEntry color(igColor(0.25f, 0.5f, 0.75f, 1));
  EXPECT_EQ(color.GetKind(), 0);
  EXPECT_EQ(color.GetImage(), nullptr);
  EXPECT_EQ(color.GetColor(), igColor(0.25f, 0.5f, 0.75f, 1));

  auto view = ProbeView::Make();
  ImageCacheEntry tiled(view.get(), 1, 2, 3, 4, 2, true);
  EXPECT_EQ(tiled.GetKind(), 2);
  EXPECT_EQ(tiled.GetImage(), nullptr);
  EXPECT_EQ(tiled.GetColor(), igColor(0, 0, 0, 1));
}

// Width and height must each differ from the view's by less than one point: 99.5 against 100 fits,
// 99 does not. A difference of exactly one point already counts as too much.
TEST(ImageCacheEntryTest, AnImageFitsAViewWithinOnePoint) {
  auto view = ProbeView::Make({0, 0, 100, 50});
  struct {
    double width, height;
    bool fits;
  } cases[] = {
      {100, 50, true}, {99.5, 50, true}, {99, 50, false}, {100, 50.9, true}, {100, 51, false}};
  for (const auto &item : cases) {
    NSRef<NSImage *> picture = NSObject::make<NSImage>(NSMakeSize(item.width, item.height));
    EXPECT_EQ(ImageCacheEntry(picture.get()).CanUseForView(view.get()), item.fits)
        << item.width << " x " << item.height;
  }
  // A plain colour has no size to compare.
  EXPECT_TRUE(ImageCacheEntry(igColor(1, 1, 1, 1)).CanUseForView(view.get()));
}

} // namespace

namespace {

// A 30 x 30 frame image: red corners, green edges and a blue centre, each 10 pixels.
std::shared_ptr<IImage> frameImage() {
  std::vector<unsigned char> pixels;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) {
      // Counts in how many directions the pixel lies in an outer band: none is the centre, one an
      // edge, two a corner. The pixel (5, 15) is outer in x only, so it is green.
      const int edges = (x < 10 || x >= 20) + (y < 10 || y >= 20);
      const unsigned char blue = edges == 0 ? 255 : 0, green = edges == 1 ? 255 : 0,
                          red = edges == 2 ? 255 : 0;
      pixels.insert(pixels.end(), {blue, green, red, 255});
    }
  // A row takes 30 pixels of 4 bytes, which makes 120.
  return std::shared_ptr<IImage>(CGImagePT::CreateWithBGRABits(pixels.data(), 30, 30, 120));
}

// The NSImage's pixel as 0xRRGGBB, the top row first.
unsigned pixelOf(NSImage *image, int x, int y) {
  cairo_surface_t *surface = image->surface();
  // Cairo asks for a flush before the pixels are read directly, so that pending drawing has
  // reached memory.
  cairo_surface_flush(surface);
  // Rows are stepped by the stride, since cairo may pad a row beyond its pixels.
  const unsigned char *row =
      cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  // On a little-endian machine cairo's 32-bit pixels lie in memory as blue, green, red, alpha.
  // Alpha is left out of the result.
  return (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
}

} // namespace

TEST(ImageCacheEntryTest, ACoreGraphicsImageBecomesAnNSImageOfItsPixelsAndOtherKindsNone) {
  // The shared pointer from frameImage() ends with this statement, so the entry is given a clone
  // that doesn't depend on it.
  ImageCacheEntry entry(static_cast<IImage *>(frameImage()->Clone()));
  EXPECT_EQ(entry.GetKind(), 3);
  ASSERT_NE(entry.GetImage(), nullptr);
  EXPECT_EQ(entry.GetImage()->size().width, 30);
  EXPECT_EQ(pixelOf(entry.GetImage(), 15, 15), 0x0000FFu);
  EXPECT_EQ(pixelOf(entry.GetImage(), 0, 0), 0xFF0000u);

  ImageCacheEntry sprite(new AlphaSpriteImage());
  // Kind 3 doesn't promise an NSImage: an image of another class keeps the kind but answers null,
  // so callers must check the pointer.
  EXPECT_EQ(sprite.GetKind(), 3);
  EXPECT_EQ(sprite.GetImage(), nullptr);
}

TEST(ImageCacheEntryTest, ANineSliceImageIsDrawnStretchedAroundItsCentre) {
  // Source centre (10, 10, 10, 10), centre at (20, 15) of a 100 x 60 view whose centre is 60 x
  // 30: the image is 100 + 10 - 60 = 50 wide and 60 + 10 - 30 = 40 high, its corners 20 x 15.
  ImageCacheEntry entry(frameImage(), Zenth::CoordRect(10, 10, 10, 10),
                        Zenth::CoordRect(20, 15, 60, 30), Zenth::CoordRect(0, 0, 100, 60));
  EXPECT_EQ(entry.GetKind(), 0);
  // The centre is given as fractions of the 50 x 40 image: 20 / 50 = 0.4 and 15 / 40 = 0.375 for
  // its corner, 10 / 50 = 0.2 and 10 / 40 = 0.25 for its size.
  const CGRect centre = entry.GetContentsCenter();
  EXPECT_FLOAT_EQ(static_cast<float>(centre.origin.x), 0.4f);
  EXPECT_FLOAT_EQ(static_cast<float>(centre.origin.y), 0.375f);
  EXPECT_FLOAT_EQ(static_cast<float>(centre.size.width), 0.2f);
  EXPECT_FLOAT_EQ(static_cast<float>(centre.size.height), 0.25f);
  NSImage *image = entry.GetImage();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->size().width, 50);
  EXPECT_EQ(image->size().height, 40);
  const std::filesystem::path folder =
      std::filesystem::path(TBX_BUILD_DIR) / "rendering/image-cache-entry";
  std::filesystem::create_directories(folder);
  // Written before the pixels are compared, so the picture is there to look at when a probe fails.
  cairo_surface_write_to_png(image->surface(), (folder / "nine-slice.png").c_str());
  struct Probe {
    int x, y;
    unsigned colour;
  };
  // The probes lie on both sides of the lines between the parts, which fall at x = 20 and 30 and
  // at y = 15 and 25. (18, 13) is still red only because the 10 x 10 corner was stretched to 20 x
  // 15; unstretched, it would be in the centre.
  const Probe probes[] = {{2, 2, 0xFF0000},   {18, 13, 0xFF0000}, {25, 2, 0x00FF00},
                          {2, 20, 0x00FF00},  {25, 20, 0x0000FF}, {28, 23, 0x0000FF},
                          {47, 37, 0xFF0000}, {32, 37, 0xFF0000}, {47, 20, 0x00FF00}};
  for (const Probe &probe : probes)
    EXPECT_EQ(pixelOf(image, probe.x, probe.y), probe.colour) << probe.x << ", " << probe.y;
}
