// The Gaussian blur of alpha masks: padding and kernel, every road of the convolution against a
// brute-force sum written from the integer rules, the half-resolution roads, and pixman's
// convolution as an independent peer.
#include "views/graphics/GaussianBlur.h"

#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/BitmapOperations.h"

#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// A mask of alpha values, row by row.
struct Mask {
  long long width = 0;
  long long height = 0;
  std::vector<unsigned> alpha;

  Mask() = default;
  Mask(long long w, long long h) : width(w), height(h), alpha(w * h, 0) {}
  // Rows follow each other without padding: in a mask 40 wide, (20, 17) is entry 17 x 40 + 20 =
  // 700. Nothing checks the range, and an x past the width lands in the next row.
  unsigned &at(long long x, long long y) { return alpha[y * width + x]; }
  unsigned at(long long x, long long y) const { return alpha[y * width + x]; }
  bool operator==(const Mask &) const = default;
};

// An image that hands out black pixels carrying the mask's alpha.
class AlphaImage : public IImage {
public:
  explicit AlphaImage(const Mask &mask) : mask_(mask) {}
  IGraphics *CreateIGraphics() override { return nullptr; }
  Zenth::CoordSize Size() override { return PixelSize(); }
  Zenth::CoordSize PixelSize() override {
    return {static_cast<double>(mask_.width), static_cast<double>(mask_.height)};
  }
  IImage *Clone() override { return new AlphaImage(mask_); }
  unsigned char *GetRawBitsAsBGRA(long long &width, long long &height, unsigned long long &rowBytes,
                                  unsigned long long &byteCount) override {
    width = mask_.width;
    height = mask_.height;
    if (width == 0 || height == 0)
      return nullptr;
    // calloc leaves blue, green and red at 0, so only the fourth byte of a pixel has to be
    // written. The loop runs through all pixels in one go, which is right only while a row takes
    // exactly 4 x width bytes.
    byteCount = GetNumBytesForRawBGRABits(rowBytes, width, height);
    auto *bits = static_cast<unsigned char *>(std::calloc(byteCount, 1));
    for (long long pixel = 0; pixel < width * height; ++pixel)
      bits[pixel * 4 + 3] = static_cast<unsigned char>(mask_.alpha[pixel]);
    return bits;
  }
  void DestroyRawBits(unsigned char *bits) override { std::free(bits); }
  Zenth::Coord EffectiveScaling() override { return 1; }

private:
  Mask mask_;
};

// The alpha of an image's raw bits.
Mask AlphaOf(IImage &image) {
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  Mask mask(width, height);
  for (long long y = 0; y < height; ++y)
    for (long long x = 0; x < width; ++x)
      mask.at(x, y) = bits[y * rowBytes + x * 4 + 3];
  image.DestroyRawBits(bits);
  return mask;
}

struct Kernel {
  // The kernel is 2 x padding + 1 wide, 25 for a padding of 12. KernelOf returns a divisor of 0
  // when the radius has no kernel, and BruteForceBlur divides by it, so only radii that have one
  // may go there.
  long long padding = 0;
  std::uint32_t divisor = 0;
  Mask weights;
};

// The kernel's weights, read out of its mask through a sum at full opacity.
Kernel KernelOf(float radius) {
  std::unique_ptr<IMPULSERESPONSE_ALPHASPRITE_, void (*)(IMPULSERESPONSE_ALPHASPRITE_ *)> kernel(
      CreateCSSGausianBlurImpulseResponseSprite(radius), IMPULSERESPONSE_ALPHASPRITE_Destroy);
  if (!kernel)
    return {};
  const long long side = kernel->side;
  std::vector<std::uint32_t> sums(side * side, 0);
  // At opacity 255 a sum adds each weight unchanged, so sums starting at 0 end up holding the
  // weights themselves. The sprite is placed at its own origin to line its corner up with the
  // buffer's.
  ALPHASPRITE_Sum32BitClippedByRect(kernel->sprite, kernel->sprite->originX,
                                    kernel->sprite->originY, sums.data(), side, side, side * 4, 0,
                                    0, side, side, 255, false);
  Kernel result{(side - 1) / 2, kernel->divisor, Mask(side, side)};
  for (long long pixel = 0; pixel < side * side; ++pixel)
    result.weights.alpha[pixel] = sums[pixel];
  return result;
}

