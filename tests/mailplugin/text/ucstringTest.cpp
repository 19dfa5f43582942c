// Tests of ucstring: its traits and unit primitives, the UTF-8 conversions, StrCat and quotes.
#include "mailplugin/text/ucstring.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "mailplugin/text/StrCat.h"
#include "tests/support/PeerProcess.h"

namespace {

// The tests compare ucstring and its helpers unit by unit, so zero units, surrogates and
// undecodable bytes all count. UTF-8 conversions are checked three ways: against tables of edge
// cases, against a simple writer and a whole-text decode on long random input, and against
// Python's codecs through hex lines. The random generators have fixed seeds, so a failure can be
// repeated. The remaining tests cover byte widening, quote replacement and StrCat expressions,
// which become strings on conversion.
ucstring units(std::initializer_list<unichar> list) {
  return ucstring(list.begin(), list.end());
}

// Bytes are taken as unsigned char, because a negative char would index before the digit table. E9
// gives digits[14] and digits[9], "e9".
std::string hexOf(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : bytes) {
    hex.push_back(digits[byte >> 4]);
    hex.push_back(digits[byte & 15]);
  }
  return hex;
}

// Expects hex digits only, as std::stoi throws when it finds no number. An odd last digit is
// ignored.
std::string bytesOfHex(const std::string &hex) {
  std::string bytes;
  for (size_t index = 0; index + 1 < hex.size(); index += 2)
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
  return bytes;
}

// The low byte comes first: 3D D8 gives 0xD83D. Without the unsigned casts a byte such as E9 could
// sign-extend and set the high bits of the unit.
ucstring unitsOfUTF16LE(const std::string &bytes) {
  ucstring result;
  for (size_t index = 0; index + 1 < bytes.size(); index += 2)
    result.push_back(static_cast<unichar>(static_cast<unsigned char>(bytes[index]) |
                                          (static_cast<unsigned char>(bytes[index + 1]) << 8)));
  return result;
}

TEST(UCStringTraits, ComparesUnitsAsUnsignedNumbers) {
  const unichar high[] = {0xFFFF, 0};
  const unichar low[] = {0x0041, 0};
  // The exact values 1 and -1 are expected, not just the sign. A signed comparison would take
  // 0xFFFF for -1 and order it before 0x41.
  EXPECT_EQ(ucmemcmp(high, low, 1), 1);
  EXPECT_EQ(ucmemcmp(low, high, 1), -1);
  EXPECT_EQ(ucmemcmp(low, low, 1), 0);
  EXPECT_LT(units({0x41}), units({0xFFFF}));
  // A proper prefix sorts first, even when the extra unit is zero.
  EXPECT_LT(units({0x41}), units({0x41, 0}));
}

TEST(UCStringTraits, UnitPrimitivesWorkOnRawArrays) {
  const unichar text[] = {'a', 'b', 0, 'c', 0};
  // The length stops at the first zero unit, whereas the search below is bounded by its count and
  // passes over that zero to find 'c' at index 3.
  EXPECT_EQ(uclen(text), 2u);
  EXPECT_EQ(ucmemchr(text, 'c', 4), text + 3);
  EXPECT_EQ(ucmemchr(text, 'c', 3), nullptr);
  unichar target[4] = {};
  EXPECT_EQ(ucmemcpy(target, text, 4), target);
  EXPECT_EQ(ucmemcmp(target, text, 4), 0);
  // Three units are overwritten, so the 'c' copied before must remain in the fourth place.
  EXPECT_EQ(ucmemset(target, 'x', 3), target);
  EXPECT_EQ(ucstring(target, 4), units({'x', 'x', 'x', 'c'}));
}

TEST(UCStringTraits, ZeroUnitsArePartOfTheValue) {
  ucstring text = units({'a', 0, 'b'});
  EXPECT_EQ(text.size(), 3u);
  EXPECT_EQ(text.find('b'), 2u);
  text.insert(1, units({'x', 'y'}));
  EXPECT_EQ(text, units({'a', 'x', 'y', 0, 'b'}));
  // The second string is built separately, so the hash has to depend on the contents and not on
  // the storage.
  EXPECT_EQ(std::hash<ucstring>()(text), std::hash<ucstring>()(units({'a', 'x', 'y', 0, 'b'})));
}

struct UTF16ToUTF8Case {
  ucstring text;
  std::string expected;
};

