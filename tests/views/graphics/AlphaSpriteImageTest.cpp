// Alpha-sprite images: raw bits in the image's colour, colour bytes, clip rects rounded edge by
// edge, copy-in and blends (plain, clipped by a rect, clipped by a mask) against the per-pixel
// rules of the masks, copies, and the ordinary image made of a sprite.
#include "views/graphics/AlphaSpriteImage.h"

#include "views/graphics/CGImagePT.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using Zenth::CoordRect;
using Zenth::CoordSize;

constexpr int kWidth = 6, kHeight = 4;

// The alpha of the sprite's pixel (x, y): full in the left half, 128 in the next column, 0 at
// the right edge, and a ramp in the bottom row.
unsigned coverage(int x, int y) {
  if (y == kHeight - 1)
    return static_cast<unsigned>(40 * x);
  return x < 3 ? 255 : x == 3 ? 128 : x == 4 ? 64 : 0;
}

AlphaSpriteImage spriteOfCoverage() {
  std::vector<unsigned char> bits;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      bits.insert(bits.end(), {9, 9, 9, static_cast<unsigned char>(coverage(x, y))});
  return AlphaSpriteImage(bits.data(), kWidth, kHeight, kWidth * 4);
}

// An opaque bitmap of one colour, B, G, R, A.
std::vector<unsigned char> opaqueBitmap(int width, int height) {
  std::vector<unsigned char> bits;
  for (int pixel = 0; pixel < width * height; ++pixel)
    bits.insert(bits.end(), {200, 100, 50, 255});
  return bits;
}

// The mask rules at full opacity: a partial pixel of coverage c (stored as its inverse byte
// p = 255 - c) blends as d x p + colour x (255 - p), each >> 8, alpha 255; a solid one is the
// colour; a clear one leaves the pixel.
unsigned blended(unsigned destination, unsigned colour, unsigned covered) {
  if (covered == 0)
    return destination;
  if (covered == 255)
    return colour;
  const unsigned inverse = 255 - covered;
  return ((destination * inverse) >> 8) + ((colour * (255 - inverse)) >> 8);
}

} // namespace

TEST(AlphaSpriteImage, RawBitsCarryTheColourAndTheCoverageTimesItsAlpha) {
  AlphaSpriteImage sprite = spriteOfCoverage();
  EXPECT_EQ(sprite.PixelSize(), CoordSize(kWidth, kHeight));
  EXPECT_EQ(sprite.CreateIGraphics(), nullptr);
  EXPECT_EQ(sprite.EffectiveScaling(), 1.0);
  EXPECT_EQ(sprite.DPI(), CoordSize(72, 72));
  EXPECT_EQ(sprite.GetConstantColor(), igColor(0, 0, 0, 1));
  sprite.SetConstantColor({1.0f, 0.5f, 0.0f, 0.5f});
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = sprite.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  ASSERT_NE(bits, nullptr);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(rowBytes, kWidth * 4u);
  EXPECT_EQ(byteCount, kWidth * 4u * kHeight + 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char *pixel = bits + y * rowBytes + 4 * x;
      const unsigned covered = coverage(x, y);
      SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
      EXPECT_NEAR(pixel[3], covered / 2.0, 1.5);
      if (covered != 0) {
        // Full colour bytes: 1.0 gives 255 (256 clamped), 0.5 gives 128.
        EXPECT_EQ(pixel[2], 255);
        EXPECT_EQ(pixel[1], 128);
        EXPECT_EQ(pixel[0], 0);
      } else {
        EXPECT_EQ(pixel[0] | pixel[1] | pixel[2] | pixel[3], 0);
      }
    }
  }
  sprite.DestroyRawBits(bits);
}

