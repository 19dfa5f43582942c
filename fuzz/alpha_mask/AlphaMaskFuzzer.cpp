// Run-length alpha masks: encoded from the alpha channel of an arbitrary bitmap, then decoded by
// every drawing operation at arbitrary positions, clips and flips into destinations exactly as
// large as they say (so a read or write past them is caught). Summing a normal mask with full
// opacity must give back the alpha bytes it was made from.
#include "views/graphics/AlphaSprite.h"

#include "fuzz/support/FuzzInput.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct MaskDeleter {
  void operator()(ALPHASPRITE_ *mask) const { ALPHASPRITE_Destroy(mask); }
};
using Mask = std::unique_ptr<ALPHASPRITE_, MaskDeleter>;

long long takeOffset(tbx_fuzz::FuzzInput &input) {
  return static_cast<int8_t>(input.takeByte());
}

void checkSumGivesBackAlphas(const ALPHASPRITE_ *mask, const std::vector<uint8_t> &alphas,
                             long long width, long long height) {
  std::vector<uint32_t> sums(static_cast<size_t>(width * height), 0);
  ALPHASPRITE_Sum32BitClippedByRect(mask, mask->originX, mask->originY, sums.data(), width, height,
                                    static_cast<unsigned long long>(width) * 4, 0, 0, width, height,
                                    255, false);
  for (size_t index = 0; index < sums.size(); ++index) {
    if (sums[index] != alphas[index]) {
      std::fprintf(stderr, "alpha mask: pixel %zu sums to %u, its alpha is %u\n", index,
                   sums[index], alphas[index]);
      std::abort();
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  tbx_fuzz::FuzzInput input(data, size);
  const long long width = 1 + input.takeByte() % 64, height = 1 + input.takeByte() % 64;
  const uint8_t flags = input.takeByte();
  const unsigned long long rowBytes = static_cast<unsigned long long>(width) * 4 + (flags & 3) * 4;

  // The shape: alpha bytes a row at a time; colour bytes are left at 0x5A.
  std::vector<uint8_t> alphas(static_cast<size_t>(width * height));
  std::vector<uint8_t> bitmap(static_cast<size_t>(rowBytes * height), 0x5A);
  for (long long y = 0; y < height; ++y)
    for (long long x = 0; x < width; ++x) {
      const uint8_t alpha = input.takeByte();
      alphas[static_cast<size_t>(y * width + x)] = alpha;
      bitmap[static_cast<size_t>(y * rowBytes + x * 4 + 3)] = alpha;
    }

  Mask normal(ALPHASPRITE_CreateFromBGRABitmap(bitmap.data(), width, height, rowBytes, true));
  Mask inverse(ALPHASPRITE_CreateFromBGRABitmap(bitmap.data(), width, height, rowBytes, false));
  if (!normal || !inverse)
    return 0;
  checkSumGivesBackAlphas(normal.get(), alphas, width, height);
  Mask copy(ALPHASPRITE_CreateCopy(inverse.get()));

  // A destination of its own size, the mask placed anywhere near it, clipped anyhow.
  const long long targetWidth = 1 + input.takeByte() % 80, targetHeight = 1 + input.takeByte() % 80;
  const unsigned long long targetRowBytes = static_cast<unsigned long long>(targetWidth) * 4;
  std::vector<uint32_t> target(static_cast<size_t>(targetWidth * targetHeight), 0xFF000000u);
  const long long x = takeOffset(input), y = takeOffset(input);
  const long long clipX = takeOffset(input), clipY = takeOffset(input);
  const long long clipWidth = input.takeByte(), clipHeight = input.takeByte();
  const long long maskX = takeOffset(input), maskY = takeOffset(input);
  const float opacity = input.takeByte() / 255.0f;
  const bool flipped = flags & 4;

  ALPHASPRITE_BlendBGRAClippedByRect(copy.get(), x, y, 10, 20, 30, target.data(), targetWidth,
                                     targetHeight, targetRowBytes, clipX, clipY, clipWidth,
                                     clipHeight, opacity, flipped);
  ALPHASPRITE_CopyInBGRAClippedByRect(inverse.get(), x, y, 40, 50, 60, target.data(), targetWidth,
                                      targetHeight, targetRowBytes, clipX, clipY, clipWidth,
                                      clipHeight, opacity, flipped);
  ALPHASPRITE_Sum32BitClippedByRect(normal.get(), x, y, target.data(), targetWidth, targetHeight,
                                    targetRowBytes, clipX, clipY, clipWidth, clipHeight,
                                    static_cast<unsigned char>(flags), flipped);
  ALPHASPRITE_BlendBGRAClippedBySprite(inverse.get(), x, y, 70, 80, 90, target.data(), targetWidth,
                                       targetHeight, targetRowBytes, maskX, maskY, normal.get(),
                                       opacity, flipped);
  ALPHASPRITE_BlendBGRAClippedBySprite(inverse.get(), normal.get(), x, y, maskX, maskY, clipX,
                                       clipY, clipWidth, clipHeight, 1, 2, 3, target.data(),
                                       targetWidth, targetHeight, targetRowBytes, opacity, flipped);
  return 0;
}
