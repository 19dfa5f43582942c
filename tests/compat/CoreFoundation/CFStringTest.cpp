// CFString: creation, reading back, encodings against Python's codecs, normalization against
// unicodedata, comparison, formats and reference counts.
#include "CFTestSupport.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

using cf_test::makeString;
using cf_test::Owned;
using cf_test::units;
using cf_test::utf8;

namespace {

// Writes two lowercase digits for each byte, as Python's hex() does, so the results compare as
// text. The byte is read as unsigned: 0xC3 gives 12 and 3, thus "c3", where a signed char would
// give a negative index.
std::string hex(const std::string &bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char byte : bytes) {
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 15]);
  }
  return out;
}

// Converts twice: without a buffer to learn the size, then into a string of just that size. With a
// loss byte of 0 the conversion stops at the first character the encoding lacks, so the result may
// be only the beginning of the text.
std::string encoded(CFStringRef string, CFStringEncoding encoding, UInt8 lossByte = 0) {
  CFIndex used = 0;
  CFRange all = CFRangeMake(0, CFStringGetLength(string));
  CFStringGetBytes(string, all, encoding, lossByte, false, nullptr, 0, &used);
  std::string bytes(static_cast<size_t>(used), '\0');
  CFStringGetBytes(string, all, encoding, lossByte, false, reinterpret_cast<UInt8 *>(bytes.data()),
                   used, &used);
  return bytes;
}

TEST(CFString, KeepsTheUnitsItWasMadeOfAndHandsThemBack) {
  // Five units but four characters: H, e-acute, a surrogate pair for U+1F600 and a null. The null
  // must count as text and not end the string.
  const UniChar text[] = {0x48, 0xE9, 0xD83D, 0xDE00, 0x0};
  Owned string(CFStringCreateWithCharacters(nullptr, text, 5));
  ASSERT_TRUE(string);
  EXPECT_EQ(CFStringGetLength(string.get()), 5);
  const UniChar *direct = CFStringGetCharactersPtr(string.get());
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t *>(direct), 5),
            std::u16string(u"H\u00E9\U0001F600\0", 5));
  // Units 2 and 3 are the two halves of the pair; positions and lengths count units, not
  // characters.
  UniChar middle[2];
  CFStringGetCharacters(string.get(), CFRangeMake(2, 2), middle);
  EXPECT_EQ(middle[0], 0xD83D);
  EXPECT_EQ(middle[1], 0xDE00);
  // A null pointer is accepted when the count is 0.
  Owned empty(CFStringCreateWithCharacters(nullptr, nullptr, 0));
  EXPECT_EQ(CFStringGetLength(empty.get()), 0);
}

TEST(CFString, MutableStringsHandOutNoCharacterPointerButTheSameCharacters) {
  Owned original(makeString("Grüße"));
  // The 0 sets no limit on the length, so the copy can still grow.
  Owned copy(CFStringCreateMutableCopy(nullptr, 0, original.get()));
  // Null is a regular answer here; a caller then has to copy the characters out, as units does not
  // fail to show below.
  EXPECT_EQ(CFStringGetCharactersPtr(copy.get()), nullptr);
  EXPECT_EQ(units(copy.get()), u"Grüße");
  CFStringAppend(copy.get(), CFSTR("!"));
  EXPECT_EQ(utf8(copy.get()), "Grüße!");
  EXPECT_EQ(utf8(original.get()), "Grüße");
}

TEST(CFString, CStringConversionFailsWhenTheBufferIsTooSmallOrTheTextCannotBeEncoded) {
  Owned string(makeString("Zoë"));
  char buffer[8];
  EXPECT_TRUE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "Zo\xC3\xAB");
  // "Zoë" takes 4 bytes in UTF-8 and a fifth for the terminating null, so a buffer of 4 is one too
  // small although the text alone would fit.
  EXPECT_FALSE(CFStringGetCString(string.get(), buffer, 4, kCFStringEncodingUTF8));
  EXPECT_FALSE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingASCII));
  // The same letter is the single byte 0x91 in Mac Roman, while ASCII has no code for it.
  EXPECT_TRUE(CFStringGetCString(string.get(), buffer, sizeof buffer, kCFStringEncodingMacRoman));
  EXPECT_STREQ(buffer, "Zo\x91");
}

