// Thumbnails and icons of pictures made by ImageMagick, checked with ImageMagick (format, size and
// pixels of the output), exiftool (ICC profile, PNG resolution) and ImageMagick's own resize.
#include "fileplugin/media/images/ImageScaling.h"

#include "fileplugin/core/ErrorCodes.h"

#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/support/DngFixtures.h"
#include <AppKit/NSGraphicsContext.h>
#include <CoreGraphics/CGContext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// Signed ints rather than bytes, so that near() can subtract two channels without wrapping.
struct Rgba {
  int r, g, b, a;
};

// A decoded output: ImageMagick's size and its 8-bit RGBA samples.
struct Decoded {
  std::string format;
  int width = 0;
  int height = 0;
  std::string samples;
  // Samples lie row by row, four bytes a pixel with no padding: in an 80-pixel-wide picture (5,
  // 54) starts at byte 4 * (54 * 80 + 5) = 17300. The caller keeps x and y inside the picture, as
  // nothing is checked here. The unsigned cast keeps samples above 127 from turning negative.
  Rgba at(int x, int y) const {
    const auto *p = reinterpret_cast<const unsigned char *>(samples.data()) + 4 * (y * width + x);
    return {p[0], p[1], p[2], p[3]};
  }
};

// Type 1 asks for JPEG and 2 for PNG. It stands outside the fixture for the tests that have none;
// size bounds the longer side, or gives both sides when square is set.
ThumbnailOptions optionsOf(uint32_t size, int16_t outputType = 2, bool square = false) {
  ThumbnailOptions options;
  options.size = size;
  options.outputType = outputType;
  options.square = square;
  return options;
}

// Each test gets its own fixture object, and with it a fresh scratch folder, an empty list of
// buffers and a file counter at zero. The helpers make a source picture, run it through the code
// under test and read the output back with independent tools.
class ImageScalingTest : public ::testing::Test {
protected:
  fs::path folder() const { return scratch_.root(); }

  // The file ImageMagick writes, in the format the prefix names ("PNG64:") or the name's.
  fs::path convert(const std::string &name, const std::vector<std::string> &arguments,
                   const std::string &prefix = "") {
    const fs::path path = folder() / name;
    std::vector<std::string> argv = {media_test::kImageMagickConvert};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The prefix must touch the path with no space, since ImageMagick reads "PNG64:/path" as one
    // argument that overrides the format implied by the extension.
    argv.push_back(prefix + path.string());
    media_test::runTool(argv);
    return path;
  }

  // A picture of four coloured quarters (red, green / blue, yellow) with a black centre mark of
  // 60 x 60 pixels.
  fs::path quarters(const std::string &name, int width, int height) {
    // Yellow fills the canvas first and three rectangles cover the rest, so the bottom right
    // quarter is what remains. Rectangle corners are inclusive, hence the -1 and +29: at 1000 x
    // 750 the mark runs from 470,345 to 529,404, which is 60 x 60. In pictures of 60 pixels or
    // less a side, such as 5 x 5, the mark covers everything and only the size is worth checking.
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string midX = std::to_string(width / 2), midY = std::to_string(height / 2);
    const std::string mark = std::to_string(width / 2 - 30) + "," +
                             std::to_string(height / 2 - 30) + " " +
                             std::to_string(width / 2 + 29) + "," + std::to_string(height / 2 + 29);
    // "lime" is pure 0,255,0; ImageMagick's "green" is 0,128,0, which would fall outside the
    // tolerance of near().
    return convert(
        name,
        {"-size", w + "x" + h, "xc:yellow", "-fill", "red", "-draw",
         "rectangle 0,0 " + std::to_string(width / 2 - 1) + "," + std::to_string(height / 2 - 1),
         "-fill", "lime", "-draw",
         "rectangle " + midX + ",0 " + w + "," + std::to_string(height / 2 - 1), "-fill", "blue",
         "-draw", "rectangle 0," + midY + " " + std::to_string(width / 2 - 1) + "," + h, "-fill",
         "black", "-draw", "rectangle " + mark});
  }

  Decoded decode(const EncodedImage &image) {
    // The numbered name has no extension, so identify has to tell the format from the bytes and
    // not from the name.
    const fs::path path = folder() / ("output-" + std::to_string(++outputs_));
    tbx_test::writeFile(path,
                        std::string(reinterpret_cast<const char *>(image.bytes), image.count));
    Decoded decoded;
    std::istringstream info(
        media_test::runTool({"identify", "-format", "%m %w %h", path.string()}));
    info >> decoded.format >> decoded.width >> decoded.height;
    decoded.samples = media_test::runTool(
        {media_test::kImageMagickConvert, path.string(), "-depth", "8", "rgba:-"});
    // at() relies on exactly four samples a pixel: 80 x 60 must give 19200 bytes.
    EXPECT_EQ(decoded.samples.size(), static_cast<size_t>(4 * decoded.width * decoded.height));
    return decoded;
  }

