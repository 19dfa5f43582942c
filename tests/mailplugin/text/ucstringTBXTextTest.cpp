// Tests of the conversions between ucstring, lists of them and the host's text objects.
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/TestText.h"

#include <gtest/gtest.h>

namespace {

// Text is copied between ucstring values and the host's text objects, with expectations on both
// sides given as exact units. A carriage return separates the lines of a list in both directions,
// so a joined list reads back as the same items. Writing an empty string or an empty list leaves
// the target text as it was.
ucstring units(std::initializer_list<unichar> list) {
  return ucstring(list.begin(), list.end());
}

ucstringlist ul(std::initializer_list<const char *> items) {
  ucstringlist list;
  for (const char *item : items)
    list.push_back(u(item));
  return list;
}

// The explicit length lets zero units into the text.
void assign(tbx::TextUniquePtr &text, const ucstring &units) {
  text->AssignUnicodeWithLength(units.data(), static_cast<uint32_t>(units.size()));
}

TEST(UCStringTBXText, ReadsEveryUnitZeroUnitsIncluded) {
  tbx::TextUniquePtr text;
  EXPECT_EQ(ucstringFromTBXText(*text), ucstring());
  assign(text, units({'a', 0xD83D, 0xDE00, 0xE9}));
  EXPECT_EQ(ucstringFromTBXText(*text), units({'a', 0xD83D, 0xDE00, 0xE9}));
  assign(text, units({'a', 'b', 0, 'c'}));
  EXPECT_EQ(ucstringFromTBXText(*text), units({'a', 'b', 0, 'c'}));
}

TEST(UCStringTBXText, SplitsIntoLinesAtCarriageReturns) {
  struct Case {
    ucstring text;
    ucstringlist expected;
  };
  // N carriage returns give N + 1 lines, so "\r\r" gives three empty ones. A line feed is ordinary
  // text and stays at the start of "\nc".
  const Case cases[] = {
      {u("a\rb"), ul({"a", "b"})},
      {u("a\r"), ul({"a", ""})},
      {ucstring(), ul({""})},
      {u("\r"), ul({"", ""})},
      {u("\r\r"), ul({"", "", ""})},
      {u("a\nb\r\nc"), ul({"a\nb", "\nc"})},
      {u("first line is the longest\rx\ryz"), ul({"first line is the longest", "x", "yz"})},
      {units({'a', 0, 'b', '\r', 'c'}), {units({'a', 0, 'b'}), u("c")}},
  };
  for (const Case &testCase : cases) {
    tbx::TextUniquePtr text;
    assign(text, testCase.text);
    // The old entry must be gone afterwards, since the call replaces the list's contents.
    ucstringlist list = ul({"stale"});
    ucstringlistFromTBXText(*text, &list);
    EXPECT_EQ(list, testCase.expected) << testCase.text;
  }
  tbx::TextUniquePtr text;
  ucstringlistFromTBXText(*text, nullptr);
}

TEST(UCStringTBXText, WritesStringsAndJoinedLists) {
  tbx::TextUniquePtr text;
  ucstringToTBXText(units({'x', 0, 0xD83D, 0xDE00}), text);
  EXPECT_EQ(text->GetSize(), 4u);
  uint16_t read[4] = {};
  // Read through the host's own call, so a matching error in the reading conversion can't hide one
  // in the writer.
  text->GetUnicode(read, 0, 4);
  EXPECT_EQ(ucstring(read, read + 4), units({'x', 0, 0xD83D, 0xDE00}));

  assign(text, u("kept"));
  ucstringToTBXText(ucstring(), text);
  EXPECT_EQ(ucstringFromTBXText(*text), u("kept")) << "an empty string changes nothing";

  tbx::TextUniquePtr joined;
  // Returns go between items, so the empty last item shows up as the trailing one.
  ucstringlistToTBXText(ul({"a", "b", ""}), joined);
  EXPECT_EQ(ucstringFromTBXText(*joined), u("a\rb\r"));
  ucstringlist back;
  ucstringlistFromTBXText(*joined, &back);
  EXPECT_EQ(back, ul({"a", "b", ""}));

  tbx::TextUniquePtr untouched;
  assign(untouched, u("old"));
  ucstringlistToTBXText(ucstringlist(), untouched);
  EXPECT_EQ(ucstringFromTBXText(*untouched), u("old"));
}

} // namespace