// What a sum adds for a mask value scaled by a byte b: the opacity b / 255 becomes the byte
// trunc(256 x b / 255) (255 from 255 up); below 255 partial values go through trunc(v x b / 255).
unsigned ScaledTerm(unsigned value, unsigned scale) {
  if (value == 0)
    return 0;
  // Both products are truncated, so the arithmetic must stay in float: another precision could tip
  // a product near a whole number. A scale of 128 gives 256 x 128 / 255 = 128.5, hence the byte
  // 128; a value of 100 then becomes trunc(50.2) = 50, and a value of 1 vanishes.
  const float opacity = static_cast<float>(scale) / 255.0f;
  const float product = 256.0f * opacity;
  const bool partialOpacity = product < 255.0f;
  const unsigned opacityByte = partialOpacity ? static_cast<unsigned>(product) : 255;
  // A full value takes the opacity byte and skips the float product. At scale 255 the product is
  // 256, the opacity is not partial, and other values pass through unchanged.
  if (value == 255)
    return opacityByte;
  return partialOpacity ? static_cast<unsigned>(static_cast<float>(value) * opacity) : value;
}

// Every source pixel times every weight, summed, divided by d and capped at 255.
Mask BruteForceBlur(const Mask &source, const Kernel &kernel) {
  // The result grows by the padding on all four sides. Source pixel (sx, sy) spreads over the side
  // x side block that starts at (sx, sy) in the result, so its centre moves to (sx + padding, sy +
  // padding).
  const long long padding = kernel.padding, side = 2 * padding + 1;
  const long long width = source.width + 2 * padding, height = source.height + 2 * padding;
  std::vector<std::uint32_t> sums(width * height, 0);
  for (long long sy = 0; sy < source.height; ++sy)
    for (long long sx = 0; sx < source.width; ++sx) {
      const unsigned alpha = source.at(sx, sy);
      if (alpha == 0)
        continue;
      for (long long ky = 0; ky < side; ++ky)
        for (long long kx = 0; kx < side; ++kx)
          sums[(sy + ky) * width + sx + kx] += ScaledTerm(kernel.weights.at(kx, ky), alpha);
    }
  Mask result(width, height);
  // The cap matters inside opaque areas: the divisor is the sum of the weights over 255, rounded
  // down, so the full sum divided by it can come out above 255.
  for (long long pixel = 0; pixel < width * height; ++pixel)
    result.alpha[pixel] = std::min<std::uint32_t>(255, sums[pixel] / kernel.divisor);
  return result;
}