TEST(CFString, RejectsBytesThatAreNotValidInTheirEncoding) {
  // In turn: a lead byte without its continuation, an overlong form of the slash, the surrogate
  // U+D800 written as UTF-8, and a byte that UTF-8 never uses after a good one.
  for (std::string bytes : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\xFF"}) {
    Owned string(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                         static_cast<CFIndex>(bytes.size()), kCFStringEncodingUTF8,
                                         false));
    EXPECT_FALSE(string) << hex(bytes);
  }
  // ASCII ends at 0x7F, so 0x80 spoils the whole string, even after a valid A.
  const UInt8 high[] = {0x41, 0x80};
  EXPECT_FALSE(Owned(CFStringCreateWithBytes(nullptr, high, 2, kCFStringEncodingASCII, false)));
}

TEST(CFString, AByteLimitStopsBetweenCharactersInsideAndAfterAsciiRuns) {
  // The limit counts bytes, charactersConverted counts characters. With a limit of 3 in UTF-8,
  // "ab" leaves one byte, too few for the e-acute, so 2 characters and 2 bytes come out; a limit
  // of 4 fits 3 characters. ASCII stops after 2 whatever the limit, because no loss byte is given.
  // Some expected texts are split in two because a c or d right after a hex escape would be read
  // as part of it.
  struct Case {
    CFStringEncoding encoding;
    CFIndex limit;
    CFIndex charactersConverted;
    std::string bytes;
  };
  // "ab" + e-acute + "cd": UTF-8 writes the e-acute as two bytes, the others as one.
  const Case cases[] = {
      {kCFStringEncodingUTF8, 0, 0, ""},
      {kCFStringEncodingUTF8, 1, 1, "a"},
      {kCFStringEncodingUTF8, 3, 2, "ab"},
      {kCFStringEncodingUTF8, 4, 3, "ab\xC3\xA9"},
      {kCFStringEncodingUTF8, 5, 4,
       "ab\xC3\xA9"
       "c"},
      {kCFStringEncodingUTF8, 100, 5,
       "ab\xC3\xA9"
       "cd"},
      {kCFStringEncodingISOLatin1, 3, 3, "ab\xE9"},
      {kCFStringEncodingISOLatin1, 100, 5,
       "ab\xE9"
       "cd"},
      {kCFStringEncodingMacRoman, 4, 4,
       "ab\x8E"
       "c"},
      {kCFStringEncodingASCII, 100, 2, "ab"},
  };
  Owned string(makeString("ab\u00E9cd"));
  for (const Case &test : cases) {
    // Even for a limit of 0 the string's data pointer is not null, so the call is a real
    // conversion into no space and not a question for the size.
    std::string bytes(static_cast<size_t>(test.limit), '\0');
    CFIndex used = -1;
    const CFIndex converted =
        CFStringGetBytes(string.get(), CFRangeMake(0, 5), test.encoding, 0, false,
                         reinterpret_cast<UInt8 *>(bytes.data()), test.limit, &used);
    EXPECT_EQ(converted, test.charactersConverted) << test.encoding << " " << test.limit;
    // The buffer is as long as the limit, so it is cut to the bytes reported as used before
    // comparing.
    EXPECT_EQ(bytes.substr(0, static_cast<size_t>(used)), test.bytes)
        << test.encoding << " " << test.limit;
  }
}

