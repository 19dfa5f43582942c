// Image properties of files made by ImageMagick, cjpeg, heif-enc and exiftool compared with what
// exiftool (-n), identify, tiffinfo and heif-info report for the same files: width, height,
// depth (components times bits per component), resolution, TIFF compression and image count.
#include "fileplugin/media/images/ImageProperties.h"

#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

// exiftool's "-G0 -s -n" lines as "Group:Tag" to value (first image only).
using Tags = std::map<std::string, std::string>;

// One exiftool run over all the files (it starts slowly): each file's tags by its path.
std::map<std::string, Tags> exiftoolTags(const std::vector<fs::path> &files) {
  // -G0 puts the group before each tag, -s gives tag names instead of descriptions, and -n gives
  // plain numbers that can be parsed.
  std::vector<std::string> argv = {"exiftool", "-G0", "-s", "-n"};
  for (const fs::path &file : files)
    argv.push_back(file.string());
  std::map<std::string, Tags> tagsByFile;
  // exiftool prints a "======== " heading per file when given several, but none for a single file,
  // so that file's entry is selected in advance.
  Tags *current = files.size() == 1 ? &tagsByFile[files[0].string()] : nullptr;
  std::istringstream lines(media_test::runTool(argv));
  static const std::regex line(R"(^\[(\w+)\]\s+(\w+)\s*: (.*)$)");
  // A heading switches to the entry of the path behind its 9 characters. Since emplace leaves an
  // existing key alone, the first value of a repeated tag wins, which is what keeps the first
  // image's numbers.
  for (std::string text; std::getline(lines, text);) {
    std::smatch match;
    if (text.starts_with("======== "))
      current = &tagsByFile[text.substr(9)];
    else if (current != nullptr && std::regex_match(text, match, line))
      current->emplace(match[1].str() + ":" + match[2].str(), match[3].str());
  }
  return tagsByFile;
}

// A missing tag gives the fallback, so callers can tell absence from a value by choosing it. A
// value that does not start with a number makes stod throw.
double number(const Tags &tags, const std::string &key, double otherwise = 0) {
  const auto found = tags.find(key);
  return found == tags.end() ? otherwise : std::stod(found->second);
}

// The sum of a list of numbers such as "8 8 8 8".
int sumOf(const Tags &tags, const std::string &key) {
  // "8 8 8" gives 24. A missing tag gives 0.
  const auto found = tags.find(key);
  int sum = 0;
  if (found != tags.end()) {
    std::istringstream values(found->second);
    for (int value; values >> value;)
      sum += value;
  }
  return sum;
}

// identify's channel depth times its channel count, and its number of images, of the first image.
std::pair<int, int> identifyDepthAndCount(const fs::path &file) {
  const std::string output =
      media_test::runTool({"identify", "-ping", "-format", "%z %[channels] %n\n", file.string()});
  // identify prints one line per image, and reading three words takes the first line. "8 srgb 3"
  // becomes a depth of 8 * 3 = 24 and a count of 3.
  std::istringstream words(output);
  int depth = 0, count = 0;
  std::string channels;
  words >> depth >> channels >> count;
  // A channel name outside this table makes at() throw, so an unexpected identify answer fails the
  // test instead of giving a wrong depth.
  const std::map<std::string, int> channelCounts = {{"srgb", 3},  {"srgba", 4}, {"gray", 1},
                                                    {"graya", 2}, {"cmyk", 4},  {"cmyka", 5}};
  return {depth * channelCounts.at(channels), count};
}

// The defaults matter: functions for formats without a resolution or TIFF compression leave those
// at 0, and count stays 1 unless a tool reports otherwise.
struct Expected {
  int width = 0, height = 0, depth = 0, resolution = 0, compression = 0, count = 1;
};

// Whole dots per inch of pixels per metre, rounded as the reader does.
int perMetreToInch(double perMetre) {
  // One inch is 0.0254 metres: 11800 pixels per metre is 299.72 per inch, which becomes 300.
  return static_cast<int>(std::lround(perMetre * 0.0254));
}

