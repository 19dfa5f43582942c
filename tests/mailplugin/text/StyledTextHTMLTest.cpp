// Tests of the HTML and CSS forms of styled text, checked by hand and with Python's html.parser.
#include "mailplugin/text/HTMLCharacterEntities.h"
#include "mailplugin/text/StyledText.h"
#include "mailplugin/text/stringlist.h"

#include "StyledTextFixtures.h"
#include "tests/support/PeerProcess.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace {

using namespace styled_text_test;

// Checks the HTML and CSS written from styled texts, first against expected strings and then with
// a real parser. Most tests build a StyledText from a few runs and compare the joined output of
// the html and css helpers, often side by side because the two forms treat the same style
// differently. Others call the escaping functions directly or compare the entity table with
// Python's. The last test generates texts at random and sends them in one batch to a Python script
// that checks nesting and content. The constants are the face bits that the runs combine.
constexpr uint16_t strikethrough = 0x0001, smallCaps = 0x0002, superscript = 0x0004,
                   subscript = 0x0008, upperCase = 0x0010, lowerCase = 0x0020,
                   wordUnderline = 0x0040, doubleUnderline = 0x0080, bold = 0x0100, italic = 0x0200,
                   underline = 0x0400, condensed = 0x2000, extended = 0x4000;
const Color red{255, 0, 0};

TEST(StyledTextHTML, WritesTheNestedRunsOfItsExample) {
  const StyledText styled =
      makeStyledText({{"a", {}, bold}, {"b", {}, bold | italic}, {"c", {}, bold}});
  // Bold is common to the three runs, so it is opened once around them and only the italic of the
  // middle run is nested inside.
  EXPECT_EQ(html(styled), "<b>a<i>b</i>c</b>");
  EXPECT_EQ(css(styled), "<span style=\"font-weight: bold;\">a<span style=\"font-style: "
                         "italic;\">b</span>c</span>");
}

TEST(StyledTextHTML, WritesFontSizeAndColourAndIgnoresTraitsOnRequest) {
  const StyledText styled = makeStyledText({{"x", 3, bold, 12, red}}, {"Arial"_uc});
  EXPECT_EQ(html(styled), "<font face=\"Arial\" size=\"3\" color=\"#ff0000\"><b>x</b></font>");
  EXPECT_EQ(css(styled), "<span style=\"font-family: 'Arial'; font-weight: bold; font-size: 12pt; "
                         "color: #ff0000;\">x</span>");
  // An ignored trait drops only its own markup; the other properties stay as they were.
  EXPECT_EQ(html(styled, styledTextTraitFace),
            "<font face=\"Arial\" size=\"3\" color=\"#ff0000\">x</font>");
  EXPECT_EQ(html(styled, styledTextTraitFont | styledTextTraitSize | styledTextTraitColor),
            "<b>x</b>");
  EXPECT_EQ(css(styled, styledTextTraitFont | styledTextTraitColor),
            "<span style=\"font-weight: bold; font-size: 12pt;\">x</span>");
  // The value 15 sets the four lowest bits, and with them the text is written with no element
  // around it, in both forms.
  EXPECT_EQ(html(styled, static_cast<StyledTextNodeTrait>(15)), "x");
  EXPECT_EQ(css(styled, static_cast<StyledTextNodeTrait>(15)), "x");
  // A size of 0 is written as 12pt. Colour parts are padded to two hexadecimal digits, so 1
  // becomes 01.
  EXPECT_EQ(css(makeStyledText({{"x", {}, {}, 0, Color{1, 0x80, 0xfe}}})),
            "<span style=\"font-size: 12pt; color: #0180fe;\">x</span>");
}

TEST(StyledTextHTML, MapsPointSizesToHTMLSizes) {
  // The values sit at the edges of the steps, so moving a limit by one point breaks a row: 11
  // still gives 2 and 12 gives 3, 29 still gives 6 and 30 gives 7.
  const std::pair<uint16_t, int> sizes[] = {{8, 1},  {9, 2},  {11, 2}, {12, 3}, {13, 3}, {14, 4},
                                            {16, 4}, {17, 5}, {21, 5}, {22, 6}, {29, 6}, {30, 7}};
  for (const auto &[points, attribute] : sizes)
    EXPECT_EQ(html(makeStyledText({{"x", {}, {}, points}})),
              "<font size=\"" + std::to_string(attribute) + "\">x</font>")
        << points;
}