TEST(CFString, LoneSurrogatesBecomeTheLossByteInUTF8) {
  // 0xD800 opens a surrogate pair, but b cannot close it, so the unit stands alone and has no
  // UTF-8 form.
  const UniChar text[] = {u'a', 0xD800, u'b'};
  Owned string(CFStringCreateWithCharacters(nullptr, text, 3));
  EXPECT_EQ(encoded(string.get(), kCFStringEncodingUTF8, 0xFF), "a\xFF"
                                                                "b");
  // Without a loss byte the conversion stops before the character.
  EXPECT_EQ(encoded(string.get(), kCFStringEncodingUTF8), "a");
}

TEST(CFString, EncodesAndDecodesLikePythonsCodecs) {
  struct Case {
    CFStringEncoding encoding;
    const char *codec;
    const char *text;
  };
  // Each text uses only characters its codec has: Python raises an error for others, and the peer
  // would then end with a failure for the whole table.
  const std::vector<Case> cases = {
      {kCFStringEncodingUTF8, "utf-8", "Grüße € \U0001F600"},
      {kCFStringEncodingUTF16LE, "utf-16-le", "Grüße € \U0001F600"},
      {kCFStringEncodingUTF16BE, "utf-16-be", "Grüße € \U0001F600"},
      {kCFStringEncodingUTF32LE, "utf-32-le", "Grüße \U0001F600"},
      {kCFStringEncodingISOLatin1, "latin-1", "Grüße ±"},
      {kCFStringEncodingMacRoman, "mac_roman", "Grüße € ™ ﬁ"},
      {kCFStringEncodingWindowsLatin1, "cp1252", "Grüße € „quoted“"},
      {kCFStringEncodingISOLatin2, "iso8859_2", "Łódź"},
      {kCFStringEncodingWindowsCyrillic, "cp1251", "Привет"},
      {kCFStringEncodingKOI8_R, "koi8_r", "Привет"},
      {kCFStringEncodingShiftJIS, "shift_jis", "日本語テキスト"},
      {kCFStringEncodingEUC_JP, "euc_jp", "日本語テキスト"},
      {kCFStringEncodingISO_2022_JP, "iso2022_jp", "日本語テキスト"},
      {kCFStringEncodingGB_18030_2000, "gb18030", "中文文本"},
      {kCFStringEncodingBig5, "big5", "中文文本"},
      {kCFStringEncodingEUC_KR, "euc_kr", "한국어"},
      {kCFStringEncodingDOSLatin1, "cp850", "Grüße"},
  };
  std::string input;
  // The text goes over as hex, so its spaces cannot disturb the split of a line into codec and
  // text.
  for (const Case &test : cases)
    input += std::string(test.codec) + " " + hex(test.text) + "\n";
  auto peer =
      tbx_test::runPython("import sys\n"
                          "for line in sys.stdin.read().splitlines():\n"
                          "    codec, text = line.split()\n"
                          "    print(bytes.fromhex(text).decode('utf-8').encode(codec).hex())\n",
                          input);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  // The peer prints one line for each input line, in the same order, so results are matched to
  // cases by position alone.
  std::istringstream expected(peer.output);
  for (const Case &test : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    Owned string(makeString(test.text));
    std::string bytes = encoded(string.get(), test.encoding);
    EXPECT_EQ(hex(bytes), line) << test.codec;
    // Decodes the bytes just made, so each encoding is checked in both directions. The false says
    // that no byte order mark is to be expected.
    Owned decoded(CFStringCreateWithBytes(nullptr, reinterpret_cast<const UInt8 *>(bytes.data()),
                                          static_cast<CFIndex>(bytes.size()), test.encoding,
                                          false));
    EXPECT_EQ(utf8(decoded.get()), test.text) << test.codec;
  }
}

