// Images decoded for drawing (kCGImageSourceShouldCacheImmediately): JPEGs and PNGs of every colour
// kind written by ImageMagick come out in cairo's order, opaque ones (an alpha channel all 255
// too) with alpha skipped and the others with straight alpha, holding exactly the samples the
// plain decoding of the same file holds.
#include "tests/support/FixtureTools.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Decodes each generated file twice, once plainly and once for drawing, and compares the two pixel
// by pixel. Both go through decodeWithForm, which differs only in the value of one option.
// plainSamplePixel brings the plain pixel to 8-bit red, green, blue and alpha, while the test
// reorders the drawing pixel's bytes to match. The plain decoding thus serves as the reference,
// and no colour values are written into the test.
struct DrawnImageReleaser {
  void operator()(CGImageRef image) const { CGImageRelease(image); }
};
using OwnedDrawnImage = std::unique_ptr<CGImage, DrawnImageReleaser>;

// The caller owns the image, which has to outlive the source and options released here. The plain
// form passes an explicit false instead of leaving the key out.
OwnedDrawnImage decodeWithForm(const fs::path &path, bool forDrawing) {
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
      nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
      static_cast<CFIndex>(path.string().size()), false);
  CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
  CFRelease(url);
  const void *keys[] = {kCGImageSourceShouldCacheImmediately};
  const void *values[] = {forDrawing ? kCFBooleanTrue : kCFBooleanFalse};
  CFDictionaryRef options = CFDictionaryCreate(
      nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  OwnedDrawnImage image(CGImageSourceCreateImageAtIndex(source, 0, options));
  CFRelease(options);
  CFRelease(source);
  return image;
}

// A plain image's pixel as 8-bit red, green, blue and alpha (16-bit samples rounded).
std::vector<unsigned> plainSamplePixel(CGImageRef image, size_t x, size_t y) {
  const auto *bytes =
      static_cast<const uint8_t *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  const size_t bytesPerComponent = CGImageGetBitsPerComponent(image) / 8;
  // Derived from the bit counts, so one path serves every layout: 64 bits a pixel at 16 a
  // component give 4 components of 2 bytes, and 24 at 8 give 3 of 1 byte.
  const size_t components = CGImageGetBitsPerPixel(image) / CGImageGetBitsPerComponent(image);
  const uint8_t *pixel =
      bytes + y * CGImageGetBytesPerRow(image) + x * components * bytesPerComponent;
  std::vector<unsigned> values;
  for (size_t component = 0; component < components; ++component) {
    const uint8_t *sample = pixel + component * bytesPerComponent;
    // 16-bit samples are in this machine's order.
    const unsigned value = bytesPerComponent == 2 ? (sample[0] | sample[1] << 8) : sample[0];
    // Adding 32767, half of 65535, rounds to nearest: 32768 becomes 8388607 / 65535 = 128, where
    // plain division would give 127. The largest sample gives 255 and the product stays well
    // within 32 bits.
    values.push_back(bytesPerComponent == 2 ? (value * 255 + 32767) / 65535 : value);
  }
  // Pixels without alpha count as opaque, which gives the caller a fourth value to compare.
  if (values.size() == 3)
    values.push_back(255);
  return values;
}

TEST(ImageDrawingSamples, ComeInCairosPixelsShowingThePlainDecoding) {
  tbx_test::ScratchEnvironment scratch("UTC");
  struct Case {
    const char *name;
    std::vector<std::string> arguments;
    bool opaque;
    // ImageMagick's choice of PNG colour kind, before the file name.
    const char *kind = "";
  };
  // Width and height differ, so swapped axes would fail the size checks.
  const std::vector<std::string> gradient = {"-size", "9x6", "gradient:#ff2000-#1040f0"};
  // The extra operators come after the gradient because ImageMagick applies them in order to the
  // image already read.
  const auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> arguments = gradient;
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  };
  // The alpha formulas never reach full opacity: i/w runs from 0 to 8/9 across the columns and j/h
  // from 0 to 5/6 down the rows. In the palette case the gradient's starting colour is made
  // transparent.
  const Case cases[] = {
      {"colour.jpg", with({"-quality", "95"}), true},
      {"grey.jpg", with({"-colorspace", "Gray"}), true},
      {"cmyk.jpg", with({"-colorspace", "CMYK"}), true},
      {"colour.png", gradient, true, "PNG24:"},
      {"grey.png", with({"-colorspace", "Gray"}), true},
      {"translucent.png", with({"-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel"}),
       false},
      {"wide.png",
       with({"-alpha", "set", "-channel", "A", "-fx", "j/h", "+channel", "-depth", "16"}), false},
      {"palette.png", with({"-transparent", "#ff2000", "-colors", "16"}), false, "PNG8:"},
  };
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    std::vector<std::string> argv = {tbx_test::kImageMagickConvert};
    argv.insert(argv.end(), each.arguments.begin(), each.arguments.end());
    const std::string name = each.name;
    // A kind such as PNG24: goes in front of the whole path as ImageMagick's format prefix; when
    // it is empty, the file's extension decides.
    argv.push_back(each.kind + (scratch.root() / name).string());
    tbx_test::runTool(argv);
    const OwnedDrawnImage plain = decodeWithForm(scratch.root() / name, false);
    const OwnedDrawnImage drawing = decodeWithForm(scratch.root() / name, true);
    ASSERT_TRUE(plain && drawing);
    ASSERT_EQ(CGImageGetWidth(drawing.get()), 9U);
    ASSERT_EQ(CGImageGetHeight(drawing.get()), 6U);
    EXPECT_EQ(CGImageGetBitsPerPixel(drawing.get()), 32U);
    // Alpha first in a little-endian 32-bit word puts the bytes in memory as blue, green, red,
    // alpha.
    EXPECT_EQ(CGImageGetBitmapInfo(drawing.get()),
              (each.opaque ? kCGImageAlphaNoneSkipFirst : kCGImageAlphaFirst) |
                  kCGBitmapByteOrder32Little);
    const auto *bytes = static_cast<const uint8_t *>(
        TBXDataProviderGetBytes(CGImageGetDataProvider(drawing.get())));
    bool translucent = false;
    for (size_t y = 0; y < 6; ++y)
      for (size_t x = 0; x < 9; ++x) {
        const std::vector<unsigned> expected = plainSamplePixel(plain.get(), x, y);
        const uint8_t *pixel = bytes + y * CGImageGetBytesPerRow(drawing.get()) + x * 4;
        translucent = translucent || expected[3] < 255;
        // 16-bit samples are scaled by libpng here and by the test in the plain decoding.
        const int tolerance = name == "wide.png" ? 1 : 0;
        // Indices 2, 1, 0 turn that byte order back into red, green, blue. An opaque image's
        // fourth byte carries no meaning, so 255 stands in for it, which also requires the plain
        // alpha to be 255.
        const unsigned drawn[4] = {pixel[2], pixel[1], pixel[0], each.opaque ? 255u : pixel[3]};
        for (int channel = 0; channel < 4; ++channel)
          EXPECT_NEAR(drawn[channel], expected[channel], tolerance)
              << "pixel (" << x << ", " << y << ") channel " << channel;
      }
    // Makes sure the fixture is of the kind its case claims: without one pixel below 255, a
    // translucent case would not test alpha at all.
    EXPECT_EQ(translucent, !each.opaque);
  }
}

} // namespace
