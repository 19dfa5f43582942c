// The host's numbered text encodings, checked against Python's codecs.
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using sdk_test::unitsOf;

// Each numbered encoding is compared with an independent converter: Python's codecs, or Perl's for
// Mac OS Hebrew. The peer process prints its tables or bytes as hexadecimal, and the tests parse
// these and run the same data through the two helpers here, bytes to text and text to bytes. Later
// tests use fixed expectations for what a peer can't settle: replacement marks, buffer limits, the
// native encoding and unknown numbers. The native encoding depends on an environment variable, so
// the test that sets it has to remove it again.
std::u16string decoded(int32_t encoding, std::string_view bytes) {
  tbx::TextUniquePtr text;
  text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding);
  return unitsOf(*text);
}

std::string encoded(int32_t encoding, std::u16string_view units) {
  tbx::TextUniquePtr text;
  sdk_test::setUnits(*text, units);
  // Four bytes a unit and eight spare ones keep the buffer from cutting the result; three units
  // get 20 bytes.
  std::string buffer(4 * units.size() + 8, '\0');
  uint32_t written = text->GetBytesEx(buffer.data(), static_cast<uint32_t>(buffer.size()), 0,
                                      tbx::Text::npos, encoding);
  // GetBytesEx adds no terminating zero, so its return value is the only sign of where the result
  // ends.
  return buffer.substr(0, written);
}

// Works by UTF-16 unit, so U+1F600 prints as "D83D DE00 ". Failures then show numbers instead of
// characters a terminal may not draw.
std::string codePointsHex(std::u16string_view units) {
  std::ostringstream text;
  for (char16_t unit : units)
    text << std::hex << std::uppercase << unsigned(unit) << ' ';
  return text.str();
}

// Python's decoding of each byte 0x80 to 0xFF, one code point a byte ("-" where the codec has
// none), one line per codec.
std::vector<std::string> pythonHighBytes(const std::vector<std::string> &codecs) {
  // The codec names go in on standard input, so one Python process serves the whole list. Its
  // output lines keep the order of the names, which callers rely on to match them up.
  std::string script = "import sys\n"
                       "for codec in sys.stdin.read().split():\n"
                       "    cells = []\n"
                       "    for byte in range(0x80, 0x100):\n"
                       "        try:\n"
                       "            cells.append('%X' % ord(bytes([byte]).decode(codec)))\n"
                       "        except UnicodeDecodeError:\n"
                       "            cells.append('-')\n"
                       "    print(' '.join(cells))\n";
  std::string input;
  for (const std::string &codec : codecs)
    input += codec + "\n";
  tbx_test::PeerResult python = tbx_test::runPython(script, input);
  // An ASSERT can't be used in a function that returns a value. A failed run is only noted here,
  // and callers check the number of lines before they index them.
  EXPECT_EQ(python.exitCode, 0) << python.errors;
  std::vector<std::string> lines;
  std::istringstream stream(python.output);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

TEST(TextEncoding, MacRomanMatchesPythonForAll128HighBytesBothWays) {
  std::vector<std::string> python = pythonHighBytes({"mac_roman"});
  ASSERT_EQ(python.size(), 1u);
  std::istringstream cells(python[0]);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string cell;
    cells >> cell;
    // No check for "-" is needed as long as the codec defines all 128 high bytes; std::stoul would
    // throw on a dash.
    char16_t expected = static_cast<char16_t>(std::stoul(cell, nullptr, 16));
    std::string single(1, static_cast<char>(byte));
    EXPECT_EQ(decoded(tbx::kEncodingMacRoman, single), std::u16string(1, expected))
        << "byte " << std::hex << byte;
    EXPECT_EQ(encoded(tbx::kEncodingMacRoman, std::u16string(1, expected)), single)
        << "byte " << std::hex << byte;
  }
  // Where glibc's MACINTOSH table is older: increment, the Apple logo, the euro sign.
  EXPECT_EQ(decoded(tbx::kEncodingMacRoman, "\xC6\xF0\xDB"), u"\u2206\uF8FF\u20AC");
}

