// The JPEG marker scan against JPEGs that cjpeg and ImageMagick make, compared with what jpeginfo
// and exiftool read from the same files, and against damaged copies of them.
#include "fileplugin/media/images/JpegMarkerScan.h"

#include "fileplugin/core/ErrorCodes.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// Encodes generated pixmaps with outside tools, reads each JPEG into a string and hands its bytes
// to scanJpegMarkers and findJpegMarker. The agreement test takes its expected sizes and densities
// from the peers' output, so the fixture table holds none. The damage and fill-byte tests edit
// copies of the baseline JPEG at offsets counted from its start or from what frameHeaderAt finds.
// Each test gets its own scratch folder and pixmaps.
struct Fixture {
  const char *name;
  std::vector<std::string> command; // "IN" and "OUT" stand for the pixmap and the JPEG
  // Picks the 33 x 17 pixmap over the 640 x 480 one. Neither side of the small one is a multiple
  // of 8, so a size rounded up to whole blocks, 40 x 24, would not match.
  bool smallImage;
};

// The baseline entry has to stay first, because baseline() takes it by index.
const Fixture kFixtures[] = {
    {"baseline", {"cjpeg", "-outfile", "OUT", "IN"}, false},
    {"progressive", {"cjpeg", "-progressive", "-outfile", "OUT", "IN"}, false},
    {"arithmetic", {"cjpeg", "-arithmetic", "-outfile", "OUT", "IN"}, false},
    {"grayscale", {"cjpeg", "-grayscale", "-outfile", "OUT", "IN"}, true},
    {"optimized-low-quality",
     {"cjpeg", "-quality", "5", "-optimize", "-outfile", "OUT", "IN"},
     true},
    {"cmyk", {media_test::kImageMagickConvert, "IN", "-colorspace", "CMYK", "OUT"}, true},
    {"density-inch",
     {media_test::kImageMagickConvert, "IN", "-units", "PixelsPerInch", "-density", "300x150",
      "OUT"},
     false},
    {"density-centimetre",
     {media_test::kImageMagickConvert, "IN", "-units", "PixelsPerCentimeter", "-density", "118x59",
      "OUT"},
     true},
};

class JpegMarkerScan : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"cjpeg", "jpeginfo", "exiftool"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
    media_test::writePortablePixmap(large_, 640, 480);
    media_test::writePortablePixmap(small_, 33, 17);
  }

  fs::path make(const Fixture &fixture) {
    const fs::path out = scratch_.root() / (std::string(fixture.name) + ".jpg");
    std::vector<std::string> argv;
    for (const std::string &word : fixture.command)
      argv.push_back(word == "IN"    ? (fixture.smallImage ? small_ : large_).string()
                     : word == "OUT" ? out.string()
                                     : word);
    media_test::runTool(argv);
    return out;
  }

  fs::path baseline() { return make(kFixtures[0]); }

  // Comes before the two paths because members are initialised in the order of declaration and
  // both initialisers call root().
  tbx_test::ScratchEnvironment scratch_;
  fs::path large_ = scratch_.root() / "large.ppm";
  fs::path small_ = scratch_.root() / "small.ppm";
};

int32_t scan(const std::string &bytes, uint32_t wanted, JpegFrameInfo *info) {
  return scanJpegMarkers(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), wanted,
                         info);
}

int32_t frameSize(const std::string &bytes, uint16_t *width, uint16_t *height) {
  return findJpegMarker(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), width,
                        height);
}

// The offset of the first frame header marker (FF C0 to FF C2).
std::size_t frameHeaderAt(const std::string &bytes) {
  // Starts behind the start of image and compares raw bytes without following segment lengths. The
  // mask 0xFC lets C0 to C3 through, whether char is signed or not, and the last comparison drops
  // C3. An arithmetic frame such as FF C9 is not found.
  for (std::size_t index = 2; index + 1 < bytes.size(); ++index)
    if (static_cast<uint8_t>(bytes[index]) == 0xFF && (bytes[index + 1] & 0xFC) == 0xC0 &&
        static_cast<uint8_t>(bytes[index + 1]) <= 0xC2)
      return index;
  return std::string::npos;
}

TEST_F(JpegMarkerScan, SizesAndDensitiesAgreeWithJpeginfoAndExiftool) {
  for (const Fixture &fixture : kFixtures) {
    SCOPED_TRACE(fixture.name);
    const fs::path file = make(fixture);
    const std::string bytes = tbx_test::readFile(file);

    uint16_t width = 0, height = 0;
    ASSERT_EQ(frameSize(bytes, &width, &height), 0);
    std::smatch match;
    const std::string jpeginfo = media_test::runTool({"jpeginfo", file.string()});
    ASSERT_TRUE(std::regex_search(jpeginfo, match, std::regex(R"((\d+) x +(\d+))"))) << jpeginfo;
    EXPECT_EQ(width, std::stoi(match[1]));
    EXPECT_EQ(height, std::stoi(match[2]));
    // One exiftool run: "-s" lines of tag name, colon and value; absent tags print nothing.
    std::map<std::string, int> tags;
    std::istringstream lines(media_test::runTool(
        {"exiftool", "-n", "-s", "-ImageWidth", "-ImageHeight", "-JFIF:ResolutionUnit",
         "-JFIF:XResolution", "-JFIF:YResolution", file.string()}));
    for (std::string line; std::getline(lines, line);) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos)
        tags[line.substr(0, line.find(' '))] = std::stoi(line.substr(colon + 1));
    }
    EXPECT_EQ(width, tags["ImageWidth"]);
    EXPECT_EQ(height, tags["ImageHeight"]);

    JpegFrameInfo info;
    // Asked before the density tags are indexed, since operator[] would add a missing tag as 0.
    // libjpeg writes no JFIF header for CMYK, so that fixture is expected to come through here.
    if (!tags.contains("XResolution")) {
      EXPECT_EQ(scan(bytes, kWantJfifHeader, &info), kMetadataAbsentError);
      continue;
    }
    ASSERT_EQ(scan(bytes, kWantJfifHeader, &info), 0);
    EXPECT_EQ(info.densityUnit, tags["ResolutionUnit"]);
    EXPECT_EQ(info.densityX, tags["XResolution"]);
    EXPECT_EQ(info.densityY, tags["YResolution"]);
    JpegFrameInfo both;
    ASSERT_EQ(scan(bytes, kWantFrameHeader | kWantJfifHeader, &both), 0);
    EXPECT_EQ(both.width, width);
    EXPECT_EQ(both.densityX, info.densityX);
    EXPECT_EQ(both.precision, 8);
  }
}

