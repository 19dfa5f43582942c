// The Gaussian blur of alpha masks: the kernel, the integer convolution with its shortcuts, and
// the half-resolution road for large images.
#include "views/graphics/GaussianBlur.h"

#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/BitmapOperations.h"
#include "views/graphics/IImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Blurring costs W x H x r^2: above the first budget the image is blurred at half resolution,
// above the second the halving and doubling are the quick ones.
constexpr double kHalfResolutionBudget = 11678515;
constexpr double kAccurateHalvingBudget = 58392576;

// Images smaller than this on a side add the kernel once per source pixel instead of the source
// once per kernel weight.
constexpr long long kSmallImageSide = 16;

// The most 32-bit words one buffer of the blur takes (1 GiB): beyond it, the blur gives nothing.
constexpr long long kMaximumWords = 1LL << 28;

struct FreeDeleter {
  void operator()(void *block) const { std::free(block); }
};
using Words = std::unique_ptr<std::uint32_t[], FreeDeleter>;
using Bytes = std::unique_ptr<unsigned char[], FreeDeleter>;

struct SpriteDeleter {
  void operator()(ALPHASPRITE_ *sprite) const { ALPHASPRITE_Destroy(sprite); }
};
using Sprite = std::unique_ptr<ALPHASPRITE_, SpriteDeleter>;

struct KernelDeleter {
  void operator()(IMPULSERESPONSE_ALPHASPRITE_ *kernel) const {
    IMPULSERESPONSE_ALPHASPRITE_Destroy(kernel);
  }
};
using Kernel = std::unique_ptr<IMPULSERESPONSE_ALPHASPRITE_, KernelDeleter>;

// Zeroed words, or null when the count overflows or memory is short.
Words AllocateWords(long long width, long long height) {
  if (width <= 0 || height <= 0 || width > kMaximumWords / height)
    return nullptr;
  return Words(static_cast<std::uint32_t *>(
      std::calloc(static_cast<std::size_t>(width * height), sizeof(std::uint32_t))));
}

bool HasPadding(float radius) {
  return radius > 0 && std::isfinite(radius);
}

// Where the first (or last) rows of a bitmap are the same: the longest run of consecutive rows
// equal to the run's first row.
struct RowRun {
  long long first = 0;
  long long length = 0;
};

RowRun FindLongestRunOfIdenticalRows(const unsigned char *bits, long long width, long long height,
                                     unsigned long long rowBytes) {
  RowRun longest;
  const std::size_t rowLength = static_cast<std::size_t>(width) * 4;
  long long runStart = 0;
  for (long long row = 1; row <= height; ++row) {
    if (row < height &&
        std::memcmp(bits + row * rowBytes, bits + runStart * rowBytes, rowLength) == 0)
      continue;
    if (row - runStart > longest.length)
      longest = {runStart, row - runStart};
    runStart = row;
  }
  return longest;
}

void ClearPixels(unsigned char *bits, unsigned long long rowBytes, long long left, long long top,
                 long long right, long long bottom) {
  if (right <= left)
    return;
  for (long long row = top; row < bottom; ++row)
    std::memset(bits + row * rowBytes + left * 4, 0, static_cast<std::size_t>(right - left) * 4);
}

// The kernel's weights, read back out of its mask: a sum at full opacity adds each weight as it is.
Words ReadKernelWeights(const IMPULSERESPONSE_ALPHASPRITE_ &kernel) {
  const long long side = kernel.side;
  Words weights = AllocateWords(side, side);
  if (weights)
    ALPHASPRITE_Sum32BitClippedByRect(
        kernel.sprite, kernel.sprite->originX, kernel.sprite->originY, weights.get(), side, side,
        static_cast<unsigned long long>(side) * 4, 0, 0, side, side, 255, false);
  return weights;
}

// The accumulator: (W + 2n) x (H + 2n) sums, pixel (X, Y) belonging to source pixel
// (X - n, Y - n).
struct Accumulator {
  Words sums;
  long long width = 0;
  long long height = 0;

  unsigned long long RowBytes() const { return static_cast<unsigned long long>(width) * 4; }
  std::uint32_t *Row(long long row) const { return sums.get() + row * width; }
};

