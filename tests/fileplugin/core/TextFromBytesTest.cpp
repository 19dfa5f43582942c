// Host texts built from bytes, code points and zero-terminated strings, and the UTF-8 check.
#include "fileplugin/core/TextFromBytes.h"

#include "fileplugin/core/MacRoman.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace varnel;
using fileplugin_test::hexUnits;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

// Code 4 reads the byte as Mac OS Roman, 5 as Latin-1, 3 as Windows Latin and 1 as UTF-8. That is
// why 0x80 gives U+00C4 under code 4 but U+20AC under code 3, and why 0xC3 alone, the start of a
// longer UTF-8 sequence, gives U+FFFD.
TEST(TextFromBytes, SingleBytesAsCharacters) {
  struct Case {
    uint8_t byte;
    int32_t code;
    char16_t expected;
  };
  const Case cases[] = {
      {0xBD, 4, u'\u03A9'}, {0xF0, 4, u'\uF8FF'}, {0x80, 4, u'\u00C4'}, {0xDB, 4, u'\u20AC'},
      {0xC3, 1, u'\uFFFD'}, {0x41, 1, u'A'},      {0x00, 1, u'\0'},     {0x00, 4, u'\0'},
      {0xE9, 5, u'\u00E9'}, {0x80, 3, u'\u20AC'},
  };
  for (const auto &c : cases) {
    // The text starts with "x" to prove that the call appends and does not replace.
    auto text = makeText(u"x");
    appendByteAsChar(c.byte, *text, c.code);
    EXPECT_EQ(unitsOf(*text), std::u16string(u"x") + c.expected)
        << "byte " << int(c.byte) << " code " << c.code;
  }
}

TEST(TextFromBytes, EveryHighMacRomanByteAsACharacter) {
  // Both the host's Mac OS Roman decoding and the plug-in's own table give Python's characters.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    auto viaHost = makeText(u"");
    appendByteAsChar(static_cast<uint8_t>(byte), *viaHost, 4);
    auto viaTable = makeText(u"");
    appendHighByteChar(static_cast<uint8_t>(byte), *viaTable);
    // The table starts at byte 0x80, so 0xDB reads entry 91. Indexing by the byte itself would run
    // past the 128 values this loop needs.
    const std::u16string expected(1, static_cast<char16_t>(kMacRomanHighCodePoints[byte - 0x80]));
    EXPECT_EQ(hexUnits(unitsOf(*viaHost)), hexUnits(expected)) << "byte " << byte;
    EXPECT_EQ(hexUnits(unitsOf(*viaTable)), hexUnits(expected)) << "byte " << byte;
  }
}

// Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, which splits
// into 0xD83D and 0xDE00. The two lone surrogates differ: 0xDC00 is replaced by U+FFFD, while
// 0xD800 goes in unchanged. Values above 0x10FFFF are replaced as well.
TEST(TextFromBytes, CodePoints) {
  struct Case {
    uint32_t codePoint;
    std::u16string expected;
  };
  const Case cases[] = {
      {0x1F600, u"\xD83D\xDE00"},  {0xDC00, u"\uFFFD"},       {0xD800, std::u16string(1, 0xD800)},
      {0x110000, u"\uFFFD"},       {0, std::u16string(1, 0)}, {0x41, u"A"},
      {0x10FFFF, u"\xDBFF\xDFFF"}, {0xFFFF, u"\uFFFF"},
  };
  for (const auto &c : cases) {
    auto text = makeText(u"");
    appendCodePoint(c.codePoint, *text);
    EXPECT_EQ(hexUnits(unitsOf(*text)), hexUnits(c.expected)) << std::hex << c.codePoint;
  }
  auto text = makeText(u"");
  appendHighByteChar(0xDB, *text);
  // A byte below 0x80 comes out as the same ASCII character, without a look into the high half of
  // the table.
  appendHighByteChar(0x41, *text);
  appendHighByteChar(0xF0, *text);
  EXPECT_EQ(unitsOf(*text), u"\u20ACA\uF8FF");
}