  fs::path save(const EncodedImage &image, const std::string &name) {
    const fs::path path = folder() / name;
    tbx_test::writeFile(path,
                        std::string(reinterpret_cast<const char *>(image.bytes), image.count));
    return path;
  }

  // Takes the result code to expect, so that failing inputs go through the same path. The returned
  // struct shares its buffer with owned_, so callers may read it until TearDown but must not free
  // it. A failed call leaves a null pointer in the list, which std::free accepts.
  EncodedImage fromFile(const fs::path &path, const ThumbnailOptions &options, float quality = 0.8f,
                        int32_t expected = 0) {
    CFStringRef text = CFStringCreateWithCString(nullptr, path.c_str(), kCFStringEncodingUTF8);
    EncodedImage output;
    EXPECT_EQ(thumbnailFromImageFile(&options, text, &output, quality), expected) << path;
    // The Create call above handed over a reference, which is given back here whatever the result
    // was.
    CFRelease(text);
    owned_.push_back(output.bytes);
    return output;
  }

  // The options come by non-const reference because the call may write to them: with sizeFromImage
  // it replaces the size, which the caller can then read. The input bytes live only until this
  // function returns.
  EncodedImage fromData(const fs::path &path, ThumbnailOptions &options, int orientation,
                        bool sizeFromImage = false, int32_t expected = 0) {
    const std::string bytes = tbx_test::readFile(path);
    EncodedImage output;
    EXPECT_EQ(thumbnailFromImageData(&options, bytes.data(), static_cast<uint32_t>(bytes.size()),
                                     sizeFromImage, orientation, &output, 0.8f),
              expected)
        << path;
    owned_.push_back(output.bytes);
    return output;
  }

  static ThumbnailOptions options(uint32_t size, int16_t outputType = 2, bool square = false) {
    ThumbnailOptions options;
    options.size = size;
    options.outputType = outputType;
    options.square = square;
    return options;
  }

  // Runs after a failed ASSERT too, so tests need no cleanup of their own for the encoded buffers.
  // The buffers are released with std::free, not delete[].
  void TearDown() override {
    for (unsigned char *bytes : owned_)
      std::free(bytes);
  }

  tbx_test::ScratchEnvironment scratch_;
  // Output buffers to free, each entered once; a second entry for the same pointer would free it
  // twice. Tests that call the scaling functions directly add their buffers themselves.
  std::vector<unsigned char *> owned_;
  int outputs_ = 0;
};

// Whether a probed colour is near the expected one (filtering blurs only the edges).
::testing::AssertionResult near(Rgba got, Rgba expected) {
  // The limit is strict and applies to each channel alone: a difference of 39 passes, 40 fails.
  // The five named colours differ from one another by 255 in at least one channel, so no sample
  // can be near two of them.
  if (std::abs(got.r - expected.r) < 40 && std::abs(got.g - expected.g) < 40 &&
      std::abs(got.b - expected.b) < 40 && std::abs(got.a - expected.a) < 40)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got.r << "," << got.g << "," << got.b << "," << got.a << " expected "
         << expected.r << "," << expected.g << "," << expected.b << "," << expected.a;
}

const Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kBlack{0, 0, 0, 255};

TEST(ThumbnailOutputSizeTest, FitsTheRequestedSize) {
  struct Case {
    uint32_t width, height, size;
    bool square;
    int orientation;
    uint32_t expectedWidth, expectedHeight;
  };
  // Pictures smaller than the request keep their size (50 x 20), but a tiny one grows to 8 x 8. A
  // side that would scale to nothing stays at 1. The cap of 32767 comes after scaling: 100000 x 10
  // at 50000 becomes 50000 x 5 and then 32767 x 5, whereas capping the request first would give a
  // height of 3. Orientations 6 and 8 swap the sides, 3 does not.
  const Case cases[] = {
      {1000, 750, 80, false, 1, 80, 60},
      {750, 1000, 80, false, 1, 60, 80},
      {1000, 1000, 80, false, 1, 80, 80},
      {1000, 750, 80, true, 1, 80, 80},
      {5, 5, 80, false, 1, 8, 8},
      {50, 20, 80, false, 1, 50, 20},
      {800, 600, 80, false, 6, 60, 80},
      {800, 600, 80, false, 8, 60, 80},
      {800, 600, 80, false, 3, 80, 60},
      {10000, 1, 80, false, 1, 80, 1},
      {1, 10000, 80, false, 1, 1, 80},
      {100000, 10, 50000, false, 1, 32767, 5},
      {10, 100000, 50000, false, 1, 5, 32767},
      {1000, 750, 40000, true, 1, 32767, 32767},
      {1000, 750, 0, true, 1, 1, 1},
  };
  for (const Case &c : cases) {
    const OutputSize size =
        thumbnailOutputSize(optionsOf(c.size, 2, c.square), c.width, c.height, c.orientation);
    EXPECT_EQ(size.width, c.expectedWidth) << c.width << "x" << c.height << " at " << c.size;
    EXPECT_EQ(size.height, c.expectedHeight) << c.width << "x" << c.height << " at " << c.size;
  }
}

