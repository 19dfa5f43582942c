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

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace varnel;
using fileplugin_test::makeText;

// Gives 0 to maximum - 1 bytes; maximum must not be 0, as it is a divisor. The alphabet's closing
// zero is left out of the draw, so c_str() of a result always shows the whole string.
std::string randomBytes(std::mt19937 &random, std::size_t maximum) {
  const char alphabet[] = "-=. 0123456789abcXYZ\xC3\xA9\xED\xA0\x80\xF8\xFF\x01";
  std::string bytes(random() % maximum, '\0');
  for (auto &byte : bytes)
    byte = alphabet[random() % (sizeof alphabet - 1)];
  return bytes;
}

// The units include zero and single surrogate halves. Each is drawn on its own, so pairs turn up
// broken, reversed or at the very end.
std::u16string randomUnits(std::mt19937 &random, std::size_t maximum) {
  const char16_t alphabet[] = {u'a',   u'\r',  u'\n',  u':',   u'.',   u'$',   0,    0xD800,
                               0xDC00, 0xDBFF, 0xDFFF, 0x20AC, 0x4E2D, 0xFFFF, u'-', u' '};
  std::u16string units(random() % maximum, u'\0');
  for (auto &unit : units)
    unit = alphabet[random() % std::size(alphabet)];
  return units;
}

// Whether the word occurs in the text, with A to Z compared without case as the switches do.
bool containsFoldingLetters(const std::string &text, const std::string &word) {
  auto fold = [](char byte) { return byte >= 'a' && byte <= 'z' ? char(byte - 32) : byte; };
  // An empty word in an empty text would answer false, since begin and end are the same there.
  // Callers therefore test for an empty word first.
  return std::search(text.begin(), text.end(), word.begin(), word.end(),
                     [&](char a, char b) { return fold(a) == fold(b); }) != text.end();
}

// The first exact occurrence at or after start, as a plain search finds it; -1 when none.
int64_t firstOccurrence(const std::string &data, const std::string &pattern, int64_t start) {
  // Without this, a start beyond the data would form an iterator past its end. A start equal to
  // the size is fine and finds no non-empty pattern.
  if (start > static_cast<int64_t>(data.size()))
    return -1;
  const auto found = std::search(data.begin() + start, data.end(), pattern.begin(), pattern.end());
  return found == data.end() ? -1 : found - data.begin();
}

// Every byte as two lower-case hex digits, the separator between bytes.
std::string hexOf(const std::string &bytes, const std::string &separator) {
  std::string hex;
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    if (index > 0)
      hex += separator;
    char digits[3];
    // Without the cast, a byte such as C3 would become negative where char is signed, print as
    // ffffffc3 and be cut to "ff".
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[index]));
    hex += digits;
  }
  return hex;
}

