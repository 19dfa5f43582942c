// The EXIF walk over structures that exiftool writes into JPEGs and TIFF files in both byte
// orders, compared tag by tag with what exiv2 and exiftool read from the same files.
#include "fileplugin/media/metadata/ExifText.h"

#include "fileplugin/media/metadata/MetadataBlocks.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

namespace {

using namespace varnel;
namespace fs = std::filesystem;

constexpr int32_t kUtf8 = 1;

// Tag number → value, per section name ("##EXIF", "##GPS", "##INTEROP").
using SectionValues = std::map<std::string, std::map<int32_t, std::string>>;

const char *const kSections[] = {"##EXIF", "##GPS", "##INTEROP"};

// The result of one walk: its status, the whole text, and the same text split up by section and
// tag number.
struct Walked {
  int32_t status = 0;
  std::string text;
  SectionValues values;
};

// Requests the EXIF and GPS sections, with `raw` choosing fractions over decimals, then reads the
// printed text back block by block until the parser finds no more. A number that occurs twice in a
// section keeps its last value.
Walked walk(const std::string &block, bool raw) {
  tbx::TextUniquePtr text;
  Walked walked;
  walked.status = appendExifTextFromBlock(reinterpret_cast<const uint8_t *>(block.data()),
                                          static_cast<uint32_t>(block.size()),
                                          MetaDataRequest{true, true, raw}, kUtf8, *text);
  walked.text = tbx_host::textToUtf8(*text);
  for (const char *section : kSections) {
    // The number and length are carried from one call to the next, so each section starts again
    // from zero.
    int32_t number = 0;
    tbx::TextUniquePtr value;
    uint32_t length = 0;
    while (parseMetadataBlocks(*text, section, &number, *value, &length))
      walked.values[section][number] = tbx_host::textToUtf8(*value);
  }
  return walked;
}

// Values on several lines (one per component) become one line of blank-separated values.
std::string joined(std::string value) {
  // "48\r51\r30" becomes "48 51 30", the form in which the peers list several components.
  for (char &c : value)
    if (c == '\r')
      c = ' ';
  return value;
}

// exiv2's section of one of its groups; empty for groups the walk never prints (the thumbnail
// directory, maker notes).
std::string sectionOfExiv2Group(const std::string &group) {
  // IFD0 and the EXIF directory share one section in the walk's text, so both groups map to it.
  if (group == "Image" || group == "Photo")
    return "##EXIF";
  if (group == "GPSInfo")
    return "##GPS";
  if (group == "Iop")
    return "##INTEROP";
  return "";
}

// `exiv2 -pv`: "0x829a Photo        ExposureTime                Rational    1  1/250".
struct Exiv2Value {
  std::string type;
  std::string value;
};
// Runs exiv2 and sorts its lines by section and tag number, keeping the type name because the test
// picks its comparison rule by it.
std::map<std::string, std::map<int32_t, Exiv2Value>> exiv2ValuesOf(const fs::path &file) {
  std::map<std::string, std::map<int32_t, Exiv2Value>> values;
  std::istringstream lines(media_test::runTool({"exiv2", "-pv", file.string()}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string tag, group, name, type;
    int count = 0;
    // Lines without these five fields are passed over. The name is read only to get to the type
    // behind it.
    if (!(fields >> tag >> group >> name >> type >> count))
      continue;
    const std::string section = sectionOfExiv2Group(group);
    if (section.empty())
      continue;
    std::string value;
    // The value may hold blanks, as in "8 8 8" or a date, so the rest of the line is taken whole
    // after the padding.
    std::getline(fields >> std::ws, value);
    // Base 16 accepts the 0x prefix: "0x829a" gives 33434, the key under which the walk's blocks
    // are stored.
    values[section][static_cast<int32_t>(std::stol(tag, nullptr, 16))] = {type, value};
  }
  return values;
}

// `exiftool -D -n -a -G1 -s`: "[ExifIFD]       33434 ExposureTime          : 0.004".
std::map<std::string, std::map<int32_t, std::string>> exiftoolValuesOf(const fs::path &file) {
  // Groups that are not listed, such as a thumbnail directory, are left out of the comparison.
  static const std::map<std::string, std::string> kSectionOfGroup = {{"[IFD0]", "##EXIF"},
                                                                     {"[ExifIFD]", "##EXIF"},
                                                                     {"[InteropIFD]", "##INTEROP"},
                                                                     {"[GPS]", "##GPS"}};
  std::map<std::string, std::map<int32_t, std::string>> values;
  // -D prints decimal tag numbers, -n turns off the conversion to readable text, -a keeps
  // duplicate tags and -G1 names the exact directory.
  std::istringstream lines(
      media_test::runTool({"exiftool", "-D", "-n", "-a", "-G1", "-s", "-EXIF:all", file.string()}));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string group;
    int32_t tag = 0;
    if (!(fields >> group >> tag) || !kSectionOfGroup.contains(group))
      continue;
    // The first " : " ends the name column. Later colons, as in "2019:07:04 15:30:00", stay in the
    // value.
    const std::size_t colon = line.find(" : ");
    if (colon != std::string::npos)
      values[kSectionOfGroup.at(group)][tag] = line.substr(colon + 3);
  }
  return values;
}

// Whether two texts of blank-separated numbers agree to the precision of "%g".
bool sameNumbers(const std::string &ours, const std::string &peer) {
  // Walks both texts in step. A differing number of values, or one that is not a number
  // throughout, makes them unequal.
  std::istringstream left(ours), right(peer);
  std::string a, b;
  int count = 0;
  while (left >> a) {
    if (!(right >> b))
      return false;
    char *endA = nullptr, *endB = nullptr;
    const double x = std::strtod(a.c_str(), &endA), y = std::strtod(b.c_str(), &endB);
    // strtod must have consumed the whole token. The tolerance is 1e-5 absolute up to 1 and
    // relative above it, so -0.333333 matches -0.3333333333.
    if (*endA != '\0' || *endB != '\0' || std::fabs(x - y) > 1e-5 * std::max(1.0, std::fabs(y)))
      return false;
    ++count;
  }
  // The peer must have no values left over, and two empty texts do not count as agreeing.
  return !(right >> b) && count > 0;
}

// Needs exiv2, exiftool and ImageMagick. The image files are made in a scratch directory that
// lives as long as the fixture.
class ExifPeers : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so a missing tool shows up under its
  // own name and not as a mismatch of values.
  void SetUp() override {
    for (const char *tool : {"exiv2", "exiftool"})
      ASSERT_TRUE(tbx_test::havePeer(tool)) << tool << " is missing: run scripts/bootstrap";
    ASSERT_TRUE(fs::exists(media_test::kImageMagickConvert)) << "ImageMagick is missing";
  }