TEST(StyledTextHTML, WritesEveryFaceBit) {
  // Several rows settle which bit wins. Superscript beats subscript, condensed beats extended, and
  // a plain underline beats the word underline. Line-through and underline must share one
  // text-decoration, since a second declaration would replace the first. Small capitals and letter
  // spacing have no HTML form here, so that column has the bare x. The 6pt is half of the 12pt
  // used for a run without a size.
  const struct {
    uint16_t face;
    const char *html;
    const char *css;
  } cases[] = {
      {strikethrough, "<s><del>x</del></s>", "text-decoration: line-through;"},
      {smallCaps, "x", "font-variant: small-caps;"},
      {superscript | subscript, "<sup>x</sup>", "vertical-align: text-top; font-size: 6pt;"},
      {subscript, "<sub>x</sub>", "vertical-align: text-bottom; font-size: 6pt;"},
      {upperCase, "X", "text-transform: uppercase;"},
      {lowerCase, "x", "text-transform: lowercase;"},
      {upperCase | lowerCase, "x", "text-transform: capitalize;"},
      {doubleUnderline, "<u>x</u>",
       "border-bottom: 1px solid #000000; text-decoration: underline;"},
      {doubleUnderline | strikethrough, "<s><del><u>x</u></del></s>",
       "border-bottom: 1px solid #000000; text-decoration: underline line-through;"},
      {underline | strikethrough | wordUnderline, "<s><del><u>x</u></del></s>",
       "text-decoration: underline line-through;"},
      {condensed | extended, "x", "letter-spacing: -2px;"},
      {extended, "x", "letter-spacing: 2px;"},
      {bold | italic | underline, "<b><i><u>x</u></i></b>",
       "font-weight: bold; font-style: italic; text-decoration: underline;"},
  };
  for (const auto &testCase : cases) {
    const StyledText styled = makeStyledText({{"x", {}, testCase.face}});
    // The face is streamed in hexadecimal so that a failure message can be compared with the
    // constants above.
    EXPECT_EQ(html(styled), testCase.html) << std::hex << testCase.face;
    EXPECT_EQ(css(styled), std::string("<span style=\"") + testCase.css + "\">x</span>")
        << std::hex << testCase.face;
  }
  // Bits without a form of their own write nothing.
  EXPECT_EQ(css(makeStyledText({{"x", {}, 0x0800 | 0x1000 | 0x8000}})), "x");
}

TEST(StyledTextHTML, ChangesCaseInHTMLAndLeavesItToCSS) {
  // HTML has no element for a change of case, so the letters themselves are rewritten. CSS has a
  // property for it and keeps the original "abc" in the text.
  EXPECT_EQ(html(makeStyledText({{"abc", {}, upperCase}})), "ABC");
  EXPECT_EQ(css(makeStyledText({{"abc", {}, upperCase}})),
            "<span style=\"text-transform: uppercase;\">abc</span>");
  EXPECT_EQ(html(makeStyledText({{"ONE two", {}, lowerCase}})), "one two");
  EXPECT_EQ(html(makeStyledText({{"the QUICK fox", {}, upperCase | lowerCase}})), "the Quick Fox");
}

