// The merged image of CMYK and Lab Photoshop documents decoded by the ImageIO stand-in, against
// ImageMagick's reading of the same documents in sRGB: a CMYK document written by ImageMagick and
// a Lab document built byte by byte (ImageMagick writes none).
#include "DecodedImageSamples.h"
#include "tests/support/FixtureTools.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void putBig(std::string &bytes, uint32_t value, int count) {
  for (int n = count - 1; n >= 0; --n)
    bytes.push_back(static_cast<char>(value >> (8 * n)));
}

// An 8-bit Lab document of raw planes (L, a, b), with empty colour mode data, resources and
// layers.
std::string labDocument(uint32_t width, uint32_t height, const std::vector<uint8_t> &planes) {
  std::string bytes = "8BPS";
  putBig(bytes, 1, 2);
  bytes.append(6, '\0');
  putBig(bytes, 3, 2);
  putBig(bytes, height, 4);
  putBig(bytes, width, 4);
  putBig(bytes, 8, 2);
  putBig(bytes, 9, 2); // Lab
  for (int section = 0; section < 3; ++section)
    putBig(bytes, 0, 4);
  putBig(bytes, 0, 2); // raw
  bytes.append(planes.begin(), planes.end());
  return bytes;
}

class PhotoshopColourModesTest : public ::testing::Test {
protected:
  // Every RGB sample within the tolerance of ImageMagick's sRGB reading; alpha full.
  static void expectNearPeer(const fs::path &path, int tolerance) {
    const std::string decoded = imageio_test::decodeFirstImage(path).rgba;
    const std::string reference =
        tbx_test::runTool({tbx_test::kImageMagickConvert, path.string() + "[0]", "-colorspace",
                           "sRGB", "-depth", "8", "rgba:-"});
    ASSERT_FALSE(decoded.empty());
    ASSERT_EQ(decoded.size(), reference.size());
    int worst = 0;
    for (size_t at = 0; at < decoded.size(); ++at) {
      const int ourSample = static_cast<unsigned char>(decoded[at]);
      if (at % 4 == 3) {
        EXPECT_EQ(ourSample, 255);
        continue;
      }
      worst = std::max(worst, std::abs(ourSample - static_cast<unsigned char>(reference[at])));
    }
    EXPECT_LE(worst, tolerance) << path.filename();
  }

  tbx_test::ScratchEnvironment scratch_;
};

TEST_F(PhotoshopColourModesTest, CmykDocumentsShowTheirColours) {
  const fs::path plasma = scratch_.root() / "plasma.png";
  tbx_test::runTool({tbx_test::kImageMagickConvert, "-seed", "11", "-size", "64x48",
                     "plasma:fractal", plasma.string()});
  for (const std::string compression : {"RLE", "None"}) {
    const fs::path document = scratch_.root() / ("cmyk-" + compression + ".psd");
    tbx_test::runTool({tbx_test::kImageMagickConvert, plasma.string(), "-colorspace", "CMYK",
                       "-compress", compression, document.string()});
    ASSERT_EQ(tbx_test::readFile(document)[25], 4) << "ImageMagick wrote no CMYK document";
    expectNearPeer(document, 2);
  }
}

TEST_F(PhotoshopColourModesTest, LabDocumentsShowTheirColours) {
  // White, black, mid grey, a red, a green, a blue, a yellow and a dark blue-green; the red and
  // the yellow lie at the edge of sRGB, where clipping differs by a few levels.
  const std::vector<uint8_t> lightness = {255, 0, 137, 138, 200, 90, 247, 70};
  const std::vector<uint8_t> a = {128, 128, 128, 208, 80, 150, 113, 110};
  const std::vector<uint8_t> b = {128, 128, 128, 195, 170, 60, 222, 118};
  std::vector<uint8_t> planes = lightness;
  planes.insert(planes.end(), a.begin(), a.end());
  planes.insert(planes.end(), b.begin(), b.end());
  const fs::path document = scratch_.root() / "lab.psd";
  tbx_test::writeFile(document, labDocument(4, 2, planes));
  expectNearPeer(document, 8);
}

} // namespace