TEST(AlphaSpriteImage, CopyInAndBlendsFollowTheMaskRules) {
  AlphaSpriteImage sprite = spriteOfCoverage();
  sprite.SetConstantColor({0, 1, 0, 1});
  // Drawn at (2, 1) into an 8 x 5 bitmap, so the sprite's last row falls outside.
  const int width = 8, height = 4;
  auto expectEach = [&](const std::vector<unsigned char> &bits, auto expected) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        for (int channel = 0; channel < 4; ++channel)
          EXPECT_EQ(bits[4 * (y * width + x) + channel], expected(x, y, channel))
              << "pixel " << x << ", " << y << " channel " << channel;
  };
  auto spriteCoverage = [](int x, int y) -> unsigned {
    const int sx = x - 2, sy = y - 1;
    return sx >= 0 && sx < kWidth && sy >= 0 && sy < kHeight ? coverage(sx, sy) : 0;
  };
  const unsigned destination[4] = {200, 100, 50, 255};
  const unsigned green[4] = {0, 255, 0, 255};

  std::vector<unsigned char> copied(width * height * 4, 0);
  sprite.CopyInAsSprite(copied.data(), 2, 1, width, height, width * 4, false);
  expectEach(copied, [&](int x, int y, int channel) -> unsigned {
    const unsigned covered = spriteCoverage(x, y);
    if (covered == 0)
      return 0;
    return channel == 3 ? covered : green[channel];
  });

  std::vector<unsigned char> rendered = opaqueBitmap(width, height);
  sprite.RenderAsSprite(rendered.data(), 2, 1, width, height, width * 4, false);
  expectEach(rendered, [&](int x, int y, int channel) -> unsigned {
    if (channel == 3)
      return 255;
    return blended(destination[channel], green[channel], spriteCoverage(x, y));
  });

  // Clipped to the rect (2.4, 0, 2.2, 2.6): rounded edge by edge it is columns 2 to 4 and rows 0
  // to 2 (round(2.2) would give two columns).
  std::vector<unsigned char> clipped = opaqueBitmap(width, height);
  sprite.RenderAsSpriteWithClipping(clipped.data(), 2, 1, width, height, width * 4,
                                    CoordRect(2.4, 0, 2.2, 2.6), false);
  expectEach(clipped, [&](int x, int y, int channel) -> unsigned {
    if (channel == 3)
      return 255;
    const bool inside = x >= 2 && x < 5 && y < 3;
    return inside ? blended(destination[channel], green[channel], spriteCoverage(x, y))
                  : destination[channel];
  });

  // Clipped by a solid mask over columns 3 to 5 placed at (0, 0): where it covers, the plain
  // blend; the second form is further cut to rows 0 to 1.
  std::vector<unsigned char> clipBits;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      clipBits.insert(clipBits.end(),
                      {0, 0, 0, static_cast<unsigned char>(x >= 3 && x < 6 ? 255 : 0)});
  ALPHASPRITE_ *clipMask =
      ALPHASPRITE_CreateFromBGRABitmap(clipBits.data(), width, height, width * 4, false);
  for (const bool withRect : {false, true}) {
    std::vector<unsigned char> masked = opaqueBitmap(width, height);
    if (withRect)
      sprite.RenderAsSpriteWithClippingSprite(masked.data(), 2, 1, width, height, width * 4, 0, 0,
                                              clipMask, CoordRect(0, 0, 8, 1.6), false);
    else
      sprite.RenderAsSpriteWithClippingSprite(masked.data(), 2, 1, width, height, width * 4, 0, 0,
                                              clipMask, false);
    expectEach(masked, [&](int x, int y, int channel) -> unsigned {
      if (channel == 3)
        return 255;
      const bool inside = x >= 3 && x < 6 && (!withRect || y < 2);
      return inside ? blended(destination[channel], green[channel], spriteCoverage(x, y))
                    : destination[channel];
    });
  }
  ALPHASPRITE_Destroy(clipMask);
}

TEST(AlphaSpriteImage, CopiesAndEmptyImagesStandAlone) {
  std::unique_ptr<IImage> clone;
  {
    AlphaSpriteImage sprite = spriteOfCoverage();
    sprite.SetConstantColor({0, 0, 1, 1});
    clone.reset(sprite.Clone());
  }
  auto *copy = static_cast<AlphaSpriteImage *>(clone.get());
  EXPECT_EQ(copy->GetConstantColor(), igColor(0, 0, 1, 1));
  ASSERT_NE(copy->GetMask(), nullptr);
  EXPECT_EQ(copy->GetMask()->width, kWidth);

  AlphaSpriteImage empty;
  EXPECT_EQ(empty.PixelSize(), CoordSize(0, 0));
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = empty.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  EXPECT_EQ(byteCount, 4u);
  empty.DestroyRawBits(bits);
  std::vector<unsigned char> target = opaqueBitmap(2, 2);
  empty.RenderAsSprite(target.data(), 0, 0, 2, 2, 8, false);
  EXPECT_EQ(target, opaqueBitmap(2, 2));
}

TEST(AlphaSpriteImage, ItsOrdinaryImageIsTheMaskInItsColour) {
  AlphaSpriteImage sprite = spriteOfCoverage();
  sprite.SetConstantColor({1, 0, 0, 1});
  std::unique_ptr<IImage> image(sprite.CreateNonDiscreteIImage(nullptr, true));
  ASSERT_NE(dynamic_cast<CGImagePT *>(image.get()), nullptr);
  EXPECT_EQ(image->PixelSize(), CoordSize(kWidth, kHeight));
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image->GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  ASSERT_NE(bits, nullptr);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const unsigned char *pixel = bits + y * rowBytes + 4 * x;
      EXPECT_EQ(pixel[3], coverage(x, y)) << "pixel " << x << ", " << y;
      // Red at full strength: premultiplied, as the image keeps it, it is the coverage.
      EXPECT_NEAR(pixel[2] * coverage(x, y) / 255.0, coverage(x, y), 1.0);
      EXPECT_EQ(pixel[0], 0);
    }
  }
  image->DestroyRawBits(bits);
}