// Each source pixel adds the kernel scaled by its alpha: cheap when the image is small.
void SumKernelPerSourcePixel(const unsigned char *bits, long long width, long long height,
                             unsigned long long rowBytes,
                             const IMPULSERESPONSE_ALPHASPRITE_ &kernel, long long padding,
                             const Accumulator &accumulator) {
  for (long long row = 0; row < height; ++row)
    for (long long column = 0; column < width; ++column) {
      const unsigned char alpha = bits[row * rowBytes + column * 4 + 3];
      if (alpha != 0)
        ALPHASPRITE_Sum32BitClippedByRect(kernel.sprite, column + padding, row + padding,
                                          accumulator.sums.get(), accumulator.width,
                                          accumulator.height, accumulator.RowBytes(), 0, 0,
                                          accumulator.width, accumulator.height, alpha, false);
    }
}

// The source, encoded once, adds itself scaled by each kernel weight: runs of equal alpha cost
// one step each.
bool SumSourcePerKernelWeight(const unsigned char *bits, long long width, long long height,
                              unsigned long long rowBytes,
                              const IMPULSERESPONSE_ALPHASPRITE_ &kernel,
                              const Accumulator &accumulator) {
  Sprite source(ALPHASPRITE_CreateFromBGRABitmap(bits, width, height, rowBytes, true));
  Words weights = ReadKernelWeights(kernel);
  if (!source || !weights)
    return false;
  for (long long row = 0; row < kernel.side; ++row)
    for (long long column = 0; column < kernel.side; ++column) {
      const std::uint32_t weight = weights[row * kernel.side + column];
      if (weight != 0)
        ALPHASPRITE_Sum32BitClippedByRect(
            source.get(), column, row, accumulator.sums.get(), accumulator.width,
            accumulator.height, accumulator.RowBytes(), 0, 0, accumulator.width, accumulator.height,
            static_cast<unsigned char>(weight), false);
    }
  return true;
}

// Every sum becomes min(255, sum / d) in the alpha byte.
void DivideIntoAlpha(const Accumulator &accumulator, std::uint32_t divisor) {
  std::uint32_t *word = accumulator.sums.get();
  std::uint32_t *end = word + accumulator.width * accumulator.height;
  for (; word != end; ++word)
    *word = std::min<std::uint32_t>(255, *word / divisor) << 24;
}

// Twice as wide and high, each value spread to its 2 x 2 block with the means of its right and
// lower neighbours; the last column and row, which have none, stay 0.
Words DoubleQuickly(const Accumulator &accumulator) {
  const long long width = accumulator.width, height = accumulator.height;
  Words doubled = AllocateWords(width * 2, height * 2);
  if (!doubled)
    return nullptr;
  for (long long row = 0; row < height; ++row) {
    const std::uint32_t *above = accumulator.Row(row);
    const std::uint32_t *below = row + 1 < height ? accumulator.Row(row + 1) : nullptr;
    std::uint32_t *even = doubled.get() + (2 * row) * (2 * width);
    std::uint32_t *odd = even + 2 * width;
    for (long long column = 0; column < width; ++column) {
      const std::uint32_t value = above[column];
      const bool hasRight = column + 1 < width;
      even[2 * column] = value;
      if (hasRight)
        even[2 * column + 1] = ((value >> 8) + (above[column + 1] >> 8)) << 7;
      if (below != nullptr) {
        odd[2 * column] = ((value >> 8) + (below[column] >> 8)) << 7;
        if (hasRight)
          odd[2 * column + 1] = ((value >> 8) + (above[column + 1] >> 8) + (below[column] >> 8) +
                                 (below[column + 1] >> 8))
                                << 6;
      }
    }
  }
  return doubled;
}

// How many columns and rows a smoothly doubled result loses at its top left, by scale x 4 - 1.
struct Crop {
  long long columns;
  long long rows;
};
Crop CropForScale(float scale) {
  static constexpr Crop kCrops[12] = {{1, 1}, {0, 1}, {1, 1}, {1, 1}, {0, 0}, {1, 1},
                                      {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 1}};
  const int index = Zenth::Coord(static_cast<double>(scale) * 4).RoundToInt() - 1;
  return index >= 0 && index < 12 ? kCrops[index] : Crop{0, 0};
}

