// Whole-buffer text conversion checked against iconv converting one character (or one failing
// byte) at a time, as the host used to: every BMP character in every encoding iconv serves,
// random UTF-8 in both directions, and the boundaries of the bulk converter (a character split
// between two runs, unmappable characters, empty texts, a cut in the middle of a character).
#include "host/sdk/TbWrapper.h"

#include "tests/host/sdk/SdkTestSupport.h"
#include "tests/support/IconvPeer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using sdk_test::hex;
using sdk_test::unitsOf;

// The units the bulk encoder hands to iconv in one call.
constexpr size_t kRunUnits = 16384;

struct IconvEncoding {
  int32_t number;
  const char *name;
};

// Every host encoding that iconv serves (the Mac OS sets and UTF-8 are the host's own).
const IconvEncoding kIconvEncodings[] = {
    {2, "CP850"},       {3, "CP1252"},       {5, "ISO-8859-1"},
    {6, "SHIFT_JIS"},   {7, "CP932"},        {8, "EUC-KR"},
    {9, "CP949"},       {10, "JOHAB"},       {11, "BIG5"},
    {12, "CP950"},      {13, "GB2312"},      {14, "CP936"},
    {16, "CP1251"},     {17, "ISO-8859-5"},  {18, "MAC-CENTRALEUROPE"},
    {19, "CP1250"},     {20, "ISO-8859-2"},  {22, "CP1254"},
    {23, "ISO-8859-3"}, {24, "ISO-8859-9"},  {25, "CP1257"},
    {26, "ISO-8859-4"}, {28, "CP1256"},      {29, "ISO-8859-6"},
    {31, "CP1253"},     {32, "ISO-8859-7"},  {34, "CP1255"},
    {35, "ISO-8859-8"}, {36, "ISO-8859-15"},
};

std::string encoded(int32_t encoding, std::u16string_view units, uint32_t capacity) {
  tbx::TextUniquePtr text;
  sdk_test::setUnits(*text, units);
  std::string buffer(capacity, '\0');
  const uint32_t written = text->GetBytesEx(buffer.data(), capacity, 0, tbx::Text::npos, encoding);
  buffer.resize(written);
  return buffer;
}

std::string encoded(int32_t encoding, std::u16string_view units) {
  return encoded(encoding, units, static_cast<uint32_t>(4 * units.size() + 8));
}

std::u16string decoded(int32_t encoding, std::string_view bytes) {
  tbx::TextUniquePtr text;
  text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()), encoding);
  return unitsOf(*text);
}

// The whole BMP but the surrogates, then characters beyond it and lone surrogates.
std::u16string everyCharacter() {
  std::u16string units;
  for (char32_t unit = 1; unit < 0x10000; ++unit)
    if (unit < 0xD800 || unit > 0xDFFF)
      units += static_cast<char16_t>(unit);
  units += u"\U0001F600\U00020000x";
  units += static_cast<char16_t>(0xDC00);
  units += u'y';
  units += static_cast<char16_t>(0xD800);
  return units;
}

class EveryCharacter : public testing::TestWithParam<IconvEncoding> {};

TEST_P(EveryCharacter, EncodesAsIconvEncodesItAloneAndDecodesAsIconvDecodes) {
  static const std::u16string units = everyCharacter();
  const IconvEncoding &encoding = GetParam();
  const std::string bytes = encoded(encoding.number, units);
  const std::string expected = tbx_test::iconvEncodeEachCharacter(encoding.name, units);
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
  EXPECT_TRUE(decoded(encoding.number, bytes) == tbx_test::iconvDecode(encoding.name, bytes));
}

INSTANTIATE_TEST_SUITE_P(TextEncodingBulk, EveryCharacter, testing::ValuesIn(kIconvEncodings),
                         [](const testing::TestParamInfo<IconvEncoding> &info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

TEST(TextEncodingBulk, EveryByteDecodesAsIconvDecodesIt) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte)
    for (int next : {0x41, 0x81, 0xA1, 0xFE})
      bytes += {static_cast<char>(byte), static_cast<char>(next)};
  for (const IconvEncoding &encoding : kIconvEncodings) {
    SCOPED_TRACE(encoding.name);
    EXPECT_EQ(unitsOf(*[&] {
                tbx::TextUniquePtr text;
                text->AssignWithLength(bytes.data(), static_cast<uint32_t>(bytes.size()),
                                       encoding.number);
                return text;
              }()),
              tbx_test::iconvDecode(encoding.name, bytes));
  }
}

