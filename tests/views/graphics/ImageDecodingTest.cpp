// Encoded images decoded into shared representations, against PIL's decoding of fixtures that PIL,
// tiffcp and exiftool write: every usual PNG and JPEG layout, the first page of a TIFF and the
// first frame of a GIF, resolutions, several sizes of one picture, and damaged or oversized input.
#include "views/graphics/CGImagePT.h"
#include "views/graphics/ImageRepresentationManager.h"

#include "tests/support/PeakMemory.h"
#include "tests/support/PeerProcess.h"
#include "tests/support/ScratchEnvironment.h"

#include <AppKit/NSScreen.h>
#include <CoreFoundation/CFNumber.h>
#include <ImageIO/CGImageProperties.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Zenth::QuadChar;

// The fixtures, made once for the whole test program.
const fs::path &fixtures() {
  static const fs::path folder = [] {
    const fs::path made =
        fs::temp_directory_path() / ("tbx-image-decoding-" + std::to_string(::getpid()));
    fs::create_directories(made);
    const tbx_test::PeerResult maker = tbx_test::runPeer(
        {"/usr/bin/python3",
         std::string(TBX_SOURCE_DIR) + "/tests/views/graphics/fixtures/make_decoding_fixtures.py",
         made.string()});
    EXPECT_EQ(maker.exitCode, 0) << maker.errors;
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() /
                     ("tbx-image-decoding-" + std::to_string(::getpid())));
    });
    return made;
  }();
  return folder;
}

std::string fixture(const std::string &name) {
  return tbx_test::readFile(fixtures() / name);
}

std::unique_ptr<IImage> decode(const std::string &bytes) {
  return std::unique_ptr<IImage>(
      IImage::CreateFromEncodedRawBits(bytes.data(), bytes.size(), QuadChar::kType_Unknown));
}

struct Pixels {
  long long width = 0, height = 0;
  std::vector<unsigned char> rgba;
};

// The image's raw bits as R, G, B, A.
Pixels rawPixels(IImage &image) {
  Pixels pixels;
  unsigned long long rowBytes = 0, byteCount = 0;
  unsigned char *bits = image.GetRawBitsAsBGRA(pixels.width, pixels.height, rowBytes, byteCount);
  for (long long index = 0; index < pixels.width * pixels.height; ++index)
    pixels.rgba.insert(pixels.rgba.end(), {bits[4 * index + 2], bits[4 * index + 1],
                                           bits[4 * index], bits[4 * index + 3]});
  image.DestroyRawBits(bits);
  return pixels;
}

Pixels pilPixels(const std::string &name) {
  const std::string file = fixture(name + ".rgba");
  Pixels pixels;
  std::int32_t size[2];
  std::memcpy(size, file.data(), sizeof size);
  pixels.width = size[0];
  pixels.height = size[1];
  pixels.rgba.assign(file.begin() + sizeof size, file.end());
  return pixels;
}

// Frees what earlier tests gave up, so that each test starts from the representations it makes.
void flush() {
  IImageRepresentationManager::GetInstance().FlushUnferefencedImages();
}

} // namespace

TEST(ImageDecoding, EveryLayoutGivesThePixelsPilGives) {
  struct Case {
    const char *name;
    int tolerance;
  };
  const Case cases[] = {{"palette.png", 0}, {"grey.png", 0}, {"grey-alpha.png", 0},
                        {"rgb.png", 0},     {"rgba.png", 0}, {"rgba16.png", 1},
                        {"grey.jpg", 2},    {"rgb.jpg", 2},  {"pages.tif", 0},
                        {"animated.gif", 0}};
  for (const Case &each : cases) {
    SCOPED_TRACE(each.name);
    const std::unique_ptr<IImage> image = decode(fixture(each.name));
    ASSERT_NE(image, nullptr);
    const Pixels ours = rawPixels(*image), theirs = pilPixels(each.name);
    ASSERT_EQ(ours.width, theirs.width);
    ASSERT_EQ(ours.height, theirs.height);
    int worst = 0;
    for (std::size_t index = 0; index < ours.rgba.size(); ++index) {
      // Colour under full transparency is not kept by every path; only alpha counts there.
      if (index % 4 != 3 && theirs.rgba[index - index % 4 + 3] == 0)
        continue;
      worst = std::max(worst, std::abs(ours.rgba[index] - theirs.rgba[index]));
    }
    EXPECT_LE(worst, each.tolerance);
  }
  flush();
}

