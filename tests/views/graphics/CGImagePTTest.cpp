// Core Graphics images as objects: a drawable image until its Core Graphics image is taken, sizes,
// clones, file paths, transparency, constant alpha, images made of pixels and of images, the
// preference for high-density images (decided once a process, so asked in a process of its own)
// and the reference context.
#include "views/graphics/CGImagePT.h"

#include "views/graphics/DrawMode.h"
#include "views/graphics/IGraphics.h"

#include <AppKit/NSScreen.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Zenth::CoordRect;
using Zenth::CoordSize;

// A 2 x 2 image of straight-alpha B, G, R, A pixels (top row first).
std::unique_ptr<CGImagePT> imageOfPixels(std::vector<unsigned char> pixels) {
  // The last argument is the length of a row, two pixels of four bytes, so the vector must hold 16
  // bytes. It is taken by value because the call premultiplies the bits it is given in place. The
  // vector is gone on return, so the tests count on an image that no longer reads from it.
  return std::unique_ptr<CGImagePT>(CGImagePT::CreateWithBGRABits(pixels.data(), 2, 2, 8));
}

// Copies height rows of rowBytes each, so any padding in a row would come along too. The buffer
// belongs to the image's interface and goes back through DestroyRawBits once copied; a null answer
// becomes an empty vector, which the size checks in the tests then catch.
std::vector<unsigned char> rawBits(IImage &image) {
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  if (bits == nullptr)
    return {};
  std::vector<unsigned char> copy(bits, bits + rowBytes * static_cast<unsigned long long>(height));
  image.DestroyRawBits(bits);
  return copy;
}

} // namespace

TEST(CGImagePT, ADrawableImageEndsDrawingWhenItsImageIsTaken) {
  std::unique_ptr<IImage> image(IImage::CreateWithSize({4, 3}, false, false, 2));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->PixelSize(), CoordSize(4, 3));
  EXPECT_EQ(image->Size(), CoordSize(4, 3));
  EXPECT_EQ(image->DPI(), CoordSize(72, 72));
  EXPECT_EQ(image->PointSize(), CoordSize(4, 3));
  EXPECT_EQ(image->EffectiveScaling(), 2.0);
  // The size in pixels divided by the scaling: 4 / 2 by 3 / 2.
  EXPECT_EQ(image->LogicalSize(), CoordSize(2, 1.5));
  {
    // The graphics lives in a scope of its own, so that drawing is over and the object destroyed
    // before the image is taken below.
    const std::unique_ptr<IGraphics> graphics(image->CreateIGraphics());
    ASSERT_NE(graphics, nullptr);
    graphics->SetFillColor({0, 0, 1, 1});
    graphics->DrawRect(kDrawModeFillNonZero, CoordRect(0, 0, 4, 3));
  }
  auto *coreGraphicsImage = static_cast<CGImagePT *>(image.get());
  CGImageRef taken = coreGraphicsImage->GetCGImage();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(CGImageGetWidth(taken), 4u);
  EXPECT_EQ(coreGraphicsImage->GetCGImage(), taken) << "taken once and kept";
  EXPECT_EQ(image->CreateIGraphics(), nullptr);
  const std::vector<unsigned char> bits = rawBits(*image);
  // 4 x 3 pixels of 4 bytes, with no padding. Byte 0 is blue and byte 3 alpha, both full after the
  // opaque blue fill.
  ASSERT_EQ(bits.size(), 48u);
  EXPECT_EQ(bits[0], 255);
  EXPECT_EQ(bits[3], 255);
}