TEST(TextEncoding, SingleByteEncodingsMatchPython) {
  // The position in this list ties a host number to its codec and, further down, to its line of
  // Python's output.
  const std::vector<std::pair<int32_t, std::string>> encodings = {
      {2, "cp850"},      {3, "cp1252"},       {5, "latin-1"},     {15, "mac_cyrillic"},
      {16, "cp1251"},    {17, "iso8859_5"},   {18, "mac_latin2"}, {19, "cp1250"},
      {20, "iso8859_2"}, {21, "mac_turkish"}, {22, "cp1254"},     {23, "iso8859_3"},
      {24, "iso8859_9"}, {25, "cp1257"},      {26, "iso8859_4"},  {27, "mac_arabic"},
      {28, "cp1256"},    {29, "iso8859_6"},   {30, "mac_greek"},  {31, "cp1253"},
      {32, "iso8859_7"}, {34, "cp1255"},      {35, "iso8859_8"},  {36, "iso8859_15"}};
  std::vector<std::string> codecs;
  for (const auto &encoding : encodings)
    codecs.push_back(encoding.second);
  std::vector<std::string> python = pythonHighBytes(codecs);
  ASSERT_EQ(python.size(), encodings.size());
  for (size_t index = 0; index < encodings.size(); ++index) {
    std::istringstream cells(python[index]);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      std::string cell;
      cells >> cell;
      // Python gives no character for this byte, so there is nothing to compare the host with.
      if (cell == "-")
        continue;
      std::u16string expected(1, static_cast<char16_t>(std::stoul(cell, nullptr, 16)));
      std::string single(1, static_cast<char>(byte));
      EXPECT_EQ(decoded(encodings[index].first, single), expected)
          << encodings[index].second << " byte " << std::hex << byte;
      if (expected[0] >= 0x80) { // some tables repeat ASCII characters in their upper half
        EXPECT_EQ(sdk_test::hex(encoded(encodings[index].first, expected)), sdk_test::hex(single))
            << encodings[index].second << " byte " << std::hex << byte;
      }
    }
  }
}

// Python has no Mac OS Hebrew; Perl's Encode has, with Apple's three bytes that stand for
// sequences of characters.
TEST(TextEncoding, MacHebrewMatchesPerlBothWays) {
  // Without Perl the test fails instead of being skipped.
  ASSERT_TRUE(tbx_test::havePeer("perl"));
  // FB_CROAK makes Perl die on a byte it can't decode, so a gap in its table shows up as a nonzero
  // exit code.
  tbx_test::PeerResult perl = tbx_test::runPeer(
      {"perl", "-MEncode", "-e",
       "for my $b (0x80..0xFF) { my $s = decode('MacHebrew', chr($b), Encode::FB_CROAK);"
       " print join(' ', map { sprintf '%X', ord } split //, $s), \"\\n\" }"});
  ASSERT_EQ(perl.exitCode, 0) << perl.errors;
  std::istringstream lines(perl.output);
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    std::string line;
    std::getline(lines, line);
    std::istringstream cells(line);
    // A string and not one unit, because a byte may decode to several characters; each number on
    // the line adds one unit.
    std::u16string expected;
    for (std::string cell; cells >> cell;)
      expected += static_cast<char16_t>(std::stoul(cell, nullptr, 16));
    std::string single(1, static_cast<char>(byte));
    EXPECT_EQ(codePointsHex(decoded(tbx::kEncodingHebrewMac, single)), codePointsHex(expected))
        << "byte " << std::hex << byte;
    // A character below 0x80 also has its plain ASCII byte, so encoding it need not lead back to
    // this one.
    if (expected[0] >= 0x80) {
      EXPECT_EQ(sdk_test::hex(encoded(tbx::kEncodingHebrewMac, expected)), sdk_test::hex(single))
          << "byte " << std::hex << byte;
    }
  }
  // U+05F2 has a byte only together with a following U+05B7. Here an x follows, so it becomes 3F,
  // and the x must still come out as 78.
  EXPECT_EQ(sdk_test::hex(encoded(tbx::kEncodingHebrewMac, u"\u05E9\u05DC\u05D5\u05DD \u05F2x")),
            "F9 EC E5 ED 20 3F 78");
}