TEST(UCStringUTF8, WritesUTF8AndQuestionMarksForUnpairedSurrogates) {
  const UTF16ToUTF8Case cases[] = {
      {ucstring(), ""},
      {units({'A', 0, 'B'}), std::string("A\0B", 3)},
      {units({0x7F, 0x80, 0x7FF, 0x800, 0xFFFF}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
      {units({0xE9}), "\xC3\xA9"},
      {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"},
      {units({0xDBFF, 0xDFFF}), "\xF4\x8F\xBF\xBF"},
      {units({'x', 0xD83D}), "x?"},      // a high surrogate at the end
      {units({0xD83D, 'A', 'B'}), "?B"}, // the unit after a high surrogate is consumed
      {units({0xD83D, 0xD83D, 0xDE00}), "??"},
      {units({0xDE00}), "?"}, // a lone low surrogate
      {units({0xDE00, 0xD83D, 0xDE00, 'z'}), "?\xF0\x9F\x98\x80z"},
  };
  // Both sides are compared as hex so that a failure prints readable bytes.
  for (const UTF16ToUTF8Case &testCase : cases)
    EXPECT_EQ(hexOf(ucstringToUTF8String(testCase.text)), hexOf(testCase.expected))
        << testCase.text.size() << " units";
}

TEST(UCStringUTF8, AppendingWriterKeepsTheTargetAndIgnoresNull) {
  std::string target = "head:";
  ucstringToUTF8String(units({0xE9}), &target);
  EXPECT_EQ(target, "head:\xC3\xA9");
  // Appending an empty string must not clear what the target already holds.
  ucstringToUTF8String(ucstring(), &target);
  EXPECT_EQ(target, "head:\xC3\xA9");
  ucstringToUTF8String(units({'a'}), nullptr);
}

// One input with its two results: by default an undecodable byte becomes '?', and in the keeping
// mode it becomes a unit with the byte's own value.
struct UTF8ToUTF16Case {
  std::string bytes;
  ucstring expected;
  ucstring expectedKeepingInvalid;
};

TEST(UCStringUTF8, ReadsUTF8AsSpecifiedForEveryBrokenForm) {
  // Broken, overlong and stray bytes are replaced one by one, so E2 82 gives two units. A complete
  // sequence that encodes a surrogate or a value above U+10FFFF gives a single '?' instead, in
  // both modes.
  const UTF8ToUTF16Case cases[] = {
      {"", ucstring(), ucstring()},
      {"\xC3\xA9", units({0xE9}), units({0xE9})},
      {"\xF0\x9F\x98\x80", units({0xD83D, 0xDE00}), units({0xD83D, 0xDE00})},
      {"\x41\xE9\x42", units({0x41, '?', 0x42}), units({0x41, 0xE9, 0x42})},
      {"\xE2\x82", units({'?', '?'}), units({0xE2, 0x82})}, // truncated three-byte form
      // A lead byte takes only continuation bytes: Latin-1 text read as UTF-8 keeps its ASCII.
      {"\x41\xE9\x42\x43", units({0x41, '?', 0x42, 0x43}), units({0x41, 0xE9, 0x42, 0x43})},
      {"\xC3\x22\x3C", units({'?', '"', '<'}), units({0xC3, '"', '<'})},
      {"\xF0\x9F\x98\x41", units({'?', '?', '?', 'A'}), units({0xF0, 0x9F, 0x98, 'A'})},
      // Overlong forms are undecodable: no byte sequence other than its own gives "/" or U+0000.
      {std::string("\xC0\x80", 2), units({'?', '?'}), units({0xC0, 0x80})},
      {"\xC1\xAF", units({'?', '?'}), units({0xC1, 0xAF})},
      {"\xE0\x80\xAF", units({'?', '?', '?'}), units({0xE0, 0x80, 0xAF})},
      {"\xF0\x80\x80\xAF", units({'?', '?', '?', '?'}), units({0xF0, 0x80, 0x80, 0xAF})},
      {"\xE0\xA0\x80", units({0x0800}), units({0x0800})}, // the shortest three-byte form
      {"\xF0\x90\x80\x80", units({0xD800, 0xDC00}), units({0xD800, 0xDC00})},
      {"\xED\xA0\x80", units({'?'}), units({'?'})},     // an encoded surrogate
      {"\xF4\x90\x80\x80", units({'?'}), units({'?'})}, // above U+10FFFF
      {"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF}), units({0xDBFF, 0xDFFF})},
      {"\x80\xBF", units({'?', '?'}), units({0x80, 0xBF})}, // stray continuation bytes
      {"\xF8\x88\x80\x80\x80", units({'?', '?', '?', '?', '?'}),
       units({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {"\xFF\xFE", units({'?', '?'}), units({0xFF, 0xFE})},
      {"\xF0\x9F\x98", units({'?', '?', '?'}), units({0xF0, 0x9F, 0x98})}, // short four-byte
      {"\xC3", units({'?'}), units({0xC3})},                               // a lead at the very end
  };
  for (const UTF8ToUTF16Case &testCase : cases) {
    EXPECT_EQ(ucstringFromUTF8String(testCase.bytes), testCase.expected) << hexOf(testCase.bytes);
    EXPECT_EQ(ucstringFromUTF8String(testCase.bytes, true), testCase.expectedKeepingInvalid)
        << hexOf(testCase.bytes);
    // The pointer-and-length form must agree with the default mode of the string form.
    EXPECT_EQ(_ucstringFromUTF8String(testCase.bytes.data(), testCase.bytes.size(), false),
              testCase.expected);
  }
}

TEST(UCStringUTF8, ZeroTerminatedFormStopsAtTheTerminator) {
  EXPECT_EQ(ucstringFromUTF8CStr(""), ucstring());
  EXPECT_EQ(ucstringFromUTF8CStr(nullptr), ucstring());
  // The literal holds five characters, but the pointer form sees the first two. The next line
  // passes the length along and keeps the zero and what follows.
  EXPECT_EQ(ucstringFromUTF8CStr("ab\0cd"), units({'a', 'b'}));
  EXPECT_EQ(ucstringFromUTF8String(std::string("ab\0cd", 5)), units({'a', 'b', 0, 'c', 'd'}));
}

TEST(UCStringUTF8, ArbitraryBytesNeverBreakTheDecoder) {
  std::mt19937 generator(20261213);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> length(0, 64);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(static_cast<size_t>(length(generator)), 0);
    for (char &value : bytes)
      value = static_cast<char>(byte(generator));
    const ucstring decoded = ucstringFromUTF8String(bytes);
    // Four bytes give at most two units, shorter sequences give one, and a bad byte gives one, so
    // the byte count is an upper bound.
    ASSERT_LE(decoded.size(), bytes.size());
    // Whatever was decoded is well-formed UTF-16, so it survives a round trip unchanged.
    ASSERT_EQ(ucstringFromUTF8String(ucstringToUTF8String(decoded)), decoded) << hexOf(bytes);
    // Keeping invalid bytes changes the value of a unit, not the number of units.
    ASSERT_EQ(ucstringFromUTF8String(bytes, true).size(), decoded.size());
  }
}

// The conversions work through pieces of some thousands of bytes; long texts whose characters,
// broken sequences and surrogates fall on every kind of piece boundary convert exactly as the
// decoder does over the whole text at once, and as a plain unit-by-unit writer does.
std::string referenceUTF8(const ucstring &text) {
  std::string bytes;
  // Writes one code point in its shortest form, six bits to each continuation byte. U+00E9 gives
  // C0 | 03 and 80 | 29, that is C3 A9; U+1F600 gives F0 9F 98 80.
  auto put = [&](uint32_t point) {
    if (point < 0x80) {
      bytes += static_cast<char>(point);
    } else if (point < 0x800) {
      bytes += static_cast<char>(0xC0 | (point >> 6));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
      bytes += static_cast<char>(0xE0 | (point >> 12));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else {
      bytes += static_cast<char>(0xF0 | (point >> 18));
      bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (point & 0x3F));
    }
  };
  for (size_t index = 0; index < text.size(); ++index) {
    const unichar unit = text[index];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate in last place has no partner to read, so the mark is written and the loop
      // ends before text[++index] could run past the end.
      if (index + 1 == text.size()) {
        bytes += '?';
        break;
      }
      // The following unit is consumed whether or not it completes the pair, so D83D 'A' 'B' gives
      // "?B". For D83D DE00 the sum below is 10000 + F400 + 200, in hex, or U+1F600.
      const unichar low = text[++index];
      if (low >= 0xDC00 && low <= 0xDFFF)
        put(0x10000 + ((unit - 0xD800u) << 10) + (low - 0xDC00u));
      else
        bytes += '?';
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      bytes += '?';
    } else {
      put(unit);
    }
  }
  return bytes;
}

TEST(UCStringUTF8, LongTextsConvertAsTheirWholeDecoding) {
  std::mt19937 generator(20);
  // Mostly well-formed text with every length of sequence, and some bytes of anything.
  const char *const pieces[] = {"a",        "\xC3\xA9",    "\xE6\x97\xA5", "\xF0\x9F\x98\x80",
                                "\x80",     "\xE6\x97",    "\xF0\x9F",     "\xFF",
                                "\xC0\xAF", "\xED\xA0\x80"};
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    // Between 8000 and 47999 bytes. The loop stops once this is reached and may overshoot by up to
    // 19, as a run of x is at most 20 long.
    const size_t length = 8000 + generator() % 40000;
    // About a third of the additions are sequences from the table. The runs of x between them have
    // random lengths, which moves the sequences to ever different offsets.
    while (bytes.size() < length)
      bytes += generator() % 3 == 0 ? std::string(pieces[pick(generator)])
                                    : std::string(1 + generator() % 20, 'x');
    for (bool keepInvalidBytes : {false, true}) {
      // One unit per byte is enough room for the decoder, and the count it returns then trims the
      // string. Neighbouring pieces can join into a new character, as E6 97 followed by 80 does,
      // so the expectation has to come from the finished bytes.
      ucstring whole(bytes.size(), 0);
      whole.resize(_ucstringDecodeUTF8(bytes.data(), bytes.size(), keepInvalidBytes, whole.data()));
      ASSERT_EQ(ucstringFromUTF8String(bytes, keepInvalidBytes), whole) << "round " << round;
    }
    ucstring units16;
    // About one unit in five lies in the surrogate range, mostly without a matching partner. The
    // others are below 0x800 and take one or two bytes.
    for (size_t index = 0; index < length / 2; ++index)
      units16.push_back(generator() % 5 == 0 ? static_cast<unichar>(0xD800 + generator() % 0x800)
                                             : static_cast<unichar>(generator() % 0x800));
    ASSERT_EQ(ucstringToUTF8String(units16), referenceUTF8(units16)) << "round " << round;
    // The appending form must leave the prefix alone, also when the text added is long.
    std::string appended = "kept";
    ucstringToUTF8String(units16, &appended);
    ASSERT_EQ(appended, "kept" + referenceUTF8(units16));
  }
}

// Python's codecs write UTF-8 and UTF-16 of the same random texts, from every plane.
TEST(UCStringUTF8, AgreesWithPythonCodecsOnWellFormedText) {
  // The ranges leave out D800 to DFFF, because Python refuses to encode lone surrogates as UTF-8.
  // Each output line holds the UTF-8 hex, a space and the UTF-16LE hex.
  const char *script = R"(
import random
random.seed(7)
ranges = [(0x20, 0x7E), (0x80, 0x7FF), (0x800, 0xD7FF), (0xE000, 0xFFFF), (0x10000, 0x10FFFF)]
for _ in range(500):
    text = ''.join(chr(random.randint(*random.choice(ranges))) for _ in range(random.randint(0, 40)))
    print(text.encode('utf-8').hex(), text.encode('utf-16-le').hex())
)";
  const tbx_test::PeerResult peer = tbx_test::runPython(script);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  std::string utf8Hex, utf16Hex;
  int compared = 0;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    // A random text may be empty, and its line is then a single space from which nothing is
    // extracted. Without clearing, the previous line's values would be compared again.
    utf8Hex.clear();
    utf16Hex.clear();
    fields >> utf8Hex >> utf16Hex;
    const std::string utf8 = bytesOfHex(utf8Hex);
    const ucstring utf16 = unitsOfUTF16LE(bytesOfHex(utf16Hex));
    ASSERT_EQ(ucstringFromUTF8String(utf8), utf16) << utf8Hex;
    ASSERT_EQ(ucstringToUTF8String(utf16), utf8) << utf8Hex;
    ++compared;
  }
  // Guards against a script that prints too little, since the loop alone would pass on no output
  // at all.
  EXPECT_EQ(compared, 500);
}

TEST(UCStringEightBit, WidensEachByteWithoutDecoding) {
  EXPECT_EQ(ucstringFromString("A1="), units({'A', '1', '='}));
  // Each byte becomes its own unit with its unsigned value, so C3 A9 gives two units and not one e
  // acute.
  EXPECT_EQ(ucstringFromString("\xC3\xA9"), units({0xC3, 0xA9}));
  EXPECT_EQ(ucstringFromString(std::string("a\0b", 3)), units({'a', 0, 'b'}));
  EXPECT_EQ(ucstringFromString(""), ucstring());
}

TEST(UCStringQuotes, ReplacesOnlyTheFourTypographicQuotes) {
  // The low quotes 201A and 201E and the guillemet AB are there to show that other quotation marks
  // stay untouched.
  const ucstring text = units({0x2018, 'a', 0x2019, 0x201C, 'b', 0x201D, 0x201A, 0x201E, 0xAB});
  const ucstring expected = units({'\'', 'a', '\'', '"', 'b', '"', 0x201A, 0x201E, 0xAB});
  EXPECT_EQ(replaceSmartQuotes(text), expected);
  ucstring inPlace = text;
  // The pointer overloads change their argument in place, whereas the call above returns a new
  // string and leaves text as it was.
  replaceSmartQuotes(&inPlace);
  EXPECT_EQ(inPlace, expected);
  ucstringlist list = {text, units({'x'}), text};
  replaceSmartQuotes(&list);
  EXPECT_EQ(list, (ucstringlist{expected, units({'x'}), expected}));
  // The casts choose an overload, as a bare nullptr would fit both pointer forms. Null is accepted
  // and does nothing.
  replaceSmartQuotes(static_cast<ucstring *>(nullptr));
  replaceSmartQuotes(static_cast<ucstringlist *>(nullptr));
}

TEST(StrCat, JoinsPiecesInOrderWithTheirSummedLength) {
  const ucstring name = units({'n', 0xE9});
  const ucstring joined = StrCat(u"File ") + name + u'!';
  EXPECT_EQ(joined, ucstringFromUTF8CStr("File n\xC3\xA9!"));
  // The length is known before conversion: 5 for "File ", 2 for name and 1 for the mark make 8.
  EXPECT_EQ((StrCat(u"File ") + name + u'!').length(), 5 + name.size() + 1);

  // An empty StrCat() adds nothing, whether it starts the expression or stands inside it.
  const ucstring seeded = StrCat() + name + StrCat() + u"";
  EXPECT_EQ(seeded, name);
  const ucstring empty = StrCat();
  EXPECT_TRUE(empty.empty());

  const std::string line = StrCat("RCPT TO:<") + std::string("a@b.c") + '>';
  EXPECT_EQ(line, "RCPT TO:<a@b.c>");
  // StrCat() without arguments builds the UTF-16 form, so a byte string started from nothing must
  // name its type.
  const std::string eightBitSeed = StrCat<std::string>() + "x" + std::string_view("yz");
  EXPECT_EQ(eightBitSeed, "xyz");
}

TEST(StrCat, DecodesEightBitPiecesOfTheUTF16FormAsUTF8) {
  const ucstring joined = StrCat(u"a") + "\xC3\xA9" + std::string("\xF0\x9F\x98\x80") + '.';
  EXPECT_EQ(joined, units({'a', 0xE9, 0xD83D, 0xDE00, '.'}));
  // An undecodable byte becomes '?' as in the plain decoder, and the ASCII after it is kept.
  const ucstring broken = StrCat(u"") + "\x41\xE9\x42";
  EXPECT_EQ(broken, units({'A', '?', 'B'}));
}

TEST(StrCat, NestedExpressionsAndZeroUnitsAreWrittenWhole) {
  const ucstring left = units({'a', 0, 'b'});
  // The parenthesised part is an expression of its own and is appended whole. Zero units in the
  // middle and at the end count towards the result: 3 + 1 + 3 + 1 units.
  const ucstring joined = StrCat(left) + (StrCat(u"-") + left) + unichar(0);
  EXPECT_EQ(joined, units({'a', 0, 'b', '-', 'a', 0, 'b', 0}));
  const std::string bytes = StrCat(std::string("a\0b", 3)) + '\0';
  EXPECT_EQ(bytes, std::string("a\0b\0", 4));
}

TEST(StrCat, PassesAsAnArgumentWhereAStringIsExpected) {
  // The parameter is a ucstring reference, so the call compiles only if the expression converts
  // implicitly.
  auto sizeOf = [](const ucstring &text) { return text.size(); };
  EXPECT_EQ(sizeOf(StrCat(u"ab") + u"cd"), 4u);
  std::ostringstream stream;
  // Streaming a ucstring writes UTF-8, so the unit E9 comes out as two bytes.
  stream << ucstring(StrCat(u"caf") + unichar(0xE9));
  EXPECT_EQ(stream.str(), "caf\xC3\xA9");
}

} // namespace
