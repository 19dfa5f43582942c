// Images encoded as PNG and JPEG, read back by Python's PIL and checked by pngcheck: a PNG holds
// the raw bits exactly, a JPEG of an opaque image stays close to it, one of a translucent image is
// composed on white, and thumbnails come out at the size asked.
#include "views/graphics/CGImagePT.h"

#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The size keeps every channel made in picture() inside a byte: at the last column 4 * 63 = 252
// and 128 + 63 = 191, at the last row 5 * 47 = 235. A larger size would wrap the values and break
// the smooth gradients that JPEG reproduces closely.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Straight-alpha B, G, R, A: smooth colours; with translucency, alpha falls from 255 on the left
// to 0 on the right.
std::vector<unsigned char> picture(bool translucent) {
  // Rows go top to bottom without padding, so the stride is kWidth * 4, as imageOf() passes it.
  // Translucent alpha ends at 255 - 4 * 63 = 3 in the last column.
  std::vector<unsigned char> pixels;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      pixels.insert(pixels.end(),
                    {static_cast<unsigned char>(4 * x), static_cast<unsigned char>(5 * y),
                     static_cast<unsigned char>(128 + x),
                     translucent ? static_cast<unsigned char>(255 - 4 * x)
                                 : static_cast<unsigned char>(255)});
  return pixels;
}

// The pixel vector dies when this returns, while the tests go on reading the image, so they rely
// on the image not needing that buffer any more.
std::unique_ptr<CGImagePT> imageOf(bool translucent) {
  std::vector<unsigned char> pixels = picture(translucent);
  return std::unique_ptr<CGImagePT>(
      CGImagePT::CreateWithBGRABits(pixels.data(), kWidth, kHeight, kWidth * 4));
}

std::vector<unsigned char> rawBits(IImage &image) {
  long long width = 0, height = 0;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(width, height, rowBytes, byteCount);
  // Copies whole rows, so padding at row ends would be included; the size check in the PNG test
  // holds only when rowBytes is width * 4. The copy has to come before the bits are handed back.
  std::vector<unsigned char> copy(bits, bits + rowBytes * static_cast<unsigned long long>(height));
  image.DestroyRawBits(bits);
  return copy;
}

// Takes ownership of an encoder's buffer: it is released with std::free, so the caller must not
// touch the pointer afterwards. The pointer must not be null.
fs::path saved(const tbx_test::ScratchEnvironment &scratch, const char *name, unsigned char *bytes,
               std::size_t length) {
  const fs::path file = scratch.root() / name;
  tbx_test::writeFile(file, std::string(reinterpret_cast<const char *>(bytes), length));
  std::free(bytes);
  return file;
}

// PIL's reading of the file: "WIDTH HEIGHT MODE" and then every byte of the RGBA or RGB pixels.
struct Decoded {
  int width = 0, height = 0;
  std::vector<int> bytes;
};

// The path travels on standard input and the script opens exactly what it reads there. If the
// script fails, the expectation is recorded but execution goes on; with no output the result stays
// 0 x 0 without bytes, which the callers' size checks then catch.
Decoded decode(const fs::path &file, const char *mode) {
  const tbx_test::PeerResult peer = tbx_test::runPython(
      "import sys\nfrom PIL import Image\nimage = Image.open(sys.stdin.read()).convert('" +
          std::string(mode) +
          "')\nprint(image.width, image.height)\nprint(' '.join(str(b) for b in "
          "image.tobytes()))\n",
      file.string());
  EXPECT_EQ(peer.exitCode, 0) << peer.errors;
  Decoded decoded;
  std::istringstream lines(peer.output);
  lines >> decoded.width >> decoded.height;
  int byte = 0;
  while (lines >> byte)
    decoded.bytes.push_back(byte);
  return decoded;
}

// The mean difference of all colour channels.
double meanDifference(const std::vector<int> &rgb, const std::vector<double> &expected) {
  double sum = 0;
  for (size_t index = 0; index < rgb.size(); ++index)
    sum += std::abs(rgb[index] - expected[index]);
  return sum / static_cast<double>(rgb.size());
}

} // namespace

