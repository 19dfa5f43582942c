// The EXIF builder over metadata texts: the layout of its directories and values, the tag table,
// the number forms the reader prints, the limits, and what the walk reads back.
#include "fileplugin/media/metadata/ExifBuilder.h"

#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/metadata/ExifText.h"
#include "host/sdk/HostValues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace varnel;

std::string block(const char *section, int tag, const std::string &value) {
  return std::string("\r") + section + " " + std::to_string(tag) + "\r" + value + "\r##END " +
         std::to_string(tag);
}

struct Built {
  int32_t status = 0;
  std::vector<uint8_t> bytes;
};

Built build(const std::string &utf8, SetMetaDataRequest request = {},
            int32_t encoding = kEncodingUtf8) {
  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, utf8);
  Built built;
  built.status = writeExifSegment(request, *text, encoding, &built.bytes);
  return built;
}

// The walk's text of a built block, raw values.
std::string readBack(const std::vector<uint8_t> &bytes, bool raw = true) {
  tbx::TextUniquePtr text;
  EXPECT_EQ(appendExifTextFromBlock(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                    MetaDataRequest{true, true, raw}, kEncodingUtf8, *text),
            0);
  return tbx_host::textToUtf8(*text);
}

uint16_t word(const std::vector<uint8_t> &bytes, std::size_t at) {
  return static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}
uint32_t longWord(const std::vector<uint8_t> &bytes, std::size_t at) {
  return word(bytes, at) | (uint32_t{word(bytes, at + 2)} << 16);
}

TEST(ExifBuilder, MakeAndModelAloneFillIfd0) {
  const Built built = build(block("##EXIF", 271, "Canon") + block("##EXIF", 272, "EOS 5D"));
  ASSERT_EQ(built.status, 0);
  const auto &b = built.bytes;
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), std::string("II*\0", 4));
  EXPECT_EQ(longWord(b, 4), 8u);
  ASSERT_EQ(word(b, 8), 2u);
  EXPECT_EQ(word(b, 10), 271);
  EXPECT_EQ(word(b, 12), 2);
  EXPECT_EQ(longWord(b, 14), 6u);
  EXPECT_EQ(word(b, 22), 272);
  const uint32_t linkEnd = 8 + 2 + 24 + 4;
  EXPECT_EQ(longWord(b, 8 + 2 + 24), 0u);
  // The values start four bytes after IFD0's link; there is no EXIF directory.
  EXPECT_EQ(longWord(b, 18), linkEnd + 4);
  EXPECT_EQ(std::string(b.begin() + linkEnd + 4, b.begin() + linkEnd + 10),
            std::string("Canon\0", 6));
  EXPECT_EQ(readBack(b), block("##EXIF", 271, "Canon") + block("##EXIF", 272, "EOS 5D"));
}

TEST(ExifBuilder, NumberFormsOfTheReader) {
  struct Case {
    std::string value;
    std::string raw;
  } cases[] = {{"1/250", "1/250"}, {"5", "5/1"},   {"0.004", "1/250"}, {"5.6", "28/5"},
               {"30.5", "61/2"},   {"nan", "0/0"}, {"0", "0/1"}};
  for (const Case &c : cases) {
    const Built built = build(block("##EXIF", 33434, c.value));
    ASSERT_EQ(built.status, 0) << c.value;
    EXPECT_NE(readBack(built.bytes).find(block("##EXIF", 33434, c.raw)), std::string::npos)
        << c.value;
  }
  const Built bias = build(block("##EXIF", 37380, "-0.33") + block("##GPS", 2, "48\r51\r30.5"));
  ASSERT_EQ(bias.status, 0);
  const std::string text = readBack(bias.bytes);
  EXPECT_NE(text.find(block("##EXIF", 37380, "-33/100")), std::string::npos) << text;
  EXPECT_NE(text.find(block("##GPS", 2, "48/1\r51/1\r61/2")), std::string::npos) << text;
  // GPS version and altitude reference as bytes.
  const Built gps = build(block("##GPS", 0, "2.2.0.0") + block("##GPS", 5, "1"));
  ASSERT_EQ(gps.status, 0);
  const std::string gpsText = readBack(gps.bytes);
  EXPECT_NE(gpsText.find(block("##GPS", 0, "2.2.0.0")), std::string::npos) << gpsText;
  EXPECT_NE(gpsText.find(block("##GPS", 5, "1")), std::string::npos) << gpsText;
  const Built above = build(block("##GPS", 5, "0"));
  EXPECT_NE(readBack(above.bytes).find(block("##GPS", 5, "0")), std::string::npos);
}

