// Tests of the character-set table and the sniffing of Unicode text.
#include "mailplugin/text/CharacterSets.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/PeerProcess.h"

namespace {

// Case and surrounding white space do not matter, but separators are not simply dropped:
// "us-ascii" and "USASCII" are known while "US_ASCII" is not, and "Mac Roman" with a space fails
// too. Unknown, empty and blank names all give -1.
TEST(CharacterSetNames, ReadNamesAndAliasesInKeyForm) {
  struct Case {
    const char *name;
    StringCharSet code;
  };
  const Case cases[] = {
      {"UCS-2", 0},
      {"ucs_2", 0},
      {"UCS2", 0},
      {"utf-8", 1},
      {"  Utf8 ", 1},
      {"UTF_8", 1},
      {"UTF-16", -1},
      {"iso-8859-1", 2},
      {" Latin1\t", 2},
      {" us-ascii ", 2},
      {"USASCII", 2},
      {"US_ASCII", -1},
      {"MacRoman", 3},
      {"MACROMAN", 3},
      {"Mac Roman", -1},
      {"latin2", 4},
      {"MacCentEurope", 5},
      {"ShiftJIS", 6},
      {"iso-2022-jp", 6},
      {"ISO2022JP", 6},
      {"LATIN3", 7},
      {"latin4", 8},
      {"LATIN5", 9},
      {"LATIN6", 10},
      {"LATIN9", 11},
      {"iso_8859_9", 11},
      {"ISO-8859-15", 12},
      {"LATIN15", 12},
      {"WINDOWS1250", 13},
      {"WinEasternEurope", 13},
      {"WINDOWS1251", 14},
      {"WINCYRILLIC", 14},
      {"windows-1252", 15},
      {"WINASCII", 15},
      {"WINDOWS1253", 16},
      {"WINGREEK", 16},
      {"WINDOWS1254", 17},
      {"WINTURKISH", 17},
      {"WINDOWS1255", 18},
      {"WINHEBREW", 18},
      {"WINDOWS1256", 19},
      {"WINARABIC", 19},
      {"WINDOWS1257", 20},
      {"windows_1257", 20},
      {"WINBALTIC", 20},
      {"big5", 21},
      {"CHINESETRAD", 21},
      {"gb2312", 22},
      {"ChineseSimp", 22},
      {"koi8-r", 23},
      {"KOI8R", 23},
      {"CYRILLIC", 23},
      {"KOREAN", 24},
      {"KSC56011987", 24},
      {"ks_c_5601_1987", 24},
      {"KS-C-5601-1987", 24},
      {"KOREA", -1},
      {"", -1},
      {"   ", -1},
      {"ISO-8859-7", -1},
  };
  // The name is printed in quotes so that a failing case with blanks, or with no text at all, can
  // be recognised.
  for (const Case &testCase : cases)
    EXPECT_EQ(stringToCharSet(testCase.name), testCase.code) << '"' << testCase.name << '"';
}

TEST(CharacterSetNames, WriteCanonicalNamesThatReadBack) {
  // Codes 1 and 101 share the name "UTF-8", which reads back as 1. That is why 101 is checked
  // apart from the round trip below. Codes without a name give an empty string.
  EXPECT_EQ(stringFromCharSet(1), "UTF-8");
  EXPECT_EQ(stringFromCharSet(101), "UTF-8");
  EXPECT_EQ(stringFromCharSet(3), "MacRoman");
  EXPECT_EQ(stringFromCharSet(24), "KS-C-5601-1987");
  EXPECT_EQ(stringFromCharSet(25), "");
  EXPECT_EQ(stringFromCharSet(-1), "");
  EXPECT_EQ(stringFromCharSet(100), "");
  // The table runs from 0 to 24 without gaps. A new code needs this bound, the one in the Python
  // test and the expectation that 25 has no name changed together.
  for (StringCharSet code = 0; code <= 24; ++code)
    EXPECT_EQ(stringToCharSet(stringFromCharSet(code)), code) << stringFromCharSet(code);
  EXPECT_EQ(stringToCharSet(stringFromCharSet(101)), 1);
}

// The names written into MIME headers are ones a mail reader's codecs know: Python's email
// package resolves them through its codec registry.
TEST(CharacterSetNames, CanonicalNamesAreKnownToPythonCodecs) {
  // The script splits its input at white space, so a canonical name must not contain any. It
  // prints only the names Python cannot look up, in the order of their codes, and a failed lookup
  // does not change the exit code.
  std::ostringstream names;
  for (StringCharSet code = 0; code <= 24; ++code)
    names << stringFromCharSet(code) << '\n';
  const tbx_test::PeerResult peer = tbx_test::runPython(R"(
import codecs, sys
for name in sys.stdin.read().split():
    try:
        codecs.lookup(name)
    except LookupError:
        print(name)
)",
                                                        names.str());
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  // UCS-2 is only a file format here, and Python has no codec of Apple's Central European name.
  EXPECT_EQ(peer.output, "UCS-2\nMacCentEurope\n");
}

