// The UTF-16 arithmetic behind the text-navigation answers: counting a UTF-8 value in UTF-16
// units, and cutting ranges and selections at the end of the text, whatever numbers come in.
#include "views/accessibility/AccessibilityTextRanges.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace AccessibilityTextRanges;

// Five letters, the second of them two UTF-8 bytes.
const char *const kFiveLetters = "h\xC3\xA9llo";

TEST(AccessibilityTextRangesTest, CountsUtf16UnitsOfTheConvertedValue) {
  struct Case {
    const char *value;
    std::size_t units;
  };
  const Case cases[] = {
      {"", 0},
      {kFiveLetters, 5},
      {"a\xF0\x9F\x98\x80"
       "b",
       4}, // a character outside the basic plane is two units
      {"a\xFF"
       "b",
       3},                 // a byte that starts nothing is one replacement character
      {"\xE2\x82", 1},     // a cut-off sequence is one replacement character
      {"\xED\xA0\x80", 3}, // an encoded surrogate is three bad bytes
  };
  for (const Case &c : cases)
    EXPECT_EQ(TextOfValue(c.value).size(), c.units) << c.value;
  EXPECT_EQ(TextOfValue("a\xFF"
                        "b")[1],
            u'\xFFFD');
}

TEST(AccessibilityTextRangesTest, RangesAreCutAtTheEndOfTheText) {
  const Zenth::unistring text = TextOfValue(kFiveLetters);
  struct Case {
    CFIndex location, length;
    const char16_t *units;
  };
  const Case cases[] = {
      {2, 3, u"llo"},
      {0, 5, u"h\u00E9llo"},
      {1, 1, u"\u00E9"},
      {3, 100, u"lo"},
      {0, 0, u""},
      {5, 1, u""},     // starts at the end
      {9, 2, u""},     // starts beyond the end
      {-1, 3, u""},    // a negative location is beyond every text
      {2, -1, u"llo"}, // a negative length reaches past the end
      {LONG_MAX, LONG_MAX, u""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(UnitsInRange(text, NSRange{c.location, c.length}), Zenth::unistring(c.units))
        << c.location << ", " << c.length;
}

TEST(AccessibilityTextRangesTest, ARangeMayCutACharacterOutsideTheBasicPlaneInTwo) {
  const Zenth::unistring text = TextOfValue("a\xF0\x9F\x98\x80");
  EXPECT_EQ(UnitsInRange(text, NSRange{1, 1}), Zenth::unistring(1, char16_t(0xD83D)));
}

TEST(AccessibilityTextRangesTest, SelectionsGiveTheirRangeAndTheUnitsInsideTheText) {
  const Zenth::unistring text = TextOfValue(kFiveLetters);
  struct Case {
    int start, end;
    CFIndex location, length;
    const char16_t *units;
  };
  const Case cases[] = {
      {1, 3, 1, 2, u"\u00E9l"},
      {4, 2, 4, 0, u""},             // the end before the start
      {1, 100, 1, 99, u"\u00E9llo"}, // cut at the end of the text
      {0, 0, 0, 0, u""},
      {5, 6, 5, 1, u""},   // starts at the end
      {-1, 3, -1, 4, u""}, // a negative start lies outside the text
      {INT_MIN, INT_MAX, INT_MIN, 4294967295L, u""},
      {0, INT_MAX, 0, INT_MAX, u"h\u00E9llo"},
      {INT_MAX, INT_MIN, INT_MAX, 0, u""},
  };
  for (const Case &c : cases) {
    const NSRange range = RangeOfSelection(c.start, c.end);
    EXPECT_EQ(range.location, c.location) << c.start << ", " << c.end;
    EXPECT_EQ(range.length, c.length) << c.start << ", " << c.end;
    EXPECT_EQ(UnitsOfSelection(text, c.start, c.end), Zenth::unistring(c.units))
        << c.start << ", " << c.end;
  }
}

TEST(AccessibilityTextRangesTest, AnEmptyTextHasNothingToSelectOrRead) {
  const Zenth::unistring empty;
  EXPECT_TRUE(UnitsOfSelection(empty, 0, 3).empty());
  EXPECT_TRUE(UnitsInRange(empty, NSRange{0, 3}).empty());
}

} // namespace
