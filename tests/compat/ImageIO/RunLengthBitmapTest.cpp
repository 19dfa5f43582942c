// Run-length encoded BMPs (RLE8 and RLE4) decoded by the ImageIO stand-in, against ImageMagick's
// reading of the same files: one written by ImageMagick itself, and streams built byte by byte
// with every kind of run and escape.
#include "DecodedImageSamples.h"
#include "tests/support/FixtureTools.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

void putLittle(Bytes &bytes, uint32_t value, int count) {
  for (int n = 0; n < count; ++n)
    bytes.push_back(static_cast<uint8_t>(value >> (8 * n)));
}

// A BMP with a 40-byte header, the palette's colours (0xRRGGBB) and the run-length stream.
Bytes runLengthBitmap(int width, int height, int bits, const std::vector<uint32_t> &palette,
                      const Bytes &stream) {
  const uint32_t pixelsAt = 14 + 40 + 4 * static_cast<uint32_t>(palette.size());
  Bytes bytes = {'B', 'M'};
  putLittle(bytes, pixelsAt + static_cast<uint32_t>(stream.size()), 4);
  putLittle(bytes, 0, 4);
  putLittle(bytes, pixelsAt, 4);
  putLittle(bytes, 40, 4);
  putLittle(bytes, static_cast<uint32_t>(width), 4);
  putLittle(bytes, static_cast<uint32_t>(height), 4);
  putLittle(bytes, 1, 2);
  putLittle(bytes, static_cast<uint32_t>(bits), 2);
  putLittle(bytes, bits == 8 ? 1 : 2, 4); // BI_RLE8 or BI_RLE4
  putLittle(bytes, static_cast<uint32_t>(stream.size()), 4);
  putLittle(bytes, 2835, 4);
  putLittle(bytes, 2835, 4);
  putLittle(bytes, static_cast<uint32_t>(palette.size()), 4);
  putLittle(bytes, 0, 4);
  for (uint32_t colour : palette)
    putLittle(bytes, colour & 0xFFFFFF, 4); // blue, green, red, 0
  bytes.insert(bytes.end(), stream.begin(), stream.end());
  return bytes;
}

const std::vector<uint32_t> kPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00,
                                        0x00FFFF, 0xFF00FF, 0x808080, 0xFFFFFF, 0x804020};

class RunLengthBitmapTest : public ::testing::Test {
protected:
  fs::path write(const std::string &name, const Bytes &bytes) {
    const fs::path path = scratch_.root() / name;
    tbx_test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
  }

  static imageio_test::DecodedSamples ours(const fs::path &path) {
    return imageio_test::decodeFirstImage(path);
  }

  // ImageMagick's reading of the file.
  static std::string peer(const fs::path &path) {
    return tbx_test::runTool(
        {tbx_test::kImageMagickConvert, path.string(), "-depth", "8", "rgba:-"});
  }

  // Every pixel ours draws equals ImageMagick's; the count of pixels ours leaves transparent.
  static size_t compareWithPeer(const fs::path &path, size_t width, size_t height) {
    const imageio_test::DecodedSamples decoded = ours(path);
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    const std::string reference = peer(path);
    EXPECT_EQ(reference.size(), 4 * width * height);
    if (decoded.rgba.size() != reference.size())
      return 0;
    size_t transparent = 0;
    for (size_t pixel = 0; pixel < width * height; ++pixel) {
      const size_t at = 4 * pixel;
      if (static_cast<unsigned char>(decoded.rgba[at + 3]) == 0) {
        ++transparent;
        continue;
      }
      EXPECT_EQ(decoded.rgba.substr(at, 4), reference.substr(at, 4))
          << "pixel " << pixel % width << "," << pixel / width;
    }
    return transparent;
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(RunLengthBitmapTest, ImageMagicksRunLengthBitmapsDecodeAsItReadsThem) {
  const fs::path path = scratch_.root() / "plasma-rle8.bmp";
  tbx_test::runTool({tbx_test::kImageMagickConvert, "-seed", "5", "-size", "97x61",
                     "plasma:fractal", "-colors", "40", "-compress", "RLE",
                     "BMP3:" + path.string()});
  const std::string bytes = tbx_test::readFile(path);
  ASSERT_GT(bytes.size(), 34u);
  ASSERT_EQ(bytes[30], 1) << "ImageMagick wrote no RLE8 stream";
  EXPECT_EQ(compareWithPeer(path, 97, 61), 0u);
}

TEST_F(RunLengthBitmapTest, EveryRunAndEscapeDecodesAsImageMagickReadsIt) {
  // 8 x 4 pixels, bottom row first.
  const Bytes rle8 = {
      3,  1, 2, 2, 0, 3, 3, 4, 5, 0, 0, 0, // row 0: run, run, absolute run of 3 (odd, padded)
      0,  8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, // row 1: absolute run of 8 (even, no padding)
      12, 9, 0, 0,                         // row 2: a run past the row's end is cut
      2,  6, 0, 2, 3, 0, 3, 7, 0, 0,       // row 3: a delta skips three pixels
      0,  1};                              // end of bitmap
  EXPECT_EQ(compareWithPeer(write("hand-rle8.bmp", runLengthBitmap(8, 4, 8, kPalette, rle8)), 8, 4),
            3u);
  const Bytes rle4 = {
      5, 0x12, 3,    0x45, 0,    0,          // row 0: alternating runs of 5 and 3 pixels
      0, 5,    0x67, 0x89, 0x30, 0,    0, 0, // row 1: absolute run of 5 (three bytes, padded)
      0, 4,    0x12, 0x34, 4,    0x55, 0, 0, // row 2: absolute run of 4 (two bytes), then a run
      3, 0x66, 0,    0,                      // row 3: ended early, five pixels left out
      0, 1};
  EXPECT_EQ(compareWithPeer(write("hand-rle4.bmp", runLengthBitmap(8, 4, 4, kPalette, rle4)), 8, 4),
            3u + 5u);
}

TEST_F(RunLengthBitmapTest, DamagedStreamsGiveNoImage) {
  const Bytes whole = {8, 1, 0, 0, 8, 2, 0, 0, 0, 1};
  EXPECT_EQ(ours(write("whole.bmp", runLengthBitmap(8, 2, 8, kPalette, whole))).width, 8u);
  // Without an end-of-bitmap mark the last row, once full, ends the picture.
  const Bytes unmarked = {8, 1, 0, 0, 8, 2};
  EXPECT_EQ(ours(write("unmarked.bmp", runLengthBitmap(8, 2, 8, kPalette, unmarked))).width, 8u);
  const std::vector<Bytes> damaged = {
      {8, 1, 0, 0, 4, 2},       // the stream ends inside the last row
      {8, 1, 0, 0, 0, 5, 1, 2}, // an absolute run longer than the stream
      {8, 1, 0, 0, 0, 2, 1},    // a delta without its two bytes
      {8, 1, 0},                // half a pair
  };
  for (const Bytes &stream : damaged)
    EXPECT_EQ(ours(write("damaged.bmp", runLengthBitmap(8, 2, 8, kPalette, stream))).width, 0u);
  // RLE4 in an 8-bit picture and RLE8 in a 4-bit one are no bitmaps this reader knows.
  Bytes mismatched = runLengthBitmap(8, 2, 8, kPalette, whole);
  mismatched[30] = 2;
  EXPECT_EQ(ours(write("mismatched.bmp", mismatched)).width, 0u);
}

} // namespace