// The code follows the name table, 0 for UCS-2 and 1 for UTF-8, and markLength is the size in
// bytes of the byte-order mark. Text that is not recognised still reports code 1, as marked UTF-8
// does, so only the returned bool tells the two apart.
struct SniffCase {
  std::string bytes;
  bool unicode;
  StringCharSet code;
  bool littleEndian;
  uint16_t markLength;
};

TEST(CharacterSetSniffing, RecognisesMarksAndSixteenBitText) {
  // The lengths are given because many samples contain zero bytes. A mark is enough even with no
  // text after it. Without a mark, the position of the zeros decides: 41 00 42 00 is little-endian
  // and 00 41 00 42 big-endian. An odd length, half a UTF-8 mark, all zeros, or a zero pair after
  // the first character is not taken as Unicode.
  const SniffCase cases[] = {
      {std::string("\xFF\xFE\x41\x00", 4), true, 0, true, 2},
      {std::string("\xFE\xFF\x00\x41", 4), true, 0, false, 2},
      {std::string("\xFF\xFE", 2), true, 0, true, 2},
      {std::string("\xEF\xBB\xBF\x41", 4), true, 1, false, 3},
      {std::string("\xEF\xBB\xBF", 3), true, 1, false, 3},
      {std::string("\x41\x00\x42\x00", 4), true, 0, true, 0},
      {std::string("\x00\x41\x00\x42", 4), true, 0, false, 0},
      {std::string("\x41\x42\x43\x44", 4), false, 1, false, 0},
      {std::string("\x41\x00\x42", 3), false, 1, false, 0},
      {std::string("\xEF\xBB", 2), false, 1, false, 0},
      {std::string("\x41", 1), false, 1, false, 0},
      {std::string(), false, 1, false, 0},
      {std::string("\x00\x00\x00\x00", 4), false, 1, false, 0},
      {std::string("\x41\x00\x00\x00", 4), false, 1, false, 0},
  };
  for (const SniffCase &testCase : cases) {
    // The outputs start with values that show a missing write: 77 is expected nowhere, and true is
    // wrong for the cases that expect false. The function must therefore fill all three even when
    // it returns false.
    StringCharSet code = 77;
    bool littleEndian = true;
    uint16_t markLength = 77;
    EXPECT_EQ(checkForUnicodeCharSet(testCase.bytes.data(),
                                     static_cast<uint16_t>(testCase.bytes.size()), &code,
                                     &littleEndian, &markLength),
              testCase.unicode)
        << testCase.bytes.size() << " bytes";
    EXPECT_EQ(code, testCase.code);
    EXPECT_EQ(littleEndian, testCase.littleEndian);
    EXPECT_EQ(markLength, testCase.markLength);
    // Every output may be left out.
    EXPECT_EQ(checkForUnicodeCharSet(testCase.bytes.data(),
                                     static_cast<uint16_t>(testCase.bytes.size()), nullptr, nullptr,
                                     nullptr),
              testCase.unicode);
  }
}

} // namespace