  // An image of `extension` ("jpg", "tif") in `order` ("II", "MM") with tags of IFD0, the EXIF,
  // interoperability and GPS directories written by exiftool.
  fs::path tagged(const std::string &extension, const std::string &order) {
    // Order and extension together name the file, so the four images of the test do not overwrite
    // each other.
    const fs::path file = scratch_.root() / (order + "." + extension);
    // -endian sets the byte order of the TIFF file itself. The JPEG gets its order from exiftool,
    // which creates the EXIF block there.
    media_test::runTool({media_test::kImageMagickConvert, "-size", "8x8", "xc:gray", "-endian",
                         order == "II" ? "LSB" : "MSB", file.string()});
    // The tags cover text, UTF-16 text, rationals with and without a sign, and plain numbers
    // across the directories. The # after Orientation makes exiftool take 6 as the stored number
    // instead of a description.
    media_test::runTool({"exiftool",
                         "-q",
                         "-overwrite_original",
                         "-ExifByteOrder=" + order,
                         "-Make=Canon",
                         "-Model=EOS 5D",
                         "-Orientation#=6",
                         "-XResolution=72",
                         "-ExposureTime=1/250",
                         "-FNumber=2.8",
                         "-ISO=200",
                         "-DateTimeOriginal=2019:07:04 15:30:00",
                         "-UserComment=Hello there",
                         "-ExposureCompensation=-0.33",
                         "-InteropIndex=R98",
                         "-XPComment=Hi",
                         "-Artist=Zoë",
                         "-GPSVersionID=2.2.0.0",
                         "-GPSLatitude=48 51 30",
                         "-GPSLatitudeRef=N",
                         "-GPSAltitude=35.5",
                         "-GPSAltitudeRef=1",
                         file.string()});
    return file;
  }