Expected fromJpeg(const fs::path &file, const Tags &tags) {
  Expected expected{
      static_cast<int>(number(tags, "File:ImageWidth")),
      static_cast<int>(number(tags, "File:ImageHeight")),
      static_cast<int>(number(tags, "File:ColorComponents") * number(tags, "File:BitsPerSample"))};
  // JFIF unit 1 is dots per inch and 2 is dots per centimetre. With any other unit, or no JFIF
  // tag, the EXIF resolution is used if there is one.
  const double jfifUnit = number(tags, "JFIF:ResolutionUnit");
  // The conversion cuts the fraction off, unlike the rounding used for PNG and BMP: 118 per
  // centimetre is 299.72 per inch and gives 299. In EXIF the centimetre unit is 3, and a missing
  // unit counts as inches.
  if (jfifUnit == 1 || jfifUnit == 2)
    expected.resolution =
        static_cast<int>(number(tags, "JFIF:XResolution") * (jfifUnit == 2 ? 2.54 : 1));
  else if (tags.contains("EXIF:XResolution"))
    expected.resolution =
        static_cast<int>(number(tags, "EXIF:XResolution") *
                         (number(tags, "EXIF:ResolutionUnit", 2) == 3 ? 2.54 : 1));
  // This covers a file without any resolution as well as one whose value was cut down to 0.
  if (expected.resolution == 0)
    expected.resolution = 72;
  (void)file;
  return expected;
}

Expected fromPng(const fs::path &, const Tags &tags) {
  const int bitDepth = static_cast<int>(number(tags, "PNG:BitDepth"));
  const int colorType = static_cast<int>(number(tags, "PNG:ColorType"));
  const bool transparency = tags.contains("PNG:Transparency");
  // Components by PNG colour type: gray, RGB, palette, gray with alpha, RGB with alpha. A
  // transparency chunk adds one more. A 16-bit RGB image gives 3 * 16 = 48, and a palette image 3
  // * 8 = 24 whatever its index size.
  const std::map<int, int> components = {{0, 1}, {2, 3}, {3, 3}, {4, 2}, {6, 4}};
  Expected expected{static_cast<int>(number(tags, "PNG:ImageWidth")),
                    static_cast<int>(number(tags, "PNG:ImageHeight"))};
  // A palette image is told as its 8-bit RGB entries.
  expected.depth =
      (components.at(colorType) + (transparency ? 1 : 0)) * (colorType == 3 ? 8 : bitDepth);
  // Unit 1 means pixels per metre. Without it the numbers give only an aspect ratio, so 72 is
  // expected.
  expected.resolution =
      number(tags, "PNG:PixelUnits") == 1 ? perMetreToInch(number(tags, "PNG:PixelsPerUnitX")) : 72;
  return expected;
}

Expected fromTiff(const fs::path &file, const Tags &tags) {
  // BitsPerSample lists one number per component, so the depth is their sum and not a product.
  Expected expected{static_cast<int>(number(tags, "EXIF:ImageWidth")),
                    static_cast<int>(number(tags, "EXIF:ImageHeight")),
                    sumOf(tags, "EXIF:BitsPerSample")};
  // The resolution is taken without looking at its unit, so TIFF fixtures must be made with
  // PixelsPerInch, as those below are.
  expected.resolution = static_cast<int>(number(tags, "EXIF:XResolution"));
  expected.compression = static_cast<int>(number(tags, "EXIF:Compression"));
  const std::string info = media_test::runTool({"tiffinfo", file.string()});
  // tiffinfo prints a "TIFF Directory" heading for each image, so counting the headings counts the
  // images. The default of 1 is cleared first, or the result would be one too high.
  expected.count = 0;
  for (std::size_t at = info.find("TIFF Directory"); at != std::string::npos;
       at = info.find("TIFF Directory", at + 1))
    ++expected.count;
  return expected;
}

Expected fromPhotoshop(const fs::path &, const Tags &tags) {
  // The braces fill width, height, depth and resolution in that order; compression and count keep
  // their defaults of 0 and 1.
  return {
      static_cast<int>(number(tags, "Photoshop:ImageWidth")),
      static_cast<int>(number(tags, "Photoshop:ImageHeight")),
      static_cast<int>(number(tags, "Photoshop:NumChannels") * number(tags, "Photoshop:BitDepth")),
      static_cast<int>(number(tags, "Photoshop:XResolution"))};
}

Expected fromBmp(const fs::path &, const Tags &tags) {
  // 96 dots per inch are about 3780 per metre, and rounding brings 96.012 back to 96.
  return {static_cast<int>(number(tags, "File:ImageWidth")),
          static_cast<int>(number(tags, "File:ImageHeight")),
          static_cast<int>(number(tags, "File:BitDepth")),
          perMetreToInch(number(tags, "File:PixelsPerMeterX"))};
}