TEST(CFString, ExternalRepresentationsCarryAndHonourTheByteOrderMark) {
  // The mark FE FF announces big-endian units: 00 41 is A and 00 E9 is e-acute. The mark itself
  // does not become part of the text.
  const UInt8 bigEndian[] = {0xFE, 0xFF, 0x00, 0x41, 0x00, 0xE9};
  Owned fromBigEndian(
      CFStringCreateWithBytes(nullptr, bigEndian, 6, kCFStringEncodingUnicode, true));
  EXPECT_EQ(utf8(fromBigEndian.get()), "Aé");
  // Going out, the string gets a mark again but little-endian units, whatever order it came from:
  // ff fe, 41 00, e9 00.
  Owned data(CFStringCreateExternalRepresentation(nullptr, fromBigEndian.get(),
                                                  kCFStringEncodingUTF16, 0));
  ASSERT_TRUE(data);
  std::string bytes(reinterpret_cast<const char *>(CFDataGetBytePtr(data.get())),
                    static_cast<size_t>(CFDataGetLength(data.get())));
  EXPECT_EQ(hex(bytes), "fffe4100e900");
}

TEST(CFString, NormalizesLikePythonsUnicodedata) {
  // The samples cover both directions: e with a combining acute composes to one character, as do
  // the two Korean jamo given in bytes, while the ligature and the one-half sign change only in
  // the compatibility forms.
  const std::vector<std::string> texts = {
      "e\xCC\x81", "Å", "ﬁ ½ ㎏", "한국어", "Ǖ", "\xE1\x84\x80\xE1\x85\xA1", "Ω Å K"};
  // The order must match the tuple of forms in the Python program, because its answers carry no
  // names.
  const std::vector<std::pair<CFStringNormalizationForm, const char *>> forms = {
      {kCFStringNormalizationFormC, "NFC"},
      {kCFStringNormalizationFormD, "NFD"},
      {kCFStringNormalizationFormKC, "NFKC"},
      {kCFStringNormalizationFormKD, "NFKD"}};
  // One peer run answers every text in every form, a line of hex each.
  std::string input;
  for (const std::string &text : texts)
    input += hex(text) + "\n";
  auto peer = tbx_test::runPython(
      "import sys, unicodedata\n"
      "for line in sys.stdin.read().split():\n"
      "    text = bytes.fromhex(line).decode('utf-8')\n"
      "    for form in ('NFC', 'NFD', 'NFKC', 'NFKD'):\n"
      "        print(unicodedata.normalize(form, text).encode('utf-8').hex())\n",
      input);
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream expected(peer.output);
  // Reads the answers in the order they were printed, all four forms of one text before the next:
  // 7 texts make 28 lines.
  for (const std::string &text : texts) {
    for (const auto &[form, name] : forms) {
      std::string line;
      ASSERT_TRUE(std::getline(expected, line));
      Owned original(makeString(text));
      // Normalizing changes the string in place, so every form starts from a fresh mutable copy
      // and not from the result of the form before.
      Owned string(CFStringCreateMutableCopy(nullptr, 0, original.get()));
      CFStringNormalize(string.get(), form);
      EXPECT_EQ(hex(utf8(string.get())), line) << name << " of " << hex(text);
    }
  }
}

TEST(CFString, ComparesLiterallyCaseInsensitivelyAndNumerically) {
  struct Case {
    const char *first;
    const char *second;
    CFStringCompareFlags options;
    CFComparisonResult expected;
  };
  // Without options the code units decide: A (0x41) comes before a (0x61), 9 after the 1 of 10,
  // and a plain e (0x65) before e-acute (0xE9). The options change this: folding case turns ß into
  // ss, the numeric one compares 9 with 10, and the nonliteral one treats composed and decomposed
  // forms as equal.
  const std::vector<Case> cases = {
      {"abc", "abc", 0, kCFCompareEqualTo},
      {"abc", "abd", 0, kCFCompareLessThan},
      {"abc", "ab", 0, kCFCompareGreaterThan},
      {"ABC", "abc", 0, kCFCompareLessThan},
      {"ABC", "abc", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"STRASSE", "straße", kCFCompareCaseInsensitive, kCFCompareEqualTo},
      {"file9", "file10", 0, kCFCompareGreaterThan},
      {"file9", "file10", kCFCompareNumerically, kCFCompareLessThan},
      {"e\xCC\x81", "é", 0, kCFCompareLessThan},
      {"e\xCC\x81", "é", kCFCompareNonliteral, kCFCompareEqualTo},
  };
  for (const Case &test : cases) {
    Owned first(makeString(test.first));
    Owned second(makeString(test.second));
    EXPECT_EQ(CFStringCompare(first.get(), second.get(), test.options), test.expected)
        << test.first << " vs " << test.second;
  }
}