TEST(ExifBuilder, TagTableDecidesDirectories) {
  // The interoperability index needs "##INTEROP" somewhere in the text.
  const std::string index = block("##EXIF", 1, "R98");
  EXPECT_EQ(readBack(build(index + block("##EXIF", 271, "Canon")).bytes),
            block("##EXIF", 271, "Canon"));
  const std::string withInterop = readBack(build(index + "\r##interop note").bytes);
  EXPECT_NE(withInterop.find(block("##INTEROP", 1, "R98")), std::string::npos) << withInterop;
  // The maker note only when asked for.
  const std::string note = block("##EXIF", 37500, "maker bytes");
  EXPECT_EQ(build(note).bytes.size(), 8u + 6u + 4u);
  SetMetaDataRequest keep;
  keep.dropMakerNote = false;
  EXPECT_NE(readBack(build(note, keep).bytes).find(block("##EXIF", 37500, "maker bytes")),
            std::string::npos);
  // Unknown tags and pointer tags written by the builder itself are dropped.
  EXPECT_EQ(readBack(build(block("##EXIF", 50000, "x") + block("##EXIF", 34665, "99") +
                           block("##EXIF", 271, "A"))
                         .bytes),
            block("##EXIF", 271, "A"));
  EXPECT_TRUE(build("").bytes.empty());
}

// Entries come in ascending tag order whatever order the text gave, the pointers among them, and
// every value outside its entry starts at an even offset (TIFF 6.0 asks both of writers).
TEST(ExifBuilder, DirectoriesAreSortedByTagAndValuesStartOnWords) {
  const Built built =
      build(block("##EXIF", 41986, "1") + block("##EXIF", 33434, "1/8") +
            block("##EXIF", 272, "Model") + block("##EXIF", 271, "Maker") +
            block("##EXIF", 270, "odd text") + block("##GPS", 27, "GPS fix") + block("##GPS", 6, "35") +
            block("##GPS", 1, "N") + block("##INTEROP", 1, "R98") + block("##INTEROP", 2, "0100"));
  ASSERT_EQ(built.status, 0);
  const auto &b = built.bytes;
  const auto tagsAt = [&](uint32_t at) {
    std::vector<uint16_t> tags;
    for (uint32_t entry = 0; entry < word(b, at); ++entry) {
      const uint32_t field = at + 2 + 12 * entry;
      tags.push_back(word(b, field));
      // A value longer than four bytes lies outside the entry, on a word boundary.
      const uint32_t count = longWord(b, field + 4);
      const uint16_t type = word(b, field + 2);
      const uint32_t size = count * (type == 5 || type == 10 ? 8
                                     : type == 3             ? 2
                                     : type == 4             ? 4
                                                             : 1);
      if (size > 4) {
        EXPECT_EQ(longWord(b, field + 8) % 2, 0u) << "tag " << word(b, field);
      }
    }
    return tags;
  };
  const auto pointed = [&](uint16_t tag, uint32_t directory) {
    for (uint32_t entry = 0; entry < word(b, directory); ++entry)
      if (word(b, directory + 2 + 12 * entry) == tag)
        return longWord(b, directory + 2 + 12 * entry + 8);
    ADD_FAILURE() << "no pointer " << tag;
    return 0u;
  };
  EXPECT_EQ(tagsAt(8), (std::vector<uint16_t>{270, 271, 272, 34665, 34853}));
  const uint32_t exifAt = pointed(34665, 8);
  EXPECT_EQ(tagsAt(exifAt), (std::vector<uint16_t>{33434, 40965, 41986}));
  EXPECT_EQ(tagsAt(pointed(34853, 8)), (std::vector<uint16_t>{1, 6, 27}));
  EXPECT_EQ(tagsAt(pointed(40965, exifAt)), (std::vector<uint16_t>{1, 2}));
  const std::string text = readBack(b);
  for (const std::string &expected :
       {block("##EXIF", 270, "odd text"), block("##EXIF", 271, "Maker"), block("##EXIF", 272, "Model"),
        block("##GPS", 6, "35/1"), block("##GPS", 27, "GPS fix"), block("##INTEROP", 1, "R98")})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
}

TEST(ExifBuilder, Limits) {
  std::string many;
  for (int entry = 0; entry < 398; ++entry)
    many += block("##EXIF", 271, "A");
  EXPECT_EQ(build(many).status, 0);
  EXPECT_EQ(build(many + block("##EXIF", 271, "A")).status, kOutOfMemoryError);
  // Three UTF-8 bytes per character outgrow two bytes per character of room.
  std::string euros;
  for (int character = 0; character < 3000; ++character)
    euros += "€";
  EXPECT_EQ(build(block("##EXIF", 270, euros)).status, kOutOfMemoryError);
  // Windows texts are UTF-16, little-endian.
  const Built windows = build(block("##EXIF", 40092, "Hi"));
  EXPECT_NE(readBack(windows.bytes).find(block("##EXIF", 40092, "Hi")), std::string::npos);
}

} // namespace
