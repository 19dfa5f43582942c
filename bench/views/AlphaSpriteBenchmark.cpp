// Encoding a 4096 x 4096 coverage mask from a bitmap and blending it into a bitmap.
#include "views/graphics/AlphaSprite.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr long long kSide = 4096;

// A filled disc with an anti-aliased rim and a soft horizontal band: clear, solid and partial runs.
std::vector<unsigned char> ShapeBitmap() {
  // All bytes start at zero and only the fourth byte of each pixel, its coverage, is set below;
  // the colour bytes stay zero.
  std::vector<unsigned char> bits(static_cast<std::size_t>(kSide * kSide * 4));
  const double centre = kSide / 2.0, radius = kSide * 0.4;
  for (long long y = 0; y < kSide; ++y) {
    for (long long x = 0; x < kSide; ++x) {
      double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      // Distances are taken from the pixel's centre, and coverage falls from 1 to 0 over one pixel
      // around the radius of 1638.4: it is 1 up to 1637.9, 0.5 at 1638.4 and 0 from 1638.9.
      double coverage = std::clamp(radius + 0.5 - distance, 0.0, 1.0);
      // The first 8 rows of every 512 form a band that rises from 0 to 7/8. Row 516 has 4/8,
      // stored as 128 outside the disc; taking the maximum leaves the disc's solid pixels solid.
      if (y % 512 < 8)
        coverage = std::max(coverage, (y % 512) / 8.0);
      bits[static_cast<std::size_t>((y * kSide + x) * 4 + 3)] =
          static_cast<unsigned char>(std::lround(coverage * 255));
    }
  }
  return bits;
}

const std::vector<unsigned char> &SharedShape() {
  static const std::vector<unsigned char> shape = ShapeBitmap();
  return shape;
}

void BM_AlphaSprite_Encode4096(benchmark::State &state) {
  const std::vector<unsigned char> &bits = SharedShape();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    ALPHASPRITE_ *mask =
        ALPHASPRITE_CreateFromBGRABitmap(bits.data(), kSide, kSide, kSide * 4, false);
    // Read before the mask is destroyed at the end of the pass; the size is the same each time, so
    // the last one is reported.
    bytes = mask->byteSize;
    benchmark::DoNotOptimize(mask);
    ALPHASPRITE_Destroy(mask);
  }
  state.counters["mask_bytes"] = static_cast<double>(bytes);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_AlphaSprite_Encode4096)->Unit(benchmark::kMillisecond);

void BM_AlphaSprite_Blend4096(benchmark::State &state) {
  ALPHASPRITE_ *mask =
      ALPHASPRITE_CreateFromBGRABitmap(SharedShape().data(), kSide, kSide, kSide * 4, false);
  // Starts as one opaque colour and is not reset between passes, so each blend works on the result
  // of the one before. The pixman benchmark starts from the same colour.
  std::vector<std::uint32_t> destination(static_cast<std::size_t>(kSide * kSide), 0xFF336699u);
  // The argument is a percentage: 100 gives 1.0 and 50 gives 0.5.
  const float opacity = static_cast<float>(state.range(0)) / 100.0f;
  for (auto _ : state) {
    ALPHASPRITE_BlendBGRAClippedByRect(mask, 0, 0, 200, 40, 10, destination.data(), kSide, kSide,
                                       kSide * 4, 0, 0, kSide, kSide, opacity, false);
    // Makes the compiler treat the written pixels as read, so the blending cannot be dropped.
    benchmark::ClobberMemory();
  }
  ALPHASPRITE_Destroy(mask);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_AlphaSprite_Blend4096)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

// The same blend done by pixman from the uncompressed 8-bit coverage plane: a solid colour OVER
// the destination through an a8 mask (opacity folded into the colour's alpha).
void BM_AlphaSprite_Blend4096_PixmanA8Mask(benchmark::State &state) {
  const std::vector<unsigned char> &shape = SharedShape();
  // Copies every fourth byte into a plane of its own before the timing, so the peer is not charged
  // for it.
  std::vector<unsigned char> coverage(static_cast<std::size_t>(kSide * kSide));
  for (std::size_t pixel = 0; pixel < coverage.size(); ++pixel)
    coverage[pixel] = shape[pixel * 4 + 3];
  std::vector<std::uint32_t> destination(static_cast<std::size_t>(kSide * kSide), 0xFF336699u);
  const double opacity = static_cast<double>(state.range(0)) / 100.0;
  // pixman takes 16-bit premultiplied channels. Times 257 widens 8 bits to 16 (255 becomes 65535),
  // and the opacity is multiplied in: 200 gives 51400 at 100 percent and 25700 at 50.
  auto channel = [opacity](int value) { return static_cast<std::uint16_t>(value * 257 * opacity); };
  pixman_color_t colour{channel(200), channel(40), channel(10),
                        static_cast<std::uint16_t>(65535 * opacity)};
  pixman_image_t *source = pixman_image_create_solid_fill(&colour);
  // The images use the vectors' memory without copying it, so the vectors must outlive them. The
  // stride is in bytes and must be a multiple of 4: 4096 for the mask at one byte a pixel, four
  // times that for the target.
  pixman_image_t *mask = pixman_image_create_bits(
      PIXMAN_a8, kSide, kSide, reinterpret_cast<std::uint32_t *>(coverage.data()), kSide);
  pixman_image_t *target =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, destination.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, source, mask, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(mask);
  pixman_image_unref(target);
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_AlphaSprite_Blend4096_PixmanA8Mask)->Arg(100)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