AlphaSpriteImage *MakeImage(const std::uint32_t *words, long long stride, long long width,
                            long long height, Crop crop) {
  crop.columns = std::min(crop.columns, width - 1);
  crop.rows = std::min(crop.rows, height - 1);
  auto image = std::make_unique<AlphaSpriteImage>(words + crop.rows * stride + crop.columns,
                                                  width - crop.columns, height - crop.rows,
                                                  static_cast<unsigned long long>(stride) * 4);
  return image->GetMask() != nullptr ? image.release() : nullptr;
}

} // namespace

int GetPaddingRequiredForConvolvedIImageWithCSSGausianBlur(float radius) {
  if (!HasPadding(radius))
    return 0;
  return static_cast<int>(std::ceil(radius * 0.5f * 3.0f));
}

IMPULSERESPONSE_ALPHASPRITE_ *CreateCSSGausianBlurImpulseResponseSprite(float radius) {
  const long long padding = GetPaddingRequiredForConvolvedIImageWithCSSGausianBlur(radius);
  if (padding <= 0)
    return nullptr;
  const long long side = 2 * padding + 1;
  Words square = AllocateWords(side, side);
  if (!square)
    return nullptr;
  const float paddingSquared = static_cast<float>(padding * padding);
  std::uint64_t weightSum = 0;
  for (long long dy = -padding; dy <= padding; ++dy)
    for (long long dx = -padding; dx <= padding; ++dx) {
      // Outside the inscribed circle the weight is 0; inside, e^(-4.5 (dx^2 + dy^2) / n^2).
      const float q = static_cast<float>(dx * dx + dy * dy) / paddingSquared;
      std::uint32_t weight = 0;
      if (q <= 1.0f) {
        const float t = std::sqrt(q) * 2.1213203f;
        weight = static_cast<std::uint32_t>(std::floor(std::exp(-t * t) * 256.0f));
        if (weight > 254)
          weight = 255;
      }
      square[(dy + padding) * side + dx + padding] = weight << 24;
      weightSum += weight;
    }
  Sprite sprite(ALPHASPRITE_CreateFromBGRABitmap(square.get(), side, side,
                                                 static_cast<unsigned long long>(side) * 4, true));
  auto *kernel = static_cast<IMPULSERESPONSE_ALPHASPRITE_ *>(
      std::malloc(sizeof(IMPULSERESPONSE_ALPHASPRITE_)));
  if (!sprite || kernel == nullptr) {
    std::free(kernel);
    return nullptr;
  }
  sprite->originX = padding;
  sprite->originY = padding;
  *kernel = {sprite.release(), side, static_cast<std::uint32_t>(weightSum / 255)};
  return kernel;
}

void IMPULSERESPONSE_ALPHASPRITE_Destroy(IMPULSERESPONSE_ALPHASPRITE_ *kernel) {
  if (kernel == nullptr)
    return;
  ALPHASPRITE_Destroy(kernel->sprite);
  std::free(kernel);
}

