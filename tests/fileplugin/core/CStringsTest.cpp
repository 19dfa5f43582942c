// Number forms in buffers, parsing and the zero-terminated string operations.
#include "fileplugin/core/CStrings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

namespace {

using namespace varnel;

TEST(CStrings, NumberFormsInBuffers) {
  char buffer[32];
  // The returned length leaves out the terminator.
  EXPECT_EQ(formatInt(-7, buffer), 2);
  EXPECT_STREQ(buffer, "-7");
  // The smallest value has no positive counterpart in its type, so plain negation would overflow.
  EXPECT_EQ(formatInt(INT32_MIN, buffer), 11);
  EXPECT_STREQ(buffer, "-2147483648");
  EXPECT_EQ(formatUnsigned(4294967295u, buffer), 10);
  EXPECT_STREQ(buffer, "4294967295");
  EXPECT_EQ(formatLong(INT64_MIN, buffer), 20);
  EXPECT_STREQ(buffer, "-9223372036854775808");
}

TEST(CStrings, ParsingFollowsTheStandardConversion) {
  struct Case {
    const char *text;
    long signedValue;
    uint32_t unsignedValue;
  };
  // The unsigned result is the low 32 bits of the signed one: -3 gives 2^32 - 3, and 2^32 gives 0.
  // Text too large for a long stops at LONG_MAX, whose low bits are all ones.
  const Case cases[] = {
      {"", 0, 0},
      {"  42abc", 42, 42},
      {"abc", 0, 0},
      {"-3", -3, 4294967293u},
      {"+8", 8, 8},
      {"4294967296", 4294967296L, 0},
      {"99999999999999999999999", LONG_MAX, 4294967295u},
      {"\t\n 7", 7, 7},
  };
  for (const auto &c : cases) {
    // No case expects 1, so an output left unwritten would show.
    long signedValue = 1;
    uint32_t unsignedValue = 1;
    parseLong(c.text, &signedValue);
    parseUnsigned(c.text, &unsignedValue);
    EXPECT_EQ(signedValue, c.signedValue) << c.text;
    EXPECT_EQ(unsignedValue, c.unsignedValue) << c.text;
  }
}

TEST(CStrings, CopyingAndComparing) {
  char buffer[32] = "0123456789";
  // The source comes first, and the overlapping copy moves the text two places down.
  copyCString(buffer + 2, buffer);
  EXPECT_STREQ(buffer, "23456789");
  catCString("ab", buffer);
  EXPECT_STREQ(buffer, "23456789ab");
  EXPECT_EQ(cStringLength(buffer), 10u);

  EXPECT_TRUE(equalCStrings("Abc", "aBC", false));
  EXPECT_FALSE(equalCStrings("Abc", "aBC", true));
  EXPECT_FALSE(equalCStrings("ab", "abc", false));
  EXPECT_TRUE(equalCStrings("", "", true));
  EXPECT_FALSE(equalCStrings("\xC9", "\xE9", false));
}

TEST(CStrings, CheckedCopyRefusesWhatDoesNotFit) {
  char destination[11];
  std::memset(destination, 'x', sizeof destination);
  // Ten characters need eleven bytes with the terminator; the refusal leaves an empty string, not
  // a partial copy.
  EXPECT_EQ(copyBytesChecked("0123456789", 10, destination, 10), -207);
  EXPECT_STREQ(destination, "");
  EXPECT_EQ(copyBytesChecked("0123456789", 10, destination, 11), 0);
  EXPECT_STREQ(destination, "0123456789");
  EXPECT_EQ(copyBytesChecked("a", 1, destination, 0), -207);
}

} // namespace
