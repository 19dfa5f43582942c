// Tests of the Core Foundation string conversions and of Unicode normalisation through them.
#include "mailplugin/text/ucstringCFString.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mailplugin/text/StringHelpers.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"

namespace {

// Strings pass through Core Foundation and back, and the tests expect the same UTF-16 units,
// including zero units and unpaired surrogates. Normalisation is checked against a Python process:
// texts go out one per line, hex of their NFC form comes back in the same order, and the units
// rebuilt from it are the expectation. Each created CFString is released by the test that made it.
ucstring units(std::initializer_list<unichar> list) {
  return ucstring(list.begin(), list.end());
}

TEST(UCStringCFString, RoundTripsEveryUnit) {
  // The last text is a valid surrogate pair followed by a lone low surrogate and 0xFFFF, so a
  // conversion that repaired or dropped ill-formed units would fail.
  const ucstring texts[] = {ucstring(), u("plain"), units({'a', 0, 'b'}),
                            units({0xD83D, 0xDE00, 0xDE00, 0xFFFF})};
  for (const ucstring &text : texts) {
    CFStringRef string = ucstringCreateCFStringRef(text);
    // A fatal assertion, because CFStringGetLength and CFRelease must not be given null.
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(CFStringGetLength(string), static_cast<CFIndex>(text.size()));
    EXPECT_EQ(ucstringFromCFStringRef(string), text);
    CFRelease(string);
  }
  EXPECT_EQ(ucstringFromCFStringRef(nullptr), ucstring());
}

TEST(UCStringCFString, ReadsStringsMadeFromOtherEncodings) {
  CFStringRef string = CFStringCreateWithCString(
      kCFAllocatorDefault, "caf\xC3\xA9 \xF0\x9F\x93\xA7", kCFStringEncodingUTF8);
  ASSERT_NE(string, nullptr);
  // The two bytes C3 A9 become the one unit E9, while the four-byte U+1F4E7 becomes the pair D83D
  // DCE7.
  EXPECT_EQ(ucstringFromCFStringRef(string), units({'c', 'a', 'f', 0xE9, ' ', 0xD83D, 0xDCE7}));
  CFRelease(string);
  // A maximum length of 0 means no limit, so the string can grow on append.
  CFMutableStringRef mutableString = CFStringCreateMutable(kCFAllocatorDefault, 0);
  CFStringAppendCString(mutableString, "x", kCFStringEncodingUTF8);
  EXPECT_EQ(ucstringFromCFStringRef(mutableString), u("x"));
  CFRelease(mutableString);
}

// NFC as Python's unicodedata computes it.
TEST(StringNormalizeUnicode, AgreesWithPythonUnicodedata) {
  const char *texts[] = {
      "e\xCC\x81", // e + combining acute
      "A\xCC\x8A"
      "ngstr\xC3\xB6m",           // A + ring
      "\xE1\x84\x80\xE1\x85\xA1", // Hangul jamo
      "\xE1\xBA\x9B\xCC\xA3",     // long s with dot above, dot below
      "\xEF\xAC\x81",             // the ligature fi stays (compatibility only)
      "\xE2\x84\xAB",             // the angstrom sign becomes U+00C5
      "\xE2\x84\xAA",             // the kelvin sign becomes ASCII K
      "o\xCC\x88\xCC\x81",        // two marks
      "plain ASCII",
      "",
  };
  std::ostringstream input;
  // The script cuts each line at its first space and drops the count, so the space in "plain
  // ASCII" survives. A text must not contain a newline.
  for (const char *text : texts)
    input << ucstringToUTF8String(u(text)).size() << ' ' << text << '\n';
  const tbx_test::PeerResult peer = tbx_test::runPython(R"(
import sys, unicodedata
for line in sys.stdin.buffer.read().decode().split('\n')[:-1]:
    text = line.split(' ', 1)[1]
    print(unicodedata.normalize('NFC', text).encode('utf-16-le').hex())
)",
                                                        input.str());
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  for (const char *text : texts) {
    std::string hex;
    std::getline(lines, hex);
    ucstring expected;
    // Four hex digits make one little-endian unit: "e900" gives 00 as the high byte and E9 as the
    // low one. An empty line yields an empty string.
    for (size_t index = 0; index + 3 < hex.size(); index += 4)
      expected.push_back(
          static_cast<unichar>(std::stoi(hex.substr(index + 2, 2), nullptr, 16) << 8 |
                               std::stoi(hex.substr(index, 2), nullptr, 16)));
    EXPECT_EQ(stringNormalizeUnicode(u(text)), expected) << text;
  }
}

TEST(StringNormalizeUnicode, ComparesInNormalFormWithASCIICaseFolded) {
  EXPECT_TRUE(stringNormalizeUnicodeUpperCaseCompare(u("\xC3\xA9"), u("e\xCC\x81")));
  EXPECT_TRUE(stringNormalizeUnicodeUpperCaseCompare(u("abc"), u("ABC")));
  EXPECT_TRUE(stringNormalizeUnicodeUpperCaseCompare(u("Caf\xC3\xA9"), u("CAFe\xCC\x81")));
  // Only ASCII letters fold, so small and capital e acute stay different.
  EXPECT_FALSE(stringNormalizeUnicodeUpperCaseCompare(u("\xC3\xA9"), u("\xC3\x89")));
  EXPECT_FALSE(stringNormalizeUnicodeUpperCaseCompare(u("abc"), u("abcd")));
  EXPECT_TRUE(stringNormalizeUnicodeUpperCaseCompare(ucstring(), ucstring()));
  // The kelvin sign matches "k" because normalisation first turns it into ASCII K, which then
  // folds.
  EXPECT_TRUE(stringNormalizeUnicodeUpperCaseCompare(u("k"), u("\xE2\x84\xAA")));
}

} // namespace