AlphaSpriteImage *CreateConvolvedIImageWithImpulseResponse(
    unsigned char *bits, long long width, long long height, unsigned long long rowBytes,
    const IMPULSERESPONSE_ALPHASPRITE_ &kernel, int x, int y, int homogeneousWidth,
    int homogeneousHeight, bool, bool, bool halved, bool accurate, float scale) {
  const long long padding = (kernel.side - 1) / 2;
  Accumulator accumulator;
  accumulator.width = width + 2 * padding;
  accumulator.height = height + 2 * padding;
  accumulator.sums = AllocateWords(accumulator.width, accumulator.height);
  if (!accumulator.sums || kernel.divisor == 0)
    return nullptr;

  // Source pixels deeper than 2n + 1 inside the opaque rect only feed accumulator pixels that are
  // opaque whatever they add, so they are cleared rather than summed.
  const long long reach = 2 * padding;
  const long long homogeneousLeft = x, homogeneousTop = y;
  const long long homogeneousRight = static_cast<long long>(x) + homogeneousWidth;
  const long long homogeneousBottom = static_cast<long long>(y) + homogeneousHeight;
  auto clampColumn = [width](long long column) { return std::clamp(column, 0LL, width); };
  auto clampRow = [height](long long row) { return std::clamp(row, 0LL, height); };
  if (homogeneousWidth > 0 && homogeneousHeight > 0)
    ClearPixels(bits, rowBytes, clampColumn(homogeneousLeft + reach + 1),
                clampRow(homogeneousTop + reach + 1), clampColumn(homogeneousRight - reach - 1),
                clampRow(homogeneousBottom - reach - 1));

  RowRun run;
  bool rowsCleared = false;
  if (width < kSmallImageSide || height < kSmallImageSide || kernel.side < 3) {
    SumKernelPerSourcePixel(bits, width, height, rowBytes, kernel, padding, accumulator);
  } else {
    // Inside a run of identical rows, the accumulator rows whose whole reach lies in the run are
    // equal: the middle rows of the run need not be summed, one row is copied into them later.
    run = FindLongestRunOfIdenticalRows(bits, width, height, rowBytes);
    if (run.length - 2 * (reach + 1) >= 1) {
      ClearPixels(bits, rowBytes, 0, run.first + reach + 1, width,
                  run.first + run.length - reach - 1);
      rowsCleared = true;
    }
    if (!SumSourcePerKernelWeight(bits, width, height, rowBytes, kernel, accumulator))
      return nullptr;
  }

  DivideIntoAlpha(accumulator, kernel.divisor);
  // The run's rows are copied before the opaque core is set, so that a core row the copy reached
  // is opaque whichever shortcut covered it.
  if (rowsCleared)
    for (long long row = run.first + reach + 1; row < run.first + run.length; ++row)
      std::memcpy(accumulator.Row(row), accumulator.Row(run.first + reach), accumulator.RowBytes());
  if (homogeneousWidth > 0 && homogeneousHeight > 0) {
    const long long left = std::max(homogeneousLeft + reach, 0LL);
    const long long right = std::min(homogeneousRight, accumulator.width);
    const long long top = std::max(homogeneousTop + reach, 0LL);
    const long long bottom = std::min(homogeneousBottom, accumulator.height);
    for (long long row = top; row < bottom && left < right; ++row)
      std::fill(accumulator.Row(row) + left, accumulator.Row(row) + right, 0xFF000000u);
  }

  if (!halved)
    return MakeImage(accumulator.sums.get(), accumulator.width, accumulator.width,
                     accumulator.height, {0, 0});
  if (!accurate) {
    Words doubled = DoubleQuickly(accumulator);
    return doubled ? MakeImage(doubled.get(), accumulator.width * 2, accumulator.width * 2,
                               accumulator.height * 2, {0, 0})
                   : nullptr;
  }
  const long long doubledWidth = accumulator.width * 2, doubledHeight = accumulator.height * 2;
  Words doubled = AllocateWords(doubledWidth, doubledHeight);
  if (!doubled)
    return nullptr;
  Upscale32BitSingleValueBitmapBy2_Accurate(
      doubled.get(), doubledWidth, doubledHeight, static_cast<unsigned long long>(doubledWidth) * 4,
      accumulator.sums.get(), accumulator.width, accumulator.height, accumulator.RowBytes());
  return MakeImage(doubled.get(), doubledWidth, doubledWidth, doubledHeight, CropForScale(scale));
}

