// The EXIF walk over blocks built here in both byte orders: the text form of every TIFF type, the
// tag-specific rules, corrupt entries and broken structures.
#include "fileplugin/media/metadata/ExifText.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/media/metadata/MetadataBlocks.h"
#include "host/sdk/HostValues.h"
#include "tests/fileplugin/media/MediaTestSupport.h"
#include "tests/fileplugin/media/metadata/ExifBlockBuilder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace varnel;
using namespace media_test;

constexpr int32_t kUtf8 = 1;
constexpr int32_t kMacRoman = 4;

struct Walked {
  int32_t status = 0;
  std::string text;
};

// Runs the walk on a block in memory and keeps status and text together, since some failures still
// leave text behind.
Walked walk(const std::string &block, MetaDataRequest request, int32_t encoding = kUtf8) {
  tbx::TextUniquePtr text;
  Walked walked;
  walked.status =
      appendExifTextFromBlock(reinterpret_cast<const uint8_t *>(block.data()),
                              static_cast<uint32_t>(block.size()), request, encoding, *text);
  walked.text = tbx_host::textToUtf8(*text);
  return walked;
}

// Reads the printed text back into tag numbers and values for one section. The tests look values
// up with at(), so a missing block fails by an exception; absence is checked with contains().
std::map<int32_t, std::string> blocksOf(const std::string &utf8, const char *section) {
  tbx::TextUniquePtr text;
  tbx_host::assignUtf8(*text, utf8);
  std::map<int32_t, std::string> blocks;
  int32_t number = 0;
  tbx::TextUniquePtr value;
  uint32_t length = 0;
  while (parseMetadataBlocks(*text, section, &number, *value, &length))
    blocks[number] = tbx_host::textToUtf8(*value);
  return blocks;
}

// The fields are, in order, the EXIF sections, the GPS section and raw values.
const MetaDataRequest kExif{true, false, false};
const MetaDataRequest kRawExif{true, false, true};
const MetaDataRequest kEverything{true, true, false};
const MetaDataRequest kGpsOnly{false, true, false};

// One block with a sample of each type and special tag, in all four directories. Strings with
// embedded NULs are given with their length, which also becomes the entry's count.
ExifDirectories typeSamples() {
  ExifDirectories directories;
  directories.ifd0 = {
      {258, shorts({8, 8, 8})},
      {271, bytesOf(2, std::string("Canon\0", 6))},
      {270, bytesOf(2, std::string("Caf\xC3\xA9 au lait\0", 15))},
      {256, longs({4000000000u})},
      {282, rationals({{72, 1}})},
      {40092, bytesOf(1, std::string("H\0i\0\0\0", 6))},
      {50000, bytesOf(6, "\xFE")},
      {50001, shorts({0xFFFE}, 8)},
      {50002, longs({0xFFFFFFFEu}, 9)},
      {50003, floatValue(1.5f)},
      {50004, doubleValue(-2.25)},
      {50005, bytesOf(1, "AB")},
  };
  // The terms cast from -1 are stored as FFFFFFFF and read as signed under type 10, so 37380 holds
  // -1/3, 1/0, -1/0 and 0/0. The last entry has type 0 and no data, for the text of an unknown
  // type.
  directories.exif = {
      {33434, rationals({{1, 250}})},
      {33437, rationals({{0, 0}})},
      {37380,
       rationals({{static_cast<uint32_t>(-1), 3}, {1, 0}, {static_cast<uint32_t>(-1), 0}, {0, 0}},
                 10)},
      {36864, bytesOf(7, "0230")},
      {37510, bytesOf(7, "Hello there")},
      {50010, bytesOf(0, "")},
  };
  directories.interop = {{1, bytesOf(2, std::string("R98\0", 4))}, {2, bytesOf(7, "0100")}};
  // Latitude is stored as 48/1, 51/1 and 3000/100, so the last component has to be divided out to
  // give 30.
  directories.gps = {
      {0, bytesOf(1, std::string("\x02\x02\x00\x00", 4))},
      {2, rationals({{48, 1}, {51, 1}, {3000, 100}})},
      {5, bytesOf(1, std::string("\x01", 1))},
      {6, rationals({{12345, 100}})},
  };
  return directories;
}

