// Random and hostile inputs through the parsers of this library: no crash, no read past a buffer
// (run under the address sanitizer), and the documented "not found" answers.
#include "fileplugin/core/ByteHelpers.h"
#include "fileplugin/core/EncodingCodes.h"
#include "fileplugin/core/HostServices.h"
#include "fileplugin/core/HostTexts.h"
#include "fileplugin/core/Switches.h"
#include "fileplugin/core/SystemServices.h"
#include "fileplugin/core/TextFromBytes.h"
#include "fileplugin/core/TextToBytes.h"

#include "tests/fileplugin/core/HostTextSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using fileplugin_test::makeText;

std::string randomBytes(std::mt19937 &random, std::size_t maximum) {
  const char alphabet[] = "-=. 0123456789abcXYZ\xC3\xA9\xED\xA0\x80\xF8\xFF\x01";
  std::string bytes(random() % maximum, '\0');
  for (auto &byte : bytes)
    byte = alphabet[random() % (sizeof alphabet - 1)];
  return bytes;
}

std::u16string randomUnits(std::mt19937 &random, std::size_t maximum) {
  const char16_t alphabet[] = {u'a',   u'\r',  u'\n',  u':',   u'.',   u'$',   0,    0xD800,
                               0xDC00, 0xDBFF, 0xDFFF, 0x20AC, 0x4E2D, 0xFFFF, u'-', u' '};
  std::u16string units(random() % maximum, u'\0');
  for (auto &unit : units)
    unit = alphabet[random() % std::size(alphabet)];
  return units;
}

TEST(MalformedInput, SwitchesAndByteHelpers) {
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    const std::string switches = randomBytes(random, 64);
    const std::string word = randomBytes(random, 8);
    long signedValue = 0;
    uint32_t unsignedValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    getSwitchLong(switches.c_str(), word.c_str(), &signedValue);
    getSwitchUnsigned(switches.c_str(), word.c_str(), &unsignedValue);
    getSwitchFloat(switches.c_str(), word.c_str(), &floatValue);
    readSwitchDouble(switches.c_str(), word.c_str(), &doubleValue);
    parseEncodingSwitch(switches.c_str(), 0);
    findBytes(switches.data(), static_cast<int64_t>(switches.size()), word.data(),
              static_cast<int64_t>(word.size()), random() % 70, random() % 4, random() % 2);
    char hexOutput[40];
    bytesToHexString(switches.data(), switches.size(), word.c_str(), random() % sizeof hexOutput,
                     hexOutput);
    passesUtf8Check(reinterpret_cast<const uint8_t *>(switches.data()), switches.size());
  }
}

TEST(MalformedInput, HostTextConversions) {
  std::mt19937 random(777);
  for (int round = 0; round < 300; ++round) {
    const std::u16string units = randomUnits(random, 40);
    auto text = makeText(units);
    char buffer[24];
    const uint32_t start = random() % 50;
    const uint32_t count = random() % 3 == 0 ? tbx::Text::npos : random() % 50;
    textToMacRomanCString(*text, buffer, random() % sizeof buffer, start, count, 4);
    textToCString(*text, start, count, random() % sizeof buffer, true, buffer, 4200);
    textToCString(*text, start, count, random() % sizeof buffer, true, buffer, 4);
    char *bytes = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(textToNewBytes(*text, random() % 2 ? 4 : 1, true, &bytes, &length), 0);
    std::unique_ptr<char[]> owned(bytes);
    EXPECT_LE(length, 4 * units.size() + 10);
    const std::string raw = randomBytes(random, 40);
    auto target = makeText(u"");
    appendBytesWithEncoding(raw.data(), static_cast<int64_t>(raw.size()), *target, 1);
    uint32_t position = 0;
    auto separator = makeText(randomUnits(random, 3));
    auto token = makeText(u"");
    for (int step = 0; step < 100 && position != kNotFound; ++step)
      nextToken(*text, *separator, *token, &position);
    findNthInText(*text, *separator, random() % 50, random() % 4, random() % 2);
    Rect bounds{};
    parseFieldBounds(*text, &bounds);
    std::u16string version = units;
    std::replace(version.begin(), version.end(), char16_t(0), u'x');
    parseHostVersion(reinterpret_cast<const uint16_t *>(version.c_str()));
  }
}

} // namespace
