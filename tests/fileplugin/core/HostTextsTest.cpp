// Number texts, search, tokens, trimming and the drop zone's bounds over host texts.
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/NumberText.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

using namespace varnel;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

// One text runs through the whole test, so each expected value depends on the calls before it: the
// append functions keep what is there, the assign functions replace it.
TEST(NumberText, WritingNumbers) {
  auto text = makeText(u"n=");
  appendInt(-7, *text);
  EXPECT_EQ(unitsOf(*text), u"n=-7");
  // Nothing is put between numbers, so the 20 digits follow directly after "n=-7".
  appendUInt64(UINT64_MAX, *text);
  EXPECT_EQ(unitsOf(*text), u"n=-718446744073709551615");
  assignUnsigned(4294967295u, *text);
  EXPECT_EQ(unitsOf(*text), u"4294967295");
  appendUnsigned(0, *text);
  appendInt64(INT64_MIN, *text);
  EXPECT_EQ(unitsOf(*text), u"42949672950-9223372036854775808");
  assignLong(-12, *text);
  EXPECT_EQ(unitsOf(*text), u"-12");
  assignUInt64(18, *text);
  EXPECT_EQ(unitsOf(*text), u"18");
  // The flag is written as a truth value, not as its number: 2 comes out as "1".
  assignBoolText(2, *text);
  EXPECT_EQ(unitsOf(*text), u"1");
  assignBoolText(0, *text);
  EXPECT_EQ(unitsOf(*text), u"0");
}

TEST(NumberText, ReadingNumbers) {
  struct Case {
    std::u16string text;
    long signedValue;
    uint32_t unsignedValue;
  };
  // Reading skips a leading plain space and stops at the first character that is no digit; with no
  // digits the value is 0. A no-break space is not skipped, so the 7 behind it is not reached.
  // Read as unsigned, -5 wraps to 4294967296 - 5 = 4294967291.
  const Case cases[] = {
      {u" 42abc", 42, 42},      {u"abc", 0, 0},      {u"", 0, 0},
      {u"-5", -5, 4294967291u}, {u"\u00A0 7", 0, 0}, {u"12\u4E2D", 12, 12},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.text);
    EXPECT_EQ(textToLong(*text), c.signedValue);
    EXPECT_EQ(textToUnsigned(*text), c.unsignedValue);
  }
}

TEST(HostTexts, CopyAppendAndTrim) {
  auto source = makeText(u"abc");
  auto destination = makeText(u"x");
  appendText(*source, *destination);
  EXPECT_EQ(unitsOf(*destination), u"xabc");
  copyText(*source, *destination);
  EXPECT_EQ(unitsOf(*destination), u"abc");
  removeLastChars(*destination, 1);
  EXPECT_EQ(unitsOf(*destination), u"ab");
  // Removing more characters than there are empties the text instead of wrapping the length below
  // zero, and an empty text stays empty.
  removeLastChars(*destination, 5);
  EXPECT_EQ(unitsOf(*destination), u"");
  removeLastChars(*destination, 1);
  EXPECT_EQ(unitsOf(*destination), u"");
}

TEST(HostTexts, FindNthOccurrence) {
  struct Case {
    std::u16string text;
    std::u16string needle;
    uint32_t start;
    uint32_t occurrence;
    bool caseSensitive;
    uint32_t expected;
  };
  // Answers are zero-based indexes into the whole text. Matches do not overlap: the second "aa" in
  // "aaaa" is at 2, not 1. Occurrence 0 counts as the first. An empty needle or a start at the
  // text's end finds nothing, and a search without case also pairs accented letters.
  const Case cases[] = {
      {u"a,b,c", u",", 0, 1, true, 1},
      {u"a,b,c", u",", 0, 2, true, 3},
      {u"a,b,c", u",", 0, 3, true, kNotFound},
      {u"a,b,c", u"", 0, 1, true, kNotFound},
      {u"a,b,c", u",", 5, 1, true, kNotFound},
      {u"aaaa", u"aa", 0, 2, true, 2},
      {u"aaaa", u"aa", 0, 0, true, 0},
      {u"xAbyab", u"ab", 0, 1, false, 1},
      {u"xAbyab", u"ab", 0, 1, true, 4},
      {u"ab", u"abc", 0, 1, true, kNotFound},
      {u"\u00C9t\u00E9", u"\u00E9", 0, 1, false, 0},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.text);
    auto needle = makeText(c.needle);
    EXPECT_EQ(findNthInText(*text, *needle, c.start, c.occurrence, c.caseSensitive), c.expected);
  }
  auto text = makeText(u"one\u00E9two\u00E9");
  // Byte 8E is é in Mac Roman, so the C string is converted before it is compared. The two é stand
  // at 3 and 7, and the second is asked for.
  EXPECT_EQ(findNthCStringInText(*text, "\x8E", 4, 0, 2, true), 7u);
}