TEST(StyledTextHTML, UnderlinesWordByWord) {
  // The spaces stay outside the elements, which is what leaves the gaps between words without a
  // line.
  EXPECT_EQ(html(makeStyledText({{"one two", {}, wordUnderline}})), "<u>one</u> <u>two</u>");
  EXPECT_EQ(css(makeStyledText({{"one two", {}, wordUnderline}})),
            "<span style=\"text-decoration: underline;\">one</span> "
            "<span style=\"text-decoration: underline;\">two</span>");
  // Empty pieces keep their spaces; backslashes and quotes are ordinary characters.
  EXPECT_EQ(html(makeStyledText({{" a  b\\ \"c d\"", {}, wordUnderline}})),
            " <u>a</u>  <u>b\\</u> <u>\"c</u> <u>d\"</u>");
  // Only the underline is repeated for each word. The other decorations go on an outer span, so
  // line-through still covers the spaces between words.
  EXPECT_EQ(css(makeStyledText({{"x", {}, wordUnderline | strikethrough}})),
            "<span style=\"text-decoration: line-through;\"><span style=\"text-decoration: "
            "underline;\">x</span></span>");
  // Word and double underline together: HTML underlines the whole, CSS word by word.
  EXPECT_EQ(html(makeStyledText({{"a b", {}, wordUnderline | doubleUnderline}})), "<u>a b</u>");
  EXPECT_EQ(css(makeStyledText({{"a b", {}, wordUnderline | doubleUnderline}})),
            "<span style=\"text-decoration: underline;\">a</span> "
            "<span style=\"text-decoration: underline;\">b</span>");
}

TEST(StyledTextHTML, HalvesTheSizeOfSuperscripts) {
  // Both runs have 14 points, so the second nests in the first and has to state its own halved
  // size, 14 / 2 = 7.
  const StyledText nested = makeStyledText({{"a", {}, {}, 14}, {"b", {}, superscript, 14}});
  EXPECT_EQ(css(nested), "<span style=\"font-size: 14pt;\">a<span style=\"vertical-align: "
                         "text-top; font-size: 7pt;\">b</span></span>");
  // Different sizes keep the runs apart as siblings. The halving drops the remainder: 13 / 2 gives
  // 6.
  const StyledText apart = makeStyledText({{"a", {}, {}, 14}, {"b", {}, superscript, 13}});
  EXPECT_EQ(css(apart), "<span style=\"font-size: 14pt;\">a</span><span style=\"vertical-align: "
                        "text-top; font-size: 6pt;\">b</span>");
  // The HTML size comes from the full 13 points, which map to 3. Halving it first would give 6
  // points and size 1, although the sup element already asks for smaller text.
  EXPECT_EQ(html(apart), "<font size=\"4\">a</font><font size=\"3\"><sup>b</sup></font>");
  // Ignored sizes: a run's own size is not written, halved or not; an inherited one still is.
  EXPECT_EQ(css(apart, styledTextTraitSize), "a<span style=\"vertical-align: text-top;\">b</span>");
  EXPECT_EQ(css(nested, styledTextTraitSize),
            "a<span style=\"vertical-align: text-top; font-size: 7pt;\">b</span>");
}

TEST(StyledTextHTML, DrawsADoubleUnderlineInTheColourInEffect) {
  const StyledText styled = makeStyledText({{"a", {}, {}, {}, Color{0, 0x80, 0xff}},
                                            {"b", {}, doubleUnderline, {}, Color{0, 0x80, 0xff}}});
  // The colour is common to both runs and is written on the outer span only, yet the border names
  // a colour of its own. It therefore has to be looked up from the enclosing run; without any
  // colour it is black, as in the face table.
  EXPECT_EQ(css(styled), "<span style=\"color: #0080ff;\">a<span style=\"border-bottom: 1px "
                         "solid #0080ff; text-decoration: underline;\">b</span></span>");
}

