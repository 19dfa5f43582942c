// Previews and camera data of DNG files (structure written by the DNG fixture writer, previews by
// ImageMagick, shooting data by exiftool) compared with what exiftool and raw-identify read.
#include "fileplugin/media/images/RawCameraFiles.h"

#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/support/DngFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// Builds a set of DNG files once for the suite, then runs extractRawEmbeddedJpeg and
// readRawCameraInfo on them through the helpers extract and cameraInfo. Expected values come from
// the fixture table, from the stored previews and from the text that exiftool and raw-identify
// print for the same files. The tests share the scratch folder and previews_, and also the
// process's time zone, which the capture time test changes and has to put back.
struct RawFixture {
  const char *name;
  int orientationTag; // as recorded in the file
  bool exifPreview;   // the preview begins with an APP1 Exif segment
  // Arguments for exiftool. The capture time has to stay last, because the time zone test takes it
  // with back().
  std::vector<std::string> shootingData;
};

const std::vector<RawFixture> &fixtures() {
  static const std::vector<RawFixture> all = {
      {"turned-right.dng",
       6,
       false,
       {"-ExposureTime=1/250", "-ISO=400", "-FNumber=5.6", "-FocalLength=50",
        "-DateTimeOriginal=2021:03:28 02:30:00"}}, // in Berlin's spring-forward gap
      {"turned-left.dng",
       8,
       true,
       {"-ExposureTime=2", "-ISO=100", "-FNumber=11", "-FocalLength=24.5",
        "-DateTimeOriginal=2019:11:03 01:30:00"}}, // twice in New York that night
      {"upside-down.dng",
       3,
       false,
       {"-ExposureTime=1/8000", "-ISO=6400", "-FNumber=1.4", "-FocalLength=200",
        "-DateTimeOriginal=2020:07:15 23:59:59"}},
  };
  return all;
}

class RawCameraFilesTest : public ::testing::Test {
protected:
  // previews_ has to be filled before the loop reads it, and turned-right.dng has to have its
  // shooting data before the cut copy is taken from it.
  static void SetUpTestSuite() {
    scratch_ = new tbx_test::ScratchEnvironment("UTC");
    const fs::path folder = scratch_->root();
    const std::string jfif = (folder / "jfif-preview.jpg").string();
    const std::string exif = (folder / "exif-preview.jpg").string();
    media_test::runTool({media_test::kImageMagickConvert, "-size", "64x48", "gradient:red-blue",
                         "-quality", "80", jfif});
    fs::copy_file(jfif, exif);
    // Taking JFIF out and adding an Artist tag leaves a JPEG that begins with an Exif segment, the
    // case in which extraction returns the stored bytes unchanged.
    media_test::runTool(
        {"exiftool", "-q", "-overwrite_original", "-JFIF:all=", "-Artist=Preview maker", exif});
    previews_ = {{false, tbx_test::readFile(jfif)}, {true, tbx_test::readFile(exif)}};

    for (const RawFixture &fixture : fixtures()) {
      tbx_test::DngDescription description;
      description.orientation = fixture.orientationTag;
      description.preview = previews_[fixture.exifPreview];
      tbx_test::writeDng(folder / fixture.name, description);
      std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original"};
      argv.insert(argv.end(), fixture.shootingData.begin(), fixture.shootingData.end());
      argv.push_back((folder / fixture.name).string());
      media_test::runTool(argv);
    }
    tbx_test::DngDescription withoutPreview;
    withoutPreview.model = "Model Two";
    tbx_test::writeDng(folder / "without-preview.dng", withoutPreview);
    media_test::runTool({"exiftool", "-q", "-overwrite_original", "-ISO=200",
                         (folder / "without-preview.dng").string()});

    // A copy cut in the middle of its preview.
    const fs::path whole = folder / "turned-right.dng";
    // With -s3 and -n exiftool prints the bare offset, which stoul can read. The new size is that
    // offset plus half the preview's length, so the preview can be located but its second half is
    // gone.
    const std::string start =
        media_test::runTool({"exiftool", "-s3", "-n", "-PreviewImageStart", whole.string()});
    std::string bytes = tbx_test::readFile(whole);
    bytes.resize(std::stoul(start) + previews_[false].size() / 2);
    tbx_test::writeFile(folder / "cut.dng", bytes);
    tbx_test::writeFile(folder / "notes.txt", "These are no camera raw data.\n");
  }
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  static fs::path path(const std::string &name) { return scratch_->root() / name; }

