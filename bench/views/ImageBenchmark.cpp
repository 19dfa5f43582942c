// Images drawn through the Core Graphics back end beside cairo drawing the same: a 2048 x 2048
// image scaled into 1024 x 1024, a 64-pixel tile repeated over 2048 x 2048, and a 1024 x 1024
// alpha-sprite image in a colour (cairo masks the colour with the same coverage).
#include "bench/support/PeerComparison.h"

#include "views/graphics/AlphaSpriteImage.h"
#include "views/graphics/CGGraphics.h"
#include "views/graphics/CGImagePT.h"

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Premultiplied B, G, R, A pixels of a smooth picture with some translucency.
std::vector<std::uint32_t> picture(int side) {
  std::vector<std::uint32_t> pixels(static_cast<size_t>(side) * side);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      // Pixels where x + y is a multiple of seven get alpha 128, which makes diagonal translucent
      // lines, so the image cannot be treated as wholly opaque.
      const std::uint32_t alpha = (x + y) % 7 == 0 ? 128 : 255;
      // Scaling by alpha keeps each channel no greater than alpha, as premultiplied formats
      // require. With side 2048, x = 1024 and y = 5, alpha is 128 and red is 127 * 128 / 255 = 63,
      // both divisions rounding down.
      const std::uint32_t red = (x * 255 / side) * alpha / 255;
      const std::uint32_t green = (y * 255 / side) * alpha / 255;
      // The exclusive or gives a fine checkered pattern over the full range in the large picture;
      // in the 64-pixel tile it stays at or below 63.
      const std::uint32_t blue = ((x ^ y) & 255) * alpha / 255;
      pixels[static_cast<size_t>(y) * side + x] = alpha << 24 | red << 16 | green << 8 | blue;
    }
  }
  return pixels;
}

// An image over the pixels (which must outlive it), as a drawable image's snapshot holds them.
std::unique_ptr<CGImagePT> imageOver(std::vector<std::uint32_t> &pixels, int side) {
  CGImageRef image = CreateImageFromBGRAPixels(pixels.data(), side, side, side * 4u);
  auto result = std::make_unique<CGImagePT>(image, false, 1.0);
  // Gives up the reference obtained from the Create call; from here the image's life rests on the
  // returned object.
  CGImageRelease(image);
  return result;
}

// Wraps the pixels without copying them, and the caller must destroy the surface. The row length
// is fixed at four bytes a pixel, so only 32-bit formats fit; the A8 mask further down is
// therefore created directly.
cairo_surface_t *surfaceOver(std::vector<std::uint32_t> &pixels, int side,
                             cairo_format_t format = CAIRO_FORMAT_ARGB32) {
  return cairo_image_surface_create_for_data(reinterpret_cast<unsigned char *>(pixels.data()),
                                             format, side, side, side * 4);
}

void scaledImage(benchmark::State &state) {
  constexpr int kSource = 2048, kTarget = 1024;
  // Declared before the image, so it is destroyed after it, which the borrowed pixels require.
  std::vector<std::uint32_t> source = picture(kSource);
  const std::unique_ptr<CGImagePT> image = imageOver(source, kSource);
  std::vector<std::uint32_t> ours(kTarget * kTarget), theirs(kTarget * kTarget);
  bench_support::comparePeerRates(
      state, "CGGraphics: a 2048 x 2048 image scaled into 1024 x 1024", "cairo", 1, "images",
      [&] {
        CGGraphics graphics(ours.data(), kTarget, kTarget, kTarget * 4, false);
        // The halving follows from the target rectangle alone, whereas cairo needs an explicit
        // scale.
        graphics.DrawImage({0, 0, kTarget, kTarget}, image.get());
      },
      [&] {
        cairo_surface_t *target = surfaceOver(theirs, kTarget);
        cairo_surface_t *picture = surfaceOver(source, kSource);
        cairo_t *cairo = cairo_create(target);
        // The scale must come before the source is set, because cairo fixes a pattern to the user
        // space in force at that moment. 2048 * 0.5 fills the target's 1024.
        cairo_scale(cairo, 0.5, 0.5);
        cairo_set_source_surface(cairo, picture, 0, 0);
        // The filter belongs to the pattern that the previous call installed, so setting it any
        // earlier would change a different pattern.
        cairo_pattern_set_filter(cairo_get_source(cairo), CAIRO_FILTER_GOOD);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        cairo_surface_destroy(picture);
        cairo_surface_destroy(target);
      });
}
BENCHMARK(scaledImage)->Unit(benchmark::kMillisecond)->Iterations(1);

