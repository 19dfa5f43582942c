// Host version parsing, characters, exact 64-bit numbers and the choice of a container's stream.
#include "fileplugin/core/HostServices.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

using namespace varnel;
using fileplugin_test::makeText;

// The answer packs the version as major times 1000, minor times 100 and the number after "v" times
// 10: 21.1v3 gives 21000 + 100 + 30 = 21130. A second dotted number is dropped, so 19.4.2 gives
// 19400. Text without a product name before the number, or a major version of 0, gives 0.
TEST(HostServices, HostVersion) {
  const std::pair<std::u16string, int32_t> cases[] = {
      {u"Tabrix Pro 12.0v5", 12050},
      {u"Tabrix 19.4.2", 19400},
      {u"Tabrix v20", 0},
      {u"12.0v5", 0},
      {u"", 0},
      {u" 12.0v5", 0},
      {u"Tabrix Server 21.1v3", 21130},
      {u"Tabrix 7", 7000},
      {u"Tabrix \u00E912.0", 0},
      {u"Tabrix 0.5v1", 0},
  };
  for (const auto &[text, expected] : cases) {
    // The parser gets a bare pointer and no length, so the zero that c_str() puts after the text
    // is what ends it.
    std::u16string terminated = text;
    EXPECT_EQ(parseHostVersion(reinterpret_cast<const uint16_t *>(terminated.c_str())), expected)
        << std::string(text.begin(), text.end());
  }
  EXPECT_EQ(parseHostVersion(nullptr), 0);
}

TEST(HostServices, CharactersAndColons) {
  auto path = makeText(u"Disk:Folder:File");
  EXPECT_EQ(findLastColon(*path), 11u);
  EXPECT_EQ(getUniCharAt(*path, 4), u':');
  auto plain = makeText(u"File");
  // Without a colon the answer is the largest 32-bit value, so a caller has to test for it before
  // using it as an index.
  EXPECT_EQ(findLastColon(*plain), 0xFFFFFFFFu);
}

TEST(HostServices, ExactSixtyFourBitNumbers) {
  // The values sit on both sides of the 32-bit limits. 123456789012345678 would change on a trip
  // through a double, and INT64_MIN has no positive counterpart, so a conversion that negates
  // first would overflow.
  const int64_t values[] = {0,          1,           -1,           2147483647,
                            2147483648, -2147483647, -2147483648,  -2147483649,
                            4294967295, 4294967296,  -4294967296,  123456789012345678,
                            INT64_MAX,  INT64_MIN,   INT64_MIN + 1};
  for (int64_t value : values) {
    // 99 is not among the values, so a conversion that left the number untouched would fail.
    tbx::FixPtUniquePtr number(99, 16);
    int64ToFixPtCompat(value, *number);
    EXPECT_EQ(number->AsLong64(), value);
  }
}

// Streams are added in the order given, so a stream's place in the list is the index the tests
// expect. Each type must have four characters, which is why "PDF " carries a space.
tbx::BinaryDataUniquePtr
containerOf(const std::vector<std::pair<const char *, std::string>> &streams) {
  tbx::BinaryDataUniquePtr container;
  for (const auto &[type, bytes] : streams) {
    tbx::QuadCharUniquePtr code(type[0], type[1], type[2], type[3]);
    container->Add(*code, static_cast<uint32_t>(bytes.size()), bytes.data());
  }
  return container;
}

TEST(HostServices, ExportStreamChoice) {
  struct Case {
    std::vector<std::pair<const char *, std::string>> streams;
    int32_t expected;
  };
  // FNAM and SIZE are never chosen, and -1 means nothing is left. A MAIN stream names the
  // preferred type backwards with a closing zero, five bytes in all: "fGNP" plus zero picks PNGf
  // at 0. With four bytes, or when it names the absent JPEG, the ordinary choice falls on TIFF at
  // 2.
  const Case cases[] = {
      {{{"FNAM", "x"}, {"JPEG", "j"}, {"SIZE", "s"}}, 1},
      {{{"JPEG", "j"}, {"PDF ", "p"}}, 1},
      {{{"FNAM", "x"}, {"SIZE", "s"}}, -1},
      {{}, -1},
      {{{"snd ", "a"}, {"ZLIB", "z"}, {"XYZW", "q"}}, 1},
      {{{"XYZW", "q"}, {"snd ", "a"}}, 1},
      {{{"XYZW", "q"}}, 0},
      {{{"PNGf", "p"}, {"MAIN", std::string("fGNP\0", 5)}, {"TIFF", "t"}}, 0},
      {{{"PNGf", "p"}, {"MAIN", "fGNP"}, {"TIFF", "t"}}, 2},
      {{{"PNGf", "p"}, {"MAIN", std::string("GEPJ\0", 5)}, {"TIFF", "t"}}, 2},
  };
  for (const auto &c : cases) {
    auto container = containerOf(c.streams);
    EXPECT_EQ(chooseExportStream(*container), c.expected);
  }
  auto named = containerOf({{"PNGf", "p"}, {"MAIN", std::string("fGNP\0", 5)}});
  EXPECT_EQ(mainStreamIndex(*named), 0);
}

TEST(HostServices, StreamCopies) {
  auto container = containerOf({{"JPEG", "abc"}, {"FILE", ""}});
  uint8_t *bytes = nullptr;
  uint32_t size = 9;
  EXPECT_EQ(copyContainerStream(*container, 0, &bytes, &size), 0);
  // Ownership is taken before the ASSERT, which leaves the test on failure and would otherwise
  // leak the array.
  std::unique_ptr<uint8_t[]> owned(bytes);
  ASSERT_EQ(size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(bytes), 3), "abc");
  // Starts as a non-null pointer to show that an empty stream succeeds and still sets the pointer
  // to null.
  uint8_t *empty = reinterpret_cast<uint8_t *>(1);
  EXPECT_EQ(copyContainerStream(*container, 1, &empty, &size), 0);
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(size, 0u);
}

} // namespace