// The same through the half-resolution road: halved (averaged or point-sampled), blurred with half
// the radius, doubled (smoothly and cropped, or quickly).
Mask HalvedReferenceBlur(const Mask &source, float radius, bool accurate, long long cropColumns,
                         long long cropRows) {
  std::vector<std::uint32_t> words(source.alpha.begin(), source.alpha.end());
  for (auto &word : words)
    word <<= 24;
  const long long halfWidth = accurate ? (source.width + 1) / 2 : source.width / 2;
  const long long halfHeight = accurate ? (source.height + 1) / 2 : source.height / 2;
  std::vector<std::uint32_t> half(halfWidth * halfHeight, 0);
  if (accurate)
    Downscale32BitSingle8BitValueBitmapBy2_Accurate(
        half.data(), halfWidth * 4, words.data(), source.width, source.height, source.width * 4, 3);
  else
    for (long long y = 0; y < halfHeight; ++y)
      for (long long x = 0; x < halfWidth; ++x)
        half[y * halfWidth + x] = words[2 * y * source.width + 2 * x];
  Mask halfMask(halfWidth, halfHeight);
  for (long long pixel = 0; pixel < halfWidth * halfHeight; ++pixel)
    halfMask.alpha[pixel] = half[pixel] >> 24;
  // Half the radius at half the size covers the same distance: radius 8 pads 12 pixels, while
  // radius 4 pads 6 pixels that count double after the enlargement.
  const Mask blurred = BruteForceBlur(halfMask, KernelOf(radius / 2));

  const long long width = blurred.width * 2, height = blurred.height * 2;
  std::vector<std::uint32_t> doubled(width * height, 0);
  if (accurate) {
    std::vector<std::uint32_t> blurredWords(blurred.alpha.begin(), blurred.alpha.end());
    for (auto &word : blurredWords)
      word <<= 24;
    Upscale32BitSingleValueBitmapBy2_Accurate(doubled.data(), width, height, width * 4,
                                              blurredWords.data(), blurred.width, blurred.height,
                                              blurred.width * 4);
  } else {
    // Each value at the even pixel, the means with the right and lower neighbours between; none
    // where a neighbour is missing.
    for (long long y = 0; y < blurred.height; ++y)
      for (long long x = 0; x < blurred.width; ++x) {
        const unsigned v = blurred.at(x, y);
        doubled[2 * y * width + 2 * x] = v << 24;
        const bool right = x + 1 < blurred.width, below = y + 1 < blurred.height;
        // Shifting by 23 instead of 24 halves a sum of two values, and by 22 quarters a sum of
        // four. The largest sums, 510 and 1020, still fit in 32 bits that way. The final shift by
        // 24 truncates, so the mean of 100 and 101 is 100.
        if (right)
          doubled[2 * y * width + 2 * x + 1] = (v + blurred.at(x + 1, y)) << 23;
        if (below)
          doubled[(2 * y + 1) * width + 2 * x] = (v + blurred.at(x, y + 1)) << 23;
        if (right && below)
          doubled[(2 * y + 1) * width + 2 * x + 1] =
              (v + blurred.at(x + 1, y) + blurred.at(x, y + 1) + blurred.at(x + 1, y + 1)) << 22;
      }
  }
  // The crop takes columns off the left and rows off the top. For 800 x 800 at radius 8, the half
  // is 400, padded to 412, doubled to 824 and cropped by 1 to 823.
  Mask result(width - cropColumns, height - cropRows);
  for (long long y = 0; y < result.height; ++y)
    for (long long x = 0; x < result.width; ++x)
      result.at(x, y) = doubled[(y + cropRows) * width + x + cropColumns] >> 24;
  return result;
}

Mask Blur(const Mask &source, float radius, const Zenth::CoordRect &homogeneous = {},
          float scale = 1) {
  AlphaImage image(source);
  std::unique_ptr<AlphaSpriteImage> blurred(CreateConvolvedIImageWithCSSGausianBlur(
      &image, radius, homogeneous, false, false, false, scale));
  if (!blurred)
    return {};
  return AlphaOf(*blurred);
}

Mask RandomMask(long long width, long long height, unsigned seed) {
  // The output of mt19937 is fixed by the standard, and plain remainders avoid the
  // library-dependent distributions, so a seed gives the same mask on every platform.
  std::mt19937 random(seed);
  Mask mask(width, height);
  for (auto &alpha : mask.alpha) {
    const unsigned roll = random() % 4;
    alpha = roll == 0 ? 0 : roll == 1 ? 255 : random() % 256;
  }
  return mask;
}

Mask Opaque(long long width, long long height) {
  Mask mask(width, height);
  std::fill(mask.alpha.begin(), mask.alpha.end(), 255u);
  return mask;
}

// A filled disc with an anti-aliased edge, the shape of a soft shadow's source.
Mask Disc(long long width, long long height, double radius) {
  Mask mask(width, height);
  for (long long y = 0; y < height; ++y)
    for (long long x = 0; x < width; ++x) {
      // Distances are taken from pixel centres. The edge is a ramp one pixel wide: a centre
      // exactly on the radius gets 0.5 x 255, truncated to 127, and half a pixel further out it is
      // 0.
      const double distance = std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0);
      mask.at(x, y) = static_cast<unsigned>(std::clamp(radius - distance + 0.5, 0.0, 1.0) * 255);
    }
  return mask;
}

