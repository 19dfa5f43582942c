// Cached renderings of views: their kinds, and whether an image still fits its view.
#include "ViewTestSupport.h"

#include "views/core/ImageCacheEntry.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_TRUE(ImageCacheEntry(igColor(1, 1, 1, 1)).CanUseForView(view.get()));
}

} // namespace
