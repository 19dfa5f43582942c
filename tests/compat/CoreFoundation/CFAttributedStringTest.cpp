// Attributed strings: which attributes replaced and inserted characters take, runs split and
// merged by setting attributes, and ranges outside the string.
#include "CFTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace cf_test {
namespace {

// Attribute names are free to choose. The values set under these two are strings, which lets
// runsOf() print them.
const CFStringRef kColor = CFSTR("Color");
const CFStringRef kWeight = CFSTR("Weight");

// The runs as "text[value]" pieces, with the value of the name ("-" where unset).
std::string runsOf(CFAttributedStringRef string, CFStringRef name) {
  std::string result;
  const std::string text = utf8(CFAttributedStringGetString(string));
  // Each step jumps to the end of the run just read. Runs are split by the whole set of
  // attributes, not by the one asked for, so neighbouring pieces may show the same value, as in
  // "ab[bold]cd[bold]". Run positions count UTF-16 units while substr() counts bytes, so the text
  // has to be ASCII.
  for (CFIndex at = 0; at < CFAttributedStringGetLength(string);) {
    CFRange run{};
    CFDictionaryRef attributes = CFAttributedStringGetAttributes(string, at, &run);
    const void *value = CFDictionaryGetValue(attributes, name);
    result += text.substr(static_cast<size_t>(run.location), static_cast<size_t>(run.length)) +
              "[" + (value ? utf8(static_cast<CFStringRef>(value)) : "-") + "]";
    at = run.location + run.length;
  }
  return result;
}

TEST(CFAttributedString, ReplacedAndInsertedCharactersTakeTheirNeighboursAttributes) {
  Owned<CFMutableAttributedStringRef> string(CFAttributedStringCreateMutable(nullptr, 0));
  CFAttributedStringReplaceString(string.get(), CFRangeMake(0, 0), CFSTR("redblue"));
  EXPECT_EQ(runsOf(string.get(), kColor), "redblue[-]");
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(0, 3), kColor, CFSTR("red"));
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(3, 4), kColor, CFSTR("blue"));
  EXPECT_EQ(runsOf(string.get(), kColor), "red[red]blue[blue]");

  // Inserted at a boundary: the character before; at the start: the one after.
  CFAttributedStringReplaceString(string.get(), CFRangeMake(3, 0), CFSTR("!"));
  // The "!" at 3 stands after the "d" of "red" and takes red from it. The ">" at 0 has nothing
  // before it and takes red from the "r".
  CFAttributedStringReplaceString(string.get(), CFRangeMake(0, 0), CFSTR(">"));
  EXPECT_EQ(runsOf(string.get(), kColor), ">red![red]blue[blue]");
  // Replacing: the first character replaced.
  CFAttributedStringReplaceString(string.get(), CFRangeMake(4, 3), CFSTR("-"));
  EXPECT_EQ(runsOf(string.get(), kColor), ">red-[red]ue[blue]");
  // Deleting a whole run merges its neighbours when they are equal.
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(0, 4), kColor, CFSTR("blue"));
  // Before this the runs are ">red" in blue, "-" in red and "ue" in blue. Taking out the "-"
  // brings two equal runs together, and they must be reported as one.
  CFAttributedStringReplaceString(string.get(), CFRangeMake(4, 1), CFSTR(""));
  EXPECT_EQ(runsOf(string.get(), kColor), ">redue[blue]");
  EXPECT_EQ(utf8(CFAttributedStringGetString(string.get())), ">redue");
}

TEST(CFAttributedString, SettingAttributesSplitsRunsAndKeepsOrClearsTheOthers) {
  Owned<CFStringRef> text(makeString("abcdef"));
  const void *keys[] = {kWeight};
  const void *values[] = {CFSTR("bold")};
  Owned<CFDictionaryRef> bold(CFDictionaryCreate(
      nullptr, keys, values, 1, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks));
  Owned<CFAttributedStringRef> made(CFAttributedStringCreate(nullptr, text.get(), bold.get()));
  Owned<CFMutableAttributedStringRef> string(
      CFAttributedStringCreateMutableCopy(nullptr, 0, made.get()));
  // Setting one attribute leaves the others alone: "cd" gains a colour and keeps its weight. The
  // weight is still listed in three pieces because the sets around "cd" differ.
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(2, 2), kColor, CFSTR("red"));
  EXPECT_EQ(runsOf(string.get(), kColor), "ab[-]cd[red]ef[-]");
  EXPECT_EQ(runsOf(string.get(), kWeight), "ab[bold]cd[bold]ef[bold]");

  // With the last argument true the old attributes are cleared first, and as no new ones are
  // given, "de" ends up with none. The "d" loses its red as well, which cuts the coloured run down
  // to "c".
  CFAttributedStringSetAttributes(string.get(), CFRangeMake(3, 2), nullptr, true);
  EXPECT_EQ(runsOf(string.get(), kWeight), "ab[bold]c[bold]de[-]f[bold]");
  // With false the given attributes are added to what is there. All six characters are bold again
  // and "c" keeps its red.
  CFAttributedStringSetAttributes(string.get(), CFRangeMake(0, 6), bold.get(), false);
  EXPECT_EQ(runsOf(string.get(), kColor), "ab[-]c[red]def[-]");
  EXPECT_EQ(runsOf(string.get(), kWeight), "ab[bold]c[bold]def[bold]");
  // Removing the colour leaves equal runs, which merge.
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(2, 1), kColor, nullptr);
  EXPECT_EQ(runsOf(string.get(), kWeight), "abcdef[bold]");
  EXPECT_TRUE(CFEqual(string.get(), made.get()));

  CFRange effective{};
  // This compares pointers, not text: the value that comes back has to be the very constant that
  // was stored. The effective range covers all six characters, which confirms the merge.
  EXPECT_EQ(CFAttributedStringGetAttribute(string.get(), 5, kWeight, &effective), CFSTR("bold"));
  EXPECT_EQ(effective.location, 0);
  EXPECT_EQ(effective.length, 6);
}

TEST(CFAttributedString, RangesOutsideTheStringChangeNothing) {
  Owned<CFMutableAttributedStringRef> string(CFAttributedStringCreateMutable(nullptr, 0));
  CFAttributedStringReplaceString(string.get(), CFRangeMake(0, 0), CFSTR("abc"));
  // The string has three characters. This range starts inside and ends at 7, the next starts
  // before 0, and the one for the colour ends at 4, one too far. None of them is cut down to fit:
  // the whole call does nothing.
  CFAttributedStringReplaceString(string.get(), CFRangeMake(2, 5), CFSTR("x"));
  CFAttributedStringReplaceString(string.get(), CFRangeMake(-1, 1), CFSTR("x"));
  CFAttributedStringSetAttribute(string.get(), CFRangeMake(1, 3), kColor, CFSTR("red"));
  EXPECT_EQ(runsOf(string.get(), kColor), "abc[-]");
  // Index 3 equals the length and is already outside, as the last character is at 2.
  EXPECT_EQ(CFAttributedStringGetAttributes(string.get(), 3, nullptr), nullptr);
  EXPECT_EQ(CFAttributedStringGetAttributes(string.get(), -1, nullptr), nullptr);
  EXPECT_EQ(CFAttributedStringCreate(nullptr, nullptr, nullptr), nullptr);
  // Attributes may be null when creating, the string may not. An empty string is valid and gives
  // an object of length 0.
  Owned<CFAttributedStringRef> empty(CFAttributedStringCreate(nullptr, CFSTR(""), nullptr));
  EXPECT_EQ(CFAttributedStringGetLength(empty.get()), 0);
}

} // namespace
} // namespace cf_test