TEST(CGImagePT, ASizeNoBitmapCanHaveGivesAnImageWithoutGraphics) {
  // Creation itself still succeeds for such a width. The failure shows later, as null graphics and
  // null bits, so callers have to check those as well.
  std::unique_ptr<IImage> image(IImage::CreateWithSize({40000, 2}, false, false, 1));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->CreateIGraphics(), nullptr);
  // These start at 1 so that the zero byte count below must have been written by the failing call.
  long long width = 1, height = 1;
  unsigned long long rowBytes = 1, byteCount = 1;
  EXPECT_EQ(image->GetRawBitsAsBGRA(width, height, rowBytes, byteCount), nullptr);
  EXPECT_EQ(byteCount, 0u);
  std::unique_ptr<IImage> empty(IImage::CreateWithSize({0, 0}, false, false, 1));
  EXPECT_EQ(empty->CreateIGraphics(), nullptr);
}

TEST(CGImagePT, ImagesOfPixelsPremultiplyTheCallersBitsAndReadThemBack) {
  std::vector<unsigned char> pixels = {200, 100, 50, 128, 1, 2, 3, 255, 0, 0, 0, 0, 9, 9, 9, 255};
  std::unique_ptr<CGImagePT> image(CGImagePT::CreateWithBGRABits(pixels.data(), 2, 2, 8));
  ASSERT_NE(image, nullptr);
  // Blue 200 at alpha 128 is scaled by alpha + 1: 129 * 200 = 25800, and shifted right by 8 that
  // is 100.
  EXPECT_EQ(pixels[0], (129 * 200) >> 8) << "premultiplied in place";
  EXPECT_FALSE(image->IsFlipped());
  EXPECT_EQ(image->EffectiveScaling(), 1.0);
  const std::vector<unsigned char> bits = rawBits(*image);
  // Dividing the alpha out again cannot restore every value: 100 * 255 / 128 is about 199, hence
  // the tolerance. The opaque second pixel loses nothing, so its 1 is compared exactly.
  EXPECT_NEAR(bits[0], 200, 2);
  EXPECT_EQ(bits[3], 128);
  EXPECT_EQ(bits[4], 1);
}

TEST(CGImagePT, TransparencyIsAnyAlphaBelowFull) {
  EXPECT_TRUE(
      imageOfPixels({0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 254, 0, 0, 0, 255})->HasTransparency());
  EXPECT_FALSE(
      imageOfPixels({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 0, 0, 0, 255})->HasTransparency());
}

TEST(CGImagePT, ConstantAlphaTruncatesEveryAlphaAndKeepsTheRowsWhereTheyWere) {
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "upright");
    // The odd alphas tell truncation from rounding: 255, 201, 7 and 1 halve to 127, 100, 3 and 0,
    // where rounding up would give 128, 101, 4 and 1.
    std::vector<unsigned char> pixels = {255, 255, 255, 255, 10, 20, 30, 201,
                                         0,   0,   0,   7,   40, 40, 40, 1};
    std::unique_ptr<CGImagePT> source(CGImagePT::CreateWithBGRABits(pixels.data(), 2, 2, 8));
    // Both branches yield a reference the test owns, a new mirrored copy or an extra retain, so
    // the one release below balances either. The image is used after that release and so must hold
    // a reference of its own.
    CGImageRef stored = flipped ? CopyCGImageFromCGImage(source->GetCGImage(), true)
                                : CGImageRetain(source->GetCGImage());
    CGImagePT image(stored, flipped, 1.0);
    CGImageRelease(stored);
    const std::vector<unsigned char> before = rawBits(image);
    image.ApplyConstantAlphaToImage(0.5f);
    const std::vector<unsigned char> after = rawBits(image);
    ASSERT_EQ(after.size(), 16u);
    for (size_t pixel = 0; pixel < 4; ++pixel)
      EXPECT_EQ(after[4 * pixel + 3], before[4 * pixel + 3] / 2) << "pixel " << pixel;
    // Byte 2 is the red of the first pixel. The other three pixels are dark, so swapped rows would
    // fail here; the margin allows for dividing the halved alpha out again.
    EXPECT_GE(after[2], 250) << "the white pixel is still the first";
  }
}

