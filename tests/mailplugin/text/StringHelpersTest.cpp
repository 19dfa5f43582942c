// Tests of the string helpers over ucstring and 8-bit strings.
#include "mailplugin/text/StringHelpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <sstream>

#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"

namespace {

// Puts the same texts through the 8-bit and the UTF-16 forms of the string helpers and marks where
// the two differ, as in the blanks they trim. Cases sit in tables of input and expected result,
// and number formatting and accent removal are also compared with Python. A search that finds
// nothing returns the largest size_t, named npos here. Changes of case and matching without case
// are expected to affect ASCII letters only.
const size_t npos = static_cast<size_t>(-1);

// Takes raw code units, so a test can name a unit by its number, even half of a surrogate pair.
ucstring units(std::initializer_list<unichar> list) {
  return ucstring(list.begin(), list.end());
}

TEST(StringTrim, TrimsTheWhiteSpaceOfEachForm) {
  struct Case {
    std::string text, both, right;
  };
  // A text made only of blanks becomes empty from either side.
  const Case cases[] = {
      {"  a b  ", "a b", "  a b"},
      {" \t\r\n\v\f", "", ""},
      {"   ", "", ""},
      {"", "", ""},
      {"x", "x", "x"},
  };
  for (const Case &testCase : cases) {
    EXPECT_EQ(stringTrim(testCase.text), testCase.both) << testCase.text;
    EXPECT_EQ(stringTrimRight(testCase.text), testCase.right) << testCase.text;
    EXPECT_EQ(stringTrim(ucstringFromString(testCase.text)), ucstringFromString(testCase.both));
  }
  // Bytes of 0x80 and above are never 8-bit white space; U+00A0 is UTF-16 white space.
  EXPECT_EQ(stringTrim(std::string("\xA0x\xA0")), "\xA0x\xA0");
  // ucstringFromString turns each byte into one unit, so the byte A0 becomes U+00A0 and is trimmed
  // here, though the 8-bit form kept it.
  EXPECT_EQ(stringTrim(ucstringFromString("\xA0x\xA0")), u("x"));
  EXPECT_EQ(stringTrimLeft(u("  a b  ")), u("a b  "));
  EXPECT_EQ(stringTrimLeft(u(" \t ")), ucstring());
}

TEST(StringTrim, UTF16FormTrimsTheUnicodeBlankSet) {
  // The set is wider than Unicode's White_Space property: U+200C, for one, counts as a blank here.
  const unichar blanks[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                            0xA0,   0x1680, 0x180E, 0x2000, 0x2005, 0x200A, 0x200C,
                            0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (unichar blank : blanks) {
    EXPECT_TRUE(stringIsWhiteSpace(blank)) << std::hex << blank;
    EXPECT_EQ(stringTrim(units({blank, 'a', blank})), u("a")) << std::hex << blank;
  }
  // U+200B and U+200D lie on either side of the accepted U+200C, and 1F just below the space, so
  // turning the set into a simple range would fail here.
  for (unichar other : {unichar(0x200B), unichar(0x200D), unichar(0xFEFF), unichar(0x1F)}) {
    EXPECT_FALSE(stringIsWhiteSpace(other)) << std::hex << other;
    EXPECT_EQ(stringTrim(units({other, 'a'})), units({other, 'a'}));
  }
}

TEST(StringParts, LeftRightNameAndValue) {
  EXPECT_EQ(stringLeft(std::string("abc"), 2), "ab");
  // A count beyond the length gives the whole text, and a count of 0 gives an empty one.
  EXPECT_EQ(stringLeft(std::string("abc"), 10), "abc");
  EXPECT_EQ(stringLeft(u("abc"), 0), ucstring());
  EXPECT_EQ(stringRight(std::string("abc"), 2), "bc");
  EXPECT_EQ(stringRight(u("abc"), 10), u("abc"));
  EXPECT_EQ(stringRight(u("abc"), 0), ucstring());

  // The name loses the blanks before the separator, but the value keeps those after it.
  EXPECT_EQ(stringName(u("Key : Value"), ':'), u("Key"));
  EXPECT_EQ(stringValue(u("Key : Value"), ':'), u(" Value"));
  EXPECT_EQ(stringName(std::string("a = b"), '='), "a");
  EXPECT_EQ(stringValue(std::string("a = b"), '='), " b");
  // The text is split at the first separator, so later ones stay in the value.
  EXPECT_EQ(stringValue(std::string("a=b=c"), '='), "b=c");
  // Without a separator both parts are empty; the text is not taken as a name.
  EXPECT_EQ(stringName(u("no separator"), ':'), ucstring());
  EXPECT_EQ(stringValue(u("no separator"), ':'), ucstring());
  EXPECT_EQ(stringName(u("=x"), '='), ucstring());
}

TEST(StringCase, ChangesOnlyASCIILetters) {
  // The literal is cut after 9F because the following e is a hex digit and would be read as part
  // of the escape. The sharp s has no ASCII case and stays.
  EXPECT_EQ(stringUpperCase(u("stra\xC3\x9F"
                              "e")),
            u("STRA\xC3\x9F"
              "E"));
  EXPECT_EQ(stringUpperCase(std::string("stra\xDF"
                                        "e")),
            "STRA\xDF"
            "E");
  EXPECT_EQ(stringLowerCase(u("\xC3\x89T\xC3\x89 Z")), u("\xC3\x89t\xC3\x89 z"));
  struct Case {
    const char *text, *title;
  };
  // An ASCII letter right after white space becomes a capital and the rest of its word is lowered.
  // U+00A0 and U+3000 count as white space too. In "1abc" the digit follows the blank, so the a
  // stays small, and an accented first letter is not changed.
  const Case titles[] = {
      {"1 QUICK fox", "1 Quick Fox"},
      {"hello WORLD", "hello World"}, // the first word follows no white space
      {"a\xC2\xA0"
       "b\xE3\x80\x80"
       "c",
       "a\xC2\xA0"
       "B\xE3\x80\x80"
       "C"},
      {"x 1abc \xC3\xA9t\xC3\xA9", "x 1abc \xC3\xA9t\xC3\xA9"},
      {"", ""},
  };
  for (const Case &testCase : titles)
    EXPECT_EQ(stringTitleCase(u(testCase.text)), u(testCase.title)) << testCase.text;
}

TEST(StringNumbers, ParseAsStrtolAndStrtodAndFormatAsPrintf) {
  struct IntegerCase {
    const char *text;
    int64_t value;
  };
  // Leading blanks and a sign are accepted, and reading stops at the first character that does not
  // fit, so "1.9" gives 1. A text with no number at its start gives 0.
  const IntegerCase integers[] = {{"42", 42}, {"  -17x", -17}, {"+8", 8},
                                  {"x1", 0},  {"", 0},         {"9223372036854775807", INT64_MAX},
                                  {"1.9", 1}, {"\t3 4", 3}};
  for (const IntegerCase &testCase : integers) {
    EXPECT_EQ(stringToInteger(std::string(testCase.text)), testCase.value) << testCase.text;
    EXPECT_EQ(stringToInteger(u(testCase.text)), testCase.value) << testCase.text;
  }
  EXPECT_EQ(stringToInteger(std::string("ff"), 16), 255);
  EXPECT_EQ(stringToInteger(u("ff"), 16), 255);
  EXPECT_EQ(stringToInteger(std::string("12"), 1), 0) << "an impossible base reads nothing";

  // strtod takes its decimal point from the locale. Under one that uses a comma, "2.5e3" would
  // stop at the point and give 2.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_DOUBLE_EQ(stringToDouble(u(" 2.5e3 ")), 2500.0);
  EXPECT_DOUBLE_EQ(stringToDouble(u("-0.125abc")), -0.125);
  EXPECT_EQ(stringToDouble(u("abc")), 0.0);

  EXPECT_EQ(stringFromInteger(0), "0");
  // Written as a subtraction because 9223372036854775808 does not fit in a long long before the
  // minus sign is applied.
  EXPECT_EQ(stringFromInteger(-9223372036854775807LL - 1), "-9223372036854775808");
  EXPECT_EQ(hexStringFromChar('\x0A'), "0a");
  // Where char is signed, E9 is negative. Formatting it without going through an unsigned byte
  // would give more than two digits.
  EXPECT_EQ(hexStringFromChar('\xE9'), "e9");
  EXPECT_EQ(hexStringFromChar('\xFF'), "ff");
  EXPECT_EQ(hexStringFromChar('\0'), "00");
}

// The C library's "%.*g" as Python writes it.
TEST(StringNumbers, DoubleTextAgreesWithPython) {
  const double values[] = {0.0, 1.0, -2.5, 1.0 / 3.0, 123456789.0, 1e-7, 6.02214076e23, 0.1 + 0.2};
  std::ostringstream script;
  script << "for v in [";
  // Hexadecimal floating-point text carries each double to Python without rounding.
  for (double value : values)
    script << std::hexfloat << "float.fromhex('" << value << "'),";
  script << "]:\n    print('%.6g' % v)\n";
  const tbx_test::PeerResult peer = tbx_test::runPython(script.str());
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  for (double value : values) {
    std::string expected;
    std::getline(lines, expected);
    EXPECT_EQ(stringFromDouble(value, 6), expected);
  }
  // The second argument counts significant digits, as it does in printf's %g.
  EXPECT_EQ(stringFromDouble(1.0 / 3.0, 3), "0.333");
}

TEST(StringBoolean, ReadsKeywordsAndNumbers) {
  // Keywords are matched without case after trimming, and only as the whole text, which is why
  // "yes please" is false. Anything else is read as a number and is true from 1 upwards: "10
  // apples" gives 10, while "0.9" and "-1" fall short.
  const char *trueTexts[] = {" yes ", "On", "t", "TRUE", "y", "2", "1.5", " 1", "10 apples"};
  const char *falseTexts[] = {"0", "-1", "0.9", "no", "", "x1", "off", "yes please", "F"};
  for (const char *text : trueTexts) {
    EXPECT_TRUE(stringParseBoolean(std::string(text))) << text;
    EXPECT_TRUE(stringParseBoolean(u(text))) << text;
  }
  for (const char *text : falseTexts) {
    EXPECT_FALSE(stringParseBoolean(std::string(text))) << text;
    EXPECT_FALSE(stringParseBoolean(u(text))) << text;
  }
  // The UTF-16 form reads the low byte of each unit.
  EXPECT_TRUE(stringParseBoolean(units({0x159})));
}

TEST(StringNormalize, GivesTheKeyForm) {
  // The key form is trimmed and put in ASCII capitals, so an accented letter keeps its case.
  EXPECT_EQ(stringNormalize(std::string(" utf-8\t")), "UTF-8");
  EXPECT_EQ(stringNormalize(u("\xE3\x80\x80html\xC2\xA0")), u("HTML"));
  EXPECT_EQ(stringNormalize(u(" caf\xC3\xA9 ")), u("CAF\xC3\xA9"));
  EXPECT_TRUE(stringHasDigits("ab3"));
  // B2 is the superscript two in Latin-1 and does not count as a digit.
  EXPECT_FALSE(stringHasDigits("abc\xB2"));
}

TEST(StringFind, FindsTheNthOccurrenceInEitherDirection) {
  // A positive n counts matches forward from start, a negative one counts backward, and 0 finds
  // nothing.
  struct Case {
    const char *text;
    const char *target;
    bool caseInsensitive;
    size_t start;
    int16_t n;
    size_t expected;
  };
  // Matches may overlap: "ana" is found in "banana" at 1 and again at 3. A start past the end is
  // moved back to the last place where the target fits, here 6 - 3 = 3, even when searching
  // forward. An empty target is not found.
  const Case cases[] = {
      {"banana", "a", false, 0, 2, 3},       {"banana", "a", false, 100, -1, 5},
      {"banana", "a", false, 0, 0, npos},    {"banana", "a", false, 0, 4, npos},
      {"banana", "ana", false, 0, 2, 3},     {"banana", "ana", false, 100, -1, 3},
      {"banana", "ana", false, 2, 1, 3},     {"banana", "ana", false, 100, 1, 3},
      {"bananas", "ana", false, 4, 1, npos}, {"banana", "A", false, 0, 1, npos},
      {"banana", "A", true, 0, 3, 5},        {"BaNaNa", "ana", true, 0, 1, 1},
      {"banana", "b", false, 5, -1, 0},      {"banana", "b", false, 5, -2, npos},
      {"", "a", false, 0, 1, npos},          {"ab", "abc", false, 0, 1, npos},
      {"banana", "", false, 0, 1, npos},
  };
  for (const Case &testCase : cases) {
    const std::string text = testCase.text, target = testCase.target;
    SCOPED_TRACE(text + " / " + target + " n=" + std::to_string(testCase.n));
    EXPECT_EQ(stringFindNth(text, target, testCase.caseInsensitive, testCase.start, testCase.n),
              testCase.expected);
    EXPECT_EQ(stringFindNth(u(testCase.text), u(testCase.target), testCase.caseInsensitive,
                            testCase.start, testCase.n),
              testCase.expected);
    // A target of one character also goes through the overloads that take a single character,
    // which must agree with the string forms.
    if (target.size() == 1) {
      EXPECT_EQ(
          stringFindNth(text, target[0], testCase.caseInsensitive, testCase.start, testCase.n),
          testCase.expected);
      EXPECT_EQ(stringFindNth(u(testCase.text), unichar(target[0]), testCase.caseInsensitive,
                              testCase.start, testCase.n),
                testCase.expected);
    }
  }
}

TEST(StringFind, FindsMembersAndNonMembersOfASet) {
  EXPECT_EQ(stringFindNthOf(u("abc"), u("xyz"), false, 0, 1), npos);
  // Any member of the set counts as a match, whatever its order in the set: the slash at 1 is the
  // first and the colon at 3 the second.
  EXPECT_EQ(stringFindNthOf(std::string("a/b:c"), std::string(":/"), false, 0, 2), 3u);
  EXPECT_EQ(stringFindNthOf(u("a/b:c"), u(":/"), false, 100, -1), 3u);
  EXPECT_EQ(stringFindNthOf(u("abcABC"), u("c"), true, 0, 2), 5u);
  // An empty set has no members, so nothing can match.
  EXPECT_EQ(stringFindNthOf(u("abc"), ucstring(), false, 0, 1), npos);
  EXPECT_EQ(stringFindNthNotOf(u("  a"), u(" "), false, 0, 1), 2u);
  // Searching backward passes over both trailing blanks to the letter at 0.
  EXPECT_EQ(stringFindNthNotOf(u("a  "), u(" "), false, 100, -1), 0u);
  EXPECT_EQ(stringFindNthNotOf(u("   "), u(" "), false, 0, 1), npos);
  // Without case the set {x} covers X too, so the first character outside it is the y at 2.
  EXPECT_EQ(stringFindNthNotOf(u("xXy"), u("x"), true, 0, 1), 2u);
}

TEST(StringReplace, ReplacesEveryOccurrenceWithoutRescanningInsertedText) {
  struct Case {
    const char *text, *target, *replacement;
    bool caseInsensitive;
    const char *expected;
  };
  // In "abb" the inserted "xyza" ends in a, which together with the remaining b would form another
  // "ab". Searching goes on after the inserted text, so the result is "xyzab", and replacing "a"
  // by "aa" comes to an end. An empty target changes nothing.
  const Case cases[] = {
      {"a\nb\n", "\n", "\r\n", false, "a\r\nb\r\n"},
      {"banana", "a", "A", true, "bAnAnA"},
      {"abb", "ab", "xyza", false, "xyzab"},
      {"aaa", "a", "aa", false, "aaaaaa"},
      {"aXa", "x", "-", true, "a-a"},
      {"aXa", "x", "-", false, "aXa"},
      {"text", "", "z", false, "text"},
      {"", "a", "b", false, ""},
      {"abab", "abab", "", false, ""},
      {"ABcab", "ab", "_", true, "_c_"},
  };
  for (const Case &testCase : cases) {
    SCOPED_TRACE(testCase.text);
    const std::string text = testCase.text;
    EXPECT_EQ(
        stringReplaceAll(text, testCase.target, testCase.replacement, testCase.caseInsensitive),
        testCase.expected);
    EXPECT_EQ(stringReplaceAll(u(testCase.text), u(testCase.target), u(testCase.replacement),
                               testCase.caseInsensitive),
              u(testCase.expected));
    // The in-place forms have to give the same result as those that return a new string.
    std::string inPlace = text;
    stringReplaceAllInPlace(&inPlace, testCase.target, testCase.replacement,
                            testCase.caseInsensitive);
    EXPECT_EQ(inPlace, testCase.expected);
    ucstring inPlace16 = u(testCase.text);
    stringReplaceAllInPlace(&inPlace16, u(testCase.target), u(testCase.replacement),
                            testCase.caseInsensitive);
    EXPECT_EQ(inPlace16, u(testCase.expected));
  }
  EXPECT_EQ(stringReplaceAll(std::string("banana"), 'a', 'o', false), "bonono");
  EXPECT_EQ(stringReplaceAll(std::string("bAnana"), 'a', 'o', true), "bonono");
  std::string characters = "a-b-c";
  stringReplaceAllInPlace(&characters, '-', '+');
  EXPECT_EQ(characters, "a+b+c");
  ucstring characters16 = u("a-b-c");
  stringReplaceAllInPlace(&characters16, unichar('-'), unichar('/'));
  EXPECT_EQ(characters16, u("a/b/c"));
  // A null pointer is accepted and nothing is done. The casts choose between the 8-bit and UTF-16
  // overloads.
  stringReplaceAllInPlace(static_cast<std::string *>(nullptr), "a", "b");
  stringReplaceAllInPlace(static_cast<ucstring *>(nullptr), u("a"), u("b"));
}

TEST(StringStartsWith, ComparesExactlyOrWithoutASCIICase) {
  EXPECT_TRUE(stringStartsWith(u("Content-Type"), u("content-"), true));
  EXPECT_FALSE(stringStartsWith(u("Content-Type"), u("content-"), false));
  // An empty prefix matches any text, while a prefix longer than the text does not match.
  EXPECT_TRUE(stringStartsWith(std::string("abc"), std::string(""), false));
  EXPECT_TRUE(stringStartsWith(u("abc"), ucstring(), true));
  EXPECT_FALSE(stringStartsWith(std::string("ab"), std::string("abc"), true));
  EXPECT_FALSE(stringStartsWith(u("\xC3\xA9"), u("\xC3\x89"), true)) << "only ASCII folds";
}

TEST(StringIsNumeric, HonoursPointAndWhiteSpaceFlags) {
  struct Case {
    const char *text;
    bool decimalPoint, whiteSpace, severalPoints, expected;
  };
  // The last flag lets more than one point through, as in "1.2.3". An empty text is not numeric
  // under any flags, and a minus sign is not accepted.
  const Case cases[] = {
      {"12.5", true, false, false, true},   {"12.5", false, false, false, false},
      {"1.2.3", true, false, false, false}, {"1.2.3", true, false, true, true},
      {"1 2", false, false, false, false},  {"1 2", false, true, false, true},
      {"", true, true, true, false},        {"12a", true, true, true, false},
      {"-1", false, false, false, false},   {"\xB2", false, false, false, false},
  };
  for (const Case &testCase : cases) {
    EXPECT_EQ(stringIsNumeric(std::string(testCase.text), testCase.decimalPoint,
                              testCase.whiteSpace, testCase.severalPoints),
              testCase.expected)
        << testCase.text;
    // ucstringFromString is used here because the byte B2 on its own is not valid UTF-8; it
    // becomes U+00B2, which is no digit either.
    EXPECT_EQ(stringIsNumeric(ucstringFromString(testCase.text), testCase.decimalPoint,
                              testCase.whiteSpace, testCase.severalPoints),
              testCase.expected)
        << testCase.text;
  }
  // The second flag admits digits, the third white space and the fourth a decimal point.
  EXPECT_TRUE(stringIsAlphaNumericT(std::string("abc1"), true, true, false, false, false));
  EXPECT_FALSE(stringIsAlphaNumericT(std::string("abc1"), true, false, false, false, false));
  EXPECT_FALSE(stringIsAlphaNumericT(std::string("a.b"), true, false, false, true, false))
      << "the decimal point is allowed only where digits are asked for";
  EXPECT_TRUE(stringIsAlphaNumericT(std::string("a.1"), true, true, false, true, false));
  EXPECT_TRUE(stringIsAlphaNumericT(std::string("a b"), true, false, true, false, false));
  EXPECT_FALSE(stringIsAlphaNumericT(std::string("\xE9"), true, false, false, false, false));
  // With every flag off the text is not restricted, so punctuation passes.
  EXPECT_TRUE(stringIsAlphaNumericT(std::string("?!"), false, false, false, false, false));
}

TEST(StringFilterReverseHighASCII, WorkUnitByUnit) {
  // The second argument lists the characters to keep. Exact matching drops the capital A, while
  // matching without case keeps it unchanged in the next call.
  EXPECT_EQ(stringFilter("part1.Ab@x", "abcdefghijklmnopqrstuvwxyz0123456789.@", false),
            "part1.b@x");
  EXPECT_EQ(stringFilter("part1.Ab@x", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", true), "part1Abx");
  EXPECT_EQ(stringFilter("", "abc", false), "");
  EXPECT_EQ(stringFilter("xyz", "abc", false), "");

  EXPECT_EQ(stringReverse(std::string("TXET")), "TEXT");
  // Units are reversed one by one, so the two halves of a surrogate pair come out in the opposite
  // order.
  EXPECT_EQ(stringReverse(units({'a', 0xD83D, 0xDE00})), units({0xDE00, 0xD83D, 'a'}));
  EXPECT_EQ(stringReverse(std::string()), "");

  // The equals sign counts only when the flag asks for it; a byte of 0x80 or above counts either
  // way.
  EXPECT_FALSE(stringCheckForHighASCII("a=b", false));
  EXPECT_TRUE(stringCheckForHighASCII("a=b", true));
  EXPECT_TRUE(stringCheckForHighASCII("caf\xE9", false));
  EXPECT_FALSE(stringCheckForHighASCII("", true));
}

TEST(StringRemoveAccents, ReplacesTheTableEntriesOnly) {
  struct Case {
    const char *text, *expected;
  };
  // One letter can turn into two, so the result may be longer than the text. Letters without an
  // entry pass through unchanged, even some that Unicode would decompose, such as U+0150.
  const Case cases[] = {
      {"\xC3\x86r\xC3\xB8", "AEr\xC3\xB8"}, // U+00C6 r U+00F8
      {"\xC5\x92", "OE"},                   // U+0152
      {"\xC5\x81\xC3\xB3"
       "d\xC5\xBA",
       "Lodz"}, // U+0141 U+00F3 d U+017A
      {"Stra\xC3\x9F"
       "e",
       "Strasse"},        // U+00DF
      {"\xC5\x89", "'n"}, // U+0149
      {"\xC6\xA6", "YR"}, // U+01A6
      {"\xC3\x97\xC3\x98\xC3\x9E\xC3\xB7\xC3\xBE", "\xC3\x97\xC3\x98\xC3\x9E\xC3\xB7\xC3\xBE"},
      {"\xC5\x8C\xC5\x90\xC8\xAD", "\xC5\x8C\xC5\x90\xC8\xAD"}, // U+014C, U+0150, U+022D stay
      {"\xC2\x8A\xC2\x8C\xC2\x9A\xC2\x9C\xC2\x9F", "SOEsoeY"},  // Windows-1252 positions
      {"\xE1\xBB\xB9\xE1\xBA\x9B", "ys"},                       // U+1EF9, U+1E9B
      {"\xC8\xAB\xC8\xAC", "oO"}, // U+022B, U+022C: a capital stays a capital
      {"", ""},
  };
  for (const Case &testCase : cases)
    EXPECT_EQ(stringRemoveAccents(u(testCase.text)), u(testCase.expected)) << testCase.expected;
}

// Every one-letter replacement agrees with the base letter of Python's canonical decomposition
// whenever that base is an ASCII letter.
TEST(StringRemoveAccents, AgreesWithUnicodeDecompositions) {
  // Decomposition puts the base letter first, so only its first character is looked at. Characters
  // whose base is not an ASCII letter are not printed.
  const tbx_test::PeerResult peer = tbx_test::runPython(R"(
import unicodedata
for cp in range(0xA0, 0x1F00):
    base = unicodedata.normalize('NFD', chr(cp))[0]
    if base.isascii() and base.isalpha() and chr(cp) != base:
        print(cp, base)
)");
  ASSERT_EQ(peer.exitCode, 0) << peer.errors;
  std::istringstream lines(peer.output);
  int codePoint = 0;
  std::string base;
  int compared = 0;
  while (lines >> codePoint >> base) {
    const ucstring replaced = stringRemoveAccents(units({static_cast<unichar>(codePoint)}));
    // Letters that the table leaves alone or replaces by several letters are passed over, since
    // the decomposition has no matching single letter for them to be compared with.
    if (replaced.size() == 1 && replaced[0] < 0x80) {
      EXPECT_EQ(std::string(1, static_cast<char>(replaced[0])), base) << std::hex << codePoint;
      ++compared;
    }
  }
  // Because the loop passes over letters, this lower bound makes sure that enough of them were
  // really compared.
  EXPECT_GT(compared, 400);
}

} // namespace