TEST_F(ImageScalingTest, ScalesAndCutsTheMiddleSquare) {
  const fs::path wide = quarters("wide.png", 1000, 750);
  const Decoded scaled = decode(fromFile(wide, options(80)));
  EXPECT_EQ(scaled.format, "PNG");
  EXPECT_EQ(scaled.width, 80);
  EXPECT_EQ(scaled.height, 60);
  // The probes sit five pixels in from the corners (80 - 1 - 5 = 74, 60 - 1 - 5 = 54), clear of
  // the blurred borders between quarters.
  EXPECT_TRUE(near(scaled.at(5, 5), kRed));
  EXPECT_TRUE(near(scaled.at(74, 5), kGreen));
  EXPECT_TRUE(near(scaled.at(5, 54), kBlue));
  EXPECT_TRUE(near(scaled.at(74, 54), kYellow));

  const Decoded tall = decode(fromFile(quarters("tall.png", 750, 1000), options(80)));
  EXPECT_EQ(tall.width, 60);
  EXPECT_EQ(tall.height, 80);

  // The middle 750 x 750 of 1000 x 750: the quarters meet at the centre mark, and the left
  // eighth of the picture (125 pixels) is cut away, so red reaches the left edge.
  const Decoded square = decode(fromFile(wide, options(80, 1, true)));
  EXPECT_EQ(square.format, "JPEG");
  EXPECT_EQ(square.width, 80);
  EXPECT_EQ(square.height, 80);
  // The scale is 80 / 750, so the mark spans about 36.8 to 43.2 on each axis: 40 lies inside it,
  // and 33, probed below, lies outside on the border of red and blue.
  EXPECT_TRUE(near(square.at(40, 40), kBlack));
  EXPECT_TRUE(near(square.at(3, 3), kRed));
  EXPECT_TRUE(near(square.at(76, 3), kGreen));
  EXPECT_TRUE(near(square.at(3, 76), kBlue));
  EXPECT_TRUE(near(square.at(76, 76), kYellow));
  // The 60-pixel mark is 6.4 pixels wide at this scale.
  EXPECT_FALSE(near(square.at(33, 40), kBlack));
  // In the whole picture the scale is 0.08 and the mark is only 4.8 pixels wide, still enough to
  // cover the centre.
  EXPECT_TRUE(near(scaled.at(40, 30), kBlack));

  const Decoded small = decode(fromFile(quarters("small.png", 5, 5), options(80)));
  EXPECT_EQ(small.width, 8);
  EXPECT_EQ(small.height, 8);
  const Decoded strip = decode(fromFile(quarters("strip.png", 50, 20), options(80)));
  EXPECT_EQ(strip.width, 50);
  EXPECT_EQ(strip.height, 20);
  // At scale 0.08 the single row would be 0.08 pixels high; the height must stop at 1 instead of
  // reaching 0.
  const Decoded line =
      decode(fromFile(convert("line.png", {"-size", "1000x1", "xc:red"}), options(80)));
  EXPECT_EQ(line.width, 80);
  EXPECT_EQ(line.height, 1);
}

TEST_F(ImageScalingTest, TurnsPreviewsUprightByTheirOrientation) {
  const fs::path preview = quarters("preview.jpg", 800, 600);
  struct Case {
    int orientation;
    int width, height;
    Rgba topLeft, topRight, bottomLeft;
  };
  // The stored picture is turned clockwise for 6, anticlockwise for 8, by half a turn for 3.
  const Case cases[] = {
      {1, 80, 60, kRed, kGreen, kBlue},
      {6, 60, 80, kBlue, kRed, kYellow},
      {8, 60, 80, kGreen, kYellow, kRed},
      {3, 80, 60, kYellow, kBlue, kGreen},
  };
  for (const Case &c : cases) {
    ThumbnailOptions request = options(80);
    const Decoded out = decode(fromData(preview, request, c.orientation));
    SCOPED_TRACE("orientation " + std::to_string(c.orientation));
    // An ASSERT, because the probes below are placed by the expected size and would read the wrong
    // pixels in a picture of another size.
    ASSERT_EQ(out.width, c.width);
    ASSERT_EQ(out.height, c.height);
    EXPECT_TRUE(near(out.at(4, 4), c.topLeft));
    EXPECT_TRUE(near(out.at(c.width - 5, 4), c.topRight));
    EXPECT_TRUE(near(out.at(4, c.height - 5), c.bottomLeft));
  }
}