  // The EXIF structure of a file: the APP1 block of a JPEG, a TIFF file whole.
  std::string exifBlockOf(const fs::path &file) {
    // Offsets in a TIFF file count from its first byte, so the file can be handed to the walk as
    // it is.
    if (file.extension() == ".tif")
      return tbx_test::readFile(file);
    return media_test::runTool({"exiftool", "-b", "-EXIF", file.string()});
  }

  tbx_test::ScratchEnvironment scratch_;
};

// exiv2's value of an UNDEFINED entry ("48 50 51 50") as the bytes it stands for.
std::string bytesOfNumbers(const std::string &numbers) {
  std::istringstream stream(numbers);
  std::string bytes;
  for (int number = 0; stream >> number;)
    bytes.push_back(static_cast<char>(number));
  return bytes;
}

// The character codes of a text, blank-separated ("1 2 3 0").
std::string numbersOfBytes(const std::string &bytes) {
  std::string numbers;
  // The unsigned type makes bytes from 0x80 up come out as 128 to 255 instead of negative numbers.
  for (unsigned char byte : bytes)
    numbers += (numbers.empty() ? "" : " ") + std::to_string(byte);
  return numbers;
}

constexpr uint16_t kGpsVersion = 0;
constexpr uint16_t kUserComment = 37510;
// The explicit length keeps the three NULs; without it the string would end after "ASCII".
const std::string kAsciiCommentHeader("ASCII\0\0\0", 8);

bool isWindowsText(int32_t tag) {
  // Both ends belong to the range. The test's XPComment is 40092.
  return tag >= 40091 && tag <= 40095;
}

// Types of which only the first value is printed.
bool printsFirstValueOnly(const std::string &exiv2Type) {
  // Bytes, ASCII and both kinds of rationals are not listed, so their values are compared in full.
  for (const char *type : {"Short", "Long", "SShort", "SLong", "SByte", "Float", "Double"})
    if (exiv2Type == type)
      return true;
  return false;
}

std::string firstOf(const std::string &values) {
  // Without a blank, find gives npos and substr returns the whole text.
  return values.substr(0, values.find(' '));
}