TEST_F(JpegMarkerScan, DamagedCopiesGiveTheirErrors) {
  const std::string good = tbx_test::readFile(baseline());
  const std::size_t frame = frameHeaderAt(good);
  ASSERT_NE(frame, std::string::npos);
  // The fixed offsets below rest on this: marker at 2, length at 4, name at 6, major version at
  // 11. With the usual length of 16 the segment ends at 4 + 16 = 20. The explicit count of 5 keeps
  // the null byte in the comparison.
  ASSERT_EQ(good.compare(6, 5, std::string("JFIF\0", 5)), 0) << "cjpeg writes JFIF first";

  std::string withoutFrame = good;
  const std::size_t frameLength =
      (static_cast<uint8_t>(good[frame + 2]) << 8) | static_cast<uint8_t>(good[frame + 3]);
  // The stored length counts its own two bytes but not the marker, hence the 2 more. For three
  // components the length is 17, and 19 bytes go.
  withoutFrame.erase(frame, 2 + frameLength);
  std::string longFrame = good;
  // A frame length has to be 8 + 3 x components. For three components 17 becomes 18 while the
  // component count stays 3.
  longFrame[frame + 3] = static_cast<char>(longFrame[frame + 3] + 1);
  std::string longJfif = good;
  longJfif[5] = 17;
  std::string jfifVersion2 = good;
  jfifVersion2[11] = 2;
  std::string zeroWidth = good;
  zeroWidth[frame + 7] = zeroWidth[frame + 8] = 0;
  // Component entries start at frame + 10 and take three bytes each, so the cut leaves two bytes
  // of the first.
  std::string componentsPastTheEnd = good.substr(0, frame + 12);

  // The extra FF FE segments go in at offset 20, the boundary behind the JFIF header. A length
  // counts its own two bytes, so 1 is impossible, and FF FF claims 65535 bytes where only those
  // two are left.
  const struct {
    const char *what;
    std::string bytes;
    uint32_t wanted;
    int32_t error;
  } cases[] = {
      {"end inside the frame header", good.substr(0, frame + 5), kWantFrameHeader, kEndOfFileError},
      {"component entries past the end", componentsPastTheEnd, kWantFrameHeader, kEndOfFileError},
      {"one byte", good.substr(0, 1), kWantFrameHeader, kEndOfFileError},
      {"empty", "", kWantFrameHeader, kEndOfFileError},
      {"only the start of image", good.substr(0, 2), kWantFrameHeader, kEndOfFileError},
      {"end of image first", std::string("\xFF\xD9", 2) + good.substr(2), kWantFrameHeader,
       kNotJpegError},
      {"no start of image", good.substr(1), kWantFrameHeader, kNotJpegError},
      {"scan before any frame header", withoutFrame, kWantFrameHeader, kMetadataAbsentError},
      {"frame length disagrees", longFrame, kWantFrameHeader, kBadSegmentLengthError},
      {"JFIF length 17", longJfif, kWantJfifHeader, kBadSegmentLengthError},
      {"JFIF major version 2", jfifVersion2, kWantJfifHeader, kUnsupportedVersionError},
      {"segment length 1",
       good.substr(0, 20) + std::string("\xFF\xFE\x00\x01", 4) + good.substr(20), kWantFrameHeader,
       kBadSegmentLengthError},
      {"segment length past the end", good.substr(0, 20) + std::string("\xFF\xFE\xFF\xFF", 4),
       kWantFrameHeader, kEndOfFileError},
  };
  for (const auto &c : cases) {
    JpegFrameInfo info;
    EXPECT_EQ(scan(c.bytes, c.wanted, &info), c.error) << c.what;
  }
  // A JFIF header nobody asked for is skipped by its length, whatever it holds.
  JpegFrameInfo info;
  EXPECT_EQ(scan(jfifVersion2, kWantFrameHeader, &info), 0);
  // The length 17 leads to offset 21, one byte past the marker at 20, and the frame still has to
  // be found.
  EXPECT_EQ(scan(longJfif, kWantFrameHeader, &info), 0);

  // Set to 1 so that the zeros checked below must have been written by the calls.
  uint16_t width = 1, height = 1;
  EXPECT_EQ(frameSize(zeroWidth, &width, &height), kImageHeaderError);
  EXPECT_EQ(frameSize(good.substr(0, 1), &width, &height), kEndOfFileError);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
}

TEST_F(JpegMarkerScan, FillBytesBeforeAMarkerArePassedOver) {
  const std::string good = tbx_test::readFile(baseline());
  const std::size_t frame = frameHeaderAt(good);
  std::string filled = good;
  // Goes in at a segment boundary, so the lengths before it still hold. The scan meets FF four
  // times before the C0.
  filled.insert(frame, "\xFF\xFF\xFF");
  uint16_t width = 0, height = 0;
  EXPECT_EQ(frameSize(filled, &width, &height), 0);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

} // namespace