TEST_F(ImageScalingTest, EncodesWithTheClampedQuality) {
  // Fractal noise has detail at many scales, so the quality visibly changes the JPEG's length;
  // flat quarters would compress to nearly the same size. The seed makes the picture repeatable.
  const fs::path picture =
      convert("plasma.png", {"-seed", "7", "-size", "400x300", "plasma:fractal"});
  const auto bytesAt = [&](float quality) {
    const EncodedImage image = fromFile(picture, options(200, 1), quality);
    return std::string(reinterpret_cast<const char *>(image.bytes), image.count);
  };
  // Comparing whole files shows the clamping exactly: 1.5 must act as 1.0 and -0.5 as 0.0, and
  // repeated encodings of the same picture must agree byte for byte.
  EXPECT_EQ(bytesAt(1.5f), bytesAt(1.0f));
  EXPECT_EQ(bytesAt(-0.5f), bytesAt(0.0f));
  EXPECT_LT(bytesAt(0.2f).size(), bytesAt(0.5f).size());
  EXPECT_LT(bytesAt(0.5f).size(), bytesAt(0.9f).size());
  EXPECT_EQ(decode(fromFile(picture, options(200, 1))).format, "JPEG");
  EXPECT_EQ(decode(fromFile(picture, options(200, 2))).format, "PNG");
}

TEST_F(ImageScalingTest, EmbedsTheSRGBProfileOnlyWhenAsked) {
  const fs::path picture = quarters("profile.png", 300, 200);
  for (int16_t type : {1, 2}) {
    ThumbnailOptions request = options(100, type);
    const fs::path plain = save(fromFile(picture, request), "plain-" + std::to_string(type));
    // The same request is reused with this one flag changed, so a difference in the profile can
    // come from nothing else.
    request.addColorSync = true;
    const fs::path tagged = save(fromFile(picture, request), "tagged-" + std::to_string(type));
    const std::string withProfile =
        media_test::runTool({"exiftool", "-s", "-ICC_Profile:ProfileDescription", tagged});
    // A search and not an equality, since exiftool's single -s prints the tag's name along with
    // its value.
    EXPECT_NE(withProfile.find("sRGB"), std::string::npos) << type << ": " << withProfile;
    const std::string withoutProfile =
        media_test::runTool({"exiftool", "-s", "-ICC_Profile:all", plain});
    // exiftool prints nothing on its standard output when the file holds no tag of the requested
    // group.
    EXPECT_EQ(withoutProfile, "") << type;
  }
}

TEST_F(ImageScalingTest, IgnoreAlphaMakesTransparentPicturesOpaque) {
  for (const std::string depth : {"8", "16"}) {
    // Left to itself ImageMagick may store a PNG in a smaller form; PNG32: and PNG64: force RGBA
    // at 8 and at 16 bits a channel. The identify check below confirms the depth before anything
    // is concluded from it.
    const fs::path picture =
        convert("clear-" + depth + ".png",
                {"-size", "200x100", "xc:none", "-fill", "red", "-draw", "circle 100,50 100,10"},
                depth == "16" ? "PNG64:" : "PNG32:");
    SCOPED_TRACE(depth + " bits");
    EXPECT_EQ(media_test::runTool({"identify", "-format", "%z", picture.string()}), depth);
    const auto minimumAlpha = [](const Decoded &decoded) {
      int minimum = 255;
      // Alpha is the fourth byte of each pixel, at 3, 7, 11 and so on. Without the unsigned cast
      // an opaque 255 could read as -1 and win as the minimum.
      for (size_t i = 3; i < decoded.samples.size(); i += 4)
        minimum =
            std::min(minimum, static_cast<int>(static_cast<unsigned char>(decoded.samples[i])));
      return minimum;
    };
    ThumbnailOptions request = options(80);
    // This half shows that transparency survives by default; without it, the opaque result below
    // would prove nothing about the flag.
    EXPECT_LT(minimumAlpha(decode(fromFile(picture, request))), 255);
    request.ignoreAlpha = true;
    EXPECT_EQ(minimumAlpha(decode(fromFile(picture, request))), 255);
  }
}

TEST_F(ImageScalingTest, IconsAreAlwaysPngAndRetinaIconsAre144Dpi) {
  const fs::path picture = quarters("icon.png", 128, 128);
  const std::string bytes = tbx_test::readFile(picture);
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  NSRef<NSImage *> image = NSImage::initWithData(data);
  CFRelease(data);
  ASSERT_TRUE(image);
  // Asks for JPEG (type 1) on purpose: the icon must come out as PNG all the same.
  ThumbnailOptions request = options(64, 1);
  EncodedImage plain;
  ASSERT_EQ(scaleAndEncodeIcon(&request, image.get(), 1, &plain, 0.8f), 0);
  // Direct calls bypass fromFile(), so the buffer has to be handed to owned_ here.
  owned_.push_back(plain.bytes);
  const Decoded decodedPlain = decode(plain);
  EXPECT_EQ(decodedPlain.format, "PNG");
  EXPECT_EQ(decodedPlain.width, 64);
  // With retina off the file carries no resolution, so exiftool has nothing to print.
  EXPECT_EQ(media_test::runTool({"exiftool", "-s", "-PNG:PixelsPerUnitX", save(plain, "plain")}),
            "");

  request.retina = true;
  EncodedImage retina;
  ASSERT_EQ(scaleAndEncodeIcon(&request, image.get(), 1, &retina, 0.8f), 0);
  owned_.push_back(retina.bytes);
  // The flag changes the recorded resolution and not the pixel count: 64 x 64 as before.
  EXPECT_EQ(retina.width, 64);
  EXPECT_EQ(retina.height, 64);
  const std::string resolution =
      media_test::runTool({"exiftool", "-s", "-s", "-s", "-n", "-PNG:PixelsPerUnitX",
                           "-PNG:PixelsPerUnitY", save(retina, "retina")});
  // PNG counts pixels per metre: 144 / 0.0254 = 5669.3, stored as the whole number 5669. The three
  // -s options leave bare values, one a line.
  EXPECT_EQ(resolution, "5669\n5669\n");
}