// Random strings of the bytes that matter to UTF-8 (leads of every length, the edges of the
// continuation ranges, bytes no sequence uses), of whole sequences with stray bytes among them,
// and random UTF-16 with lone surrogates.
TEST(TextEncodingBulk, Utf8AgreesWithIconvOnRandomInput) {
  const uint8_t alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                              0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEE, 0xEF,
                              0xF0, 0xF1, 0xF4, 0xF5, 0xF8, 0xFC, 0xFE, 0xFF};
  std::mt19937 random(95);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 12, '\0');
    for (char &byte : bytes)
      byte = static_cast<char>(alphabet[random() % sizeof alphabet]);
    ASSERT_EQ(decoded(tbx::kEncodingUTF8, bytes), tbx_test::iconvDecode("UTF-8", bytes))
        << hex(bytes);
  }
  // Longer strings of whole sequences, mostly ASCII and two-byte ones, with a stray byte now and
  // then: runs long enough for the decoder's sixteen-byte steps, and faults inside them.
  const char *const sequences[] = {
      "a", "\r", "Z", "\xC2\x80", "\xD0\x96", "\xDF\xBF", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const size_t pieces = random() % 48;
    for (size_t piece = 0; piece < pieces; ++piece)
      bytes += random() % 16 == 0
                   ? std::string(1, static_cast<char>(alphabet[random() % sizeof alphabet]))
                   : std::string(sequences[random() % std::size(sequences)]);
    ASSERT_EQ(decoded(tbx::kEncodingUTF8, bytes), tbx_test::iconvDecode("UTF-8", bytes))
        << hex(bytes);
  }
  const char16_t units[] = {u'a',   0x7F,   0x80,   0x7FF,  0x800,  0xD7FF, 0xD800,
                            0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0xFFFD, 0xFFFF};
  for (int round = 0; round < 20000; ++round) {
    // Half the rounds long and mostly ASCII, for the encoder's eight-unit steps.
    const bool longRound = round % 2 == 1;
    std::u16string text(random() % (longRound ? 40 : 8), u'\0');
    for (char16_t &unit : text)
      unit = longRound && random() % 8 != 0 ? u'a' : units[random() % std::size(units)];
    ASSERT_EQ(hex(encoded(tbx::kEncodingUTF8, text)),
              hex(tbx_test::iconvEncodeEachCharacter("UTF-8", text)))
        << hex(std::string(reinterpret_cast<const char *>(text.data()), 2 * text.size()));
  }
}

// Long strings of ASCII, two- and three-byte sequences, as Latin, Cyrillic and CJK text are,
// for the decoder's sixteen-byte blocks: half the rounds whole and valid, half with the faults a
// block must refuse among them (overlong forms, encoded surrogates, cut and stray bytes, leads of
// four-byte sequences).
TEST(TextEncodingBulk, MixedUtf8AgreesWithIconvAcrossBlocks) {
  const char *const valid[] = {"a",
                               "\r",
                               "0",
                               "\xC3\xBC",
                               "\xC2\x80",
                               "\xDF\xBF",
                               "\xD0\x96",
                               "\xE0\xA0\x80",
                               "\xE2\x80\x94",
                               "\xE6\x97\xA5",
                               "\xED\x9F\xBF",
                               "\xEE\x80\x80",
                               "\xEF\xBF\xBF",
                               "\xF0\x9F\x98\x80",
                               "\xF4\x8F\xBF\xBF"};
  const char *const faults[] = {"\xE0\x9F\xBF",     "\xED\xA0\x80", "\xC1\xBF", "\xC0\x80",
                                "\xE2\x82",         "\xC3",         "\x80",     "\xBF",
                                "\xF4\x90\x80\x80", "\xF8",         "\xFF"};
  std::mt19937 random(1251);
  for (int round = 0; round < 20000; ++round) {
    const bool withFaults = round % 2 == 1;
    std::string bytes;
    const size_t pieces = random() % 64;
    for (size_t piece = 0; piece < pieces; ++piece)
      bytes += withFaults && random() % 12 == 0 ? faults[random() % std::size(faults)]
                                                : valid[random() % std::size(valid)];
    ASSERT_EQ(decoded(tbx::kEncodingUTF8, bytes), tbx_test::iconvDecode("UTF-8", bytes))
        << hex(bytes);
  }
}