std::string FirstDifference(const Mask &actual, const Mask &expected) {
  // Sizes come first, since the pixel loops index both masks with the actual size. An empty string
  // means equal, and tests compare with it so that a failure names one pixel.
  if (actual.width != expected.width || actual.height != expected.height)
    return "size " + std::to_string(actual.width) + " x " + std::to_string(actual.height) +
           ", expected " + std::to_string(expected.width) + " x " + std::to_string(expected.height);
  for (long long y = 0; y < actual.height; ++y)
    for (long long x = 0; x < actual.width; ++x)
      if (actual.at(x, y) != expected.at(x, y))
        return "at (" + std::to_string(x) + ", " + std::to_string(y) +
               "): " + std::to_string(actual.at(x, y)) + ", expected " +
               std::to_string(expected.at(x, y));
  return "";
}

} // namespace

// Radius 3 needs 4.5 and gets 5; radius 0.5 needs 0.75 and gets 1. Zero, negative and NaN radii
// need no padding, and the kernel for a radius of zero or less is null rather than a 1 x 1 mask.
TEST(GaussianBlur, PaddingIsOneAndAHalfRadiiRoundedUp) {
  const struct {
    float radius;
    int padding;
  } cases[] = {{8, 12}, {1, 2}, {4, 6},  {0.5f, 1},
               {3, 5},  {0, 0}, {-3, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const auto &testCase : cases)
    EXPECT_EQ(GetPaddingRequiredForConvolvedIImageWithCSSGausianBlur(testCase.radius),
              testCase.padding)
        << testCase.radius;
  EXPECT_EQ(CreateCSSGausianBlurImpulseResponseSprite(0), nullptr);
  EXPECT_EQ(CreateCSSGausianBlurImpulseResponseSprite(-3), nullptr);
}

TEST(GaussianBlur, TheKernelIsARoundGaussianOfIntegerWeights) {
  const Kernel wide = KernelOf(8);
  ASSERT_EQ(wide.weights.width, 25);
  ASSERT_EQ(wide.weights.height, 25);
  EXPECT_EQ(wide.weights.at(12, 12), 255u);
  std::uint64_t sum = 0;
  for (long long dy = -12; dy <= 12; ++dy)
    for (long long dx = -12; dx <= 12; ++dx) {
      // e^(-4.5 (dx^2 + dy^2) / n^2) in 256ths inside the inscribed circle, 0 outside it.
      const double squared = static_cast<double>(dx * dx + dy * dy) / 144;
      // With n = 12, a weight at distance 12 has squared = 1 and still counts. At the centre the
      // formula gives 256, one more than a byte holds, so that weight is 255 and is checked by
      // itself.
      const double expected = squared <= 1 ? std::floor(std::exp(-4.5 * squared) * 256) : 0;
      const unsigned weight = wide.weights.at(dx + 12, dy + 12);
      if (dx != 0 || dy != 0) {
        EXPECT_NEAR(weight, expected, 1) << dx << ", " << dy;
      }
      EXPECT_EQ(weight, wide.weights.at(12 - dx, 12 + dy));
      EXPECT_EQ(weight, wide.weights.at(12 + dy, 12 + dx));
      sum += weight;
    }
  EXPECT_EQ(wide.weights.at(0, 12), 2u); // e^-4.5 x 256 = 2.84
  EXPECT_EQ(wide.weights.at(1, 3), 0u);
  EXPECT_EQ(wide.divisor, sum / 255);

  const Kernel narrow = KernelOf(1);
  ASSERT_EQ(narrow.weights.width, 5);
  EXPECT_EQ(narrow.weights.at(2, 2), 255u);
  for (auto [x, y] : {std::pair{0, 0}, {4, 0}, {0, 4}, {4, 4}})
    EXPECT_EQ(narrow.weights.at(x, y), 0u);
  EXPECT_GT(narrow.weights.at(0, 2), 0u);
}

TEST(GaussianBlur, EqualsTheBruteForceSumOnEveryRoad) {
  Mask single(40, 40);
  single.at(20, 17) = 255;
  Mask rows = RandomMask(37, 90, 7);
  for (long long y = 10; y < 80; ++y)
    for (long long x = 0; x < rows.width; ++x)
      rows.at(x, y) = rows.at(x, 10);
  Mask twoRuns = RandomMask(30, 60, 8);
  // Rows 0 to 19 repeat row 0 and rows 30 to 59 repeat row 30, with ten random rows between. The
  // first row of each run is assigned to itself, so it is intact when the others copy it.
  for (long long y = 0; y < 60; ++y)
    for (long long x = 0; x < 30; ++x)
      twoRuns.at(x, y) = y < 20 ? twoRuns.at(x, 0) : y < 30 ? twoRuns.at(x, y) : twoRuns.at(x, 30);
  const struct {
    const char *name;
    Mask source;
    float radius;
  } cases[] = {
      {"transparent", Mask(20, 30), 8},
      {"one opaque pixel", single, 8},
      {"random 9 x 12, small", RandomMask(9, 12, 1), 3},
      {"random 15 x 40, narrow", RandomMask(15, 40, 2), 5},
      {"random 64 x 48", RandomMask(64, 48, 3), 8},
      {"random 50 x 70, r 1", RandomMask(50, 70, 4), 1},
      {"random 33 x 21, r 0.5", RandomMask(33, 21, 5), 0.5f},
      {"long run of identical rows", rows, 4},
      {"two runs, the longer one used", twoRuns, 2},
      {"opaque", Opaque(48, 48), 6},
  };
  for (const auto &testCase : cases) {
    const Mask expected = BruteForceBlur(testCase.source, KernelOf(testCase.radius));
    EXPECT_EQ(FirstDifference(Blur(testCase.source, testCase.radius), expected), "")
        << testCase.name;
  }

  // The spot of one pixel is the kernel divided by d; a transparent image stays transparent.
  const Kernel kernel = KernelOf(8);
  const Mask spot = Blur(single, 8);
  // The source pixel (20, 17) shifts by the padding to (32, 29). Five right and three up from
  // there is the kernel's (12 + 5, 12 - 3) = (17, 9).
  EXPECT_EQ(spot.at(20 + 12, 17 + 12), std::min(255u, 255 / kernel.divisor));
  EXPECT_EQ(spot.at(20 + 12 + 5, 17 + 12 - 3), kernel.weights.at(17, 9) / kernel.divisor);
  const Mask clear = Blur(Mask(20, 30), 8);
  EXPECT_EQ(clear.width, 44);
  EXPECT_EQ(clear.height, 54);
  EXPECT_EQ(clear, Mask(44, 54));
}

TEST(GaussianBlur, AKnownOpaqueInteriorGivesTheSameResult) {
  const float radius = 4; // n = 6
  const Mask opaque = Opaque(60, 50);
  const Mask plain = BruteForceBlur(opaque, KernelOf(radius));
  // Given whole or as a rect with fractional edges that shrink to the image.
  for (const Zenth::CoordRect &rect : {Zenth::CoordRect{0, 0, 60, 50}, {-0.5, -0.2, 60.7, 50.4}}) {
    const Mask blurred = Blur(opaque, radius, rect);
    EXPECT_EQ(FirstDifference(blurred, plain), "");
    // The opaque core is the image shrunk by n, in the blurred image's pixels.
    EXPECT_EQ(blurred.at(12, 12), 255u);
    // Shrinking 60 x 50 by 6 leaves columns 6 to 53 and rows 6 to 43; the padding shifts them to
    // 12 to 59 and 12 to 49. So these two pixels are opposite corners of the core, while (3, 30)
    // gets only part of the kernel's sum.
    EXPECT_EQ(blurred.at(59, 49), 255u);
    EXPECT_LT(blurred.at(3, 30), 255u);
  }

  // An opaque rect inside a random mask.
  Mask mixed = RandomMask(70, 64, 9);
  for (long long y = 10; y < 55; ++y)
    for (long long x = 8; x < 60; ++x)
      mixed.at(x, y) = 255;
  EXPECT_EQ(FirstDifference(Blur(mixed, radius, {8, 10, 52, 45}),
                            BruteForceBlur(mixed, KernelOf(radius))),
            "");
  // Small images take the rect too.
  const Mask small = Opaque(12, 14);
  EXPECT_EQ(FirstDifference(Blur(small, 1, {0, 0, 12, 14}), BruteForceBlur(small, KernelOf(1))),
            "");
}

// A run of identical rows and a known opaque rect, the two shortcuts, overlapping in each way:
// the rows copied through the run and the opaque core set afterwards give the plain sum.
TEST(GaussianBlur, ARunOfIdenticalRowsAcrossAnOpaqueRectGivesTheSameResult) {
  const float radius = 4; // n = 6, a reach of 12 rows
  struct Case {
    const char *name;
    long long rectTop, rectBottom, runTop, runBottom;
  };
  const Case cases[] = {
      {"the run starts inside the rect and goes on below it", 20, 60, 30, 76},
      {"the run starts above the rect and ends inside it", 30, 70, 4, 50},
      {"the run lies inside the rect", 10, 76, 20, 60},
      {"the rect lies inside the run", 30, 50, 4, 76},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.name);
    Mask mask = RandomMask(70, 80, 21);
    const long long rectLeft = 10, rectRight = 60;
    // The order matters. Copying the run comes last and overwrites rows of the rect, so the run's
    // first row must already be opaque in columns 10 to 59. Where the run starts at row 4 and the
    // rect at row 30, random values would otherwise break the rect's promise.
    for (long long y = testCase.rectTop; y < testCase.rectBottom; ++y)
      for (long long x = rectLeft; x < rectRight; ++x)
        mask.at(x, y) = 255;
    // Every row of the run is the run's first row, opaque where the rect's columns are.
    for (long long x = 0; x < mask.width; ++x)
      if (x >= rectLeft && x < rectRight)
        mask.at(x, testCase.runTop) = 255;
    for (long long y = testCase.runTop + 1; y < testCase.runBottom; ++y)
      for (long long x = 0; x < mask.width; ++x)
        mask.at(x, y) = mask.at(x, testCase.runTop);
    const Zenth::CoordRect rect(static_cast<double>(rectLeft),
                                static_cast<double>(testCase.rectTop),
                                static_cast<double>(rectRight - rectLeft),
                                static_cast<double>(testCase.rectBottom - testCase.rectTop));
    EXPECT_EQ(FirstDifference(Blur(mask, radius, rect), BruteForceBlur(mask, KernelOf(radius))),
              "");
  }
}

