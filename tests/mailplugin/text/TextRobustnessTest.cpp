// Random and hostile input through the splitters, finders, parsers and converters: every call
// returns, and the results keep their invariants (run under AddressSanitizer as well).
#include "mailplugin/text/CharacterSets.h"
#include "mailplugin/text/HLXDateTime.h"
#include "mailplugin/text/StringHelpers.h"
#include "mailplugin/text/stringlist.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Texts made mostly of the characters the code treats specially.
ucstring randomText(std::mt19937 &generator, size_t maximumLength) {
  // Besides separators, quotes and line ends, the set has a zero unit, a no-break space, an
  // ideographic space and both halves of a surrogate pair, which can land unpaired or in the wrong
  // order.
  static const unichar alphabet[] = {'a', 'B', ',', ';', '"', '\'', '\\', ' ',    '\r',   '\n',
                                     '=', ':', '/', '1', '.', 0,    0xA0, 0xD83D, 0xDE00, 0x3000};
  // Both bounds are inclusive, so an empty text is possible and the last index must be the element
  // count minus one.
  std::uniform_int_distribution<size_t> length(0, maximumLength);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet / sizeof alphabet[0] - 1);
  ucstring text(length(generator), 0);
  for (unichar &unit : text)
    unit = alphabet[pick(generator)];
  return text;
}

std::string asciiOf(const ucstring &text) {
  std::string bytes;
  // Seven bits keep the result plain ASCII: 0xA0 becomes a space, 0xD83D becomes '=' and 0x3000
  // becomes a zero byte.
  for (unichar unit : text)
    bytes.push_back(static_cast<char>(unit & 0x7F));
  return bytes;
}

TEST(TextRobustness, SplittersAndJoinsKeepTheirInvariants) {
  // The fixed seed repeats the same texts on each run with the same standard library, so a failing
  // round can be reproduced.
  std::mt19937 generator(5);
  for (int round = 0; round < 5000; ++round) {
    const ucstring text = randomText(generator, 40);
    ucstringlist plain;
    stringlistSplitString(&plain, text, ',', trimLineNone, false);
    if (text.find('\\') == ucstring::npos) {
      // Without escapes every separator ends a piece and joining restores the text.
      ASSERT_EQ(stringlistJoinWithChar(plain, ','), text);
    }
    ucstringlist quoted;
    stringlistSplitString(&quoted, text, ucstringFromUTF8CStr(",;"), trimLineBoth, true);
    // Separators, trimmed spaces and escaping backslashes drop out while quote characters stay, so
    // the pieces together can't be longer than the text.
    size_t units = 0;
    for (const ucstring &piece : quoted)
      units += piece.size();
    ASSERT_LE(units, text.size());

    ucstringlist lines;
    stringlistSplitStringByLines(&lines, text, lineEndingNone, trimLineNone);
    // Even an empty text counts as one empty line.
    ASSERT_GE(lines.size(), 1u);
    ucstringlist crlf;
    // This split takes backslashes literally, and a lone CR or LF stays inside its piece, so the
    // join restores every text without the condition needed above.
    stringlistSplitStringByString(&crlf, text, ucstringFromUTF8CStr("\r\n"), trimLineNone);
    ASSERT_EQ(stringlistJoinWithLineEnding(crlf, lineEndingCRLF), text);
    ASSERT_EQ(stringlistCalcJoinWithLineEndingSize(crlf, lineEndingCRLF), text.size());
  }
}

TEST(TextRobustness, FindersAndReplacersStayInsideTheText) {
  std::mt19937 generator(6);
  std::uniform_int_distribution<int> count(-3, 3);
  // Starts reach 50 while texts end at 30 units, so many searches begin past the end. The count
  // likewise covers zero and negative values.
  std::uniform_int_distribution<size_t> start(0, 50);
  for (int round = 0; round < 5000; ++round) {
    const ucstring text = randomText(generator, 30);
    const ucstring target = randomText(generator, 3);
    const int16_t n = static_cast<int16_t>(count(generator));
    const size_t position = stringFindNth(text, target, round % 2 == 0, start(generator), n);
    if (position != static_cast<size_t>(-1)) {
      // The whole match has to fit, not just its first unit.
      ASSERT_LE(position + target.size(), text.size());
    }
    const size_t member = stringFindNthOf(text, target, true, start(generator), n);
    if (member != static_cast<size_t>(-1)) {
      // A hit on one unit of a set must lie strictly before the end.
      ASSERT_LT(member, text.size());
    }
    // The replacement may contain the target, and the target may be empty; the call must still
    // finish.
    const ucstring replaced = stringReplaceAll(text, target, randomText(generator, 4), true);
    ucstring inPlace = text;
    stringReplaceAllInPlace(&inPlace, target, ucstringFromUTF8CStr("x"), false);
    // The copying and the in-place version must agree, for an empty target too.
    ASSERT_EQ(stringReplaceAll(text, target, ucstringFromUTF8CStr("x"), false), inPlace);
    (void)replaced;
    // The results are ignored from here on: the calls are only required to return.
    stringIsNumeric(text, true, true, false);
    stringParseBoolean(text);
    stringToInteger(text);
    stringToDouble(text);
    stringRemoveAccents(text);
    stringTitleCase(text);
    stringToCharSet(asciiOf(text));
  }
}

TEST(TextRobustness, DateTimeParsingAlwaysGivesARealDate) {
  std::mt19937 generator(7);
  const char *patterns[] = {"", "YYYY-MM-DD HH:NN:SS.CCC", "yy/mm/dd", "HH:MM", "DDMMYYYY", "CCC"};
  for (int round = 0; round < 3000; ++round) {
    const std::string text = asciiOf(randomText(generator, 30));
    const std::string pattern = patterns[round % (sizeof patterns / sizeof patterns[0])];
    HLXDateTime value;
    // The three setters work on the same value, so the checks see what remains after a mismatched
    // text or pattern was applied on top of an earlier one.
    value.setDateTimeString(text, pattern);
    value.setDateString(text, pattern);
    value.setTimeString(text, pattern);
    const HLXDateTimeComponents parts = value.decodeDateTime();
    ASSERT_GE(parts.year, 1900);
    ASSERT_LE(parts.year, 9999);
    ASSERT_GE(parts.day, 1);
    // With -1 for both arguments the limit is that of the value's own month, so a day such as 31
    // in April would fail.
    ASSERT_LE(parts.day, value.daysInMonth(-1, -1));
    // The full form has 23 characters: 10 for the date, a space, and 12 for the time with
    // milliseconds.
    ASSERT_EQ(value.dateTimeString(true, dateTimeStringFormatYMD).size(), 23u);
  }
}

} // namespace