// Random texts of the characters that matter to a set's encoder taking eight units a step: ASCII
// and U+0000, the characters up to U+00FF (most of which are their own byte in the Latin sets),
// characters of other alphabets, and surrogates, paired and lone.
TEST(TextEncodingBulk, SingleByteSetsEncodeRunsAsIconvDoes) {
  const IconvEncoding sets[] = {{3, "CP1252"},      {5, "ISO-8859-1"}, {36, "ISO-8859-15"},
                                {16, "CP1251"},     {2, "CP850"},      {18, "MAC-CENTRALEUROPE"},
                                {20, "ISO-8859-2"}, {32, "ISO-8859-7"}};
  const char16_t others[] = {0x0000, 0x2014, 0x20AC, 0x0416, 0x0151,
                             0x03A9, 0xFFFD, 0xD800, 0xDC00};
  std::mt19937 random(1252);
  for (const IconvEncoding &set : sets) {
    SCOPED_TRACE(set.name);
    for (int round = 0; round < 4000; ++round) {
      std::u16string text(random() % 40, u'a');
      for (char16_t &unit : text) {
        const unsigned kind = random() % 8;
        if (kind < 3)
          unit = static_cast<char16_t>(0x20 + random() % 0x60);
        else if (kind < 6)
          unit = static_cast<char16_t>(0x80 + random() % 0x80);
        else if (kind < 7)
          unit = others[random() % std::size(others)];
      }
      if (round % 16 == 0)
        text += u"\U0001F600b";
      ASSERT_EQ(hex(encoded(set.number, text)),
                hex(tbx_test::iconvEncodeEachCharacter(set.name, text)))
          << hex(std::string(reinterpret_cast<const char *>(text.data()), 2 * text.size()));
    }
  }
}

TEST(TextEncodingBulk, TheBoundariesOfTheBulkConverter) {
  const std::u16string run(kRunUnits - 1, u'a');
  struct Case {
    const char *name;
    int32_t encoding;
    std::u16string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", tbx::kEncodingShiftJISWindows, u"", ""},
      {"a two-byte character across two runs", tbx::kEncodingShiftJISWindows, run + u"\u3042b",
       std::string(run.size(), 'a') + "\x82\xA0"
                                      "b"},
      {"a surrogate pair across two runs", tbx::kEncodingChineseSimpWindows, run + u"\U0001F600b",
       std::string(run.size(), 'a') + "?b"},
      {"a lone high surrogate ending the text", tbx::kEncodingKoreanWindows,
       u"x" + std::u16string(1, char16_t(0xD800)), "x?"},
      {"unmappable characters among mappable ones", tbx::kEncodingChineseTradWindows,
       u"\u0100a\u7E41\u0101\u0102b", "?a\xC1\x63??b"},
      {"a tag character, left out as iconv leaves it out", tbx::kEncodingWindowsLatin1,
       u"a\U000E0041b\U0001F600", "ab?"},
      {"a tag character in a set of two-byte characters", tbx::kEncodingShiftJISWindows,
       u"a\U000E007Fb", "ab"},
      {"a Hebrew sequence after a run", tbx::kEncodingHebrewMac,
       std::u16string(kRunUnits, u'a') + u"\u05F2\u05B7", std::string(kRunUnits, 'a') + "\x81"},
  };
  const auto tail = [](const std::string &bytes) {
    return hex(bytes.substr(bytes.size() - std::min<size_t>(bytes.size(), 8)));
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = encoded(c.encoding, c.text);
    EXPECT_TRUE(bytes == c.bytes) << tail(bytes) << " is not " << tail(c.bytes);
  }
  EXPECT_EQ(decoded(tbx::kEncodingShiftJISWindows, ""), u"");
  EXPECT_EQ(decoded(tbx::kEncodingUTF8, ""), u"");

  // A buffer that ends inside a character takes the characters before it only.
  const std::u16string japanese(20000, u'\u3042');
  EXPECT_EQ(encoded(tbx::kEncodingShiftJISWindows, japanese, 30001).size(), 30000u);
  EXPECT_EQ(encoded(tbx::kEncodingUTF8, japanese, 30001).size(), 30000u);
  EXPECT_EQ(encoded(tbx::kEncodingUTF8, u"ab\U0001F600", 5).size(), 2u);

  // Long multi-byte input decodes across iconv's output buffers as it does in one piece.
  std::string shiftJis;
  for (int index = 0; index < 30000; ++index)
    shiftJis += index % 3 == 0 ? "x" : "\x82\xA0";
  shiftJis += "\x82"; // cut at the end
  EXPECT_TRUE(decoded(tbx::kEncodingShiftJISWindows, shiftJis) ==
              tbx_test::iconvDecode("CP932", shiftJis));
}

} // namespace