TEST(StyledTextHTML, EscapesTheTextAndBreaksLines) {
  EXPECT_EQ(html(makeStyledText({{"x\ry"}})), "x<br>|y");
  // A carriage return with a line feed counts as one break, and a break at the very end leaves an
  // empty last line.
  EXPECT_EQ(html(makeStyledText({{"x\r\ny\r"}})), "x<br>|y<br>|");
  EXPECT_EQ(html(makeStyledText({{"a < b & c"}})), "a < b &amp; c");
  // The ampersand is escaped with or without the flag; the flag decides about angle brackets only.
  EXPECT_EQ(html(makeStyledText({{"a < b & c"}}), styledTextTraitNone, true), "a &lt; b &amp; c");
  EXPECT_EQ(css(makeStyledText({{"<b>"}}), styledTextTraitNone, true), "&lt;b&gt;");
  EXPECT_EQ(html(makeStyledText({{"caf\xC3\xA9 \"\xE2\x82\xAC\""}})), "caf&eacute; \"&euro;\"");
  EXPECT_EQ(html(makeStyledText({})), "");
  ucstringlist lines{"kept"_uc};
  makeStyledText({}).textAsCSS(&lines, styledTextTraitNone, false);
  // An empty text adds nothing, not even an empty line, so what the caller already had in the list
  // survives.
  EXPECT_EQ(lines, ucstringlist{"kept"_uc});
  makeStyledText({{"more\rlines", {}, bold}}).textAsHTML(&lines, styledTextTraitNone, false);
  // Output continues the last line of the list instead of starting a new one, hence "kept"
  // directly before the element. The element also stays open across the break and is closed on the
  // next line.
  EXPECT_EQ(lines, (ucstringlist{"kept<b>more<br>"_uc, "lines</b>"_uc}));
}

TEST(StyledTextHTML, EncodesSingleAmpersandsOnly) {
  // An ampersand is left alone only when it starts a complete reference. "&;" has no name, the
  // space in "&x y;" interrupts it, and in "a&" the text ends first. A numeric reference such as
  // "&#233;" counts as complete, but the two ampersands after it do not.
  const std::pair<const char *, const char *> cases[] = {
      {"a & b", "a &amp; b"}, {"&eacute;", "&eacute;"}, {"&;", "&amp;;"},
      {"&x y;", "&amp;x y;"}, {"a&", "a&amp;"},         {"&#233;&&", "&#233;&amp;&amp;"}};
  for (const auto &[plain, encoded] : cases)
    EXPECT_EQ(StyledText::encodeSingleAmpersands(ucstringFromUTF8CStr(plain)),
              ucstringFromUTF8CStr(encoded))
        << plain;
}

TEST(StyledTextHTML, EncodesNamedCharacterReferences) {
  // The quote, the ampersand and the angle bracket pass through unchanged here, although HTML has
  // names for them. The last unit has no HTML 4 name and also stays as it is.
  const std::pair<unichar, const char *> examples[] = {
      {0x00A0, "&nbsp;"},  {0x00E9, "&eacute;"}, {0x0152, "&OElig;"}, {0x03C0, "&pi;"},
      {0x2013, "&ndash;"}, {0x20AC, "&euro;"},   {0x2122, "&trade;"}, {0x2666, "&diams;"},
      {'"', "\""},         {'&', "&"},           {'<', "<"},          {0x0101, "\xC4\x81"}};
  for (const auto &[unit, encoded] : examples)
    EXPECT_EQ(StyledText::encodeCommonEntities(ucstring(1, unit)), ucstringFromUTF8CStr(encoded))
        << unit;
  // Runs of plain units longer than a block, with references at the block boundaries.
  ucstring plain, expected;
  for (int index = 0; index < 300; ++index) {
    // Places references at 0, 63, 97, 127, 191, 194, 255 and 291: the last unit of each full block
    // of 64, and some others that fall inside a block or at the very start.
    const bool reference = index % 64 == 63 || index % 97 == 0;
    plain.push_back(reference ? 0x00E9 : static_cast<unichar>('a' + index % 26));
    expected += reference ? "&eacute;"_uc : ucstring(1, plain.back());
  }
  EXPECT_EQ(StyledText::encodeCommonEntities(plain), expected);
}

TEST(StyledTextHTML, EntityTableIsTheHTML4SetWithoutTheMarkupFour) {
  // Python's table serves as an independent source, so the expected names need not be copied into
  // this test. The four markup characters are filtered out because the table under test leaves
  // them out.
  const auto python =
      tbx_test::runPython("import html.entities\n"
                          "for name, code in sorted(html.entities.name2codepoint.items()):\n"
                          "    if name not in ('quot', 'amp', 'lt', 'gt'):\n"
                          "        print(code, name)\n");
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  std::set<std::pair<unsigned, std::string>> expected, ours;
  std::istringstream lines(python.output);
  unsigned code;
  std::string name;
  while (lines >> code >> name)
    expected.insert({code, name});
  for (size_t index = 0; index < htmlCharacterEntityCount; ++index) {
    ours.insert({htmlCharacterEntities[index].unit, htmlCharacterEntities[index].name});
    // Looks each unit up again, which checks the search function along with the table.
    EXPECT_EQ(htmlCharacterEntityName(htmlCharacterEntities[index].unit),
              std::string(htmlCharacterEntities[index].name));
  }
  // The count is checked separately because a set would hide a duplicated entry.
  EXPECT_EQ(htmlCharacterEntityCount, 248u);
  EXPECT_EQ(ours, expected);
}

