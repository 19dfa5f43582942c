// Host texts to bytes: the own Mac OS Roman encoder, bytes only, exact lengths, UTF-8 byte texts,
// and every host encoding against Python's codecs.
#include "fileplugin/core/TextToBytes.h"
#include "fileplugin/core/TextFromBytes.h"

#include "tests/fileplugin/core/HostTextSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace {

using namespace varnel;
using fileplugin_test::hex;
using fileplugin_test::hexUnits;
using fileplugin_test::makeText;
using fileplugin_test::unitsOf;

// Encodes a whole text with code 4 and returns the bytes up to the first zero. The buffer is
// filled with "Z" first, so a missing closing zero would show as extra letters. The maximum leaves
// out that zero, so it has to stay below 128 here.
std::string macRoman(const std::u16string &units, uint32_t maximum = 100) {
  auto text = makeText(units);
  char buffer[128];
  std::memset(buffer, 'Z', sizeof buffer);
  EXPECT_EQ(textToMacRomanCString(*text, buffer, maximum, 0, tbx::Text::npos, 4), 0);
  return buffer;
}

TEST(TextToBytes, OwnMacRomanEncoder) {
  struct Case {
    std::u16string units;
    std::string bytes;
  };
  const Case cases[] = {
      {u"a\u20ACb", "a\xDB"
                    "b"},
      {u"a\u4E2Db", "a*b"},
      {std::u16string(1, 0xDC00), "~"},
      {u"\U0001F600", "*"},
      {std::u16string(u"x") + char16_t(0xD800) + u"y", "x~"},
      {std::u16string(u"x") + char16_t(0xD800), "x~"},
      {u"\u2126\u03A9", "\xBD\xBD"},
      {u"Gr\u00FC\u00DFe", "Gr\x9F\xA7"
                           "e"},
      {u"\uF8FF", "\xF0"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(hex(macRoman(c.units)), hex(c.bytes)) << hexUnits(c.units);
  EXPECT_EQ(macRoman(u"abcdef", 3), "abc");
  // With a maximum of zero the closing zero is still written, so the result is an empty string.
  EXPECT_EQ(macRoman(u"abc", 0), "");

  auto text = makeText(u"abc");
  char buffer[8] = "zzzz";
  // This function takes code 4; with code 1 it answers -50. It also empties the buffer, so a
  // caller who ignores the status does not read the old "zzzz".
  EXPECT_EQ(textToMacRomanCString(*text, buffer, 7, 0, tbx::Text::npos, 1), -50);
  EXPECT_STREQ(buffer, "");
  // A high surrogate at the end of a range still takes its partner from beyond the range.
  auto pair = makeText(u"a\U0001F600b");
  EXPECT_EQ(textToMacRomanCString(*pair, buffer, 7, 0, 2, 4), 0);
  EXPECT_STREQ(buffer, "a*");
  EXPECT_EQ(textToMacRomanCString(*pair, buffer, 7, 1, 3, 4), 0);
  EXPECT_STREQ(buffer, "*b");
}

// The size passed here includes the closing zero, unlike the maximum of textToMacRomanCString. The
// steps go from no room to ample room, then through a range, other codes and texts that are too
// long.
TEST(TextToBytes, FixedBuffers) {
  auto text = makeText(u"a\u00E9\u4E2Db");
  char buffer[16];
  std::memset(buffer, 'Z', sizeof buffer);
  // With a size of zero not even the closing zero may be written, so the first byte stays "Z".
  textToCString(*text, 0, tbx::Text::npos, 0, true, buffer, 4200);
  EXPECT_EQ(buffer[0], 'Z');
  // One byte of room holds just the closing zero, and the byte after it must stay untouched.
  textToCString(*text, 0, tbx::Text::npos, 1, true, buffer, 4200);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'Z');
  // Code 4200 drops a character that does not fit one byte: U+00E9 stays as E9, U+4E2D disappears
  // and "b" moves up.
  textToCString(*text, 0, tbx::Text::npos, sizeof buffer, true, buffer, 4200);
  EXPECT_EQ(hex(buffer), "61 E9 62");
  // The range is a start and a length: two units from 1 are U+00E9 and U+4E2D, and the second is
  // dropped.
  textToCString(*text, 1, 2, sizeof buffer, true, buffer, 4200);
  EXPECT_EQ(hex(buffer), "E9");
  // Code 4 keeps a place for the character it lacks: U+4E2D becomes 2A, where code 4200 leaves
  // nothing.
  textToCString(*text, 0, tbx::Text::npos, sizeof buffer, true, buffer, 4);
  EXPECT_EQ(hex(buffer), "61 8E 2A 62");
  textToCString(*text, 0, tbx::Text::npos, sizeof buffer, false, buffer, 1);
  EXPECT_EQ(hex(buffer), "61 C3 A9 E4 B8 AD 62");
  std::memset(buffer, 'Z', sizeof buffer);
  // The UTF-8 form needs seven bytes and a zero, but four are offered. The checks ask for a
  // closing zero within those four and an untouched fifth byte; they leave open where exactly the
  // text is cut.
  textToCString(*text, 0, tbx::Text::npos, 4, false, buffer, 1);
  EXPECT_LT(std::strlen(buffer), 4u);
  EXPECT_EQ(buffer[4], 'Z');
  // Two bytes hold one character and the closing zero, so "a" is all that remains.
  textToCString(*text, 0, tbx::Text::npos, 2, true, buffer, 5);
  EXPECT_STREQ(buffer, "a");
}

struct NewBytes {
  std::string bytes;
  uint64_t length;
};

// Calls textToNewBytes and takes over the buffer, which the caller must free with delete[]. The
// length starts at 99, so a call that never sets it would be noticed. The string is built from the
// length, not up to a zero, or zero characters inside the text would cut it short.
NewBytes newBytes(const tbx::Text &text, int32_t code, bool own) {
  char *buffer = nullptr;
  uint64_t length = 99;
  EXPECT_EQ(textToNewBytes(text, code, own, &buffer, &length), 0);
  std::unique_ptr<char[]> owned(buffer);
  return {std::string(buffer, length), length};
}

TEST(TextToBytes, NewBuffersKeepZeroCharacters) {
  auto empty = makeText(u"");
  EXPECT_EQ(newBytes(*empty, 4, true).length, 0u);
  // A zero in the middle has to come through with each of the three codes, which only the returned
  // length can show.
  auto withZero = makeText(std::u16string(u"a\0b", 3));
  EXPECT_EQ(newBytes(*withZero, 1, true).bytes, std::string("a\0b", 3));
  EXPECT_EQ(newBytes(*withZero, 4, true).bytes, std::string("a\0b", 3));
  EXPECT_EQ(newBytes(*withZero, 4200, true).bytes, std::string("a\0b", 3));
  // Zeros at both ends must count too, here with the own encoder switched off and code 5.
  auto twoZeros = makeText(std::u16string(u"\0x\u00E9\0", 4));
  EXPECT_EQ(hex(newBytes(*twoZeros, 5, false).bytes), "00 78 E9 00");
  // The lone low surrogate becomes 7E, "~", and does not use up the pair that follows, which gives
  // the four bytes F0 9F 98 80.
  auto broken = makeText(std::u16string(u"a") + char16_t(0xDC00) + u"\U0001F600");
  EXPECT_EQ(hex(newBytes(*broken, 1, true).bytes), "61 7E F0 9F 98 80");
  char *buffer = nullptr;
  uint64_t length = 0;
  // Both output pointers are required; if either is missing the answer is -50. The buffer pointer
  // is still null afterwards, so there is nothing to free.
  EXPECT_EQ(textToNewBytes(*empty, 1, true, nullptr, &length), -50);
  EXPECT_EQ(textToNewBytes(*empty, 1, true, &buffer, nullptr), -50);
  EXPECT_EQ(buffer, nullptr);
}

// A large text is read in pieces of 65,536 units: a surrogate pair, and a broken high surrogate
// with the unit it uses up, come out the same at a piece's end as anywhere else.
TEST(TextToBytes, NewBuffersOfLargeTextsAreTheSameAcrossPieces) {
  // These letters fill units 0 to 65,534. The first unit of a tail is thus the last one of the
  // first piece, and the tail's second unit opens the next piece.
  const std::u16string start(65535, u'a');
  // The high surrogate has "x" where its partner should be. It becomes "~" and uses up the "x",
  // although that unit lies in the next piece, so "y" is the next byte.
  const std::u16string highThenX = std::u16string(1, char16_t(0xD83D)) + u"xy";
  struct Case {
    const char *name;
    std::u16string tail;
    int32_t code;
    std::string bytes;
  };
  const Case cases[] = {
      {"a pair in UTF-8", u"\U0001F600b", 1,
       "\xF0\x9F\x98\x80"
       "b"},
      {"a broken high surrogate in UTF-8", highThenX, 1, "~y"},
      {"a pair in Mac OS Roman", u"\U0001F600b", 4, "*b"},
      {"a broken high surrogate in Mac OS Roman", highThenX, 4, "~y"},
      {"bytes only", u"\u00E9\u20ACb", 4200,
       "\xE9"
       "b"},
      {"the host's conversion", u"\u00E9\u20ACb", 3,
       "\xE9\x80"
       "b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto text = makeText(start + c.tail);
    const std::string bytes = newBytes(*text, c.code, true).bytes;
    // This has to stop the test when it fails, because substr throws if the result is shorter than
    // the start.
    ASSERT_EQ(bytes.size(), start.size() + c.bytes.size());
    EXPECT_EQ(hex(bytes.substr(start.size())), hex(c.bytes));
    // No tail's bytes begin with "a", so this finds a letter lost or doubled where the pieces
    // meet.
    EXPECT_EQ(bytes.find_first_not_of('a'), start.size());
  }
}

// A large text in one of the host's sets is handed to the host in pieces that end after an ASCII
// character, wherever the piece's last one is (near its end, earlier in its second half, or only
// after it): a Mac OS Hebrew sequence that one byte stands for, across the 65,536th unit, comes
// out as from the whole text at once.
TEST(TextToBytes, HostPiecesEndAfterAsciiWhereverItIs) {
  constexpr std::size_t kSequenceAt = 65535;
  for (const std::size_t asciiAt : {std::size_t{65400}, std::size_t{40000}, std::size_t{70000}}) {
    SCOPED_TRACE("ASCII at " + std::to_string(asciiAt));
    // One "x" is the only ASCII character among 71,000 units, so its place alone decides where a
    // piece may end.
    std::u16string units(71000, u'\u05D0');
    units[asciiAt] = u'x';
    // These two units sit at 65,535 and 65,536, on either side of the piece limit, and together
    // they make one byte.
    units[kSequenceAt] = u'\u05F2';
    units[kSequenceAt + 1] = u'\u05B7';
    auto text = makeText(units);
    std::string whole(units.size() + 10, '\0');
    // The host converts the whole text in one call to give the reference; the string is then cut
    // to the count of bytes it returned.
    whole.resize(text->GetBytesEx(whole.data(), static_cast<uint32_t>(whole.size()), 0,
                                  tbx::Text::npos, 33));
    // The reference is checked before it is used: 71,000 units must give 70,999 bytes, since the
    // sequence takes one. The byte 81 then has to stand between two E0 bytes, which are the
    // letters around it.
    ASSERT_EQ(whole.size(), units.size() - 1);
    EXPECT_EQ(hex(whole.substr(kSequenceAt - 1, 3)), hex("\xE0\x81\xE0"));
    EXPECT_TRUE(newBytes(*text, 33, true).bytes == whole);
  }
}

TEST(TextToBytes, NativeCodeIsRecognisedFromTheHostsConversion) {
  const int32_t native = nativeEncodingCode();
  // The answer depends on the machine, so it is only required to be one of these codes. A second
  // call must give the same one.
  const int32_t known[] = {0, 1, 2, 3, 4, 5, 6, 8, 11, 27};
  EXPECT_NE(std::find(std::begin(known), std::end(known), native), std::end(known));
  EXPECT_EQ(nativeEncodingCode(), native);
  // U+00E8 lies outside ASCII, so encodings that agree on plain letters can still differ here.
  // Code 0 and the recognised code must give equal bytes.
  auto text = makeText(u"\u00E8x");
  const auto viaNative = newBytes(*text, 0, true);
  const auto viaRecognised = newBytes(*text, native == 0 ? 0 : native, true);
  EXPECT_EQ(viaNative.bytes, viaRecognised.bytes);
}

TEST(TextToBytes, ByteBuffersAndUnitCopies) {
  auto text = makeText(u"h\u00E9llo");
  char buffer[8];
  uint32_t length = 0;
  const int32_t utf8 = 1;
  // The code is passed by address. The limit of three bytes is just enough for "h" and the two
  // bytes of U+00E9, and the result is read by its length.
  textToByteBuffer(*text, &utf8, 3, buffer, &length);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(hex(std::string(buffer, 3)), "68 C3 A9");
  auto empty = makeText(u"");
  // An empty text must set the length to zero, or the 3 from the call before would remain.
  textToByteBuffer(*empty, &utf8, 3, buffer, &length);
  EXPECT_EQ(length, 0u);

  uint32_t size = 0;
  const int32_t latin1 = 5;
  std::memset(buffer, 'Z', sizeof buffer);
  // The size reports the full five bytes, although only three and a closing zero fit into the four
  // offered. A size at or above the room given therefore means that the copy was cut.
  copyTextBytes(*text, &latin1, 4, buffer, &size);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(hex(buffer), "68 E9 6C");
  EXPECT_EQ(buffer[4], 'Z');

  auto path = makeText(u"Disk:Folder:");
  copyLastCharsAsBytes(*path, buffer, sizeof buffer, 1);
  EXPECT_STREQ(buffer, ":");
  // Asking for 40 of 12 characters takes the whole path. It is then cut from the end to seven
  // bytes and a zero, so the result is the path's beginning.
  copyLastCharsAsBytes(*path, buffer, sizeof buffer, 40);
  EXPECT_STREQ(buffer, "Disk:Fo");

  // The caller owns the returned units and frees them with delete[]; they end with a zero unit,
  // which the comparison relies on.
  std::unique_ptr<uint16_t[]> units(textToNewUniChars(*text));
  EXPECT_EQ(std::u16string(reinterpret_cast<char16_t *>(units.get())), u"h\u00E9llo");
}

// Each UTF-8 byte becomes a character of its own with the same value, so U+00E9 turns into the two
// characters U+00C3 and U+00A9. The length in bytes therefore equals the number of units in the
// result, with 1 for the "~" of a broken surrogate.
TEST(TextToBytes, Utf8ByteTexts) {
  struct Case {
    std::u16string units;
    std::u16string byteText;
  };
  const Case cases[] = {
      {u"\u00E9", u"\u00C3\u00A9"},
      {u"\u4E2D", u"\u00E4\u00B8\u00AD"},
      {u"\U0001F600", u"\u00F0\u009F\u0098\u0080"},
      {std::u16string(1, 0xD800), u"~"},
      {std::u16string(u"a\0", 2), std::u16string(u"a\0", 2)},
  };
  for (const auto &c : cases) {
    auto source = makeText(c.units);
    auto destination = makeText(u"old");
    textToUtf8ByteText(*source, *destination);
    EXPECT_EQ(hexUnits(unitsOf(*destination)), hexUnits(c.byteText));
    EXPECT_EQ(utf8ByteLength(*source), c.byteText.size());
  }
}

// Every host code with a converter: Python's codec encodes a sample of characters the code can
// carry; the host must decode those bytes to the same characters and encode them back.
TEST(TextToBytes, HostEncodingsAgreeWithPythonCodecs) {
  // Code 33, the Mac OS Hebrew set of the piece test above, is not in this list. A new row needs a
  // Python codec of that name.
  const std::pair<int32_t, const char *> codecs[] = {
      {1, "utf-8"},        {2, "cp850"},       {3, "cp1252"},        {4, "mac_roman"},
      {5, "latin-1"},      {6, "shift_jis"},   {7, "cp932"},         {8, "euc_kr"},
      {9, "cp949"},        {10, "johab"},      {11, "big5"},         {12, "cp950"},
      {13, "gb2312"},      {14, "gbk"},        {15, "mac_cyrillic"}, {16, "cp1251"},
      {17, "iso8859_5"},   {18, "mac_latin2"}, {19, "cp1250"},       {20, "iso8859_2"},
      {21, "mac_turkish"}, {22, "cp1254"},     {23, "iso8859_3"},    {24, "iso8859_9"},
      {25, "cp1257"},      {26, "iso8859_4"},  {27, "mac_arabic"},   {28, "cp1256"},
      {29, "iso8859_6"},   {30, "mac_greek"},  {31, "cp1253"},       {32, "iso8859_7"},
      {34, "cp1255"},      {35, "iso8859_8"},  {36, "iso8859_15"},
  };
  // The backslashes are doubled so that Python, not C++, reads the escapes.
  std::string script =
      "pool = 'Az09\\u00e9\\u00fc\\u00df\\u00c4\\u20ac\\u0416\\u044f\\u0141\\u015b\\u011f"
      "\\u0130\\u015f\\u03b1\\u03a9\\u0639\\u0631\\u05e9\\u05dd\\u65e5\\u672c\\ud55c\\uad6d"
      "\\u4e2d\\u6587\\u9ad4\\u0101\\u016b'\n"
      // Where the host's tables follow another vendor version than Python's, those characters are
      // left out: Cyrillic in Big5 (private-use characters on this system) and the euro sign of
      // Mac Cyrillic (0xFF is U+00A4 in the older table). Windows Hebrew gets a closing ASCII
      // letter, since the host's converter holds back a final Hebrew letter.
      "differing = {11: '\\u0416\\u044f', 12: '\\u0416\\u044f', 15: '\\u20ac'}\n"
      "trailing = {34: 'x'}\n"
      "for code, name in [";
  for (const auto &[code, name] : codecs)
    script += "(" + std::to_string(code) + ",'" + name + "'),";
  // For each code Python keeps the characters that survive encoding and decoding with its codec,
  // then prints the code, their UTF-16 units and their bytes, both in hex.
  script += "]:\n"
            "    kept = ''.join(c for c in pool if c not in differing.get(code, ''))\n"
            "    pool_for_code = kept\n"
            "    kept = ''\n"
            "    for c in pool_for_code:\n"
            "        try:\n"
            "            if c.encode(name).decode(name) == c: kept += c\n"
            "        except UnicodeError: pass\n"
            "    kept += trailing.get(code, '')\n"
            "    print(code, kept.encode('utf-16-le').hex(), kept.encode(name).hex())\n";
  const auto peer = tbx_test::runPython(script);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  // Turns two hex digits into one byte, so "c3a9" gives C3 and A9.
  auto fromHex = [](const std::string &digits) {
    std::string bytes;
    for (std::size_t index = 0; index + 1 < digits.size(); index += 2)
      bytes += static_cast<char>(std::stoi(digits.substr(index, 2), nullptr, 16));
    return bytes;
  };
  int32_t code = 0;
  std::string unitsHex, bytesHex;
  int checked = 0;
  // Fields are split at white space, so an empty one would shift the rest. The ASCII characters at
  // the start of the pool keep both hex fields filled.
  while (lines >> code >> unitsHex >> bytesHex) {
    const std::string unitBytes = fromHex(unitsHex);
    // The units are read straight from the bytes, which works on a little-endian machine because
    // the script writes utf-16-le.
    const std::u16string units(reinterpret_cast<const char16_t *>(unitBytes.data()),
                               unitBytes.size() / 2);
    const std::string bytes = fromHex(bytesHex);
    auto decoded = makeText(u"");
    EXPECT_EQ(
        appendBytesWithEncoding(bytes.data(), static_cast<int64_t>(bytes.size()), *decoded, code),
        0)
        << "code " << code;
    EXPECT_EQ(hexUnits(unitsOf(*decoded)), hexUnits(units)) << "decoding, code " << code;
    auto text = makeText(units);
    EXPECT_EQ(hex(newBytes(*text, code, true).bytes), hex(bytes)) << "encoding, code " << code;
    ++checked;
  }
  // The loop ends quietly at a line it cannot read, so the count must reach all 35 rows.
  EXPECT_EQ(checked, static_cast<int>(std::size(codecs)));
}

} // namespace
