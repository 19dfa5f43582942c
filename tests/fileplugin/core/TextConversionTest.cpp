// VnFile_AsciiValueToText, VnFile_ConvertFromTbText and VnFile_ConvertToTbText.
#include "tests/fileplugin/support/LinkedVarnelPlugin.h"

#include <gtest/gtest.h>

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedVarnelPlugin;

// Each row is the function's parameter list: switches, numbers and an optional separator. Numbers
// that fit no byte vanish, so "0x41;300;-5;66" gives "AB". The separator is matched without regard
// to case. A leading 0 means octal, so 0101 is 65, "A".
TEST(TextConversion, AsciiValuesBecomeCharacters) {
  LinkedVarnelPlugin plugin;
  struct Case {
    std::vector<std::string> parameters;
    std::string expected;
  };
  const Case cases[] = {
      {{"", "72 101 108 108 111"}, "Hello"},
      {{"", "72|105", ","}, "Hi"},
      {{"", "0x41;300;-5;66", ";"}, "AB"},
      {{"", "72--101", "--"}, "He"},
      {{"", "72XX101xx33", "xx"}, "He!"},
      {{"", "", ","}, ""},
      {{"", "72 junk 0101 0x20 9999999999999999999"}, "HA "},
      {{"", "72,101", ""}, "H"},
      {{"", "72  101"}, "He"},
      {{"", "233 8364"}, "\xC3\xA9"},
      {{"-Encoding=ascii_mac", "189 240 138"}, "\xCE\xA9\xEF\xA3\xBF\xC3\xA4"},
      {{"-Encoding=utf8", "65 200"}, "A\xEF\xBF\xBD"},
      {{""}, "$$-50"},
  };
  for (const Case &entry : cases) {
    std::string name = "VnFile_AsciiValueToText";
    // The one-parameter row is checked by the host's error code and must skip the comparison
    // below, whose message reads parameters[1].
    if (entry.parameters.size() < 2) {
      EXPECT_EQ(plugin.harness().callFunction(name, {CalculationValue::text("")}).error,
                tbx_host::kHostErrorTooFewParameters);
      continue;
    }
    EXPECT_EQ(plugin.call(name, entry.parameters), entry.expected) << entry.parameters[1];
  }
}

TEST(TextConversion, HostTextsPassUnchanged) {
  LinkedVarnelPlugin plugin;
  // CR, LF, CR LF and multi-byte characters stand together, so a changed line ending or a second
  // encoding step would show up.
  const std::string text = "line one\rline two\nline three\r\n\xC3\xA9\xE2\x82\xAC";
  EXPECT_EQ(plugin.call("VnFile_ConvertFromTbText", {"-anything", text}), text);
  EXPECT_EQ(plugin.call("VnFile_ConvertToTbText", {"", text}), text);
  EXPECT_EQ(plugin.call("VnFile_ConvertToTbText", {"", ""}), "");
}

} // namespace