TEST(StyledTextHTML, EscapesFontNamesInAttributesAndStyles) {
  // Holds the characters that could end an attribute, a tag or a quoted CSS string too early.
  const ucstring name = "Evil\" onload=\"x\" <b>&'\\"_uc;
  const StyledText styled = makeStyledText({{"x", 1}}, {name});
  // The attribute is delimited by double quotes, so the apostrophe and the backslash can stay as
  // they are.
  EXPECT_EQ(html(styled),
            "<font face=\"Evil&quot; onload=&quot;x&quot; &lt;b&gt;&amp;'\\\">x</font>");
  // Two layers of escaping apply. The apostrophe and the backslash get a backslash for the quoted
  // CSS string, and the quote, ampersand and brackets become references because the style itself
  // sits in an attribute.
  EXPECT_EQ(css(styled), "<span style=\"font-family: 'Evil&quot; onload=&quot;x&quot; "
                         "&lt;b&gt;&amp;\\'\\\\';\">x</span>");
  // A browser's parser reads the name back whole.
  const auto python = tbx_test::runPython("import sys\nfrom html.parser import HTMLParser\n"
                                          "class P(HTMLParser):\n"
                                          "    def handle_starttag(self, tag, attrs):\n"
                                          "        print(tag, dict(attrs))\n"
                                          "P().feed(sys.stdin.read())\n",
                                          html(styled) + css(styled));
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  // Python prints the values in its own quoted form, which adds one more layer: it doubles each
  // backslash and puts one before each apostrophe. The C++ literal then escapes those again.
  EXPECT_EQ(python.output,
            "font {'face': 'Evil\" onload=\"x\" <b>&\\'\\\\'}\n"
            "span {'style': 'font-family: \\'Evil\" onload=\"x\" <b>&\\\\\\'\\\\\\\\\\';'}\n");
}

