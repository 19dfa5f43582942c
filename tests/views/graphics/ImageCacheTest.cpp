// The cache of decoded crops: its 64 MiB budget charged by target size, eviction of the least
// recently used crop nobody holds, shared hits, hand-backs, and which crops go through it.
#include "views/graphics/ImageCache.h"
#include "tests/views/graphics/EncodedImage.h"
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Zenth::CoordSize;
using Zenth::QuadChar;

std::string pngOf(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4, 200);
  const std::unique_ptr<CGImagePT> image(
      CGImagePT::CreateWithBGRABits(pixels.data(), width, height, width * 4));
  return encodedImage(*image);
}

// A bitmap representation held by the test for its whole run.
class CacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string png = pngOf(8, 8);
    representation_ = IImageRepresentationManager::GetInstance().CreateRepresentationFromRawBits(
        IImageRepresentationImpl::kUserTypeImage, png.data(), png.size(), QuadChar::kType_Unknown);
    ASSERT_FALSE(representation_.IsNull());
  }
  void TearDown() override {
    IImageRepresentationManager::GetInstance().DestroyRepresentation(representation_);
    IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
  }

  // A one-pixel crop charged for the target size.
  CGImageRef acquire(IImageCache &cache, int width, int height, double x = 0) {
    return cache.AcquirePartialImage(representation_, representation_.GetRawCGImageRef(),
                                     CoordSize(width, height), CGRectMake(x, 0, 1, 1));
  }

  IImageRepresentation representation_;
};

TEST_F(CacheTest, ATotalJustBelowTheBudgetFitsAndReachingItEvictsTheOldestUnheldCrop) {
  IImageCache cache;
  // 4096 x 4095 x 4 + 1 x 1 x 4 + 4094 x 1 x 4 = 67,108,860: the largest total below 64 MiB
  // (charges are multiples of 4).
  CGImageRef older = acquire(cache, 4096, 4095);
  ASSERT_NE(older, nullptr);
  CGImageRef held = acquire(cache, 1, 1, 1);
  ASSERT_TRUE(cache.ReleasePartialImage(older));
  ASSERT_TRUE(cache.ReleasePartialImage(held));
  CGImageRef newer = acquire(cache, 4094, 1, 2);
  ASSERT_NE(newer, nullptr);
  EXPECT_EQ(cache.TotalBytes(), 67108860);
  EXPECT_EQ(cache.ReferenceCountOf(older), 1) << "stored without evicting";
  EXPECT_EQ(cache.ReferenceCountOf(held), 1);

  // Reaching 67,108,864 evicts one crop: the least recently used of those only the cache holds.
  CGImageRef again = acquire(cache, 1, 1, 1);
  EXPECT_EQ(again, held);
  ASSERT_TRUE(cache.ReleasePartialImage(again));
  CGImageRef last = acquire(cache, 1, 1, 3);
  ASSERT_NE(last, nullptr);
  // The oldest unheld crop went (its memory may already serve the newest crop), the held one and
  // the more recently used one stayed.
  EXPECT_EQ(cache.TotalBytes(), 4094 * 4 + 4 + 4);
  EXPECT_EQ(cache.ReferenceCountOf(newer), 2);
  EXPECT_EQ(cache.ReferenceCountOf(held), 1);
  cache.ReleasePartialImage(newer);
  cache.ReleasePartialImage(last);
}

TEST_F(CacheTest, ACacheOfHeldCropsRefusesAndEvictsNothing) {
  IImageCache cache;
  EXPECT_EQ(acquire(cache, 4096, 4096), nullptr) << "a crop of the whole budget never fits";
  CGImageRef held = acquire(cache, 4096, 4095);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(acquire(cache, 128, 128, 1), nullptr);
  EXPECT_EQ(cache.ReferenceCountOf(held), 2);
  cache.ReleasePartialImage(held);
}

TEST_F(CacheTest, TwoRequestsShareOneCropAndReleasingBothLeavesItCached) {
  IImageCache cache;
  CGImageRef first = acquire(cache, 30, 20);
  CGImageRef second = acquire(cache, 30, 20);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(cache.ReferenceCountOf(first), 3);
  EXPECT_NE(acquire(cache, 20, 30), first) << "another target size is another crop";
  EXPECT_TRUE(cache.ReleasePartialImage(first));
  EXPECT_TRUE(cache.ReleasePartialImage(second));
  EXPECT_EQ(cache.ReferenceCountOf(first), 1);
  EXPECT_EQ(cache.TotalBytes(), (30 * 20 + 20 * 30) * 4);

  CGImageRef stranger = CGImageCreateCopy(representation_.GetRawCGImageRef());
  EXPECT_FALSE(cache.ReleasePartialImage(stranger));
  CGImageRelease(stranger);
  EXPECT_FALSE(cache.ReleasePartialImage(nullptr));
}

TEST_F(CacheTest, OnlyLargeEncodingsOrLargeTargetsAreCached) {
  // PNG readers stop at the end chunk: padding sets the encoded length exactly.
  std::string png = pngOf(8, 8);
  struct Case {
    std::size_t length;
    CoordSize target;
    bool cached;
  };
  const Case cases[] = {{65535, CoordSize(255, 257), false},
                        {65536, CoordSize(255, 257), true},
                        {65535, CoordSize(256, 256), true},
                        {65535, CoordSize(256.9, 255.9), false}};
  for (const Case &each : cases) {
    std::string padded = png + std::string(each.length - png.size(), '\0');
    const IImageRepresentationImpl decoded(IImageRepresentationImpl::kUserTypeImage, padded.data(),
                                           padded.size(), QuadChar::kType_Unknown, false);
    ASSERT_EQ(decoded.GetKind(), IImageRepresentationImpl::kKindBitmap);
    EXPECT_EQ(decoded.ShouldUseDecompressedImageCache(each.target), each.cached)
        << each.length << " bytes, " << each.target.width.Value() << " x "
        << each.target.height.Value();
  }
}

} // namespace
