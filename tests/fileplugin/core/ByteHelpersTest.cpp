// Byte comparison, search, hex forms, bounded copies and length-prefixed strings.
#include "fileplugin/core/ByteHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using namespace varnel;

TEST(ByteHelpers, CompareBytesUsesSignedBytesAndOptionalFolding) {
  struct Case {
    const char *first;
    const char *second;
    int64_t length;
    bool exact;
    int expected;
  };
  // Bytes compare as signed values: 0xE9 is -23 and so sorts before "e", which is 101. Folding
  // covers ASCII letters only, so "[" and "{" stay different although they lie 32 apart, as upper
  // and lower case do. A zero or negative length compares as equal.
  const Case cases[] = {
      {"abc", "abd", 3, true, -1}, {"abc", "abd", 2, true, 0},     {"abd", "abc", 3, true, 1},
      {"ABC", "abc", 3, false, 0}, {"ABC", "abc", 3, true, -1},    {"\xE9", "e", 1, true, -1},
      {"e", "\xE9", 1, true, 1},   {"x", "y", 0, true, 0},         {"x", "y", -4, true, 0},
      {"[", "{", 1, false, -1},    {"\xC9", "\xE9", 1, false, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(compareBytes(c.first, c.second, c.length, c.exact), c.expected)
        << c.first << " / " << c.second;
    // This form takes an unsigned length, in which -4 would turn into 4294967292 and read far past
    // the strings.
    if (c.length >= 0) {
      EXPECT_EQ(compareChars(c.first, c.second, static_cast<uint32_t>(c.length), c.exact),
                c.expected);
    }
  }
}

TEST(ByteHelpers, FindBytesCountsOverlappingOccurrences) {
  struct Case {
    std::string data;
    std::string pattern;
    int64_t start;
    int64_t occurrence;
    bool exact;
    int64_t expected;
  };
  // Occurrences count from 1, and 0 acts like 1. In "aaaa" the pattern "aa" is found at 0, 1 and
  // 2, so a fourth is missing. An empty pattern matches at each position including the end: from 1
  // in "abc" that is 1, 2 and 3. A negative start finds nothing.
  const Case cases[] = {
      {"%PDF-1.4 ...", "%PDF-", 0, 1, true, 0},
      {"aaaa", "aa", 0, 2, true, 1},
      {"aaaa", "aa", 0, 3, true, 2},
      {"aaaa", "aa", 0, 4, true, -1},
      {"aaaa", "aa", 0, 0, true, 0},
      {"xxABxab", "ab", 0, 1, false, 2},
      {"xxABxab", "ab", 0, 1, true, 5},
      {"xxABxab", "ab", 3, 1, false, 5},
      {"abc", "abcd", 0, 1, true, -1},
      {"abc", "bc", 2, 1, true, -1},
      {"abc", "", 1, 1, true, 1},
      {"abc", "", 1, 3, true, 3},
      {"abc", "", 1, 4, true, -1},
      {"abc", "a", -1, 1, true, -1},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(findBytes(c.data.data(), static_cast<int64_t>(c.data.size()), c.pattern.data(),
                        static_cast<int64_t>(c.pattern.size()), c.start, c.occurrence, c.exact),
              c.expected)
        << c.data << " / " << c.pattern << " from " << c.start << " n=" << c.occurrence;
  }
}

TEST(ByteHelpers, FindBytesAtReportsPositionOrZero) {
  const char data[] = "header MAGIC tail MAGIC";
  uint32_t position = 99;
  // The words start at 7 and 18, so the second one is reported at 18.
  EXPECT_TRUE(findBytesAt(data, 23, "magic", 5, 0, 2, false, &position));
  EXPECT_EQ(position, 18u);
  position = 99;
  // From 20 only three bytes remain for a pattern of five. The failure resets the position to 0,
  // which could also be a real match, so the returned flag decides.
  EXPECT_FALSE(findBytesAt(data, 23, "MAGIC", 5, 20, 1, true, &position));
  EXPECT_EQ(position, 0u);
  EXPECT_FALSE(findBytesAt(data, 23, "magic", 5, 0, 1, true, &position));
  EXPECT_EQ(position, 0u);
}

TEST(ByteHelpers, HexStringsStopAtTheOutputSize) {
  const unsigned char bytes[] = {0x01, 0xAB, 0xFF};
  struct Case {
    const char *separator;
    std::size_t outputSize;
    std::size_t count;
    const char *expected;
  };
  // The size includes the terminator, and a pair of digits is not split. Size 4 therefore gives
  // "01:", with the separator but not the next pair, and size 2 gives an empty string.
  const Case cases[] = {
      {":", 100, 3, "01:ab:ff"}, {"", 100, 3, "01abff"}, {":", 6, 3, "01:ab"},
      {":", 3, 3, "01"},         {":", 4, 3, "01:"},     {":", 2, 3, ""},
      {":", 100, 0, ""},         {"--", 7, 3, "01--ab"}, {"", 7, 3, "01abff"},
  };
  for (const auto &c : cases) {
    char output[128];
    // The filler would expose a missing terminator.
    std::memset(output, 'Z', sizeof output);
    bytesToHexString(bytes, c.count, c.separator, c.outputSize, output);
    EXPECT_STREQ(output, c.expected) << "size " << c.outputSize << " sep " << c.separator;
    EXPECT_LT(std::strlen(output), c.outputSize);
  }
  char untouched = 'Z';
  // With size 0 there is no room even for a terminator, so nothing is written.
  bytesToHexString(bytes, 3, ":", 0, &untouched);
  EXPECT_EQ(untouched, 'Z');
}

TEST(ByteHelpers, BoundedCopiesAndAppends) {
  char buffer[10] = "abcd";
  appendCStringBounded("efgh", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abcdefgh");
  char refused[10] = "abcd";
  // An append that is refused leaves the buffer as it was, without a partial copy.
  appendCStringBounded("efghi", refused, sizeof refused);
  EXPECT_STREQ(refused, "abcd");

  char small[4];
  copyCStringTruncated("abcdef", small, sizeof small);
  EXPECT_STREQ(small, "abc");
  copyBytesToCString("xy\0z", 4, small, sizeof small);
  // Comparing four bytes looks past the embedded zero, where a string comparison would stop; the
  // "z" gave way to the terminator.
  EXPECT_EQ(std::memcmp(small, "xy\0", 4), 0);
  char untouched = 'Q';
  copyBytesToCString("xy", 2, &untouched, 0);
  EXPECT_EQ(untouched, 'Q');

  char overlap[16] = "0123456789";
  // The source comes first. The ranges overlap, and a plain forward copy would repeat "01" instead
  // of moving "01234".
  moveBytes(overlap, overlap + 2, 5);
  EXPECT_STREQ(overlap, "0101234789");
  copyBytes(overlap + 2, overlap, 3);
  EXPECT_STREQ(overlap, "0121234789");
  moveBytes(overlap, overlap + 1, -3);
  EXPECT_STREQ(overlap, "0121234789");
}

TEST(ByteHelpers, LengthPrefixedStrings) {
  unsigned char out[256];
  cToPascalString("", out);
  EXPECT_EQ(out[0], 0);
  cToPascalString("Volume", out);
  EXPECT_EQ(out[0], 6);
  EXPECT_EQ(std::memcmp(out + 1, "Volume", 6), 0);
  // The length byte can say 255 at most, so 300 characters are cut; with that byte they fill the
  // 256-byte buffer exactly.
  const std::string longName(300, 'n');
  cToPascalString(longName.c_str(), out);
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(out + 1), 255), std::string(255, 'n'));

  unsigned char inPlace[16] = "Disk";
  // The characters move up by one to make room for the length, using the byte that held the
  // terminator.
  cToPascalInPlace(inPlace);
  EXPECT_EQ(inPlace[0], 4);
  EXPECT_EQ(std::memcmp(inPlace + 1, "Disk", 4), 0);
}