TEST(GaussianBlur, LargeImagesAreBlurredAtHalfResolution) {
  // 800 x 800 at r = 8 (and 1000 x 1000 at r = 4) cost more than 11,678,515 and at most
  // 58,392,576: averaged halves, smooth doubling, cropped by the scale's entry of the table.
  // 2000 x 2000 at r = 8 costs more: point-sampled halves, quick doubling, no crop.
  Mask shapes(2000, 2000);
  std::mt19937 random(11);
  for (int blob = 0; blob < 40; ++blob) {
    const long long left = random() % 1900, top = random() % 1900;
    for (long long y = top; y < top + 60; ++y)
      for (long long x = left; x < left + 60; ++x)
        shapes.at(x, y) = (x + y) % 7 == 0 ? 255 : (x * 13 + y * 7) % 256;
  }
  auto corner = [&shapes](long long width, long long height) {
    Mask part(width, height);
    for (long long y = 0; y < height; ++y)
      for (long long x = 0; x < width; ++x)
        part.at(x, y) = shapes.at(x, y);
    return part;
  };
  // The accurate flag and the crops must name the road the blur takes at that cost and scale,
  // since the reference has no thresholds of its own. Odd sizes change the size of the result: 801
  // halves to 401, grows to 413 and doubles to 826, one more than 801 + 24.
  const struct {
    const char *name;
    Mask source;
    float radius;
    float scale;
    bool accurate;
    long long cropColumns, cropRows;
  } cases[] = {
      {"800, r 8, scale 1", corner(800, 800), 8, 1, true, 1, 1},
      {"1000, r 4, scale 2", corner(1000, 1000), 4, 2, true, 0, 0},
      {"801 x 799, r 8, scale 0.5", corner(801, 799), 8, 0.5f, true, 0, 1},
      {"2000, r 8", shapes, 8, 1, false, 0, 0},
  };
  for (const auto &testCase : cases) {
    const Mask blurred = Blur(testCase.source, testCase.radius, {}, testCase.scale);
    const Mask expected = HalvedReferenceBlur(testCase.source, testCase.radius, testCase.accurate,
                                              testCase.cropColumns, testCase.cropRows);
    EXPECT_EQ(FirstDifference(blurred, expected), "") << testCase.name;
  }
}