TEST_F(ImageScalingTest, RefusesWhatIsNoImageAndNullArguments) {
  const fs::path text = folder() / "notes.txt";
  tbx_test::writeFile(text, "Just some text, no picture at all.\n");
  EncodedImage output = fromFile(text, options(80), 0.8f, kNotAnImageError);
  EXPECT_EQ(output.bytes, nullptr);
  EXPECT_EQ(output.count, 0u);
  ThumbnailOptions request = options(80);
  output = fromData(text, request, 1, false, kNotAnImageError);
  EXPECT_EQ(output.bytes, nullptr);

  // A JPEG cut short does not open either.
  const fs::path whole = quarters("whole.jpg", 200, 100);
  const fs::path cut = folder() / "cut.jpg";
  // The first 300 bytes keep the JPEG signature, so this input looks like a picture at its start
  // and fails only on being opened, unlike the text above.
  tbx_test::writeFile(cut, tbx_test::readFile(whole).substr(0, 300));
  fromData(cut, request, 1, false, kNotAnImageError);

  // Shared by the failing calls below. None may leave a buffer in it, which the last line checks,
  // so it never enters owned_.
  EncodedImage unused;
  CFStringRef path = CFSTR("/nonexistent.png");
  // One argument is null at a time. The fourth call has none and differs in its result,
  // kNotAnImageError for a missing file, which shows that the first three fail because of the null
  // and not because of the path.
  EXPECT_EQ(thumbnailFromImageFile(nullptr, path, &unused, 1), kParameterError);
  EXPECT_EQ(thumbnailFromImageFile(&request, nullptr, &unused, 1), kParameterError);
  EXPECT_EQ(thumbnailFromImageFile(&request, path, nullptr, 1), kParameterError);
  EXPECT_EQ(thumbnailFromImageFile(&request, path, &unused, 1), kNotAnImageError);
  EXPECT_EQ(thumbnailFromImageData(&request, nullptr, 0, false, 1, &unused, 1), kParameterError);
  EXPECT_EQ(thumbnailFromImage(&request, nullptr, false, &unused, 1), kParameterError);
  EXPECT_EQ(scaleAndEncodeImage(&request, nullptr, 1, &unused, 1), kParameterError);
  const char picture[] = "PICT";
  // The length 4 leaves out the literal's terminating zero.
  EXPECT_EQ(thumbnailFromPicture(&request, picture, 4, true, &unused, 1), kNotAnImageError);
  EXPECT_EQ(unused.bytes, nullptr);
}

TEST_F(ImageScalingTest, SizeFromImageTakesTheLargerSide) {
  ThumbnailOptions request = options(80);
  const EncodedImage out =
      fromData(quarters("large.png", 300, 200), request, 1, /*sizeFromImage=*/true);
  // The request asked for 80; the call overwrites it with the larger side, 300, and so the picture
  // comes out unscaled.
  EXPECT_EQ(request.size, 300u);
  EXPECT_EQ(out.width, 300);
  EXPECT_EQ(out.height, 200);
}

TEST_F(ImageScalingTest, ThumbnailFromImageReleasesTheImageWhenAsked) {
  const std::string bytes = tbx_test::readFile(quarters("object.png", 100, 50));
  CFDataRef data = CFDataCreate(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                static_cast<CFIndex>(bytes.size()));
  // release() takes the reference out of the smart pointer, leaving this test to manage the count
  // by hand.
  NSImage *image = NSImage::initWithData(data).release();
  CFRelease(data);
  ASSERT_NE(image, nullptr);
  // A second reference keeps the image alive past the call, which drops one. Without it the count
  // below would be read from a freed object. A result of 1 rules out both a missing release and a
  // stray extra retain.
  CFRetain(image);
  ThumbnailOptions request = options(40);
  EncodedImage out;
  ASSERT_EQ(thumbnailFromImage(&request, image, true, &out, 1), 0);
  owned_.push_back(out.bytes);
  EXPECT_EQ(CFGetRetainCount(image), 1);
  EXPECT_EQ(out.width, 40);
  EXPECT_EQ(out.height, 20);
  CFRelease(image);
}

