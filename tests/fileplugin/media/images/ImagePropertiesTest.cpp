// Image properties as labelled lines: the exact texts of JPEG, PNG, grayscale, TIFF, Photoshop,
// HEIC, GIF, BMP and icon files made by real tools, the TIFF compression names, and the roads of
// files the image reader cannot type.
#include "fileplugin/media/images/ImageProperties.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <ImageIO/ImageIOTesting.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

class ImageProperties : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char *tool : {"cjpeg", "heif-enc", "exiftool"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
    media_test::writePortablePixmap(pixmap_, 40, 30);
  }
  // The switch lies outside the fixture, so a test that stops early would leave it on for the next
  // ones. TearDown also runs after a fatal failure.
  void TearDown() override { ImageIOSetURLSourcesUntypedForTesting(false); }

  // Runs a tool with "IN" standing for the 40 × 30 pixmap and "OUT" for the file made (also
  // behind an ImageMagick format prefix such as "PNG32:").
  fs::path make(const std::string &name, const std::vector<std::string> &command) {
    const fs::path out = scratch_.root() / name;
    std::vector<std::string> argv;
    for (const std::string &word : command) {
      // "OUT" counts at the start of a word or behind a colon. In "PNG32:OUT" the prefix length is
      // 6 and the character before it is the colon, so "PNG32:" is kept and the path put behind
      // it. A word that merely ends in these letters stays as it is.
      const std::size_t prefix = word.ends_with("OUT") ? word.size() - 3 : std::string::npos;
      argv.push_back(word == "IN" ? pixmap_.string()
                     : prefix != std::string::npos && (prefix == 0 || word[prefix - 1] == ':')
                         ? word.substr(0, prefix) + out.string()
                         : word);
    }
    media_test::runTool(argv);
    return out;
  }

  // The lines appended for the file, or the error code as "$$<code>".
  static std::string describe(const fs::path &file) {
    // Each call uses a new record and a new result text, so calls in one test do not affect each
    // other. An error must leave the text empty, which the check below verifies before the code is
    // returned.
    media_test::RecordHolder record(file);
    tbx::TextUniquePtr result;
    const int32_t status = appendImageProperties(record.get(), kEncodingUtf8, *result);
    EXPECT_EQ(record.get()->file, nullptr) << "the record was left open";
    if (status != 0) {
      EXPECT_EQ(tbx_host::textToUtf8(*result), "") << "an error appended text";
      return "$$" + std::to_string(status);
    }
    return tbx_host::textToUtf8(*result);
  }

  // The height comes before the width here, as in the lines themselves. One resolution serves both
  // directions, so the files must have equal ones.
  static std::string text(int height, int width, int depth, int resolution, const std::string &name,
                          const std::string &type, const std::string &compression, int count,
                          const fs::path &file) {
    std::string lines = "Height: " + std::to_string(height) + "\rWidth: " + std::to_string(width) +
                        "\rDepth: " + std::to_string(depth) +
                        "\rHorizontal Res: " + std::to_string(resolution) +
                        "\rVertical Res: " + std::to_string(resolution) + "\rCodec name: " + name +
                        "\rCodec type: " + type;
    // The compression line is left out altogether when there is no name, not written empty.
    if (!compression.empty())
      lines += "\rTiff compression: " + compression;
    // The lines are separated by carriage returns, with none after the last. The data size is read
    // from the file at the time of the call, so the file must already have its final contents.
    return lines + "\rImage count: " + std::to_string(count) +
           "\rData size: " + std::to_string(fs::file_size(file));
  }

  // Writes the 16-bit value into the first Compression entry (tag 259) of a little-endian TIFF.
  static void setTiffCompression(const fs::path &file, uint16_t value) {
    std::string bytes = tbx_test::readFile(file);
    // "II*" and a zero byte mark a little-endian TIFF; other byte orders would make the offsets
    // below wrong. The length of 4 keeps the zero in the expected string.
    ASSERT_EQ(bytes.substr(0, 4), std::string("II*\0", 4));
    const auto at = [&](std::size_t offset) {
      // Going through uint8_t keeps bytes from 0x80 upwards from being sign-extended, which would
      // spoil the numbers joined from them.
      return static_cast<uint32_t>(static_cast<uint8_t>(bytes[offset]));
    };
    // Bytes 4 to 7 hold the offset of the first directory, which starts with a 16-bit count of its
    // entries.
    const uint32_t directory = at(4) | at(5) << 8 | at(6) << 16 | at(7) << 24;
    const uint32_t entries = at(directory) | at(directory + 1) << 8;
    for (uint32_t entry = 0; entry < entries; ++entry) {
      // The entries follow the 2-byte count and take 12 bytes each: tag, type, count, then the
      // value at offset 8.
      const std::size_t offset = directory + 2 + entry * 12;
      if ((at(offset) | at(offset + 1) << 8) == 259) {
        // The low byte goes first: 32773 is 0x8005 and is stored as 05 80. Two bytes are
        // overwritten in place, so the file size and all offsets stay the same.
        bytes[offset + 8] = static_cast<char>(value & 0xFF);
        bytes[offset + 9] = static_cast<char>(value >> 8);
        tbx_test::writeFile(file, bytes);
        return;
      }
    }
    FAIL() << "no compression entry in " << file;
  }

  tbx_test::ScratchEnvironment scratch_;
  fs::path pixmap_ = scratch_.root() / "in.ppm";
};