TEST(ExifText, TypeRulesInBothByteOrders) {
  const Walked little = walk(buildExifBlock(typeSamples(), true), kEverything);
  const Walked big = walk(buildExifBlock(typeSamples(), false), kEverything);
  ASSERT_EQ(little.status, 0);
  // With both texts equal, the checks below need to read only one of them.
  EXPECT_EQ(little.text, big.text);

  const std::map<int32_t, std::string> exif = blocksOf(little.text, "##EXIF");
  // Three SHORTs are stored, but only the first is printed.
  EXPECT_EQ(exif.at(258), "8");
  EXPECT_EQ(exif.at(271), "Canon");
  EXPECT_EQ(exif.at(270), "Café au lait");
  EXPECT_EQ(exif.at(256), "4000000000");
  EXPECT_EQ(exif.at(282), "72");
  EXPECT_EQ(exif.at(40092), "Hi");
  // The byte FE is 254 unsigned and 254 - 256 = -2 signed. The next two tags check the same for 16
  // and 32 bits.
  EXPECT_EQ(exif.at(50000), "-2");
  EXPECT_EQ(exif.at(50001), "-2");
  EXPECT_EQ(exif.at(50002), "-2");
  EXPECT_EQ(exif.at(50003), "1.5");
  EXPECT_EQ(exif.at(50004), "-2.25");
  // BYTE values print as characters, not as numbers.
  EXPECT_EQ(exif.at(50005), "AB");
  EXPECT_EQ(exif.at(33434), "0.004");
  EXPECT_EQ(exif.at(33437), "nan");
  // Each component stands on its own line, with six significant digits. A zero denominator gives
  // an infinity with the sign of the numerator, and 0/0 gives nan.
  EXPECT_EQ(exif.at(37380), "-0.333333\rinf\r-inf\rnan");
  EXPECT_EQ(exif.at(36864), "0230");
  EXPECT_EQ(exif.at(37510), "Hello there");
  EXPECT_EQ(exif.at(50010), "???unknown???");
  // Pointer tags print like any LONG: the directory's offset.
  EXPECT_EQ(exif.at(34665).find_first_not_of("0123456789"), std::string::npos);
  const std::map<int32_t, std::string> interop = blocksOf(little.text, "##INTEROP");
  EXPECT_EQ(interop.at(1), "R98");
  EXPECT_EQ(interop.at(2), "0100");
  const std::map<int32_t, std::string> gps = blocksOf(little.text, "##GPS");
  EXPECT_EQ(gps.at(0), "2.2.0.0");
  EXPECT_EQ(gps.at(2), "48\r51\r30");
  EXPECT_EQ(gps.at(5), "1");
  EXPECT_EQ(gps.at(6), "123.45");
  // The blocks stand in the order of the walk: IFD0, EXIF, interoperability, GPS.
  EXPECT_EQ(little.text.rfind("\r##EXIF 258\r8\r##END 258", 0), 0u);
  // A missing interoperability block fails here too, because npos is larger than every position.
  EXPECT_LT(little.text.find("##INTEROP 1"), little.text.find("##GPS 0"));
}

TEST(ExifText, RawRationalsAndTheRequestedSections) {
  const std::string block = buildExifBlock(typeSamples(), false);
  const Walked raw = walk(block, kRawExif);
  ASSERT_EQ(raw.status, 0);
  const std::map<int32_t, std::string> exif = blocksOf(raw.text, "##EXIF");
  EXPECT_EQ(exif.at(33434), "1/250");
  EXPECT_EQ(exif.at(33437), "0/0");
  // Raw fractions are neither reduced nor divided, so zero denominators stay visible.
  EXPECT_EQ(exif.at(37380), "-1/3\r1/0\r-1/0\r0/0");
  EXPECT_EQ(raw.text.find("##GPS"), std::string::npos);

  const Walked gpsOnly = walk(block, kGpsOnly);
  ASSERT_EQ(gpsOnly.status, 0);
  EXPECT_EQ(gpsOnly.text.find("##EXIF"), std::string::npos);
  EXPECT_EQ(blocksOf(gpsOnly.text, "##GPS").at(0), "2.2.0.0");
  // A request with no section set gives no text at all.
  EXPECT_EQ(walk(block, MetaDataRequest{}).text, "");
}