TEST(ImageEncoding, APngHoldsTheRawBitsExactly) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::unique_ptr<CGImagePT> image = imageOf(true);
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  image->Create_PNG(bytes, length);
  ASSERT_NE(bytes, nullptr);
  const fs::path file = saved(scratch, "image.png", bytes, length);
  const tbx_test::PeerResult check = tbx_test::runPeer({"pngcheck", file.string()});
  EXPECT_EQ(check.exitCode, 0) << check.output;
  const Decoded decoded = decode(file, "RGBA");
  ASSERT_EQ(decoded.width, kWidth);
  ASSERT_EQ(decoded.height, kHeight);
  // Compared with the image's own raw bits, not with picture(), so only the encoding is judged.
  // Raw pixels are B, G, R, A and PIL's are R, G, B, A, hence the crossed offsets 0 and 2.
  const std::vector<unsigned char> raw = rawBits(*image);
  ASSERT_EQ(decoded.bytes.size(), raw.size());
  for (size_t pixel = 0; pixel < raw.size(); pixel += 4) {
    ASSERT_EQ(decoded.bytes[pixel], raw[pixel + 2]) << "red of pixel " << pixel / 4;
    ASSERT_EQ(decoded.bytes[pixel + 1], raw[pixel + 1]);
    ASSERT_EQ(decoded.bytes[pixel + 2], raw[pixel]);
    ASSERT_EQ(decoded.bytes[pixel + 3], raw[pixel + 3]);
  }
}

TEST(ImageEncoding, AJpegIsTheImageComposedOnWhite) {
  // Opaque, the pixels as they are; translucent, transparent areas white, not black.
  tbx_test::ScratchEnvironment scratch("UTC");
  for (const bool translucent : {false, true}) {
    SCOPED_TRACE(translucent ? "translucent" : "opaque");
    std::unique_ptr<CGImagePT> image = imageOf(translucent);
    unsigned char *bytes = nullptr;
    std::size_t length = 0;
    image->Create_JPEG(bytes, length);
    ASSERT_NE(bytes, nullptr);
    const Decoded decoded = decode(saved(scratch, "image.jpg", bytes, length), "RGB");
    ASSERT_EQ(decoded.width, kWidth);
    const std::vector<unsigned char> raw = rawBits(*image);
    std::vector<double> expected;
    for (size_t pixel = 0; pixel < raw.size(); pixel += 4) {
      // For example, a red of 191 at alpha 3 becomes 191 * 3 / 255 + 252, about 254; at alpha 255
      // the value is unchanged.
      const double alpha = raw[pixel + 3] / 255.0;
      for (int channel : {2, 1, 0})
        expected.push_back(raw[pixel + channel] * alpha + 255 * (1 - alpha));
    }
    // JPEG is lossy, so only the average error is bounded.
    EXPECT_LT(meanDifference(decoded.bytes, expected), 3);
    if (translucent) {
      // Byte 189 is the red of the top right pixel. Composed on black it would be near 2.
      EXPECT_GT(decoded.bytes[3 * (kWidth - 1)], 240) << "the all but transparent right edge";
    }
  }
}

TEST(ImageEncoding, ThumbnailsComeOutAtTheSizeAsked) {
  tbx_test::ScratchEnvironment scratch("UTC");
  std::unique_ptr<CGImagePT> image = imageOf(true);
  unsigned char *bytes = nullptr;
  std::size_t length = 0;
  image->CreateThumbnail_PNG(bytes, length, {16, 12});
  const Decoded png = decode(saved(scratch, "thumbnail.png", bytes, length), "RGBA");
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 12);
  // 20 x 10 departs from the picture's 4:3 shape, so a thumbnail fitted to the proportions would
  // fail here. The old pointer was freed by saved() and is replaced by this call.
  image->CreateThumbnail_JPEG(bytes, length, {20, 10});
  const Decoded jpeg = decode(saved(scratch, "thumbnail.jpg", bytes, length), "RGB");
  EXPECT_EQ(jpeg.width, 20);
  EXPECT_EQ(jpeg.height, 10);
}

TEST(ImageEncoding, AnImageWithoutPixelsEncodesToNothing) {
  std::unique_ptr<IImage> image(IImage::CreateWithSize({40000, 2}, false, false, 1));
  // Starting from a non-null pointer and a non-zero length shows that Create_PNG itself clears
  // both; the pointer is only compared, never read or freed.
  unsigned char *bytes = reinterpret_cast<unsigned char *>(1);
  std::size_t length = 5;
  image->Create_PNG(bytes, length);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0u);
}