TEST(TextFromBytes, BytesAsCodePointsAndBytesOnly) {
  const uint8_t bytes[] = {0x00, 0x41, 0xFF};
  auto text = makeText(u"old");
  // "old" must be gone afterwards, and the zero byte must survive, since the length is passed and
  // not searched for.
  bytesToText(bytes, 3, *text, 4200, false);
  EXPECT_EQ(unitsOf(*text), std::u16string(u"\0A\u00FF", 3));
  // A length of zero still empties the text; the three characters of the call before must not
  // stay.
  bytesToText(bytes, 0, *text, 4200, false);
  EXPECT_EQ(unitsOf(*text), u"");
  const char latin[] = "caf\xE9";
  // The route through a temporary text and the direct one have to give the same characters.
  for (bool viaTemporary : {false, true}) {
    bytesToText(latin, 4, *text, 5, viaTemporary);
    EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
  }
  // This appends to what the loop left behind, so the expected text has four characters of "café"
  // and three new ones.
  appendBytesAsCodePoints(bytes, 3, *text);
  EXPECT_EQ(unitsOf(*text), std::u16string(u"caf\u00E9\0A\u00FF", 7));
}

// Refused bytes must leave the text at ">" with status -4280, so the check has to run before
// anything is appended. ED A0 80 would be the surrogate U+D800 and is refused, while ED 9F BF,
// U+D7FF just below that range, is accepted.
TEST(TextFromBytes, Utf8CheckRefusesMalformedInput) {
  struct Case {
    std::string bytes;
    int32_t status;
    std::u16string appended;
  };
  const Case cases[] = {
      {"\xC3\xA9", 0, u"\u00E9"},
      {"\xC3", -4280, u""},
      {"\xC3\x41", -4280, u""},
      {"\x80", -4280, u""},
      {"\xED\xA0\x80", -4280, u""},
      {"\xF8", -4280, u""},
      {"\xED", -4280, u""},
      {"\xE2\x82", -4280, u""},
      {"\xF0\x9F\x98\x80", 0, u"\xD83D\xDE00"},
      {"\xED\x9F\xBF", 0, u"\uD7FF"},
      {"plain", 0, u"plain"},
      {"", 0, u""},
  };
  for (const auto &c : cases) {
    auto text = makeText(u">");
    EXPECT_EQ(
        appendBytesWithEncoding(c.bytes.data(), static_cast<int64_t>(c.bytes.size()), *text, 1),
        c.status)
        << fileplugin_test::hex(c.bytes);
    EXPECT_EQ(hexUnits(unitsOf(*text)), hexUnits(u">" + c.appended));
  }
  // An overlong form passes the check and goes to the host's conversion.
  EXPECT_TRUE(passesUtf8Check(reinterpret_cast<const uint8_t *>("\xC0\x80"), 2));
  auto text = makeText(u"");
  // A negative length is answered with -50 before the encoding matters.
  EXPECT_EQ(appendBytesWithEncoding("x", -1, *text, 1), -50);
}

TEST(TextFromBytes, ZeroTerminatedStrings) {
  auto text = makeText(u"a");
  appendCString("b\xE9", *text, 5);
  EXPECT_EQ(unitsOf(*text), u"ab\u00E9");
  assignCString("\x8A", *text, 4);
  EXPECT_EQ(unitsOf(*text), u"\u00E4");
  assignCStringToText("z", text.get(), 1);
  EXPECT_EQ(unitsOf(*text), u"z");
  // The closing zero ends the list, as no length is passed.
  const uint16_t units[] = {0x4E2D, 0x41, 0};
  appendUniChars(units, *text);
  EXPECT_EQ(unitsOf(*text), u"z\u4E2DA");
}

TEST(TextFromBytes, UniCharBuffers) {
  uint16_t buffer[16];
  // The literal is split because "e" is a hex digit and would otherwise join the escape before it.
  // Each byte above ASCII becomes "*", without decoding.
  cStringToUniChars("Gr\x9F\xA7"
                    "e",
                    buffer, 10);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"Gr**e");
  // The limit counts characters without the closing zero: with 2, "Gr" is written and the zero
  // goes into the third unit, so a buffer needs one unit more than the limit.
  cStringToUniChars("Gr\x9F\xA7"
                    "e",
                    buffer, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(buffer)), u"Gr");
  EXPECT_EQ(uniCharsLength(buffer), 2u);

  uint16_t appended[8] = {u'a', u'b', u'c', 0};
  // Here the limit is for the whole result, not for the added part: three units are there, so only
  // "de" fits under 5. The next call finds the buffer full and adds nothing.
  appendCStringToUniChars("defg", appended, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(appended)), u"abcde");
  appendCStringToUniChars("xyz", appended, 5);
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(appended)), u"abcde");
}

} // namespace
