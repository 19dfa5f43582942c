// AppleDouble files: what the reader takes from well-formed files, that cut-off or lying offsets
// and lengths are left out instead of read past the data, and that the writer writes what macOS
// writes, which the reader gives back.
#include <CoreServices/AppleDouble.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Overwrites four bytes in place, highest byte first, as AppleDouble stores its numbers:
// 0x0000FFFF becomes 00 00 FF FF. The string must already reach offset + 4, since nothing here
// makes it longer.
void putBig32(std::string &bytes, std::size_t offset, uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[offset + index] = static_cast<char>(value >> (24 - 8 * index));
}

TBXAppleDoubleContents
contentsOf(const std::string &finderInfo, const std::string &fork,
           const std::vector<std::pair<std::string, std::string>> &attributes) {
  // Both optional parts are always set, even from empty strings. An empty fork is therefore
  // written as a present part of length 0, and the round trip expects it back as present and
  // empty, not as absent. The Finder information is padded with zeros to its fixed 32 bytes, so
  // "TEXTttxt" gets 24 of them.
  TBXAppleDoubleContents contents;
  contents.finderInfo = finderInfo;
  contents.finderInfo->resize(32, '\0');
  contents.resourceFork = fork;
  contents.attributes = attributes;
  return contents;
}

// A file as macOS writes it: Finder information with an attribute block, then the fork.
std::string appleDouble(const std::string &finderInfo, const std::string &fork,
                        const std::vector<std::pair<std::string, std::string>> &attributes) {
  return TBXWriteAppleDouble(contentsOf(finderInfo, fork, attributes));
}

std::optional<TBXAppleDoubleContents> read(const std::string &bytes) {
  return TBXReadAppleDouble(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

TEST(AppleDouble, ReadsFinderInformationForkAndAttributes) {
  const std::string fork(100, 'r');
  const auto contents =
      read(appleDouble("TEXTttxt", fork, {{"com.apple.quarantine", "q"}, {"a", "longer value"}}));
  ASSERT_TRUE(contents);
  ASSERT_TRUE(contents->finderInfo);
  EXPECT_EQ(contents->finderInfo->substr(0, 8), "TEXTttxt");
  EXPECT_EQ(contents->finderInfo->size(), 32u);
  EXPECT_EQ(contents->resourceFork, fork);
  const std::vector<std::pair<std::string, std::string>> expected = {{"com.apple.quarantine", "q"},
                                                                     {"a", "longer value"}};
  EXPECT_EQ(contents->attributes, expected);
}

TEST(AppleDouble, RefusesOtherFilesAndSkipsWhatDoesNotFit) {
  const std::string good = appleDouble("TEXTttxt", "fork", {{"name", "value"}});
  EXPECT_FALSE(read(""));
  // Twenty bytes end inside the filler, before the entry count at offset 24, so the header itself
  // is incomplete and nothing is returned.
  EXPECT_FALSE(read(good.substr(0, 20)));
  std::string otherMagic = good;
  otherMagic[3] = 0x00; // AppleSingle is not taken
  EXPECT_FALSE(read(otherMagic));

  // One damaged number and what must survive it: offset is where the value is written into the
  // good file, the flags tell whether each part is still present, and attributes is how many are
  // still read.
  struct Case {
    const char *what;
    std::size_t offset;
    uint32_t value;
    bool finderInfo, fork;
    std::size_t attributes;
  };
  // The header takes 26 bytes and each table entry 12: an id, an offset and a length of four bytes
  // each. The Finder entry's offset is thus at 30, the fork's offset at 42 and its length at 46.
  // The attribute block starts at 84, after the 32 bytes of Finder information and two of padding.
  // The attributes lie inside the Finder entry, so a bad offset there loses both, while a bad fork
  // entry loses the fork alone.
  const Case cases[] = {
      {"fork length past the end", 26 + 12 + 8, 0xFFFFFFF0, true, false, 1},
      {"fork offset past the end", 26 + 12 + 4, 0xFFFFFFFF, true, false, 1},
      {"info entry wrapping around", 26 + 4, 0xFFFFFFFF, false, true, 0},
      {"entry count beyond the table", 24, 0xFFFF0000, true, true, 1},
      {"attribute value past the end", 84 + 36, 0x7FFFFFFF, true, true, 0},
      {"attribute count too large", 84 + 32, 0x0000FFFF, true, true, 1},
  };
  for (const Case &item : cases) {
    std::string bytes = good;
    // The entry count is two bytes wide. A four-byte write at 24 would also overwrite the start of
    // the first entry's id at 26, so this case sets just the two count bytes.
    if (item.offset == 24) {
      bytes[24] = static_cast<char>(0xFF);
      bytes[25] = static_cast<char>(0xFF);
    } else {
      putBig32(bytes, item.offset, item.value);
    }
    const auto contents = read(bytes);
    // A damaged entry costs its own part and not the whole file, so the reader must still return
    // contents in each of these cases.
    ASSERT_TRUE(contents) << item.what;
    EXPECT_EQ(contents->finderInfo.has_value(), item.finderInfo) << item.what;
    EXPECT_EQ(contents->resourceFork.has_value(), item.fork) << item.what;
    EXPECT_EQ(contents->attributes.size(), item.attributes) << item.what;
  }
  // Every shorter prefix is read without going past its end.
  for (std::size_t length = 0; length < good.size(); ++length)
    read(good.substr(0, length));
}

TEST(AppleDouble, WritesWhatMacOSWritesAndReadsItBack) {
  // The fuzzer's seeds, made by its make-corpus script as macOS writes these files.
  struct Case {
    const char *seed;
    std::string finderInfo, fork;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // The bytes 0 to 99 include a zero byte, so a fork handled as a C string would come back cut off
  // at its start.
  std::string counting;
  for (int byte = 0; byte < 100; ++byte)
    counting.push_back(static_cast<char>(byte));
  const Case cases[] = {
      {"finder-info", "TEXTttxt", "", {}},
      {"fork", "TEXTttxt", counting, {}},
      {"attributes",
       "",
       "",
       {{"com.apple.quarantine", "0081;5f;Safari;"}, {"com.example.note", std::string(40, 'x')}}},
      {"everything",
       "APPLmine" + std::string(24, '\x01'),
       "fork bytes",
       {{"a", ""}, {"com.apple.metadata:kMDItemWhereFroms", "bplist00"}}},
  };
  for (const Case &item : cases) {
    SCOPED_TRACE(item.seed);
    std::ifstream seed(std::string(TBX_SOURCE_DIR) + "/fuzz/apple_double/corpus/" + item.seed,
                       std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration. A seed that cannot be opened gives an empty string, which the next check
    // catches.
    const std::string expected((std::istreambuf_iterator<char>(seed)),
                               std::istreambuf_iterator<char>());
    ASSERT_FALSE(expected.empty());
    const TBXAppleDoubleContents contents = contentsOf(item.finderInfo, item.fork, item.attributes);
    const std::string written = TBXWriteAppleDouble(contents);
    // The same bytes but for the filler, which macOS fills with its name.
    EXPECT_EQ(written.substr(8, 16), "Mac OS X        ");
    // The filler takes bytes 8 to 23, so both sides are compared without those 16 bytes.
    EXPECT_EQ(written.substr(0, 8) + written.substr(24),
              expected.substr(0, 8) + expected.substr(24));
    const auto back = read(written);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->finderInfo, contents.finderInfo);
    EXPECT_EQ(back->resourceFork, contents.resourceFork);
    EXPECT_EQ(back->attributes, contents.attributes);
  }
}

} // namespace