TEST(ImageDecoding, ResolutionsComeFromTheFileWithinReason) {
  const std::unique_ptr<IImage> dpi144 = decode(fixture("dpi144.jpg"));
  ASSERT_NE(dpi144, nullptr);
  EXPECT_EQ(dpi144->DPI().width.Value(), 144);
  EXPECT_EQ(dpi144->DPI().height.Value(), 144);
  EXPECT_EQ(dpi144->PointSize().width.Value(), 23 * 72 / 144.0);
  const std::unique_ptr<IImage> huge = decode(fixture("dpi-huge.jpg"));
  ASSERT_NE(huge, nullptr);
  EXPECT_EQ(huge->DPI().width.Value(), 72);
  EXPECT_EQ(huge->DPI().height.Value(), 72);
  EXPECT_EQ(decode(fixture("rgb.png"))->DPI().width.Value(), 72) << "none given";

  // One property serves both axes.
  auto properties = [](CFStringRef key, double value) {
    CFNumberRef number = CFNumberCreate(nullptr, kCFNumberDoubleType, &value);
    const void *keys[] = {key};
    const void *values[] = {number};
    CFDictionaryRef dictionary = CFDictionaryCreate(
        nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    CFRelease(number);
    return dictionary;
  };
  for (CFStringRef key : {kCGImagePropertyDPIWidth, kCGImagePropertyDPIHeight}) {
    CFDictionaryRef one = properties(key, 300);
    const Zenth::CoordSize dpi = DPIOfImageProperties(one);
    EXPECT_EQ(dpi.width.Value(), 300);
    EXPECT_EQ(dpi.height.Value(), 300);
    CFRelease(one);
  }
  CFDictionaryRef negative = properties(kCGImagePropertyDPIWidth, -1);
  EXPECT_EQ(DPIOfImageProperties(negative).height.Value(), 72);
  CFRelease(negative);
  flush();
}

TEST(ImageDecoding, OfSeveralSizesTheNarrowestServesScreensOfOnePixelAPoint) {
  // PreferHighDPIImages is settled once a process: each screen set gets a process of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string sizes = fixture("sizes.tif");
  const NSRect frame = NSMakeRect(0, 0, 1440, 900);
  auto widthAndScaling = [&sizes] {
    const std::unique_ptr<IImage> image = decode(sizes);
    if (image == nullptr)
      std::exit(99);
    // Width in tens and scaling: 21 for 20 pixels at 1, 42 for 40 at 2.
    std::exit(static_cast<int>(image->PixelSize().width.Value()) / 10 * 10 +
              static_cast<int>(image->EffectiveScaling().Value()));
  };
  EXPECT_EXIT(
      {
        TBXSetScreens({{frame, frame, 1}});
        widthAndScaling();
      },
      ::testing::ExitedWithCode(21), "");
  EXPECT_EXIT(
      {
        TBXSetScreens({{frame, frame, 1}, {NSMakeRect(1440, 0, 800, 600), frame, 2}});
        widthAndScaling();
      },
      ::testing::ExitedWithCode(42), "");
}

TEST(ImageDecoding, APngOfTenBillionPixelsIsRefusedBeforeItsMemoryIsTaken) {
  // A valid header of 100,000 x 100,000 RGBA pixels.
  auto chunk = [](const char *kind, const std::string &data) {
    std::string out;
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>(length >> shift);
    const std::string body = std::string(kind) + data;
    out += body;
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : body) {
      crc ^= static_cast<unsigned char>(byte);
      for (int bit = 0; bit < 8; ++bit)
        crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    crc ^= 0xFFFFFFFF;
    for (int shift = 24; shift >= 0; shift -= 8)
      out += static_cast<char>(crc >> shift);
    return out;
  };
  const std::string header{"\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 13};
  // A zlib stream of a few zero bytes stands for the rows: the header alone must settle it.
  const std::string rows{"\x78\x9c\x63\x60\x60\x00\x00\x00\x04\x00\x01", 11};
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
                          chunk("IDAT", rows) + chunk("IEND", "");
  // The peak so far stands for the process itself (sanitizers make it large).
  const std::uint64_t before = tbx_test::peakResidentKiB();
  EXPECT_EQ(decode(png), nullptr);
  EXPECT_LT(tbx_test::peakResidentKiB() - before, 100u * 1024);
}

TEST(ImageDecoding, CutFixturesGiveNothingOrASmallerPictureNeverACrash) {
  for (const char *name : {"palette.png", "grey-alpha.png", "rgba16.png", "rgb.jpg", "pages.tif",
                           "animated.gif", "sizes.tif"}) {
    SCOPED_TRACE(name);
    const std::string whole = fixture(name);
    const std::unique_ptr<IImage> complete = decode(whole);
    ASSERT_NE(complete, nullptr);
    for (int point = 0; point < 100; ++point) {
      const std::string cut = whole.substr(0, whole.size() * point / 100);
      const std::unique_ptr<IImage> image = decode(cut);
      if (image == nullptr)
        continue;
      EXPECT_LE(image->PixelSize().width.Value() * image->PixelSize().height.Value(),
                complete->PixelSize().width.Value() * complete->PixelSize().height.Value());
      rawPixels(*image);
    }
  }
  flush();
}
