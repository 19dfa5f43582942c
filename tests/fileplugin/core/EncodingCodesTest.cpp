// The encoding switch names, their order, and the Mac OS Roman table against Python's codec.
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/MacRoman.h"

#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace varnel;

TEST(EncodingCodes, SwitchNamesInTableOrder) {
  struct Case {
    const char *switches;
    int32_t code;
  };
  // A name matches when the switch text begins with it, so utf8x counts as utf8 and iso_8859_10 as
  // iso_8859_1. That is why iso_8859_15 has to be tried before iso_8859_1: in the other order it
  // would give 5 and not 36. With two switches the table's order decides, not the text's: native
  // wins although utf8 is written first. Case is ignored, but the leading hyphen is required.
  const Case cases[] = {
      {"", 0},
      {"-OverwriteExisting", 0},
      {"-encoding=UTF-8", 1},
      {"-Encoding=utf8", 1},
      {"-Encoding=utf8x", 1},
      {"-Encoding=iso_8859_15", 36},
      {"-Encoding=iso_8859_1", 5},
      {"-Encoding=iso_8859_10", 5},
      {"-Encoding=koi8", 0},
      {"-Encoding=utf8 -Encoding=native", 0},
      {"-Encoding=ChineseTrad_Win", 12},
      {"-Encoding=BytesOnly", 0},
      {"-ENCODING=ASCII_MAC", 4},
      {"-Encoding=hebrew_win -x", 34},
      {"-Encoding", 0},
      {"Encoding=utf8", 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parseEncodingSwitch(c.switches, 0), c.code) << c.switches;
  // Zero is both the code of native and the default passed above, so a default of 1 is needed to
  // show that an unknown name returns the default. Null switches do the same.
  EXPECT_EQ(parseEncodingSwitch("-Encoding=koi8", 1), 1);
  EXPECT_EQ(parseEncodingSwitch(nullptr, 7), 7);
}

TEST(EncodingCodes, EveryNamedEncodingIsReachable) {
  const char *names[] = {"native",
                         "utf8",
                         "utf-8",
                         "ascii_dos",
                         "ASCII_Windows",
                         "ascii_mac",
                         "iso_8859_1",
                         "shiftjis_mac",
                         "shiftjis_win",
                         "korean_mac",
                         "korean_win",
                         "korean_johab",
                         "ChineseTrad_Mac",
                         "ChineseTrad_Win",
                         "ChineseSimp_Mac",
                         "ChineseSimp_Win",
                         "cyrillic_mac",
                         "cyrillic_win",
                         "iso_8859_5",
                         "CentralEurope_Mac",
                         "EasternEurope_Win",
                         "iso_8859_2",
                         "turkish_mac",
                         "turkish_win",
                         "iso_8859_3",
                         "iso_8859_9",
                         "baltic_win",
                         "iso_8859_4",
                         "arabic_mac",
                         "arabic_win",
                         "iso_8859_6",
                         "greek_mac",
                         "greek_win",
                         "iso_8859_7",
                         "hebrew_mac",
                         "hebrew_win",
                         "iso_8859_8"};
  // Parallel to the names: 1 appears twice, for utf8 and utf-8. Code 36, iso_8859_15, is not in
  // this list but among the cases of the test above.
  const int32_t codes[] = {0,  1,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                           12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  // Adding a name without its code would shift the pairs; this stops the build when the lengths
  // differ.
  static_assert(std::size(names) == std::size(codes));
  for (std::size_t index = 0; index < std::size(names); ++index) {
    const std::string switches = std::string("-Encoding=") + names[index];
    // No encoding has the code 99, so a name that is not found cannot pass, not even native, whose
    // code is 0.
    EXPECT_EQ(parseEncodingSwitch(switches.c_str(), 99), codes[index]) << switches;
  }
}

// Codes 0 to 36 and 4200 are kept. What lies just outside, 37 and 4199, becomes 1, the code of
// UTF-8, and so do the negative values.
TEST(EncodingCodes, ValidEncodingOrUtf8) {
  const int32_t inputs[] = {0, 36, 37, 4200, 4199, -5, -101};
  const int32_t expected[] = {0, 36, 1, 4200, 1, 1, 1};
  for (std::size_t index = 0; index < std::size(inputs); ++index)
    EXPECT_EQ(validEncodingOrUtf8(inputs[index]), expected[index]) << inputs[index];
}

TEST(MacRoman, HighHalfMatchesPythonsMacRomanCodec) {
  // Python prints the code points of bytes 128 to 255 as decimal numbers, one to a line, which
  // gives the table a source independent of this code.
  const auto peer =
      tbx_test::runPython("for b in range(128, 256): print(ord(bytes([b]).decode('mac_roman')))");
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  for (int index = 0; index < 128; ++index) {
    uint32_t codePoint = 0;
    // Stops at the first missing number; going on would compare the rest of the table with zeros.
    ASSERT_TRUE(lines >> codePoint);
    EXPECT_EQ(kMacRomanHighCodePoints[index], codePoint) << "byte " << 0x80 + index;
    // Each code point must also lead back to its own byte, so the table and the inverse lookup
    // cannot drift apart.
    EXPECT_EQ(unicodeToMacRoman(codePoint, true), 0x80 + index);
  }
}

// The Greek omega U+03A9 and the ohm sign U+2126 share byte 0xBD, but the ohm sign is accepted
// only when the second argument is true. The currency sign U+00A4 has no byte, as 0xDB belongs to
// the euro. Failure is -1, which no byte value can equal, and code points above 16 bits fail the
// same way.
TEST(MacRoman, InverseMapping) {
  EXPECT_EQ(unicodeToMacRoman(0x41, true), 0x41);
  EXPECT_EQ(unicodeToMacRoman(0x20AC, true), 0xDB);
  EXPECT_EQ(unicodeToMacRoman(0x03A9, true), 0xBD);
  EXPECT_EQ(unicodeToMacRoman(0x2126, true), 0xBD);
  EXPECT_EQ(unicodeToMacRoman(0x2126, false), -1);
  EXPECT_EQ(unicodeToMacRoman(0xF8FF, true), 0xF0);
  EXPECT_EQ(unicodeToMacRoman(0x4E2D, true), -1);
  EXPECT_EQ(unicodeToMacRoman(0xA4, true), -1);
  EXPECT_EQ(unicodeToMacRoman(0x1F600, true), -1);
}

} // namespace
