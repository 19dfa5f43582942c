// ImageIO's thumbnails of pictures written by ImageMagick: their size against the options, their
// layout, and their pixels against ImageMagick's own reading of the same picture.
#include "tests/support/FixtureTools.h"
#include "tests/support/ScratchEnvironment.h"

#include <ImageIO/ImageIO.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct ImageReleaser {
  void operator()(CGImageRef image) const { CGImageRelease(image); }
};
using OwnedImage = std::unique_ptr<CGImage, ImageReleaser>;

class ImageSourceThumbnailTest : public ::testing::Test {
protected:
  fs::path picture(const std::string &name, const std::vector<std::string> &arguments) {
    const fs::path path = scratch_.root() / name;
    std::vector<std::string> argv = {tbx_test::kImageMagickConvert};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    argv.push_back(path.string());
    tbx_test::runTool(argv);
    return path;
  }

  // The thumbnail of the file's first image with the options: a maximum side (0: none), and
  // whether it is made from the image always, when absent, or not asked for.
  OwnedImage thumbnail(const fs::path &path, double maximum, CFStringRef fromImage) {
    CFURLRef url = CFURLCreateFromFileSystemRepresentation(
        nullptr, reinterpret_cast<const UInt8 *>(path.c_str()),
        static_cast<CFIndex>(path.string().size()), false);
    CGImageSourceRef source = CGImageSourceCreateWithURL(url, nullptr);
    CFRelease(url);
    CFMutableDictionaryRef options = CFDictionaryCreateMutable(
        nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (fromImage != nullptr)
      CFDictionarySetValue(options, fromImage, kCFBooleanTrue);
    if (maximum > 0) {
      CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &maximum);
      CFDictionarySetValue(options, kCGImageSourceThumbnailMaxPixelSize, number);
      CFRelease(number);
    }
    OwnedImage image(CGImageSourceCreateThumbnailAtIndex(source, 0, options));
    CFRelease(options);
    CFRelease(source);
    return image;
  }

  tbx_test::ScratchEnvironment scratch_;
};

// The 8-bit sample of a thumbnail's pixel (R, G or B).
int sampleAt(CGImageRef image, size_t x, size_t y, size_t channel) {
  const auto *bytes =
      static_cast<const unsigned char *>(TBXDataProviderGetBytes(CGImageGetDataProvider(image)));
  const size_t pixelBytes = CGImageGetBitsPerPixel(image) / 8;
  return bytes[y * CGImageGetBytesPerRow(image) + x * pixelBytes + channel];
}

TEST_F(ImageSourceThumbnailTest, FitsTheMaximumSideWhateverTheFormat) {
  const std::vector<std::string> gradient = {"-size", "1600x1200", "gradient:red-blue"};
  std::vector<std::string> jpegArguments = gradient;
  jpegArguments.insert(jpegArguments.end(), {"-quality", "92"});
  const fs::path jpeg = picture("large.jpg", jpegArguments);
  const fs::path png = picture("large.png", gradient);
  struct Case {
    fs::path file;
    double maximum;
    size_t width, height;
  };
  // Every JPEG scaling (1/8 gives 200 x 150, 3/8 gives 600 x 450) is drawn down to the limit;
  // without a limit, or with one above the picture, the picture keeps its size.
  const Case cases[] = {
      {jpeg, 100, 100, 75},     {jpeg, 200, 200, 150}, {jpeg, 500, 500, 375},
      {jpeg, 1599, 1599, 1199}, {jpeg, 0, 1600, 1200}, {jpeg, 5000, 1600, 1200},
      {png, 100, 100, 75},      {png, 0, 1600, 1200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.filename().string() + " at " + std::to_string(c.maximum));
    OwnedImage image = thumbnail(c.file, c.maximum, kCGImageSourceCreateThumbnailFromImageAlways);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image.get()), c.width);
    EXPECT_EQ(CGImageGetHeight(image.get()), c.height);
    // Opaque pictures stay opaque: RGB with alpha skipped, or RGB alone.
    const CGImageAlphaInfo alpha = CGImageGetAlphaInfo(image.get());
    EXPECT_TRUE(alpha == kCGImageAlphaNone || alpha == kCGImageAlphaNoneSkipLast) << alpha;
  }
  // Asked to make the thumbnail only where none is embedded, the image gives it too.
  EXPECT_TRUE(thumbnail(jpeg, 100, kCGImageSourceCreateThumbnailFromImageIfAbsent));
  // Not asked to make one from the image: no embedded thumbnails are read, so there is none.
  EXPECT_FALSE(thumbnail(jpeg, 100, nullptr));
}

TEST_F(ImageSourceThumbnailTest, ReducedJpegDecodingShowsWhatImageMagickShows) {
  // Four quarters of strong colours in a JPEG: the thumbnail's quarter centres are what
  // ImageMagick reads at those places of its own small rendering.
  const fs::path jpeg =
      picture("quarters.jpg",
              {"-size", "1200x800", "xc:yellow", "-fill", "red", "-draw", "rectangle 0,0 599,399",
               "-fill", "blue", "-draw", "rectangle 600,400 1199,799", "-quality", "95"});
  OwnedImage image = thumbnail(jpeg, 120, kCGImageSourceCreateThumbnailFromImageAlways);
  ASSERT_TRUE(image);
  ASSERT_EQ(CGImageGetWidth(image.get()), 120u);
  ASSERT_EQ(CGImageGetHeight(image.get()), 80u);
  const std::string reference = tbx_test::runTool(
      {tbx_test::kImageMagickConvert, jpeg.string(), "-resize", "120x80!", "-depth", "8", "rgb:-"});
  ASSERT_EQ(reference.size(), 120u * 80u * 3u);
  for (const auto &[x, y] : {std::pair{30, 20}, {90, 20}, {30, 60}, {90, 60}}) {
    for (size_t channel = 0; channel < 3; ++channel) {
      const int expected = static_cast<unsigned char>(reference[(y * 120 + x) * 3 + channel]);
      EXPECT_NEAR(sampleAt(image.get(), x, y, channel), expected, 8)
          << "at " << x << "," << y << " channel " << channel;
    }
  }
}

} // namespace