void tiledImage(benchmark::State &state) {
  constexpr int kTile = 64, kTarget = 2048;
  std::vector<std::uint32_t> tile = picture(kTile);
  const std::unique_ptr<CGImagePT> image = imageOver(tile, kTile);
  std::vector<std::uint32_t> ours(kTarget * kTarget), theirs(kTarget * kTarget);
  bench_support::comparePeerRates(
      state, "CGGraphics: a 64-pixel tile over 2048 x 2048", "cairo", 1, "fills",
      [&] {
        // Both 64 x 64 rectangles cover the whole tile, so it is repeated unscaled, 32 times
        // across and 32 down.
        CGGraphics graphics(ours.data(), kTarget, kTarget, kTarget * 4, false);
        graphics.DrawTiledImageFromRect({0, 0, kTarget, kTarget}, image.get(), {0, 0, kTile, kTile},
                                        {0, 0, kTile, kTile});
      },
      [&] {
        cairo_surface_t *target = surfaceOver(theirs, kTarget);
        cairo_surface_t *picture = surfaceOver(tile, kTile);
        cairo_t *cairo = cairo_create(target);
        cairo_set_source_surface(cairo, picture, 0, 0);
        // Without the repeat, cairo treats everything outside the surface as transparent and would
        // paint just one tile in the corner.
        cairo_pattern_set_extend(cairo_get_source(cairo), CAIRO_EXTEND_REPEAT);
        cairo_paint(cairo);
        cairo_destroy(cairo);
        cairo_surface_destroy(picture);
        cairo_surface_destroy(target);
      });
}
BENCHMARK(tiledImage)->Unit(benchmark::kMillisecond)->Iterations(1);

void alphaSpriteImage(benchmark::State &state) {
  constexpr int kSide = 1024;
  // A disc with a soft edge: solid runs, partial edges and clear corners.
  std::vector<std::uint8_t> coverage(kSide * kSide);
  // The same disc in two layouts: one coverage byte per pixel for cairo, and 32-bit pixels with
  // only the alpha byte set for the sprite.
  std::vector<std::uint32_t> bitmap(kSide * kSide);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const double distance = std::hypot(x - kSide / 2.0, y - kSide / 2.0);
      // The radius is 460.8 and the rim fades over one pixel: at x = 52, y = 512 the distance is
      // 460, so alpha is 0.8 * 255 = 204. Up to 459.8 it is 255, and from 460.8 outwards it is 0.
      const double alpha = std::clamp(kSide * 0.45 - distance, 0.0, 1.0) * 255;
      coverage[static_cast<size_t>(y) * kSide + x] = static_cast<std::uint8_t>(alpha);
      bitmap[static_cast<size_t>(y) * kSide + x] = static_cast<std::uint32_t>(alpha) << 24;
    }
  }
  AlphaSpriteImage sprite(bitmap.data(), kSide, kSide, kSide * 4);
  // The bitmap carries no colour of its own, so this must match the colour cairo is given below.
  sprite.SetConstantColor({0.2f, 0.4f, 0.8f, 1});
  std::vector<std::uint32_t> ours(kSide * kSide), theirs(kSide * kSide);
  bench_support::comparePeerRates(
      state, "CGGraphics: a 1024 x 1024 alpha-sprite image", "cairo", 1, "images",
      [&] {
        CGGraphics graphics(ours.data(), kSide, kSide, kSide * 4, false);
        graphics.DrawImage({0, 0, kSide, kSide}, &sprite);
      },
      [&] {
        cairo_surface_t *target = surfaceOver(theirs, kSide);
        // An A8 row is one byte a pixel, and cairo wants row lengths in multiples of four. 1024
        // satisfies that; another width might need padded rows.
        cairo_surface_t *mask = cairo_image_surface_create_for_data(
            coverage.data(), CAIRO_FORMAT_A8, kSide, kSide, kSide);
        cairo_t *cairo = cairo_create(target);
        cairo_set_source_rgba(cairo, 0.2, 0.4, 0.8, 1);
        // Paints the current source colour through the mask's alpha, so the colour has to be set
        // first.
        cairo_mask_surface(cairo, mask, 0, 0);
        cairo_destroy(cairo);
        cairo_surface_destroy(mask);
        cairo_surface_destroy(target);
      });
}
BENCHMARK(alphaSpriteImage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