TEST(HostTexts, Tokens) {
  struct Case {
    std::u16string source;
    std::u16string separator;
    std::vector<std::u16string> tokens;
  };
  // A separator at the end yields one more empty token, and so do two in a row. An empty source
  // still gives one empty token, and an empty separator gives the whole source as one.
  const Case cases[] = {
      {u"a;b;;c", u";", {u"a", u"b", u"", u"c"}},
      {u"a;", u";", {u"a", u""}},
      {u"", u";", {u""}},
      {u"abc", u"", {u"abc"}},
      {u"a--b", u"--", {u"a", u"b"}},
  };
  for (const auto &c : cases) {
    auto source = makeText(c.source);
    auto separator = makeText(c.separator);
    // Filled beforehand to show that nextToken replaces the token and does not append to it.
    auto token = makeText(u"stale");
    uint32_t position = 0;
    std::vector<std::u16string> tokens;
    // The position is the only state between calls. It reaches kNotFound together with the last
    // token, so that token has to be stored before the condition is tested again.
    while (position != kNotFound) {
      nextToken(*source, *separator, *token, &position);
      tokens.push_back(unitsOf(*token));
    }
    EXPECT_EQ(tokens, c.tokens);
    // A call after the end is harmless: it clears the token and leaves the position at kNotFound.
    nextToken(*source, *separator, *token, &position);
    EXPECT_EQ(unitsOf(*token), u"");
    EXPECT_EQ(position, kNotFound);
  }
  // "a;" gives "a" with the position at the end, then an empty token that ends the split.
  auto source = makeText(u"a;");
  auto separator = makeText(u";");
  auto token = makeText(u"");
  uint32_t position = 0;
  nextToken(*source, *separator, *token, &position);
  EXPECT_EQ(position, 2u);
}

TEST(HostTexts, FieldBounds) {
  struct Case {
    std::u16string text;
    Rect bounds;
    bool wasEmpty;
  };
  // The text lists left, top, right, bottom, while Rect is initialised as top, left, bottom,
  // right. Every single space separates, so a doubled or leading space makes an empty number that
  // reads as 0 and shifts the rest. Values are cut to 16 bits: 70000 - 65536 = 4464. Missing or
  // unreadable numbers give 0, and a fifth is ignored.
  const Case cases[] = {
      {u"10 20 110 220", {20, 10, 220, 110}, false},
      {u"10  20 30 40", {0, 10, 30, 20}, false},
      {u"5 6", {6, 5, 0, 0}, false},
      {u"", {0, 0, 0, 0}, true},
      {u" 7 8 9 10", {7, 0, 9, 8}, false},
      {u"70000 -3 x 4 99", {-3, 4464, 4, 0}, false},
  };
  for (const auto &c : cases) {
    auto text = makeText(c.text);
    // Both outputs start with values the rows do not expect, so a field or flag left unwritten is
    // noticed.
    Rect bounds{1, 1, 1, 1};
    bool wasEmpty = !c.wasEmpty;
    parseFieldBounds(*text, &bounds, &wasEmpty);
    EXPECT_EQ(bounds.left, c.bounds.left);
    EXPECT_EQ(bounds.top, c.bounds.top);
    EXPECT_EQ(bounds.right, c.bounds.right);
    EXPECT_EQ(bounds.bottom, c.bounds.bottom);
    EXPECT_EQ(wasEmpty, c.wasEmpty);
  }
  auto text = makeText(u"1 2 3 4");
  Rect bounds{};
  parseFieldBounds(*text, &bounds);
  EXPECT_EQ(bounds.bottom, 4);
}

TEST(HostTexts, ContainsIgnoringCase) {
  auto text = makeText(u"Line one\r#begin block");
  EXPECT_TRUE(textContainsCString(*text, "#BEGIN"));
  EXPECT_TRUE(textContainsCString(*text, "\r"));
  EXPECT_FALSE(textContainsCString(*text, "#END"));
}

} // namespace