TEST(ByteHelpers, SmallConversions) {
  EXPECT_EQ(asciiToLower('Q'), 'q');
  EXPECT_EQ(asciiToLower('q'), 'q');
  EXPECT_EQ(asciiToLower(0xC9), 0xC9);
  EXPECT_EQ(makeFourCharCode('J', 'P', 'E', 'G'), 0x4A504547u);
  EXPECT_EQ(makeFourCharCode(0xFF, 0, 0, 1), 0xFF000001u);
  // These values assume a little-endian host: big-endian input is swapped and little-endian input
  // stays as it is.
  EXPECT_EQ(bigToHost32(0x01020304u), 0x04030201u);
  EXPECT_EQ(littleToHost32(0x01020304u), 0x01020304u);
  EXPECT_EQ(littleToHost16(0x0102u), 0x0102u);

  int32_t value = 0;
  parseInt(" -42x", &value);
  EXPECT_EQ(value, -42);
  // This is 2^32 + 1, of which the low 32 bits are kept.
  parseInt("4294967297", &value);
  EXPECT_EQ(value, 1);

  char text[32];
  struct Case {
    double value;
    const char *expected;
  };
  // Six significant digits are kept, so 1000000 already switches to an exponent.
  const Case cases[] = {{0.5, "0.5"},          {100000, "100000"},    {1000000, "1e+06"},
                        {1.0 / 3, "0.333333"}, {-2.5e-7, "-2.5e-07"}, {0, "0"}};
  for (const auto &c : cases) {
    EXPECT_EQ(formatDouble(text, c.value), static_cast<int>(std::strlen(c.expected)));
    EXPECT_STREQ(text, c.expected);
  }
}

} // namespace