AlphaSpriteImage *CreateConvolvedIImageWithCSSGausianBlur(IImage *image, float radius, int x, int y,
                                                          int width, int height,
                                                          bool horizontalSymmetry,
                                                          bool verticalSymmetry, bool,
                                                          float scale) {
  if (image == nullptr)
    return nullptr;
  const Zenth::CoordSize pixelSize = image->PixelSize();
  const double pixelWidth = static_cast<double>(pixelSize.width);
  const double pixelHeight = static_cast<double>(pixelSize.height);
  const double cost = pixelWidth * pixelHeight * static_cast<double>(radius) * radius;
  const bool halfResolution =
      HasPadding(radius) && pixelWidth >= 4 && pixelHeight >= 4 && cost >= kHalfResolutionBudget;

  long long imageWidth = 0, imageHeight = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *rawBits = image->GetRawBitsAsBGRA(imageWidth, imageHeight, rowBytes, byteCount);
  if (rawBits == nullptr)
    return nullptr;
  struct RawBitsReturn {
    IImage *image;
    unsigned char *bits;
    ~RawBitsReturn() { image->DestroyRawBits(bits); }
  } rawBitsReturn{image, rawBits};
  if (imageWidth <= 0 || imageHeight <= 0)
    return nullptr;

  // No radius, no kernel: the alpha as it is.
  if (!HasPadding(radius)) {
    auto copy = std::make_unique<AlphaSpriteImage>(rawBits, imageWidth, imageHeight, rowBytes);
    return copy->GetMask() != nullptr ? copy.release() : nullptr;
  }
  Kernel kernel(CreateCSSGausianBlurImpulseResponseSprite(halfResolution ? radius * 0.5f : radius));
  if (!kernel)
    return nullptr;
  const bool accurate = cost <= kAccurateHalvingBudget;
  if (!halfResolution)
    return CreateConvolvedIImageWithImpulseResponse(
        rawBits, imageWidth, imageHeight, rowBytes, *kernel, x, y, width, height,
        horizontalSymmetry, verticalSymmetry, false, accurate, scale);

  // A half-size copy of the alpha: averaged 2 x 2 blocks, or every second pixel of every second
  // row when the image is very large.
  const long long halfWidth = accurate ? (imageWidth + 1) / 2 : imageWidth / 2;
  const long long halfHeight = accurate ? (imageHeight + 1) / 2 : imageHeight / 2;
  Words half = AllocateWords(halfWidth, halfHeight);
  if (!half)
    return nullptr;
  const unsigned long long halfRowBytes = static_cast<unsigned long long>(halfWidth) * 4;
  if (accurate) {
    Downscale32BitSingle8BitValueBitmapBy2_Accurate(half.get(), halfRowBytes, rawBits, imageWidth,
                                                    imageHeight, rowBytes, 3);
  } else {
    for (long long row = 0; row < halfHeight; ++row)
      for (long long column = 0; column < halfWidth; ++column)
        std::memcpy(&half[row * halfWidth + column], rawBits + 2 * row * rowBytes + 8 * column, 4);
  }
  const long long halfLeft = std::min<long long>((x + 1LL) / 2, halfWidth - 1);
  const long long halfTop = std::min<long long>((y + 1LL) / 2, halfHeight - 1);
  const long long halfRight =
      std::max(std::min<long long>((static_cast<long long>(x) + width) / 2, halfWidth), halfLeft);
  const long long halfBottom =
      std::max(std::min<long long>((static_cast<long long>(y) + height) / 2, halfHeight), halfTop);
  return CreateConvolvedIImageWithImpulseResponse(
      reinterpret_cast<unsigned char *>(half.get()), halfWidth, halfHeight, halfRowBytes, *kernel,
      static_cast<int>(halfLeft), static_cast<int>(halfTop), static_cast<int>(halfRight - halfLeft),
      static_cast<int>(halfBottom - halfTop), horizontalSymmetry, verticalSymmetry, true, accurate,
      scale);
}

AlphaSpriteImage *CreateConvolvedIImageWithCSSGausianBlur(IImage *image, float radius,
                                                          const Zenth::CoordRect &homogeneousRect,
                                                          bool horizontalSymmetry,
                                                          bool verticalSymmetry, bool flag,
                                                          float scale) {
  // The whole pixels inside the rect: origin rounded up, far corner down.
  const int left = homogeneousRect.x.Ceil().AsInt();
  const int top = homogeneousRect.y.Ceil().AsInt();
  const int right = homogeneousRect.Right().Floor().AsInt();
  const int bottom = homogeneousRect.Bottom().Floor().AsInt();
  return CreateConvolvedIImageWithCSSGausianBlur(
      image, radius, left, top, std::max(right - left, 0), std::max(bottom - top, 0),
      horizontalSymmetry, verticalSymmetry, flag, scale);
}