TEST(CFString, FindsCaseInsensitivelyAndBackwards) {
  Owned string(makeString("-Encoding=UTF8 -encoding=x"));
  // The hyphen is at 0, so the first match starts at 1; the second word starts at 16, after the
  // second hyphen at 15.
  CFRange found = CFStringFind(string.get(), CFSTR("ENCODING"), kCFCompareCaseInsensitive);
  EXPECT_EQ(found.location, 1);
  EXPECT_EQ(found.length, 8);
  found = CFStringFind(string.get(), CFSTR("encoding"), kCFCompareBackwards);
  EXPECT_EQ(found.location, 16);
  EXPECT_EQ(CFStringFind(string.get(), CFSTR("ENCODING"), 0).location, kCFNotFound);
  // Case folding that changes lengths still reports the range in the original text.
  Owned german(makeString("Die Maße"));
  // The pattern has 5 units, but the match covers only the 4 of "Maße", starting at 4. A caller
  // can therefore not take the pattern's length for that of the match.
  found = CFStringFind(german.get(), CFSTR("MASSE"), kCFCompareCaseInsensitive);
  EXPECT_EQ(found.location, 4);
  EXPECT_EQ(found.length, 4);
  // Anchored and backwards together allow a match only at the end of the text, and "Die" stands at
  // its start.
  EXPECT_EQ(
      CFStringFind(german.get(), CFSTR("Die"), kCFCompareAnchored | kCFCompareBackwards).location,
      kCFNotFound);
}

TEST(CFString, FormatsPrintfConversionsAndObjects) {
  Owned name(makeString("Zoë"));
  // The %@ takes an object, the others take C values as printf does. 99.5 becomes "99.50", which
  // already fills the width of 5; 7 is padded to "007"; and 123456789012 does not fit in 32 bits,
  // so it would show a long that was cut short.
  Owned text(CFStringCreateWithFormat(nullptr, nullptr,
                                      CFSTR("%@ has %d items, %5.2f%% done, %s, %ld, %03u, %lld"),
                                      name.get(), 42, 99.5, "ok", 123456789012L, 7u, -5LL));
  EXPECT_EQ(utf8(text.get()), "Zoë has 42 items, 99.50% done, ok, 123456789012, 007, -5");
  Owned key(CFStringCreateWithFormat(nullptr, nullptr, CFSTR("Error%d"), -43));
  EXPECT_EQ(utf8(key.get()), "Error-43");
}

TEST(CFString, CountsReferencesAndDestroysOnTheLastRelease) {
  CFStringRef string = makeString("counted");
  EXPECT_EQ(CFGetRetainCount(string), 1);
  CFRetain(string);
  EXPECT_EQ(CFGetRetainCount(string), 2);
  CFRelease(string);
  EXPECT_EQ(CFGetRetainCount(string), 1);
  // The copy is the same object with one more reference, so each of the two releases below gives
  // back one of its own.
  CFStringRef copy = CFStringCreateCopy(nullptr, string);
  EXPECT_EQ(copy, string) << "an immutable string's copy is the string itself";
  CFRelease(copy);
  CFRelease(string);
  // Constant strings are shared and never destroyed.
  EXPECT_EQ(CFSTR("constant"), CFSTR("constant"));
  // Has no effect on a constant string, as reading it afterwards shows.
  CFRelease(CFSTR("constant"));
  EXPECT_EQ(utf8(CFSTR("constant")), "constant");
}

} // namespace