TEST(CGImagePT, ClonesShareTheImageButNotTheFilePath) {
  std::unique_ptr<CGImagePT> image = imageOfPixels(std::vector<unsigned char>(16, 255));
  EXPECT_FALSE(image->HasFilePath());
  Zenth::UniversalPath path;
  path.posixPath = u"/tmp/picture.png";
  EXPECT_TRUE(image->SetFilePath(path));
  EXPECT_TRUE(image->HasFilePath());
  Zenth::UniversalPath read;
  EXPECT_TRUE(image->GetFilePath(read));
  EXPECT_EQ(read, path);
  std::unique_ptr<IImage> clone(image->Clone());
  auto *copy = static_cast<CGImagePT *>(clone.get());
  // Equal pointers show that the clone refers to the same Core Graphics image rather than to a
  // copy of its pixels.
  EXPECT_EQ(copy->GetCGImage(), image->GetCGImage());
  EXPECT_EQ(copy->PixelSize(), image->PixelSize());
  EXPECT_FALSE(copy->HasFilePath());
  EXPECT_FALSE(copy->CanGetEncodedBytes());
  EXPECT_TRUE(copy->IsValid());
}

TEST(CGImagePT, CopiesOfImagesWithFlipMirrorTheRows) {
  std::unique_ptr<CGImagePT> image =
      imageOfPixels({1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255});
  CGImageRef mirrored = CopyCGImageFromCGImage(image->GetCGImage(), true);
  CGImageRef same = CopyCGImageFromCGImage(image->GetCGImage(), false);
  // Both wrappers are declared unflipped, so their raw bits show the row order as stored. Each
  // pixel has its own grey, and the mirrored copy should read 3, 4, 1, 2.
  CGImagePT mirroredImage(mirrored, false, 1.0), sameImage(same, false, 1.0);
  CGImageRelease(mirrored);
  CGImageRelease(same);
  const std::vector<unsigned char> rows = rawBits(sameImage), flippedRows = rawBits(mirroredImage);
  EXPECT_EQ(rows, rawBits(*image));
  ASSERT_EQ(flippedRows.size(), 16u);
  EXPECT_TRUE(std::equal(flippedRows.begin(), flippedRows.begin() + 8, rows.begin() + 8));
  EXPECT_TRUE(std::equal(flippedRows.begin() + 8, flippedRows.end(), rows.begin()));
  EXPECT_EQ(CopyCGImageFromCGImage(nullptr, true), nullptr);

  // Turning an image's sense keeps its picture.
  image->FlipImageSense();
  EXPECT_TRUE(image->IsFlipped());
  EXPECT_EQ(rawBits(*image), rows);
}

TEST(CGImagePT, PreferHighDPIImagesWhenAScreenHasMorePixelsThanPoints) {
  // This style runs the test binary afresh for each child instead of only forking, so a child
  // cannot inherit an answer already decided in this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const NSRect frame = NSMakeRect(0, 0, 1440, 900);
  EXPECT_EXIT(
      {
        TBXSetScreens({{frame, frame, 1}});
        std::exit(CGImagePT::PreferHighDPIImages() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
  // The exit code carries the answer out of the child. One screen of scale 2 is enough for a yes,
  // even when it is not the first in the list.
  EXPECT_EXIT(
      {
        TBXSetScreens({{frame, frame, 1}, {NSMakeRect(1440, 0, 800, 600), frame, 2}});
        std::exit(CGImagePT::PreferHighDPIImages() ? 1 : 0);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(ReferenceCGContext, IsOneContextOverOnePixel) {
  CGContextRef context = ReferenceCGContext::GetContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ReferenceCGContext::GetContext(), context);
  EXPECT_EQ(CGBitmapContextGetWidth(context), 1u);
  EXPECT_EQ(CGBitmapContextGetHeight(context), 1u);
  EXPECT_EQ(CGBitmapContextGetBytesPerRow(context), 4u);
  // Alpha first in a little-endian 32-bit word puts the bytes in memory as B, G, R, A.
  EXPECT_EQ(CGBitmapContextGetBitmapInfo(context),
            kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
}