// The length is needed because the literal alone would end at its first zero and give an empty
// string.
const std::string kZeroCode("\0\0\0\0", 4);

TEST_F(ImageProperties, LinesOfEachKindAreExact) {
  const std::string convert = media_test::kImageMagickConvert;
  // The width comes before the height here, while text() takes them the other way round; the call
  // below swaps them.
  struct Case {
    const char *file;
    std::vector<std::string> command;
    int width, height, depth, resolution;
    const char *name, *type, *compression;
    int count;
  };
  const std::vector<Case> cases = {
      {"plain.jpg",
       {"cjpeg", "-outfile", "OUT", "IN"},
       40,
       30,
       24,
       72,
       "Photo - JPEG",
       "jpeg",
       "",
       1},
      {"gray.jpg",
       {"cjpeg", "-grayscale", "-outfile", "OUT", "IN"},
       40,
       30,
       8,
       72,
       "Photo - JPEG",
       "jpeg",
       "",
       1},
      // 28.35 pixels per centimetre are stored as 2835 per metre: 72.009 dpi.
      {"rgba.png",
       {convert, "-size", "20x10", "xc:rgba(255,0,0,0.5)", "-units", "PixelsPerCentimeter",
        "-density", "28.35", "PNG32:OUT"},
       20,
       10,
       32,
       72,
       "PNG",
       "png ",
       "",
       1},
      {"gray.png",
       {convert, "IN", "-type", "Grayscale", "-depth", "8", "OUT"},
       40,
       30,
       8,
       72,
       "PNG",
       "png ",
       "",
       1},
      {"lzw.tif",
       {convert, "IN", "-compress", "LZW", "-units", "PixelsPerInch", "-density", "300", "OUT"},
       40,
       30,
       24,
       300,
       "TIFF",
       "tiff",
       "LZW",
       1},
      {"picture.psd",
       {convert, "IN", "-units", "PixelsPerInch", "-density", "150", "OUT"},
       40,
       30,
       24,
       150,
       "",
       "8BPS",
       "",
       1},
      {"picture.heic",
       {"heif-enc", "-o", "OUT", "SOURCE.png"},
       40,
       30,
       24,
       0,
       "High Efficiency Image File Format",
       "HEIF",
       "",
       1},
      {"picture.gif", {convert, "IN", "OUT"}, 40, 30, 24, 0, "Photo - GIF", "gif ", "", 1},
      {"picture.bmp",
       {convert, "IN", "-units", "PixelsPerInch", "-density", "96", "BMP3:OUT"},
       40,
       30,
       24,
       96,
       "Windows Bitmap",
       "BMPf",
       "",
       1},
      {"picture.ico",
       {convert, "IN", "-define", "icon:auto-resize=32,16", "OUT"},
       32,
       32,
       32,
       0,
       "Windows icon data",
       "ICOf",
       "",
       2},
  };
  // The HEIC case reads this PNG, so it must be made before the loop starts.
  make("SOURCE.png", {convert, "IN", "OUT"});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> command = c.command;
    // make() replaces only "IN" and "OUT", so this third mark is filled in beforehand, on a copy
    // because the cases are const.
    for (std::string &word : command)
      if (word == "SOURCE.png")
        word = (scratch_.root() / "SOURCE.png").string();
    const fs::path file = make(c.file, command);
    EXPECT_EQ(describe(file), text(c.height, c.width, c.depth, c.resolution, c.name, c.type,
                                   c.compression, c.count, file));
  }
}