// GIF and icon files: sizes from exiftool, depth and count from identify; no resolution.
Expected fromIdentify(const fs::path &file, const Tags &tags) {
  Expected expected;
  // The first group that has a width supplies both sizes, so width and height cannot come from
  // different groups.
  for (const char *group : {"GIF", "ICO", "File"})
    if (tags.contains(std::string(group) + ":ImageWidth")) {
      expected.width = static_cast<int>(number(tags, std::string(group) + ":ImageWidth"));
      expected.height = static_cast<int>(number(tags, std::string(group) + ":ImageHeight"));
      break;
    }
  std::tie(expected.depth, expected.count) = identifyDepthAndCount(file);
  return expected;
}

Expected fromHeif(const fs::path &file, const Tags &) {
  const std::string info = media_test::runTool({"heif-info", file.string()});
  std::smatch match;
  Expected expected;
  // This is an EXPECT because the fatal ASSERT forms return without a value and cannot stand in a
  // function that returns one. The tool's output is shown on failure.
  EXPECT_TRUE(std::regex_search(info, match, std::regex(R"(image: (\d+)x(\d+))"))) << info;
  expected.width = std::stoi(match[1]);
  expected.height = std::stoi(match[2]);
  // The depth assumes 8 bits per component: three make 24, and an alpha channel makes it 32.
  expected.depth = std::regex_search(info, std::regex(R"(alpha channel: yes)")) ? 32 : 24;
  expected.count = 0;
  // The newline in the pattern ties it to the start of a line, so "image: " further along a line
  // is not counted.
  for (std::size_t at = info.find("\nimage: "); at != std::string::npos;
       at = info.find("\nimage: ", at + 1))
    ++expected.count;
  return expected;
}

using Reading = std::function<Expected(const fs::path &, const Tags &)>;

// The commands run in order on the same output, so a later one can edit what an earlier one made,
// as exiftool does for exif.jpg. "ALPHA" also stands for an input, the half-transparent PNG.
struct Fixture {
  const char *name;
  std::vector<std::vector<std::string>> commands; // "IN", "PNG" (an RGB PNG) and "OUT"
  Reading expected;
};

class ImagePropertiesPeers : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing tool is reported
    // once by name and not as a row of wrong numbers.
    for (const char *tool : {"cjpeg", "heif-enc", "heif-info", "exiftool", "identify", "tiffinfo"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    media_test::writePortablePixmap(pixmap_, 64, 48);
    media_test::runTool({media_test::kImageMagickConvert, pixmap_.string(), png_.string()});
    // The pixmap has no alpha channel, so one is added and set to half. The PNG32 prefix forces
    // RGBA output.
    media_test::runTool({media_test::kImageMagickConvert, pixmap_.string(), "-alpha", "set",
                         "-channel", "A", "-evaluate", "set", "50%",
                         "PNG32:" + alphaPng_.string()});
  }

  fs::path make(const Fixture &fixture) {
    const fs::path out = scratch_.root() / fixture.name;
    for (const std::vector<std::string> &command : fixture.commands) {
      std::vector<std::string> argv;
      for (const std::string &word : command) {
        std::string replaced = word;
        // A mark is replaced when it is the whole word or follows a colon: "PNG8:OUT" becomes
        // "PNG8:" and the output path. The break stops at the first match, so an inserted path is
        // not searched for further marks.
        for (const auto &[mark, path] : {std::pair<std::string, fs::path>{"ALPHA", alphaPng_},
                                         {"OUT", out},
                                         {"IN", pixmap_},
                                         {"PNG", png_}})
          if (replaced == mark || replaced.ends_with(":" + mark)) {
            replaced = replaced.substr(0, replaced.size() - mark.size()) + path.string();
            break;
          }
        argv.push_back(replaced);
      }
      media_test::runTool(argv);
    }
    return out;
  }

  // scratch_ must stay declared before the paths: members are initialised in declaration order,
  // and the paths are built from its root.
  tbx_test::ScratchEnvironment scratch_;
  fs::path pixmap_ = scratch_.root() / "in.ppm";
  fs::path png_ = scratch_.root() / "in.png";
  fs::path alphaPng_ = scratch_.root() / "alpha.png";
};