// Styled texts from a fixed seed: every output parses with balanced elements, and its text is
// the input's (ASCII case aside, which HTML changes on purpose).
TEST(StyledTextHTML, GeneratedTextsParseAndKeepTheirText) {
  // The seed fixes the numbers of the generator itself, but the standard leaves the algorithm of
  // uniform_int_distribution open, so another standard library may build other texts from it.
  std::mt19937 generator(20260101);
  // The space is listed twice to make it more likely, since word underlines and capitals depend on
  // it. The pieces of several bytes include one that becomes a surrogate pair.
  const std::vector<std::string> pieces = {"a",
                                           "B",
                                           "z",
                                           " ",
                                           " ",
                                           "\r",
                                           "&",
                                           "<",
                                           ">",
                                           "\"",
                                           "'",
                                           "\\",
                                           "\xC3\xA9",
                                           "\xE2\x82\xAC",
                                           "\xCF\x80",
                                           "\xC2\xA0",
                                           "\xF0\x9F\x98\x80",
                                           "0",
                                           "x y"};
  const uint16_t faceBits[] = {strikethrough, smallCaps,     superscript,     subscript, upperCase,
                               lowerCase,     wordUnderline, doubleUnderline, bold,      italic,
                               underline,     condensed,     extended};
  const ucstringlist fontNames = {"Arial"_uc, "Times New Roman"_uc, "O'Brien \"Sans\""_uc,
                                  "<Mono>"_uc};
  std::ostringstream cases;
  int caseCount = 0;
  for (int textIndex = 0; textIndex < 300; ++textIndex) {
    std::vector<StyleRun> runs;
    std::string plain;
    const int runCount = std::uniform_int_distribution<int>(1, 8)(generator);
    for (int runIndex = 0; runIndex < runCount; ++runIndex) {
      StyleRun run;
      const int length = std::uniform_int_distribution<int>(1, 6)(generator);
      for (int index = 0; index < length; ++index)
        run.characters += pieces[generator() % pieces.size()];
      if (generator() % 2)
        run.font = static_cast<uint16_t>(1 + generator() % 3);
      // Half of the runs get no face at all, and in the others each bit is set with a chance of
      // one in four, so that combinations are common but not overloaded.
      if (generator() % 2) {
        uint16_t face = 0;
        for (uint16_t bit : faceBits)
          if (generator() % 4 == 0)
            face |= bit;
        run.face = face;
      }
      if (generator() % 2)
        run.size = static_cast<uint16_t>(6 + generator() % 30);
      if (generator() % 3 == 0)
        run.color = Color{static_cast<uint8_t>(generator()), static_cast<uint8_t>(generator()),
                          static_cast<uint8_t>(generator() % 2)};
      plain += run.characters;
      runs.push_back(run);
    }
    const StyledText styled = makeStyledText(runs, fontNames);
    for (bool useCSS : {false, true}) {
      ucstringlist lines;
      if (useCSS)
        styled.textAsCSS(&lines, styledTextTraitNone, true);
      else
        styled.textAsHTML(&lines, styledTextTraitNone, true);
      // Lines are joined with a carriage return. The script takes breaks from the br elements and
      // drops carriage returns found in the data, so a break is not counted twice.
      const std::string joined =
          ucstringToUTF8String(stringlistJoinWithLineEnding(lines, lineEndingCR));
      // Each case becomes one line: the markup, a space, the plain text. Both are in hexadecimal,
      // so their own spaces and line breaks cannot disturb the format. The cast gives the two list
      // elements the same type, which the braced list needs.
      for (const std::string *value : {&joined, static_cast<const std::string *>(&plain)}) {
        // The unsigned type keeps bytes above 0x7F from being widened as negative numbers, which
        // would print more than the two digits the buffer has room for.
        for (unsigned char c : *value) {
          char hex[3];
          std::snprintf(hex, sizeof hex, "%02x", c);
          cases << hex;
        }
        cases << (value == &joined ? ' ' : '\n');
      }
      ++caseCount;
    }
  }
  // The checker keeps the open elements on a stack, so an end tag has to match the one opened
  // last; br is never pushed because it has no end tag. Closing the parser flushes text that it
  // still holds back. The slice drops the empty piece after the final newline. Only ASCII letters
  // are lowered, so any other altered character is still reported.
  const auto python = tbx_test::runPython(R"(
import sys
from html.parser import HTMLParser

class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.text, self.problems = [], [], []
    def handle_starttag(self, tag, attrs):
        if tag == 'br':
            self.text.append('\r')
        else:
            self.open.append(tag)
    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag:
            self.problems.append('unbalanced </%s>' % tag)
    def handle_data(self, data):
        self.text.append(data.replace('\r', ''))

checked = 0
for number, line in enumerate(sys.stdin.read().split('\n')[:-1]):
    markup, plain = (bytes.fromhex(part).decode('utf-8') for part in line.split(' '))
    checker = Checker()
    checker.feed(markup)
    checker.close()
    if checker.open:
        checker.problems.append('left open: %s' % checker.open)
    text = ''.join(checker.text)
    ascii_lower = lambda s: ''.join(c.lower() if c.isascii() else c for c in s)
    if ascii_lower(text) != ascii_lower(plain):
        checker.problems.append('text %r != %r' % (text, plain))
    for problem in checker.problems:
        print('case %d: %s in %r' % (number, problem, markup))
    checked += 1
print('checked', checked)
)",
                                          cases.str());
  ASSERT_EQ(python.exitCode, 0) << python.errors;
  // Problems are printed before the final count, so a single one makes the output differ and
  // appears in the failure message. The count, two for each of the 300 texts, shows that no case
  // was skipped.
  EXPECT_EQ(python.output, "checked " + std::to_string(caseCount) + "\n");
}

} // namespace