TEST(ExifText, NumbersIgnoreAGermanLocale) {
  tbx_test::ScratchEnvironment scratch;
  // Taken before the locale is switched, so it shows the form with decimal points.
  const std::string expected = walk(buildExifBlock(typeSamples(), true), kEverything).text;
  const GermanLocale german(scratch);
  // If the locale could not be set, the comparison below would pass without testing anything.
  ASSERT_TRUE(german.active());
  const Walked walked = walk(buildExifBlock(typeSamples(), true), kEverything);
  EXPECT_EQ(walked.text, expected);
  // 1/250 would read "0,004" if the numbers were formatted with the locale's decimal comma.
  EXPECT_EQ(walked.text.find("0,004"), std::string::npos);
}

TEST(ExifText, TextEncodings) {
  ExifDirectories directories;
  // E9 opens a three-byte sequence in UTF-8, but a NUL follows, so the text is invalid there.
  directories.ifd0 = {{270, bytesOf(2, std::string("Caf\xE9\0", 5))}};
  Walked latin = walk(buildExifBlock(directories, true), kExif, kUtf8);
  // The error status does not suppress the block: the text is still printed, with a marker in
  // front.
  EXPECT_EQ(latin.status, kInvalidUtf8Error);
  // The native encoding is Mac OS Roman: 0xE9 is "È" there.
  EXPECT_EQ(blocksOf(latin.text, "##EXIF").at(270),
            "<INVALID UTF8; trying native encoding>Caf\xC3\x88");
  // The same bytes under the native encoding are valid, so there is neither a marker nor an error.
  Walked roman = walk(buildExifBlock(directories, true), kExif, kMacRoman);
  EXPECT_EQ(roman.status, 0);
  EXPECT_EQ(blocksOf(roman.text, "##EXIF").at(270), "Caf\xC3\x88");

  // UNDEFINED with raw EXIF under UTF-8 decodes natively.
  ExifDirectories undefined;
  undefined.ifd0 = {{37510, bytesOf(7, "M\x8Anchen text")}};
  const Walked native = walk(buildExifBlock(undefined, true), kRawExif, kUtf8);
  EXPECT_EQ(blocksOf(native.text, "##EXIF").at(37510), "M\xC3\xA4nchen text");
  // Without the raw flag the same bytes give an empty value, though the block itself is still
  // there.
  const Walked plain = walk(buildExifBlock(undefined, true), kExif, kUtf8);
  EXPECT_EQ(blocksOf(plain.text, "##EXIF").at(37510), "");
}

TEST(ExifText, CorruptEntries) {
  ExifDirectories directories;
  directories.ifd0 = {{271, bytesOf(2, std::string("Canon\0", 6))}};
  // Type 13 is one the walk rejects. The entry stands between two good ones, so the test can see
  // where the walk stops.
  directories.exif = {{33434, rationals({{1, 250}})},
                      {40000, ExifValue(13, 1, [](bool) { return std::string(4, '\0'); })},
                      {33437, rationals({{28, 10}})}};
  const Walked walked = walk(buildExifBlock(directories, true), kExif);
  EXPECT_EQ(walked.status, 0);
  const std::map<int32_t, std::string> exif = blocksOf(walked.text, "##EXIF");
  EXPECT_EQ(exif.at(40000), "<CORRUPT EXIF TAG>");
  EXPECT_FALSE(exif.contains(33437)) << "the walk of the EXIF directory stops at a corrupt entry";

  // With no other directories buildExifBlock adds no pointer tags, so the corrupt entry really is
  // the last in IFD0.
  ExifDirectories lastInIfd0;
  lastInIfd0.ifd0 = {{271, bytesOf(2, std::string("Canon\0", 6))},
                     {40000, ExifValue(13, 1, [](bool) { return std::string(4, '\0'); })}};
  EXPECT_EQ(walk(buildExifBlock(lastInIfd0, false), kExif).status, kCorruptExifEntryError);
  // Not the last one: IFD0's walk goes on and its last entry decides.
  std::swap(lastInIfd0.ifd0[0], lastInIfd0.ifd0[1]);
  EXPECT_EQ(walk(buildExifBlock(lastInIfd0, false), kExif).status, 0);

  // A value offset beyond the block.
  std::string block = buildExifBlock(typeSamples(), true);
  ExifDirectories far;
  // 16 bytes do not fit into the entry, so it holds an offset that can be spoiled.
  far.ifd0 = {{271, bytesOf(2, "Long enough text")}};
  std::string farBlock = buildExifBlock(far, true);
  // The entry starts at 8 + 2 = 10 and its offset field 8 bytes further on, at 18 to 21. Changing
  // the lowest and highest byte turns the offset 26 into 0x7F00007F, far past the end.
  farBlock[8 + 2 + 8] = '\x7F'; // the value offset's low byte
  farBlock[8 + 2 + 11] = '\x7F';
  const Walked beyond = walk(farBlock, kExif);
  EXPECT_EQ(beyond.status, kCorruptExifEntryError);
  EXPECT_EQ(blocksOf(beyond.text, "##EXIF").at(271), "<CORRUPT EXIF TAG>");
}

