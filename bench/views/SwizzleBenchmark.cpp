// A premultiplying swizzle of a 4096 x 4096 bitmap (straight R, G, B, A bytes to premultiplied
// B, G, R, A), done by the library and by pixman in the same run.
#include "views/graphics/BitmapOperations.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int kSide = 4096;
constexpr int kRowBytes = kSide * 4;

const std::vector<std::uint32_t> &StraightRgbaSource() {
  static const std::vector<std::uint32_t> source = [] {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kSide) * kSide);
    std::mt19937 random(1);
    for (std::uint32_t &pixel : pixels)
      pixel = static_cast<std::uint32_t>(random());
    return pixels;
  }();
  return source;
}

void BM_Swizzle_PremultiplyRGBAToBGRA_Library(benchmark::State &state) {
  const std::vector<std::uint32_t> &source = StraightRgbaSource();
  std::vector<std::uint32_t> destination(source.size());
  const int order[4] = {2, 1, 0, 3};
  for (auto _ : state) {
    SwizzleBitmapIntoDestination(destination.data(), source.data(), kSide, kSide, kRowBytes, order,
                                 false, true, 3, false);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()) * 4);
}
BENCHMARK(BM_Swizzle_PremultiplyRGBAToBGRA_Library)->Unit(benchmark::kMillisecond);

// pixman has no straight-alpha input format; the same work is the source's colour (alpha
// ignored) IN the source's own alpha, written as premultiplied a8r8g8b8.
void BM_Swizzle_PremultiplyRGBAToBGRA_Pixman(benchmark::State &state) {
  const std::vector<std::uint32_t> &source = StraightRgbaSource();
  std::vector<std::uint32_t> destination(source.size());
  auto *bits = const_cast<std::uint32_t *>(source.data());
  pixman_image_t *colour = pixman_image_create_bits(PIXMAN_x8b8g8r8, kSide, kSide, bits, kRowBytes);
  pixman_image_t *alpha = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSide, kSide, bits, kRowBytes);
  pixman_image_t *target =
      pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, destination.data(), kRowBytes);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, colour, alpha, target, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(colour);
  pixman_image_unref(alpha);
  pixman_image_unref(target);

  // Both results agree within the rounding of the two premultiplication formulas.
  std::vector<std::uint32_t> ours(source.size());
  const int order[4] = {2, 1, 0, 3};
  SwizzleBitmapIntoDestination(ours.data(), source.data(), kSide, kSide, kRowBytes, order, false,
                               true, 3, false);
  int largestDifference = 0;
  for (std::size_t index = 0; index < ours.size(); index += 97)
    for (int shift = 0; shift < 32; shift += 8)
      largestDifference = std::max(largestDifference,
                                   std::abs(static_cast<int>((ours[index] >> shift) & 255) -
                                            static_cast<int>((destination[index] >> shift) & 255)));
  state.counters["max_channel_difference"] = largestDifference;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(source.size()) * 4);
}
BENCHMARK(BM_Swizzle_PremultiplyRGBAToBGRA_Pixman)->Unit(benchmark::kMillisecond);

} // namespace