  struct Preview {
    int32_t error = 0;
    std::string bytes;
    uint16_t width = 0, height = 0;
    int32_t orientation = 0;
  };
  // The reader hands out a buffer that has to be released with free. It is copied first and freed
  // on success and failure alike, as free accepts null. The temporary string with the software
  // name lives until the call returns, so its pointer stays valid.
  static Preview extract(const fs::path &file) {
    Preview preview;
    uint8_t *bytes = nullptr;
    uint32_t count = 0;
    preview.error =
        extractRawEmbeddedJpeg(file.c_str(), rawReaderSoftwareName().c_str(), &bytes, &count,
                               &preview.width, &preview.height, &preview.orientation);
    if (bytes != nullptr)
      preview.bytes.assign(reinterpret_cast<const char *>(bytes), count);
    std::free(bytes);
    return preview;
  }
  static std::pair<int32_t, std::string> cameraInfo(const fs::path &file, uint32_t size = 2000) {
    // Filled with x, so an empty text after a failure means that the reader itself put a null byte
    // at the front.
    std::vector<char> text(size + 1, 'x');
    const int32_t error =
        readRawCameraInfo(file.c_str(), rawReaderSoftwareName().c_str(), text.data(), size);
    return {error, std::string(text.data())};
  }

  // exiftool's "-s -n" values of a file by tag name.
  static std::map<std::string, std::string> exiftoolValues(const fs::path &file) {
    std::map<std::string, std::string> values;
    std::istringstream lines(media_test::runTool({"exiftool", "-s", "-n", file.string()}));
    // The tag ends at the first colon, so a value such as 2021:03:28 02:30:00 stays whole. Lines
    // of another form are dropped, and emplace keeps the first value where a tag appears twice.
    static const std::regex line(R"(^(\w+)\s*: (.*)$)");
    for (std::string text; std::getline(lines, text);) {
      std::smatch match;
      if (std::regex_match(text, match, line))
        values.emplace(match[1].str(), match[2].str());
    }
    return values;
  }
  static std::string rawIdentify(const fs::path &file) {
    return media_test::runTool({"raw-identify", "-v", file.string()});
  }

  static tbx_test::ScratchEnvironment *scratch_;
  static std::map<bool, std::string> previews_;
};

tbx_test::ScratchEnvironment *RawCameraFilesTest::scratch_ = nullptr;
std::map<bool, std::string> RawCameraFilesTest::previews_;

