// Pixel comparison of a rendering with a reference: 32-bit images in cairo's layout (B, G, R, A
// bytes, premultiplied alpha), the largest channel difference and the share of pixels that
// differ, and PNGs of rendering, reference and difference kept for a person to look at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace tbx_test {

// A zeroed (transparent black) image that its own memory holds, top row first.
class Raster {
public:
  Raster(int width, int height);
  Raster(const Raster &) = delete;
  Raster &operator=(const Raster &) = delete;
  Raster(Raster &&) = default;
  Raster &operator=(Raster &&) = default;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t rowBytes() const { return static_cast<std::size_t>(width_) * 4; }
  unsigned char *data() { return bytes_.data(); }
  const unsigned char *data() const { return bytes_.data(); }
  // The pixel as 0xAARRGGBB.
  std::uint32_t pixel(int x, int y) const;
  // A cairo image surface over this memory (destroy it when done drawing; the memory stays).
  cairo_surface_t *createSurface();

private:
  int width_;
  int height_;
  std::vector<unsigned char> bytes_;
};

// The picture of a PNG file (a peer's rendering) in the raster's layout; throws
// std::runtime_error naming the file when cairo cannot read it.
Raster readPngRaster(const std::filesystem::path &path);

struct RenderingDifference {
  // The largest difference of one channel between the two images, 0 to 255.
  int largest = 0;
  // Where it was found first.
  int x = 0;
  int y = 0;
  // Pixels with any channel differing by more than the tolerance, and their share of all.
  std::size_t differingPixels = 0;
  double differingShare = 0;
};

// Compares the two images (of one size) and writes NAME-rendering.png, NAME-reference.png and
// NAME-difference.png into the folder (created when missing): the difference shows each pixel's
// largest channel difference amplified eight times as grey, and in red where it exceeds the
// tolerance.
RenderingDifference compareRenderings(const Raster &rendering, const Raster &reference,
                                      int tolerance, const std::filesystem::path &folder,
                                      const std::string &name);

// The same as a test assertion: succeeds when no channel differs by more than the tolerance, and
// otherwise names the largest difference, its place and both pixels, the share of differing
// pixels and the PNGs.
::testing::AssertionResult renderingsMatch(const Raster &rendering, const Raster &reference,
                                           int tolerance, const std::filesystem::path &folder,
                                           const std::string &name);

} // namespace tbx_test