TEST(ExifText, BrokenStructuresGiveMinus302) {
  ExifDirectories directories;
  directories.ifd0 = {{271, bytesOf(2, std::string("Canon\0", 6))}};
  directories.exif = {{33434, rationals({{1, 250}})}};
  const std::string good = buildExifBlock(directories, true);
  // The intact block must pass first, so that each failure below comes from its one change.
  ASSERT_EQ(walk(good, kExif).status, 0);
  // Overwrites bytes in place in a copy. The length stays the same, so all other offsets in the
  // block remain valid.
  const auto changed = [&](std::size_t at, std::string bytes) {
    std::string block = good;
    block.replace(at, bytes.size(), bytes);
    return block;
  };
  // Header 8, count 2, two entries of 12 (tag 271 and the added pointer), next offset 4 and
  // "Canon\0" 6 make 44. This follows the layout of buildExifBlock and has to change with the
  // entries of IFD0 above.
  const uint32_t exifAt = 8 + 2 + 2 * 12 + 4 + 6;
  // The cases go from the header through IFD0 to the EXIF directory. The pointer is the second
  // entry of IFD0, so its offset field lies at 8 + 2 + 12 + 8 = 30. The counts 200 and 300 call
  // for far more 12-byte entries than the block can hold.
  const struct {
    const char *what;
    std::string block;
  } cases[] = {
      {"shorter than a header", good.substr(0, 7)},
      {"byte order XX", changed(0, "XX")},
      {"magic 41", changed(2, std::string("\x29\0", 2))},
      {"IFD0 offset 7", changed(4, std::string("\x07\0\0\0", 4))},
      {"IFD0 offset beyond the length", changed(4, longWord(9999, true))},
      {"IFD0 offset at the length", changed(4, longWord(static_cast<uint32_t>(good.size()), true))},
      {"empty IFD0", changed(8, std::string("\0\0", 2))},
      {"EXIF directory at the end",
       changed(8 + 2 + 12 + 8, longWord(static_cast<uint32_t>(good.size()), true))},
      {"entry table past the end", changed(8, word(200, true))},
      {"EXIF entry table past the end", changed(exifAt, word(300, true))},
  };
  for (const auto &c : cases)
    EXPECT_EQ(walk(c.block, kEverything).status, kConversionEmptyError) << c.what;
}

TEST(ExifText, ReadsTheBlockFromAnOpenRecord) {
  const std::string block = buildExifBlock(typeSamples(), false);
  tbx_test::ScratchEnvironment scratch;
  const std::filesystem::path file = scratch.root() / "block.tif";
  // Four bytes stand before the block, so offsets resolve only if they count from the start of the
  // block and not of the file.
  tbx_test::writeFile(file, "head" + block);
  RecordHolder record(file);
  ASSERT_EQ(openSpecForRead(record.get(), kReadPermission), 0);
  // The block is read from the record's current position, so the seek past "head" has to come
  // first.
  ASSERT_EQ(seekSpecFile(record.get(), kSeekFromStart, 4), 0);
  tbx::TextUniquePtr text;
  EXPECT_EQ(
      appendExifText(record.get(), kEverything, static_cast<uint32_t>(block.size()), kUtf8, *text),
      0);
  EXPECT_EQ(tbx_host::textToUtf8(*text), walk(block, kEverything).text);
  // A short read.
  ASSERT_EQ(seekSpecFile(record.get(), kSeekFromStart, 4), 0);
  tbx::TextUniquePtr cut;
  // One byte more than the file has left after the seek, so the block cannot be read in full.
  EXPECT_EQ(appendExifText(record.get(), kEverything, static_cast<uint32_t>(block.size()) + 1,
                           kUtf8, *cut),
            kConversionEmptyError);
}

} // namespace