// Random switches and byte patterns answer what the helpers document, checked against plain
// reference searches and formatting.
TEST(MalformedInput, SwitchesAndByteHelpers) {
  std::mt19937 random(12345);
  for (int round = 0; round < 2000; ++round) {
    const std::string switches = randomBytes(random, 64);
    const std::string word = randomBytes(random, 8);
    SCOPED_TRACE("switches \"" + switches + "\", word \"" + word + "\"");
    // The outputs start with values other than 0, so a getter that answers false without writing
    // its output is caught below.
    long signedValue = -1;
    uint32_t unsignedValue = 7;
    float floatValue = -1;
    double doubleValue = -1;
    const bool hasLong = getSwitchLong(switches.c_str(), word.c_str(), &signedValue);
    const bool hasUnsigned = getSwitchUnsigned(switches.c_str(), word.c_str(), &unsignedValue);
    const bool hasFloat = getSwitchFloat(switches.c_str(), word.c_str(), &floatValue);
    const bool hasDouble = readSwitchDouble(switches.c_str(), word.c_str(), &doubleValue);
    // A missing switch or number answers false with 0.
    EXPECT_TRUE(hasLong || signedValue == 0) << signedValue;
    EXPECT_TRUE(hasUnsigned || unsignedValue == 0) << unsignedValue;
    EXPECT_TRUE(hasFloat || floatValue == 0.0f) << floatValue;
    EXPECT_TRUE(hasDouble || doubleValue == 0.0) << doubleValue;
    // Checked in one direction only: an absent word must give false, while a word that is present
    // may still lack a number.
    if (!word.empty() && !containsFoldingLetters(switches, word)) {
      EXPECT_FALSE(hasLong || hasUnsigned || hasFloat || hasDouble);
    }
    // These alphabets never spell "-Encoding=": the default comes back.
    EXPECT_EQ(parseEncodingSwitch(switches.c_str(), 0), 0);
    EXPECT_EQ(parseEncodingSwitch(switches.c_str(), 7), 7);

    // Starts run to 69 but the data has at most 63 bytes, so some searches begin past the end.
    const int64_t start = random() % 70;
    const int64_t occurrence = random() % 4;
    const bool exact = random() % 2;
    const int64_t found =
        findBytes(switches.data(), static_cast<int64_t>(switches.size()), word.data(),
                  static_cast<int64_t>(word.size()), start, occurrence, exact);
    if (found != -1 && !word.empty()) {
      EXPECT_GE(found, start);
      // An ASSERT, because substr below would throw if the match began past the data.
      ASSERT_LE(found + static_cast<int64_t>(word.size()), static_cast<int64_t>(switches.size()));
      const std::string match = switches.substr(static_cast<std::size_t>(found), word.size());
      // The match is as long as the word, so "contains" amounts to equality without case here.
      EXPECT_TRUE(exact ? match == word : containsFoldingLetters(match, word)) << found;
    }
    // The plain search knows only the first exact match. Occurrences 0 and 1 both mean that one,
    // so only they can be compared.
    if (exact && occurrence <= 1 && !word.empty()) {
      EXPECT_EQ(found, firstOccurrence(switches, word, start));
    }

    char hexOutput[40];
    // "#" is neither a hex digit nor in the random alphabet, so any byte that was written over
    // shows.
    std::memset(hexOutput, '#', sizeof hexOutput);
    const std::size_t outputSize = random() % sizeof hexOutput;
    bytesToHexString(switches.data(), switches.size(), word.c_str(), outputSize, hexOutput);
    if (outputSize > 0) {
      // Bounded, so a missing zero gives outputSize and fails the next check instead of reading
      // on.
      const std::size_t length = strnlen(hexOutput, outputSize);
      ASSERT_LT(length, outputSize) << "the output is zero-terminated inside its buffer";
      // With a separator of at most one byte, a full buffer cuts the text; a longer separator
      // that does not fit is left out while later digits may still fit.
      if (word.size() <= 1) {
        EXPECT_EQ(hexOf(switches, word).compare(0, length, hexOutput, length), 0) << hexOutput;
      }
    }
    // This also covers an output size of 0, where not a single byte may be touched.
    for (std::size_t index = outputSize; index < sizeof hexOutput; ++index)
      ASSERT_EQ(hexOutput[index], '#') << "written past the buffer";

    const auto *bytes = reinterpret_cast<const uint8_t *>(switches.data());
    const bool ascii = std::all_of(switches.begin(), switches.end(),
                                   [](char byte) { return static_cast<uint8_t>(byte) < 0x80; });
    const bool neverUtf8 = std::any_of(switches.begin(), switches.end(), [](char byte) {
      return static_cast<uint8_t>(byte) == 0xF8 || static_cast<uint8_t>(byte) == 0xFF;
    });
    // Plain ASCII, including no bytes at all, must pass, and F8 or FF can never occur in UTF-8.
    // Other mixtures depend on the order of the bytes and are left unchecked. Both conditions
    // cannot hold at once, so "ascii" is the expected answer for either.
    if (ascii || neverUtf8) {
      EXPECT_EQ(passesUtf8Check(bytes, switches.size()), ascii);
    }
  }
}

// Most calls here have no expected value; the test lies in running them on broken text without a
// bad access.
TEST(MalformedInput, HostTextConversions) {
  std::mt19937 random(777);
  for (int round = 0; round < 300; ++round) {
    const std::u16string units = randomUnits(random, 40);
    auto text = makeText(units);
    char buffer[24];
    // Starts reach 49 and the text has at most 39 units, so ranges that begin past the end are
    // included.
    const uint32_t start = random() % 50;
    const uint32_t count = random() % 3 == 0 ? tbx::Text::npos : random() % 50;
    // The size passed is 0 to 23, always below the real 24, and 0 leaves no room even for a
    // closing zero.
    textToMacRomanCString(*text, buffer, random() % sizeof buffer, start, count, 4);
    textToCString(*text, start, count, random() % sizeof buffer, true, buffer, 4200);
    textToCString(*text, start, count, random() % sizeof buffer, true, buffer, 4);
    char *bytes = nullptr;
    uint64_t length = 0;
    ASSERT_EQ(textToNewBytes(*text, random() % 2 ? 4 : 1, true, &bytes, &length), 0);
    // The returned bytes belong to the caller and were allocated as an array, so each round frees
    // them here.
    std::unique_ptr<char[]> owned(bytes);
    EXPECT_LE(length, 4 * units.size() + 10);
    const std::string raw = randomBytes(random, 40);
    auto target = makeText(u"");
    appendBytesWithEncoding(raw.data(), static_cast<int64_t>(raw.size()), *target, 1);
    uint32_t position = 0;
    auto separator = makeText(randomUnits(random, 3));
    auto token = makeText(u"");
    // At most 39 units can give no more than 40 tokens, so the limit of 100 only matters if the
    // position never reached kNotFound; the test would then end instead of hanging.
    for (int step = 0; step < 100 && position != kNotFound; ++step)
      nextToken(*text, *separator, *token, &position);
    findNthInText(*text, *separator, random() % 50, random() % 4, random() % 2);
    Rect bounds{};
    parseFieldBounds(*text, &bounds);
    std::u16string version = units;
    // The version parser stops at a zero. Replacing zeros lets it see the whole random text and
    // not just the part before the first one.
    std::replace(version.begin(), version.end(), char16_t(0), u'x');
    parseHostVersion(reinterpret_cast<const uint16_t *>(version.c_str()));
  }
}

} // namespace