TEST(GaussianBlur, NoRadiusGivesTheAlphaAsItIs) {
  const Mask source = RandomMask(30, 20, 12);
  // Without a radius there is no padding either, so the sizes match as well. A missing image and
  // one without pixels give null instead.
  for (float radius : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(FirstDifference(Blur(source, radius), source), "") << radius;
  EXPECT_EQ(CreateConvolvedIImageWithCSSGausianBlur(nullptr, 8, {}, false, false, false, 1),
            nullptr);
  AlphaImage empty{Mask()};
  EXPECT_EQ(CreateConvolvedIImageWithCSSGausianBlur(&empty, 8, {}, false, false, false, 1),
            nullptr);
}

TEST(GaussianBlur, StaysCloseToPixmansSeparableGaussian) {
  // A soft-edged disc blurred with r = 8 beside pixman's separable convolution with sigma 4.
  const Mask source = Disc(120, 100, 35.3);
  const Mask blurred = Blur(source, 8);
  const int padding = 12, width = 120 + 2 * padding, height = 100 + 2 * padding;

  std::vector<std::uint8_t> sourceBytes(source.alpha.begin(), source.alpha.end());
  // pixman uses the bytes in place, so sourceBytes and peer must outlive their images. Its strides
  // have to be multiples of 4 bytes, which 120 and 144 are.
  pixman_image_t *sourceImage = pixman_image_create_bits(
      PIXMAN_a8, 120, 100, reinterpret_cast<uint32_t *>(sourceBytes.data()), 120);
  std::vector<double> taps(2 * padding + 1);
  double total = 0;
  // Sigma 4 matches the kernel at radius 8: with n = 12 the factor 4.5 / 144 is 1 / 32, the same
  // as 1 / (2 x 16). Dividing by the total later makes each pass keep opaque areas opaque.
  for (int tap = -padding; tap <= padding; ++tap)
    total += taps[tap + padding] = std::exp(-tap * tap / (2.0 * 16));
  // pixman's order is width, height, then the phase bits of both axes, then the horizontal and the
  // vertical taps. With 0 phase bits there is one set of 25 taps per axis, so 54 parameters in
  // all.
  std::vector<pixman_fixed_t> parameters = {pixman_int_to_fixed(2 * padding + 1),
                                            pixman_int_to_fixed(2 * padding + 1), 0, 0};
  for (int pass = 0; pass < 2; ++pass)
    for (double tap : taps)
      parameters.push_back(pixman_double_to_fixed(tap / total));
  ASSERT_TRUE(pixman_image_set_filter(sourceImage, PIXMAN_FILTER_SEPARABLE_CONVOLUTION,
                                      parameters.data(), static_cast<int>(parameters.size())));
  std::vector<std::uint8_t> peer(static_cast<std::size_t>(width) * height, 0);
  pixman_image_t *peerImage = pixman_image_create_bits(
      PIXMAN_a8, width, height, reinterpret_cast<uint32_t *>(peer.data()), width);
  // Starting at (-12, -12) puts the padding around the source; with pixman's default repeat mode,
  // pixels outside it read as transparent.
  pixman_image_composite32(PIXMAN_OP_SRC, sourceImage, nullptr, peerImage, -padding, -padding, 0, 0,
                           0, 0, width, height);
  pixman_image_unref(peerImage);
  pixman_image_unref(sourceImage);

  ASSERT_EQ(blurred.width, width);
  int worst = 0;
  for (long long y = 0; y < height; ++y)
    for (long long x = 0; x < width; ++x)
      worst = std::max(worst, std::abs(static_cast<int>(blurred.at(x, y)) - peer[y * width + x]));
  EXPECT_LE(worst, 8);
  // (72, 62) is the disc's centre, further inside its radius of 35.3 than the kernel's reach of
  // 12; the corner (0, 0) is out of the disc's reach.
  EXPECT_EQ(blurred.at(72, 62), 255u);
  EXPECT_EQ(blurred.at(0, 0), 0u);
}