// For JPEG and TIFF, first compares the walks of the two byte orders with each other, then each
// file's raw values with exiv2 and its plain values with exiftool.
TEST_F(ExifPeers, BothByteOrdersAgreeWithExiv2AndExiftool) {
  for (const char *extension : {"jpg", "tif"}) {
    SCOPED_TRACE(extension);
    const fs::path little = tagged(extension, "II");
    const fs::path big = tagged(extension, "MM");
    for (bool raw : {false, true}) {
      const Walked fromLittle = walk(exifBlockOf(little), raw);
      const Walked fromBig = walk(exifBlockOf(big), raw);
      EXPECT_EQ(fromLittle.status, 0);
      EXPECT_EQ(fromBig.status, 0);
      // The text includes the pointer tags with their offsets, so the two files must also be laid
      // out alike.
      EXPECT_EQ(fromLittle.text, fromBig.text) << "raw " << raw;
    }
    for (const fs::path &file : {little, big}) {
      SCOPED_TRACE(file.filename().string());
      // exiv2 lists rationals as fractions ("1/250"), which matches the raw form; exiftool -n
      // gives decimals ("0.004"), which matches the plain one.
      const SectionValues raw = walk(exifBlockOf(file), true).values;
      const SectionValues plain = walk(exifBlockOf(file), false).values;
      // Raw values against exiv2's: every entry it lists in these directories, by number.
      int compared = 0;
      const auto exiv2 = exiv2ValuesOf(file);
      for (const auto &[section, entries] : exiv2)
        for (const auto &[tag, peer] : entries) {
          SCOPED_TRACE(section + " " + std::to_string(tag));
          // A tag that only the peer knows ends the test here, before at() below would throw.
          ASSERT_TRUE(raw.contains(section) && raw.at(section).contains(tag));
          const std::string ours = joined(raw.at(section).at(tag));
          if (section == "##GPS" && tag == kGpsVersion) {
            std::string dotted = peer.value;
            std::replace(dotted.begin(), dotted.end(), ' ', '.');
            EXPECT_EQ(ours, dotted);
          } else if (tag == kUserComment) {
            // The raw value still carries the 8-byte character code in front of the text.
            EXPECT_EQ(ours, kAsciiCommentHeader + "Hello there");
          } else if (isWindowsText(tag)) {
            // Checked against exiftool's decoding below.
          } else if (peer.type == "Undefined") {
            // exiv2 prints these bytes as numbers while the walk prints them as characters: "48
            // 50" stands for "02".
            EXPECT_EQ(ours, bytesOfNumbers(peer.value));
          } else if (printsFirstValueOnly(peer.type)) {
            EXPECT_EQ(ours, firstOf(peer.value));
          } else {
            EXPECT_EQ(ours, peer.value);
          }
          ++compared;
        }
      // Without a lower bound the test would pass on empty tool output, since the loops would then
      // compare nothing.
      EXPECT_GE(compared, 20);
      // Values against exiftool's numbers and texts.
      compared = 0;
      for (const auto &[section, entries] : exiftoolValuesOf(file))
        for (const auto &[tag, peer] : entries) {
          SCOPED_TRACE(section + " " + std::to_string(tag) + " " + peer);
          ASSERT_TRUE(plain.contains(section) && plain.at(section).contains(tag));
          std::string ours = joined(plain.at(section).at(tag));
          if (section == "##GPS" && (tag == 2 || tag == 4)) {
            // exiftool gives degrees, minutes and seconds as one number of degrees.
            std::istringstream parts(ours);
            double degrees = 0, minutes = 0, seconds = 0;
            parts >> degrees >> minutes >> seconds;
            // 48 51 30 gives 48 + 0.85 + 0.008333 = 48.858333. The six decimals of to_string are
            // well within the tolerance of sameNumbers.
            ours = std::to_string(degrees + minutes / 60 + seconds / 3600);
          } else if (section == "##GPS" && tag == kGpsVersion) {
            std::replace(ours.begin(), ours.end(), '.', ' ');
          } else if (tag == kUserComment) {
            // exiftool leaves out the character code, so it is cut off here. substr throws if the
            // value is shorter than those 8 bytes.
            ours = ours.substr(kAsciiCommentHeader.size());
          } else if (!ours.empty() && static_cast<unsigned char>(ours[0]) < 0x20) {
            // Binary values that start with a control character become numbers as exiftool prints
            // them: the bytes 1, 2, 3, 0 give "1 2 3 0". The cast keeps UTF-8 bytes from 0x80 up
            // from passing as control characters where char is signed.
            ours = numbersOfBytes(ours);
          }
          // Only exiv2's listing has the types, so it decides here as well. A tag missing there is
          // compared in full, but a missing section would make at() throw.
          const bool firstOnly = exiv2.at(section).contains(tag) &&
                                 printsFirstValueOnly(exiv2.at(section).at(tag).type);
          const std::string expected = firstOnly ? firstOf(peer) : peer;
          // Texts must match exactly; numbers may differ in their last digits, because the walk
          // prints fewer of them.
          EXPECT_TRUE(ours == expected || sameNumbers(ours, expected)) << ours;
          ++compared;
        }
      EXPECT_GE(compared, 18);
    }
  }
}

} // namespace
