// Channel-by-channel comparison of two 32-bit images and the PNGs that show it.
#include "tests/support/rendering/RenderingComparison.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tbx_test {
namespace {

// The rows are taken as tightly packed, width * 4 bytes each, which is how a Raster holds them.
// Cairo asks for a mutable pointer, but writing a PNG only reads the pixels, so the const_cast
// changes nothing in the image.
void writePng(const unsigned char *bytes, int width, int height,
              const std::filesystem::path &path) {
  cairo_surface_t *surface = cairo_image_surface_create_for_data(
      const_cast<unsigned char *>(bytes), CAIRO_FORMAT_ARGB32, width, height, width * 4);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  // The status is held by value, so the surface can be released before the throw below and doesn't
  // leak on failure.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS)
    throw std::runtime_error("cannot write " + path.string() + ": " +
                             cairo_status_to_string(status));
}

std::string hex(std::uint32_t pixel) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(pixel));
  return text;
}

} // namespace

// Both sides are widened before multiplying, so a large image doesn't overflow int. The vector
// zeroes its bytes, which makes every pixel transparent black.
Raster::Raster(int width, int height)
    : width_(width), height_(height),
      bytes_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {}

// No bounds are checked: x and y must lie inside the image. With a width of 10, pixel (3, 2)
// starts at byte 2 * 40 + 12 = 92. The copy through memcpy avoids reading the byte buffer through
// a pointer of another type.
std::uint32_t Raster::pixel(int x, int y) const {
  std::uint32_t value;
  std::memcpy(&value, bytes_.data() + static_cast<std::size_t>(y) * rowBytes() + 4 * x, 4);
  return value;
}

// The surface borrows bytes_ and does not own them, so the raster must outlive it.
cairo_surface_t *Raster::createSurface() {
  return cairo_image_surface_create_for_data(bytes_.data(), CAIRO_FORMAT_ARGB32, width_, height_,
                                             static_cast<int>(rowBytes()));
}

Raster readPngRaster(const std::filesystem::path &path) {
  cairo_surface_t *png = cairo_image_surface_create_from_png(path.c_str());
  // Cairo reports a failed load through an error surface, not a null pointer, so the status has to
  // be asked for before the size is used.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    const std::string reason = cairo_status_to_string(cairo_surface_status(png));
    cairo_surface_destroy(png);
    throw std::runtime_error("cannot read " + path.string() + ": " + reason);
  }
  Raster raster(cairo_image_surface_get_width(png), cairo_image_surface_get_height(png));
  cairo_surface_t *target = raster.createSurface();
  cairo_t *cairo = cairo_create(target);
  // Painting converts whatever pixel format the PNG was loaded in to the raster's ARGB32; the
  // source operator copies colour and alpha as they are instead of blending them.
  cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cairo, png, 0, 0);
  cairo_paint(cairo);
  cairo_destroy(cairo);
  cairo_surface_destroy(target);
  cairo_surface_destroy(png);
  return raster;
}

RenderingDifference compareRenderings(const Raster &rendering, const Raster &reference,
                                      int tolerance, const std::filesystem::path &folder,
                                      const std::string &name) {
  // Images of different sizes throw here, before any PNG is written.
  if (rendering.width() != reference.width() || rendering.height() != reference.height())
    throw std::invalid_argument("the rendering " + name + " and its reference differ in size");
  RenderingDifference difference;
  Raster picture(rendering.width(), rendering.height());
  for (int y = 0; y < rendering.height(); ++y) {
    for (int x = 0; x < rendering.width(); ++x) {
      const std::uint32_t ours = rendering.pixel(x, y), theirs = reference.pixel(x, y);
      int largest = 0;
      // Alpha is compared like the colour channels. The bytes become int before the subtraction,
      // because an unsigned difference would wrap below zero.
      for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(static_cast<int>((ours >> shift) & 0xFF) -
                                             static_cast<int>((theirs >> shift) & 0xFF)));
      // The strict comparison keeps the first pixel, row by row, that has the largest difference;
      // identical images leave the place at (0, 0).
      if (largest > difference.largest) {
        difference.largest = largest;
        difference.x = x;
        difference.y = y;
      }
      // A difference of 5 shows as grey 40; from 32 on the product passes 255 and is capped, so it
      // can't spill into the next channel.
      const std::uint32_t grey = static_cast<std::uint32_t>(std::min(255, largest * 8));
      std::uint32_t shown = 0xFF000000u | grey << 16 | grey << 8 | grey;
      if (largest > tolerance) {
        ++difference.differingPixels;
        shown = 0xFFFF0000u;
      }
      std::memcpy(picture.data() + static_cast<std::size_t>(y) * picture.rowBytes() + 4 * x, &shown,
                  4);
    }
  }
  const std::size_t pixels =
      static_cast<std::size_t>(rendering.width()) * static_cast<std::size_t>(rendering.height());
  // An image without pixels gets a share of 0 instead of a division by zero.
  difference.differingShare =
      pixels ? static_cast<double>(difference.differingPixels) / static_cast<double>(pixels) : 0;
  std::filesystem::create_directories(folder);
  writePng(rendering.data(), rendering.width(), rendering.height(),
           folder / (name + "-rendering.png"));
  writePng(reference.data(), reference.width(), reference.height(),
           folder / (name + "-reference.png"));
  writePng(picture.data(), picture.width(), picture.height(), folder / (name + "-difference.png"));
  return difference;
}

::testing::AssertionResult renderingsMatch(const Raster &rendering, const Raster &reference,
                                           int tolerance, const std::filesystem::path &folder,
                                           const std::string &name) {
  const RenderingDifference difference =
      compareRenderings(rendering, reference, tolerance, folder, name);
  // The largest difference alone decides, so a single pixel beyond the tolerance fails the
  // assertion however small the share. The PNGs have been written by now in either case.
  if (difference.largest <= tolerance)
    return ::testing::AssertionSuccess();
  char share[32];
  std::snprintf(share, sizeof share, "%.3f%%", difference.differingShare * 100);
  return ::testing::AssertionFailure()
         << name << ": a channel differs by " << difference.largest << " (tolerance " << tolerance
         << ") at (" << difference.x << ", " << difference.y << "), ours "
         << hex(rendering.pixel(difference.x, difference.y)) << " against "
         << hex(reference.pixel(difference.x, difference.y)) << " (AARRGGBB); "
         << difference.differingPixels << " pixels (" << share << ") differ; see "
         << (folder / (name + "-difference.png")).string();
}

} // namespace tbx_test