// Rounds as the format says: an exposure of 1/8000 is 0.000125 and becomes 0.000 with three
// decimals.
std::string formatted(const char *format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

TEST_F(RawCameraFilesTest, FixturesAreRecognisedByLibRawsOwnTool) {
  for (const char *name :
       {"turned-right.dng", "turned-left.dng", "upside-down.dng", "without-preview.dng"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(rawIdentify(path(name)).find("DNG Version: 1.4.0.0"), std::string::npos);
  }
}

TEST_F(RawCameraFilesTest, PreviewsComeBackWithTheirSizeAndTurn) {
  static const std::regex thumbSize(R"(Thumb size:\s+(\d+) x (\d+))");
  for (const RawFixture &fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    const Preview preview = extract(path(fixture.name));
    ASSERT_EQ(preview.error, 0);
    EXPECT_EQ(preview.orientation, fixture.orientationTag);
    std::smatch size;
    const std::string identified = rawIdentify(path(fixture.name));
    ASSERT_TRUE(std::regex_search(identified, size, thumbSize));
    EXPECT_EQ(preview.width, std::stoi(size[1].str()));
    EXPECT_EQ(preview.height, std::stoi(size[2].str()));

    const std::string stored =
        media_test::runTool({"exiftool", "-b", "-PreviewImage", path(fixture.name).string()});
    // The shooting data was written after the preview, so this makes sure that the stored preview
    // is still the one the suite supplied.
    ASSERT_EQ(stored, previews_[fixture.exifPreview]);
    if (fixture.exifPreview) {
      EXPECT_EQ(preview.bytes, stored);
      continue;
    }
    // An Exif segment is put behind the start of image: two marker bytes and a length of 0x568 =
    // 1384 give 1386. The stored JPEG without its first two bytes therefore goes on at 2 + 1386 =
    // 1388.
    ASSERT_EQ(preview.bytes.size(), stored.size() + 1386);
    // The literal is split before Exif because E is a hex digit and would otherwise join the
    // escape in front of it. The count of 12 is two bytes each for start of image, marker and
    // length, and six for the name with its two nulls.
    EXPECT_EQ(preview.bytes.substr(0, 12), std::string("\xFF\xD8\xFF\xE1\x05\x68"
                                                       "Exif\0\0",
                                                       12));
    EXPECT_EQ(preview.bytes.substr(1388), stored.substr(2));

    const fs::path written = path(std::string("preview-of-") + fixture.name + ".jpg");
    tbx_test::writeFile(written, preview.bytes);
    const auto values = exiftoolValues(written);
    EXPECT_EQ(values.at("Make"), "Testmaker");
    EXPECT_EQ(values.at("Model"), "Model One");
    EXPECT_EQ(values.at("Software"), "Varnel File Plug-In 11.0.2");
    EXPECT_EQ(values.at("ImageWidth"), "64");
  }
}

TEST_F(RawCameraFilesTest, CameraInfoIsSevenBlocksOfWhatThePeersRead) {
  for (const RawFixture &fixture : fixtures()) {
    SCOPED_TRACE(fixture.name);
    const auto values = exiftoolValues(path(fixture.name));
    const auto [error, text] = cameraInfo(path(fixture.name));
    ASSERT_EQ(error, 0);
    std::string expected;
    // The order is part of the format, with 37386 before 37378. Within a block the opening line,
    // the value and the closing line each end in a carriage return, not a line feed.
    for (const auto &[tag, value] : std::vector<std::pair<int, std::string>>{
             {271, values.at("Make")},
             {272, values.at("Model")},
             {33434, formatted("%.3f", std::stod(values.at("ExposureTime")))},
             {34855, values.at("ISO")},
             {36867, values.at("DateTimeOriginal")},
             {37386, formatted("%.1f", std::stod(values.at("FocalLength")))},
             {37378, formatted("%.1f", std::stod(values.at("FNumber")))}})
      expected +=
          "##EXIF " + std::to_string(tag) + "\r" + value + "\r##END " + std::to_string(tag) + "\r";
    EXPECT_EQ(text, expected);

    const std::string identified = rawIdentify(path(fixture.name));
    EXPECT_NE(identified.find("Camera: " + values.at("Make") + " " + values.at("Model")),
              std::string::npos);
    // The line feed at the end keeps a speed of 400 from matching the start of 4000.
    EXPECT_NE(identified.find("ISO speed: " + values.at("ISO") + "\n"), std::string::npos);
    EXPECT_NE(
        identified.find("Aperture: f/" + formatted("%.1f", std::stod(values.at("FNumber"))) + "\n"),
        std::string::npos);
    EXPECT_NE(identified.find("Focal length: " +
                              formatted("%.1f", std::stod(values.at("FocalLength"))) + " mm"),
              std::string::npos);
  }
}

TEST_F(RawCameraFilesTest, CaptureTimeIsAsRecordedInEveryZoneAndTheZoneStays) {
  const time_t fixedInstant = 1616895000; // 2021-03-28 01:30 UTC
  for (const char *zone : {"UTC", "America/New_York", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    setenv("TZ", zone, 1);
    // setenv changes only the variable. tzset makes the C library take the zone over, which
    // localtime_r need not do by itself.
    tzset();
    std::tm before{};
    localtime_r(&fixedInstant, &before);
    for (const RawFixture &fixture : fixtures()) {
      SCOPED_TRACE(fixture.name);
      const std::string recorded = fixture.shootingData.back().substr(strlen("-DateTimeOriginal="));
      const auto [error, text] = cameraInfo(path(fixture.name));
      ASSERT_EQ(error, 0);
      EXPECT_NE(text.find("##EXIF 36867\r" + recorded + "\r##END 36867\r"), std::string::npos)
          << text;
      EXPECT_EQ(extract(path(fixture.name)).error, 0);
    }
    // The variable and the library's zone are separate state, so both are compared. In Berlin the
    // instant is 03:30 in summer time, 7200 seconds ahead of UTC, and has to be so again after the
    // calls.
    EXPECT_STREQ(std::getenv("TZ"), zone);
    std::tm after{};
    localtime_r(&fixedInstant, &after);
    EXPECT_EQ(after.tm_hour, before.tm_hour);
    EXPECT_EQ(after.tm_isdst, before.tm_isdst);
    EXPECT_EQ(after.tm_gmtoff, before.tm_gmtoff);
  }
  // The zone belongs to the whole process, so it goes back to the suite's UTC for the tests that
  // follow.
  setenv("TZ", "UTC", 1);
  tzset();
}

TEST_F(RawCameraFilesTest, FailuresAreReportedAndLeaveNoOutput) {
  struct Case {
    const char *name;
    int32_t previewError;
    std::optional<int32_t> infoError; // nothing: the info succeeds
  };
  // The preview call answers -8994 for a text file and for a DNG without a preview, and the info
  // call tells the two apart. The cut file still gives its camera data, since the cut lies inside
  // the preview.
  for (const Case &failure : std::vector<Case>{{"notes.txt", -8994, -2026},
                                               {"without-preview.dng", -8994, std::nullopt},
                                               {"cut.dng", -39, std::nullopt},
                                               {"missing.dng", -43, -43}}) {
    SCOPED_TRACE(failure.name);
    const Preview preview = extract(path(failure.name));
    EXPECT_EQ(preview.error, failure.previewError);
    EXPECT_TRUE(preview.bytes.empty());
    const auto [error, text] = cameraInfo(path(failure.name));
    if (failure.infoError) {
      EXPECT_EQ(error, *failure.infoError);
      EXPECT_EQ(text, "");
    } else {
      EXPECT_EQ(error, 0);
      // The comparison stops before the model, which is Model Two in the file without a preview
      // and Model One in the cut copy.
      EXPECT_TRUE(text.starts_with("##EXIF 271\rTestmaker\r##END 271\r##EXIF 272\r")) << text;
    }
  }
  // One below the default of 2000, which works for this same file. Its text is far shorter than
  // either, so it is the stated size that is refused, not a text that does not fit.
  const auto [error, text] = cameraInfo(path("turned-right.dng"), 1999);
  EXPECT_EQ(error, -50);
  EXPECT_EQ(text, "");
}

} // namespace