TEST_F(ImageScalingTest, ThePreviousGraphicsContextStaysCurrent) {
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // A 4 x 4 bitmap of four 8-bit channels, hence 16 bytes a row.
  CGContextRef outer =
      CGBitmapContextCreate(nullptr, 4, 4, 8, 16, space, kCGImageAlphaPremultipliedLast);
  NSRef<NSGraphicsContext *> previous =
      NSGraphicsContext::graphicsContextWithCGContext(outer, false);
  NSGraphicsContext::setCurrentContext(previous.get());
  ThumbnailOptions request = options(40);
  // The output does not matter here, only that drawing it puts back the context that was current
  // before.
  fromFile(quarters("context.png", 100, 50), request);
  EXPECT_EQ(NSGraphicsContext::currentContext(), previous.get());
  // Cleared before the bitmap goes, so that later tests do not find a current context that draws
  // into it.
  NSGraphicsContext::setCurrentContext(nullptr);
  CGContextRelease(outer);
  CGColorSpaceRelease(space);
}

// Peak signal-to-noise ratio of two RGB(A) sample strings of one size, over R, G and B.
double psnr(const std::string &a, const std::string &b) {
  // Bytes are paired by position and each fourth one, alpha, is skipped, so both strings must be
  // RGBA with the same row width. A difference of 10 in each colour sample gives a mean square of
  // 100 and about 28.1 dB. Empty strings give NaN, which fails the comparisons it is used in.
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3)
      continue;
    const double d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    sum += d * d;
    ++count;
  }
  const double mse = sum / static_cast<double>(count);
  // Identical samples would divide by zero; 99 stands for a perfect match.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(ImageScalingTest, ScalingFiltersBetterThanNearestPixelSampling) {
  const fs::path plasma =
      convert("detail.png", {"-seed", "1234", "-size", "1000x750", "plasma:fractal"});
  const Decoded ours = decode(fromFile(plasma, options(80)));
  ASSERT_EQ(ours.width, 80);
  ASSERT_EQ(ours.height, 60);
  const auto samplesOf = [&](const std::string &operation) {
    // The exclamation mark forces exactly 80 x 60 whatever the proportions, so the strings line up
    // byte for byte with ours.
    return media_test::runTool({media_test::kImageMagickConvert, plasma.string(), operation,
                                "80x60!", "-depth", "8", "rgba:-"});
  };
  const std::string reference = samplesOf("-resize");
  const std::string nearest = samplesOf("-sample");
  const double oursToReference = psnr(ours.samples, reference);
  const double nearestToReference = psnr(nearest, reference);
  // Filters differ between libraries, so the demand is relative: 3 dB more means about half the
  // mean squared error of picking single pixels with -sample.
  EXPECT_GE(oursToReference, nearestToReference + 3)
      << "ours " << oursToReference << " dB, nearest " << nearestToReference << " dB";
}

// The mean difference of the colour samples of two RGBA images of one size, on a 0-1 scale.
double meanDifference(const std::string &ours, const std::string &theirs) {
  // EXPECT and not ASSERT, which returns without a value and so cannot stand in a function
  // returning double. The loop then stops at the shorter string.
  EXPECT_EQ(ours.size(), theirs.size());
  double sum = 0;
  size_t count = 0;
  for (size_t index = 0; index < std::min(ours.size(), theirs.size()); ++index) {
    if (index % 4 == 3)
      continue;
    sum += std::abs(static_cast<int>(static_cast<unsigned char>(ours[index])) -
                    static_cast<int>(static_cast<unsigned char>(theirs[index])));
    ++count;
  }
  // With nothing to compare the result is 1, the worst difference, so an empty output fails the
  // threshold. Samples that are each off by 51 give 51 / 255 = 0.2.
  return count == 0 ? 1 : sum / count / 255;
}