TEST_F(ImagePropertiesPeers, NumbersEqualWhatThePeersRead) {
  const std::string convert = media_test::kImageMagickConvert;
  const std::vector<Fixture> fixtures = {
      {"jfif.jpg",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "300x150", "OUT"}},
       fromJpeg},
      {"jfif-cm.jpg",
       {{convert, "IN", "-units", "PixelsPerCentimeter", "-density", "118", "OUT"}},
       fromJpeg},
      {"exif.jpg",
       {{"cjpeg", "-outfile", "OUT", "IN"},
        {"exiftool", "-q", "-overwrite_original", "-XResolution=240", "-YResolution=240",
         "-ResolutionUnit=inches", "OUT"}},
       fromJpeg},
      {"plain.jpg", {{"cjpeg", "-outfile", "OUT", "IN"}}, fromJpeg},
      {"gray.jpg", {{"cjpeg", "-grayscale", "-outfile", "OUT", "IN"}}, fromJpeg},
      {"cmyk.jpg", {{convert, "IN", "-colorspace", "CMYK", "OUT"}}, fromJpeg},
      {"phys.png",
       {{convert, "IN", "-units", "PixelsPerCentimeter", "-density", "118", "OUT"}},
       fromPng},
      {"plain.png", {{convert, "IN", "-define", "png:exclude-chunks=pHYs", "OUT"}}, fromPng},
      {"palette.png", {{convert, "IN", "-colors", "16", "PNG8:OUT"}}, fromPng},
      {"deep.png", {{convert, "IN", "-depth", "16", "PNG48:OUT"}}, fromPng},
      {"gray.png", {{convert, "IN", "-type", "Grayscale", "-depth", "8", "OUT"}}, fromPng},
      {"rgba.png", {{convert, "ALPHA", "PNG32:OUT"}}, fromPng},
      {"lzw.tif",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "200", "-compress", "LZW", "OUT"}},
       fromTiff},
      {"deflate.tif",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "72", "-compress", "Zip", "OUT"}},
       fromTiff},
      {"packbits.tif",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "72", "-compress", "RLE", "OUT"}},
       fromTiff},
      {"jpeg.tif",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "72", "-compress", "JPEG", "OUT"}},
       fromTiff},
      {"alpha.tif",
       {{convert, "ALPHA", "-units", "PixelsPerInch", "-density", "72", "OUT"}},
       fromTiff},
      {"pages.tif",
       {{convert, "IN", "PNG", "IN", "-units", "PixelsPerInch", "-density", "96", "-compress",
         "LZW", "OUT"}},
       fromTiff},
      {"picture.psd",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "144", "OUT"}},
       fromPhotoshop},
      {"picture.bmp",
       {{convert, "IN", "-units", "PixelsPerInch", "-density", "96", "BMP3:OUT"}},
       fromBmp},
      {"picture.gif", {{convert, "IN", "OUT"}}, fromIdentify},
      {"frames.gif", {{convert, "IN", "PNG", "IN", "OUT"}}, fromIdentify},
      {"picture.ico",
       {{convert, "IN", "-define", "icon:auto-resize=48,32,16", "OUT"}},
       fromIdentify},
      {"picture.heic", {{"heif-enc", "-o", "OUT", "PNG"}}, fromHeif},
      {"alpha.heic", {{"heif-enc", "-o", "OUT", "ALPHA"}}, fromHeif},
  };
  // files and fixtures run in parallel, and the index below pairs each file with its expectations.
  // All files must exist before the single exiftool run.
  std::vector<fs::path> files;
  for (const Fixture &fixture : fixtures)
    files.push_back(make(fixture));
  const std::map<std::string, Tags> tags = exiftoolTags(files);
  for (std::size_t index = 0; index < fixtures.size(); ++index) {
    const fs::path &file = files[index];
    SCOPED_TRACE(fixtures[index].name);
    ASSERT_TRUE(tags.contains(file.string()));
    const Expected expected = fixtures[index].expected(file, tags.at(file.string()));
    ImagePropertiesRecord properties;
    media_test::RecordHolder record(file);
    ASSERT_EQ(readImagePropertiesOfSpec(record.get(), &properties), 0);
    EXPECT_EQ(properties.width, expected.width);
    EXPECT_EQ(properties.height, expected.height);
    EXPECT_EQ(properties.depth, expected.depth);
    // The resolution is a fixed-point number with 16 fraction bits, so dividing by 65536 leaves
    // the whole dots per inch. The vertical one is not compared.
    EXPECT_EQ(properties.horizontalResolution / 65536, expected.resolution);
    EXPECT_EQ(properties.tiffCompression, expected.compression);
    EXPECT_EQ(properties.imageCount, expected.count);
    // The size comes from the file system, not from exiftool.
    EXPECT_EQ(properties.dataSize, static_cast<int32_t>(fs::file_size(file)));
  }
}

} // namespace