TEST_F(ImageProperties, TiffCompressionNamesShowOddValuesWithTheirNumber) {
  const fs::path file =
      make("plain.tif", {media_test::kImageMagickConvert, "IN", "-compress", "None", "-units",
                         "PixelsPerInch", "-density", "72", "OUT"});
  // The expected names differ in form: 32773 and 65535 show a name alone, 12345 is unknown and
  // shows its number, and 99 shows its number twice.
  const struct {
    uint16_t value;
    const char *line;
  } cases[] = {{1, "Uncompressed"},
               {32773, "PackBits"},
               {99, "JPEG (99) (99)"},
               {12345, "Unknown compression (12345)"},
               {65535, "Pentax PEF Compressed"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    // The entry is found by its tag and not by its old value, so the same file can be changed
    // again for each case. All other lines must stay the same.
    setTiffCompression(file, c.value);
    EXPECT_EQ(describe(file), text(30, 40, 24, 72, "TIFF", "tiff", c.line, 1, file));
  }
}

TEST_F(ImageProperties, CodecTypeTextIsMacRomanWithZeroBytesKept) {
  tbx::TextUniquePtr codec;
  // The code is read from its highest byte down: 6A 70 65 67 are the letters j, p, e, g.
  codecTypeToText(0x6A706567, *codec);
  EXPECT_EQ(tbx_host::textToUtf8(*codec), "jpeg");
  codecTypeToText(0x8BA5FFF0, *codec); // Mac OS Roman: a-tilde, bullet, caron, Apple logo
  EXPECT_EQ(tbx_host::textToUtf8(*codec), "\xC3\xA3\xE2\x80\xA2\xCB\x87\xEF\xA3\xBF");
  // The same text object is used for all three codes, so this also shows that a call replaces the
  // earlier text. Zero gives four zero characters, not an empty text.
  codecTypeToText(0, *codec);
  EXPECT_EQ(tbx_host::textToUtf8(*codec), kZeroCode);
}

TEST_F(ImageProperties, UntypedFilesAreRetriedFromMemoryOnlyForImageExtensions) {
  const fs::path jpeg = make("source.jpg", {"cjpeg", "-outfile", "OUT", "IN"});
  // Both files get the same JPEG bytes, so a difference between their answers can come only from
  // their names.
  const std::string bytes = tbx_test::readFile(jpeg);
  const fs::path picture = scratch_.root() / "picture.jpg";
  const fs::path notes = scratch_.root() / "notes.txt";
  tbx_test::writeFile(picture, bytes);
  tbx_test::writeFile(notes, bytes);

  ImageIOSetURLSourcesUntypedForTesting(true);
  // Typed from the bytes read into memory: the same lines as through the URL.
  EXPECT_EQ(describe(picture), text(30, 40, 24, 72, "Photo - JPEG", "jpeg", "", 1, picture));
  // A JPEG under a name of no image kind is not retried: one attempt, and its answer.
  EXPECT_EQ(describe(notes), "$$-4247");
  // Bytes of no image type fail the second attempt too.
  tbx_test::writeFile(picture, "no image at all, only some words");
  EXPECT_EQ(describe(picture), "$$-4247");
  ImageIOSetURLSourcesUntypedForTesting(false);
  // With the switch off, the file that failed above is read normally, so its name alone does not
  // rule it out.
  EXPECT_EQ(describe(notes), text(30, 40, 24, 72, "Photo - JPEG", "jpeg", "", 1, notes));
  tbx_test::writeFile(notes, "plain words");
  EXPECT_EQ(describe(notes), "$$-4247");
}

TEST_F(ImageProperties, EmptyImageFileGivesZerosAndAnEmptyCodec) {
  const fs::path empty = scratch_.root() / "picture.png";
  tbx_test::writeFile(empty, "");
  // An empty file is a success with zeros and not an error. The codec name is empty, but the codec
  // type still has its four zero characters.
  EXPECT_EQ(describe(empty), "Height: 0\rWidth: 0\rDepth: 0\rHorizontal Res: 0\rVertical Res: 0"
                             "\rCodec name: \rCodec type: " +
                                 kZeroCode + "\rImage count: 0\rData size: 0");
}

TEST_F(ImageProperties, DamagedHeaderOfATypedImageGivesMetadataAbsent) {
  const fs::path jpeg = make("cut.jpg", {"cjpeg", "-outfile", "OUT", "IN"});
  // 20 bytes take in the 2-byte start marker and the 18-byte JFIF segment that cjpeg writes, so
  // the type can be told but no size is present.
  tbx_test::writeFile(jpeg, tbx_test::readFile(jpeg).substr(0, 20)); // signature, no frame
  // The code differs from the -4247 of files whose type cannot be told.
  EXPECT_EQ(describe(jpeg), "$$-2026");
  ImagePropertiesRecord properties;
  // The size of 4 shows that a null pointer is refused for itself.
  EXPECT_EQ(readImageSourcePropertiesFromData(nullptr, 4, &properties), kParameterError);
  EXPECT_EQ(readImageSourceProperties(nullptr, &properties), kParameterError);
  EXPECT_EQ(readImageSourcePropertiesFromURL(nullptr, &properties), kParameterError);
  const uint8_t none[1] = {0};
  // A valid pointer with no bytes is treated like an empty file: status 0 and a zeroed record.
  EXPECT_EQ(readImageSourcePropertiesFromData(none, 0, &properties), 0);
  EXPECT_EQ(properties.width, 0);
}

TEST_F(ImageProperties, ResolutionsBeyondTheFixedRangeAreStoredAsTheLargestValue) {
  const fs::path file =
      make("dense.tif", {media_test::kImageMagickConvert, "IN", "-compress", "None", "-units",
                         "PixelsPerInch", "-density", "40000", "OUT"});
  // The whole part of a signed 16.16 number ends at 32767, so 40000 dots per inch cannot be stored
  // and is limited to that.
  const std::string lines = describe(file);
  // The carriage returns on both sides make sure the whole number is matched and not just its
  // first digits.
  EXPECT_NE(lines.find("\rHorizontal Res: 32767\rVertical Res: 32767\r"), std::string::npos)
      << lines;
}

} // namespace