// A PNG far larger than its thumbnail is halved by averaging before the final filter; the
// thumbnail stays as close to ImageMagick's -thumbnail as the conformance threshold asks (a mean
// difference below 0.08), whole and square alike.
TEST_F(ImageScalingTest, LargePicturesShrinkInStepsAndStayCloseToImageMagick) {
  const fs::path png =
      convert("large.png", {"-seed", "42", "-size", "2400x1800", "plasma:fractal"});
  struct Case {
    const char *name;
    bool square;
    std::vector<std::string> peer; // ImageMagick's operations after the file
  };
  // The square row repeats the cut by hand: the centred crop keeps columns 300 to 2099 of 2400.
  // +repage drops the offset the crop leaves behind, so that -thumbnail works on a plain 1800 x
  // 1800 picture.
  const Case cases[] = {
      {"whole", false, {"-thumbnail", "256x192!"}},
      {"square",
       true,
       {"-gravity", "center", "-crop", "1800x1800+0+0", "+repage", "-thumbnail", "256x256!"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded ours = decode(fromFile(png, optionsOf(256, 2, c.square)));
    std::vector<std::string> argv = {media_test::kImageMagickConvert, png.string()};
    argv.insert(argv.end(), c.peer.begin(), c.peer.end());
    argv.insert(argv.end(), {"-depth", "8", "rgba:-"});
    const double difference = meanDifference(ours.samples, media_test::runTool(argv));
    EXPECT_LT(difference, 0.08);
    // Printed on success too, so that a drift towards the limit shows before the test fails.
    std::printf("%s: mean difference %.4f from convert -thumbnail\n", c.name, difference);
  }
}

// A JPEG far larger than its thumbnail is decoded at a reduced scale; what comes out is what the
// whole picture gives (the same pixels as PNG), and as close to ImageMagick's -thumbnail of the
// JPEG as its whole decoding is.
TEST_F(ImageScalingTest, ReducedJpegDecodingKeepsTheQuality) {
  const fs::path jpeg = convert(
      "detail.jpg", {"-seed", "99", "-size", "2400x1800", "plasma:fractal", "-quality", "95"});
  const fs::path png = folder() / "detail.png";
  // The PNG is made from the JPEG and not from the plasma again, so both carry the same
  // compression losses and differ only in how they are decoded and reduced.
  media_test::runTool({media_test::kImageMagickConvert, jpeg.string(), png.string()});
  struct Case {
    std::string name;
    bool square;
    int orientation;
  };
  const Case cases[] = {{"whole", false, 1}, {"square", true, 1}, {"turned", false, 6}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const auto thumbnailOf = [&](const fs::path &path) {
      // Only fromData() takes an orientation, so the turned case goes through memory while the
      // upright ones are read from the file.
      ThumbnailOptions request = options(150, 2, c.square);
      return decode(c.orientation == 1 ? fromFile(path, request)
                                       : fromData(path, request, c.orientation));
    };
    const Decoded reduced = thumbnailOf(jpeg);
    const Decoded whole = thumbnailOf(png);
    // psnr() pairs samples by position; with different widths it would compare unrelated pixels.
    ASSERT_EQ(reduced.width, whole.width);
    ASSERT_EQ(reduced.height, whole.height);
    // 35 dB allows a mean squared error of about 20.6, or some 4.5 levels out of 255.
    EXPECT_GE(psnr(reduced.samples, whole.samples), 35.0);
  }
  const Decoded reduced = decode(fromFile(jpeg, options(150)));
  const Decoded whole = decode(fromFile(png, options(150)));
  ASSERT_EQ(reduced.width, 150);
  // 1800 * 150 / 2400 is 112.5 and comes out as 112, so the peers below must be asked for 112
  // rows.
  ASSERT_EQ(reduced.height, 112);
  const auto peer = [&](const std::string &operation, const std::string &size) {
    return media_test::runTool(
        {media_test::kImageMagickConvert, jpeg.string(), operation, size, "-depth", "8", "rgba:-"});
  };
  const std::string reference = peer("-thumbnail", "150x112!");
  const double reducedToPeer = psnr(reduced.samples, reference);
  const double wholeToPeer = psnr(whole.samples, reference);
  const double nearestToPeer = psnr(peer("-sample", "150x112!"), reference);
  // Reduced decoding may cost at most 1 dB against whole decoding, and must still beat
  // single-pixel sampling by 3 dB.
  EXPECT_GE(reducedToPeer, wholeToPeer - 1) << "whole decoding " << wholeToPeer << " dB";
  EXPECT_GE(reducedToPeer, nearestToPeer + 3) << "nearest pixel " << nearestToPeer << " dB";
  std::printf("reduced %.1f dB, whole %.1f dB, nearest %.1f dB from convert -thumbnail\n",
              reducedToPeer, wholeToPeer, nearestToPeer);
}

// Each kind ImageIO types, and a PDF document's first page, opens and scales: the four quarters
// come out where they were.
TEST_F(ImageScalingTest, EveryImageKindOpensAndScales) {
  const fs::path source = quarters("source.png", 400, 300);
  struct Kind {
    std::string name;
    std::vector<std::string> arguments; // ImageMagick's, after the source
    std::string prefix;
  };
  // The small icon is below the requested 80 pixels and so is not enlarged. That is why the loop
  // below checks the proportions and scales its probes instead of expecting 80 x 60.
  const std::vector<Kind> kinds = {
      {"quarters.gif", {}, ""},
      {"quarters-lzw.tif", {"-compress", "lzw"}, ""},
      {"quarters-alpha.tif", {"-alpha", "on", "-type", "TrueColorAlpha"}, ""},
      {"quarters.bmp", {}, "BMP3:"},
      {"quarters-palette.bmp", {"-type", "Palette"}, "BMP3:"},
      {"quarters-rle.bmp", {"-type", "Palette", "-compress", "RLE"}, "BMP3:"},
      {"quarters-alpha.bmp", {"-alpha", "on"}, "BMP:"},
      {"quarters.ico", {"-resize", "256x192"}, ""},
      {"quarters-small.ico", {"-resize", "64x48", "-type", "Palette"}, "ICO:"},
      {"quarters-indexed.psd", {}, ""},
      {"quarters.psd", {"-type", "TrueColor"}, ""},
      {"quarters-raw.psd", {"-type", "TrueColor", "-compress", "none"}, ""},
      {"quarters-grey.psd", {"-colorspace", "gray"}, ""},
      {"quarters-cmyk.psd", {"-colorspace", "CMYK"}, ""},
  };
  std::vector<fs::path> files;
  for (const Kind &kind : kinds) {
    // The source goes first, since ImageMagick applies operations to the pictures it has already
    // read.
    std::vector<std::string> arguments = {source.string()};
    arguments.insert(arguments.end(), kind.arguments.begin(), kind.arguments.end());
    files.push_back(convert(kind.name, arguments, kind.prefix));
  }
  // heif-enc takes its input as true colour.
  const fs::path heic = folder() / "quarters.heic";
  const fs::path trueColour = convert("true-colour.png", {source.string()}, "PNG24:");
  media_test::runTool({"heif-enc", "-q", "90", "-o", heic.string(), trueColour.string()});
  files.push_back(heic);
  // Ghostscript draws the quarters on a 400 × 300 point page.
  const fs::path pdf = folder() / "quarters.pdf";
  // PostScript counts y from the bottom of the page, so the rectangles starting at 150 form the
  // upper half: red and green above, blue below, and yellow left over from the fill of the whole
  // page.
  tbx_test::writeFile(folder() / "quarters.ps",
                      "%!PS\n<< /PageSize [400 300] >> setpagedevice\n"
                      "1 1 0 setrgbcolor 0 0 400 300 rectfill\n"
                      "1 0 0 setrgbcolor 0 150 200 150 rectfill\n"
                      "0 1 0 setrgbcolor 200 150 200 150 rectfill\n"
                      "0 0 1 setrgbcolor 0 0 200 150 rectfill\nshowpage\n");
  media_test::runTool({"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pdfwrite", "-o",
                       pdf.string(), (folder() / "quarters.ps").string()});
  files.push_back(pdf);
  tbx_test::DngDescription raw;
  // The DNG carries the quarters as JPEG bytes, reduced to 64 x 48.
  raw.preview = tbx_test::readFile(convert("preview.jpg", {source.string(), "-resize", "64x48"}));
  tbx_test::writeDng(folder() / "quarters.dng", raw);
  files.push_back(folder() / "quarters.dng");

  for (const fs::path &file : files) {
    SCOPED_TRACE(file.filename().string());
    const EncodedImage output = fromFile(file, options(80));
    // fromFile() has already recorded the failure; moving on lets the remaining kinds still be
    // tested.
    if (output.bytes == nullptr)
      continue;
    const Decoded decoded = decode(output);
    // If identify could not read the output the width stays 0, the proportion check would pass as
    // 0 = 0, and the probes would read past the samples.
    ASSERT_GT(decoded.width, 0);
    // Four to three without division: 80 * 3 = 60 * 4, and 64 * 3 = 48 * 4 for the small icon.
    EXPECT_EQ(decoded.width * 3, decoded.height * 4);
    const int w = decoded.width, h = decoded.height;
    // The grey document's levels are what ImageMagick itself reads from it.
    std::vector<Rgba> expected = {kRed, kGreen, kBlue, kYellow};
    if (file.filename() == "quarters-grey.psd") {
      // "[0]" picks the first image of the PSD, its merged picture; the layers after it would
      // otherwise add their samples and break the size check.
      const std::string samples = media_test::runTool(
          {media_test::kImageMagickConvert, file.string() + "[0]", "-depth", "8", "rgba:-"});
      ASSERT_EQ(samples.size(), 400u * 300u * 4u);
      // The same eighths as the probes below, in the 400 x 300 source: 300 / 8 is 37 and 300 * 7 /
      // 8 is 262, both rounded down.
      const int points[4][2] = {{50, 37}, {350, 37}, {50, 262}, {350, 262}};
      for (int point = 0; point < 4; ++point) {
        const auto *p = reinterpret_cast<const unsigned char *>(samples.data()) +
                        4 * (points[point][1] * 400 + points[point][0]);
        expected[point] = {p[0], p[1], p[2], 255};
      }
    }
    // For 80 x 60 the probes fall on 10 and 70 across, 7 and 52 down: well inside the quarters and
    // far from the black mark, which the PDF does not have.
    EXPECT_TRUE(near(decoded.at(w / 8, h / 8), expected[0]));
    EXPECT_TRUE(near(decoded.at(w * 7 / 8, h / 8), expected[1]));
    EXPECT_TRUE(near(decoded.at(w / 8, h * 7 / 8), expected[2]));
    EXPECT_TRUE(near(decoded.at(w * 7 / 8, h * 7 / 8), expected[3]));
  }
}

} // namespace
