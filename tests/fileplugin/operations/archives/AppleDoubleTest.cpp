// The AppleDouble reader: what it takes from well-formed files, and that cut-off or lying
// offsets and lengths are left out instead of read past the data.
#include "fileplugin/operations/archives/AppleDouble.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using varnel::readAppleDouble;

// Overwrites four bytes in place, highest first, with shifts of 24, 16, 8 and 0. The string must
// already reach to offset + 4.
void putBig32(std::string &bytes, std::size_t offset, uint32_t value) {
  for (int index = 0; index < 4; ++index)
    bytes[offset + index] = static_cast<char>(value >> (24 - 8 * index));
}

void appendBig32(std::string &bytes, uint32_t value) {
  bytes.append(4, '\0');
  putBig32(bytes, bytes.size() - 4, value);
}

void appendBig16(std::string &bytes, uint16_t value) {
  bytes.push_back(static_cast<char>(value >> 8));
  bytes.push_back(static_cast<char>(value));
}

// A file as macOS writes it: Finder information with an attribute block, then the fork.
std::string appleDouble(const std::string &finderInfo, const std::string &fork,
                        const std::vector<std::pair<std::string, std::string>> &attributes) {
  // Without attributes the block stays empty, and the Finder information entry is exactly 32 bytes
  // long.
  std::string block;
  if (!attributes.empty()) {
    // The header takes 26 bytes and its two entries 12 each, which makes 50. The Finder
    // information adds 32 and the padding 2, so the block starts at 84.
    const std::size_t blockStart = 50 + 32 + 2;
    std::size_t entriesLength = 0;
    // An entry is 11 fixed bytes, the name and its zero, rounded up to a multiple of 4: "name"
    // takes 11 + 4 + 1 = 16. The sizes are needed first, because every value offset depends on
    // where the entries end.
    for (const auto &[name, value] : attributes)
      entriesLength += (11 + name.size() + 1 + 3) & ~std::size_t{3};
    const std::size_t dataStart = blockStart + 36 + entriesLength;
    std::string entries, data;
    for (const auto &[name, value] : attributes) {
      std::string entry;
      // Value offsets count from the start of the file, not of the block.
      appendBig32(entry, static_cast<uint32_t>(dataStart + data.size()));
      appendBig32(entry, static_cast<uint32_t>(value.size()));
      appendBig16(entry, 0);
      entry.push_back(static_cast<char>(name.size() + 1));
      entry += name;
      entry.push_back('\0');
      // The outer remainder gives no padding to an entry that is already aligned. The result must
      // agree with the rounding above, or dataStart would be wrong.
      entry.append((4 - entry.size() % 4) % 4, '\0');
      entries += entry;
      data += value;
    }
    block.append(2, '\0');
    appendBig32(block, 0x41545452);
    appendBig32(block, 0);
    appendBig32(block, static_cast<uint32_t>(dataStart + data.size()));
    appendBig32(block, static_cast<uint32_t>(dataStart));
    appendBig32(block, static_cast<uint32_t>(data.size()));
    block.append(12, '\0');
    appendBig16(block, 0);
    appendBig16(block, static_cast<uint16_t>(attributes.size()));
    block += entries + data;
  }
  std::string file;
  appendBig32(file, 0x00051607);
  appendBig32(file, 0x00020000);
  file.append(16, '\0');
  appendBig16(file, 2);
  appendBig32(file, 9);
  appendBig32(file, 50);
  // The first entry covers the Finder information and the attribute block together, so the fork
  // starts only after both.
  appendBig32(file, static_cast<uint32_t>(32 + block.size()));
  appendBig32(file, 2);
  appendBig32(file, static_cast<uint32_t>(50 + 32 + block.size()));
  appendBig32(file, static_cast<uint32_t>(fork.size()));
  std::string info = finderInfo;
  info.resize(32, '\0');
  return file + info + block + fork;
}

std::optional<varnel::AppleDoubleContents> read(const std::string &bytes) {
  return readAppleDouble(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
}

TEST(AppleDouble, ReadsFinderInformationForkAndAttributes) {
  const std::string fork(100, 'r');
  const auto contents =
      read(appleDouble("TEXTttxt", fork, {{"com.apple.quarantine", "q"}, {"a", "longer value"}}));
  ASSERT_TRUE(contents);
  ASSERT_TRUE(contents->finderInfo);
  EXPECT_EQ(contents->finderInfo->substr(0, 8), "TEXTttxt");
  // The entry is longer than this because the attributes follow inside it, but only the first 32
  // bytes count as Finder information.
  EXPECT_EQ(contents->finderInfo->size(), 32u);
  EXPECT_EQ(contents->resourceFork, fork);
  const std::vector<std::pair<std::string, std::string>> expected = {{"com.apple.quarantine", "q"},
                                                                     {"a", "longer value"}};
  EXPECT_EQ(contents->attributes, expected);
}

TEST(AppleDouble, RefusesOtherFilesAndSkipsWhatDoesNotFit) {
  const std::string good = appleDouble("TEXTttxt", "fork", {{"name", "value"}});
  EXPECT_FALSE(read(""));
  // 20 bytes end before the entry count at offset 24, so not even the header is complete.
  EXPECT_FALSE(read(good.substr(0, 20)));
  std::string otherMagic = good;
  otherMagic[3] = 0x00; // AppleSingle is not taken
  EXPECT_FALSE(read(otherMagic));

  struct Case {
    const char *what;
    std::size_t offset;
    uint32_t value;
    bool finderInfo, fork;
    std::size_t attributes;
  };
  // Entries start at 26 and hold an id, an offset at +4 and a length at +8. For the wrapping case
  // the entry is 32 + 59 = 91 bytes long; added to 0xFFFFFFFF in 32 bits that gives 90, which
  // would seem to fit into the 145 bytes. The attributes lie inside this entry and are lost with
  // it.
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
    // The count is only two bytes wide and the first entry's id follows at 26, so it is set by
    // hand and the value in the table is not used.
    if (item.offset == 24) {
      bytes[24] = static_cast<char>(0xFF);
      bytes[25] = static_cast<char>(0xFF);
    } else {
      putBig32(bytes, item.offset, item.value);
    }
    const auto contents = read(bytes);
    // A damaged entry costs only its own part; the file as a whole is still accepted.
    ASSERT_TRUE(contents) << item.what;
    EXPECT_EQ(contents->finderInfo.has_value(), item.finderInfo) << item.what;
    EXPECT_EQ(contents->resourceFork.has_value(), item.fork) << item.what;
    EXPECT_EQ(contents->attributes.size(), item.attributes) << item.what;
  }
  // Every shorter prefix is read without going past its end.
  for (std::size_t length = 0; length < good.size(); ++length)
    read(good.substr(0, length));
}

} // namespace