// Python encodes each sample, the host must produce the same bytes, and then Python's bytes must
// decode to the sample again.
TEST(TextEncoding, MultiByteEncodingsMatchPython) {
  struct Case {
    int32_t encoding;
    const char *codec;
    std::u16string text;
  };
  const Case cases[] = {
      {0, "mac_roman", u"Gr\u00FC\u00DFe \u2022 \u00C6\u00F8"},
      {1, "utf-8", u"Gr\u00FC\u00DFe \u65E5\u672C \U0001F600"},
      {6, "shift_jis", u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8 abc"},
      {7, "cp932", u"\u65E5\u672C\u8A9E\u30C6\u30AD\u30B9\u30C8 \u2460"},
      {8, "euc_kr", u"\uD55C\uAD6D\uC5B4 abc"},
      {9, "cp949", u"\uD55C\uAD6D\uC5B4 \uAC02"},
      {10, "johab", u"\uD55C\uAD6D\uC5B4"},
      {11, "big5", u"\u7E41\u9AD4\u4E2D\u6587 abc"},
      {12, "cp950", u"\u7E41\u9AD4\u4E2D\u6587 abc"},
      {13, "gb2312", u"\u7B80\u4F53\u4E2D\u6587 abc"},
      {14, "gbk", u"\u7B80\u4F53\u4E2D\u6587 \u9555"},
  };
  for (const Case &testCase : cases) {
    // The bytes are printed as hexadecimal, so Python's standard output never has to carry raw
    // bytes of the tested encoding.
    std::string script = "import sys\n"
                         "text = sys.stdin.buffer.read().decode('utf-16-le', 'surrogatepass')\n"
                         "sys.stdout.write(text.encode('" +
                         std::string(testCase.codec) + "').hex())\n";
    // The units are handed over as they lie in memory, which matches the script's utf-16-le on a
    // little-endian machine only.
    std::string input(reinterpret_cast<const char *>(testCase.text.data()),
                      testCase.text.size() * 2);
    tbx_test::PeerResult python = tbx_test::runPython(script, input);
    ASSERT_EQ(python.exitCode, 0) << testCase.codec << ": " << python.errors;
    std::string pythonBytes = sdk_test::fromHex(python.output);
    EXPECT_EQ(sdk_test::hex(encoded(testCase.encoding, testCase.text)), sdk_test::hex(pythonBytes))
        << testCase.codec;
    EXPECT_EQ(codePointsHex(decoded(testCase.encoding, pythonBytes)), codePointsHex(testCase.text))
        << testCase.codec;
  }
}

TEST(TextEncoding, AMissingCharacterBecomesAQuestionMarkAndConversionGoesOn) {
  // The Shift JIS case has nothing missing: its Cyrillic letter is in the set and must not turn
  // into a mark. In ISO 8859-15 the byte A4 is the euro sign, so U+00A4 has no place there.
  const struct {
    int32_t encoding;
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {tbx::kEncodingISO8859_1, u"a\u20ACb", "a?b"},
      {tbx::kEncodingWindowsLatin1, u"a\U0001F600b", "a?b"}, // one mark for the pair
      {tbx::kEncodingMacRoman, u"\u4E2Dx\u00E9", "?x\x8E"},
      {tbx::kEncodingUTF8, std::u16string(u"a") + char16_t(0xDC00) + u"b", "a?b"},
      {tbx::kEncodingShiftJISWindows, u"\u0410\u3042", "\x84\x40\x82\xA0"},
      {tbx::kEncodingISO8859_15, u"\u20AC\u00A4", "\xA4?"},
  };
  for (const auto &testCase : cases)
    EXPECT_EQ(sdk_test::hex(encoded(testCase.encoding, testCase.text)),
              sdk_test::hex(testCase.bytes))
        << "encoding " << testCase.encoding;
}

TEST(TextEncoding, UndecodableBytesBecomeReplacementCharacters) {
  // C3 announces a second byte, but b can't be one: the lead alone is replaced and b is kept. The
  // literal is split because b is a hexadecimal digit and would otherwise join the escape.
  EXPECT_EQ(decoded(tbx::kEncodingUTF8, "a\xC3"
                                        "b\xFF"),
            u"a\uFFFDb\uFFFD");
  // With an explicit length a zero byte is text like any other and ends nothing.
  EXPECT_EQ(decoded(tbx::kEncodingUTF8, std::string("\x00x", 2)), std::u16string(u"\0x", 2));
  // A lead byte cut off at the end gives one replacement character.
  EXPECT_EQ(decoded(tbx::kEncodingShiftJISWindows, "\x82\xA0\x82"), u"\u3042\uFFFD");
}

TEST(TextEncoding, AssignStopsAtTheTerminatingZero) {
  tbx::TextUniquePtr text;
  text->Assign("caf\xC3\xA9", tbx::kEncodingUTF8);
  EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
  text->Assign("caf\x8E", tbx::kEncodingMacRoman);
  EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
}

TEST(TextEncoding, NativeIsMacOSRomanUnlessTheHostIsSetOtherwise) {
  tbx::TextUniquePtr text;
  text->Assign("caf\x8E", tbx::kEncodingNative);
  EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
  // The variable takes effect at the next Assign in the same process. Number 1 is UTF-8, so two
  // bytes now make the one character that 8E made before.
  setenv("TBX_NATIVE_TEXT_ENCODING", "1", 1);
  text->Assign("caf\xC3\xA9", tbx::kEncodingNative);
  EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
  setenv("TBX_NATIVE_TEXT_ENCODING", "99", 1); // not a host encoding: the default holds
  text->Assign("caf\x8E", tbx::kEncodingNative);
  EXPECT_EQ(unitsOf(*text), u"caf\u00E9");
  // The tests share one process, so a value left behind would change the native encoding for those
  // that follow.
  unsetenv("TBX_NATIVE_TEXT_ENCODING");
}

TEST(TextEncoding, GetBytesWritesWholeCharactersAndAZeroAfterThem) {
  tbx::TextUniquePtr text;
  // In UTF-8 these characters take 1, 2, 3 and 1 bytes.
  sdk_test::setUnits(*text, u"a\u00E9\u65E5b");
  char buffer[16];

  // The x filling shows which bytes a call has written and which it left alone.
  std::memset(buffer, 'x', sizeof buffer);
  // The first two characters take three bytes and the third would need six in all, so the zero
  // lands at index 3.
  text->GetBytes(buffer, 4, 0, tbx::Text::npos, tbx::kEncodingUTF8);
  EXPECT_EQ(std::string(buffer, 4),
            "a\xC3\xA9" + std::string(1, '\0')); // the 3-byte one does not fit

  std::memset(buffer, 'x', sizeof buffer);
  // Even a size of 0 writes the zero, so the size doesn't count it and a buffer needs room for one
  // byte more.
  text->GetBytes(buffer, 0, 0, tbx::Text::npos, tbx::kEncodingUTF8);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], 'x');

  std::memset(buffer, 'x', sizeof buffer);
  // Start 1 and count 2 are in characters, the result is in bytes: 2 for the second character and
  // 3 for the third make 5.
  EXPECT_EQ(text->GetBytesEx(buffer, 15, 1, 2, tbx::kEncodingUTF8), 5u);
  EXPECT_EQ(std::string(buffer, 6), "\xC3\xA9\xE6\x97\xA5x"); // no zero after GetBytesEx

  // A start beyond the four characters yields no bytes and no failure.
  EXPECT_EQ(text->GetBytesEx(buffer, 15, 40, tbx::Text::npos, tbx::kEncodingUTF8), 0u);
}

TEST(TextEncoding, AnEncodingWithoutAConverterFailsClearly) {
  tbx::TextUniquePtr text;
  for (int32_t encoding : {37, 4200, -1}) {
    // A new record for each number, so an error from an earlier round can't pass for this one's.
    tbx::ErrorRecord error;
    // The C entry point is called directly, because it hands the error record to the test for
    // inspection.
    Tb_Text_Assign(text.get(), "abc", encoding, &error);
    EXPECT_EQ(error.code, tbx::ErrorRecord::general) << encoding;
    EXPECT_EQ(std::string(error.detail),
              "text encoding " + std::to_string(encoding) + " has no converter on this system");
  }
}

} // namespace
