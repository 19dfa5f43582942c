// Tests of splitting, joining, looking up, sorting and testing string lists.
#include "mailplugin/text/stringlist.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/mailplugin/support/TestText.h"
#include "tests/support/PeerProcess.h"

namespace {

// Note that ul({""}) is a list with one empty item, which the comparisons below tell apart from a
// list without items.
ucstringlist ul(std::initializer_list<const char *> items) {
  ucstringlist list;
  for (const char *item : items)
    list.push_back(u(item));
  return list;
}

// The expected list is compared item by item, so empty pieces count and can't be left out of a
// row.
struct SplitCase {
  const char *text;
  unichar separator;
  StringListTrimLineType trim;
  bool honourQuotes;
  ucstringlist expected;
};

TEST(StringListSplit, SplitsAtACharacterPlainlyOrHonouringQuotes) {
  // In quote-aware mode an escaped quote opens no quotation, so a\"b,c" still splits at its comma.
  // A quote of the other kind inside a quotation is plain text, as in "it's", and an unclosed
  // quotation runs to the end of the text.
  const SplitCase cases[] = {
      {"a,,b", ',', trimLineNone, false, ul({"a", "", "b"})},
      {"a,b,", ',', trimLineNone, false, ul({"a", "b", ""})},
      {",a", ',', trimLineNone, false, ul({"", "a"})},
      {"", ',', trimLineNone, false, ul({""})},
      {" a , b ", ',', trimLineBoth, false, ul({"a", "b"})},
      {" a , b ", ',', trimLineStart, false, ul({"a ", "b "})},
      {" a , b ", ',', trimLineEnd, false, ul({" a", " b"})},
      // Quotes matter only with the flag ...
      {"x\"y,z\",w", ',', trimLineNone, false, ul({"x\"y", "z\"", "w"})},
      // ... and then a quotation keeps its separators and its quote characters.
      {"x\"y,z\",w", ',', trimLineNone, true, ul({"x\"y,z\"", "w"})},
      {"'a,b',c", ',', trimLineNone, true, ul({"'a,b'", "c"})},
      {"\"it's\",x", ',', trimLineNone, true, ul({"\"it's\"", "x"})},
      {"\"open,quote", ',', trimLineNone, true, ul({"\"open,quote"})},
      {"a,,b", ',', trimLineNone, true, ul({"a", "", "b"})}, // no quote: plain mode
      // A backslash escapes the next character and switches to the quote-aware mode.
      {"a\\,b", ',', trimLineNone, false, ul({"a,b"})},
      {"a,,b\\\\", ',', trimLineNone, false, ul({"a", "b\\"})},
      {"a,b\\", ',', trimLineNone, false, ul({"a", "b"})},
      {"\"a,b\"\\,c", ',', trimLineNone, false, ul({"\"a,b\",c"})},
      {"a\\\"b,c\"", ',', trimLineNone, true, ul({"a\"b", "c\""})},
      {" , \\x", ',', trimLineBoth, false, ul({"", "x"})}, // skipped only when empty untrimmed
      // A backslash separator is never an escape.
      {"C:\\dir\\file", '\\', trimLineNone, false, ul({"C:", "dir", "file"})},
  };
  for (const SplitCase &testCase : cases) {
    // The list has to be new for each case because the splitters append to what is already there.
    ucstringlist list;
    stringlistSplitString(&list, u(testCase.text), testCase.separator, testCase.trim,
                          testCase.honourQuotes);
    EXPECT_EQ(list, testCase.expected) << testCase.text;
  }
}

TEST(StringListSplit, SplitsAtASetAndAppendsToTheList) {
  ucstringlist list = ul({"kept"});
  stringlistSplitString(&list, u("a;b,c"), u(",;"), trimLineNone, false);
  EXPECT_EQ(list, ul({"kept", "a", "b", "c"}));
  list.clear();
  // The quotation hides the first semicolon and the backslash protects the comma, so only the
  // second semicolon splits. The escaping backslash disappears from the piece.
  stringlistSplitString(&list, u("'a;b';c\\,d"), u(",;"), trimLineNone, true);
  EXPECT_EQ(list, ul({"'a;b'", "c,d"}));
  list.clear();
  // The cast makes a value outside the enumeration. The list was cleared just before, so its being
  // empty shows that nothing was added.
  stringlistSplitString(&list, u("a,b"), ',', static_cast<StringListTrimLineType>(9), false);
  EXPECT_TRUE(list.empty()) << "an unknown trim type adds nothing";
  // A null list is accepted and ignored.
  stringlistSplitString(nullptr, u("a,b"), ',', trimLineNone, false);
}

// Matches are taken from the left without overlap: in a---b the first two dashes split and the
// third opens the next piece, while four dashes are two separators with an empty piece between
// them. An empty separator leaves the text whole.
TEST(StringListSplit, SplitsAtAWholeSeparatorString) {
  struct Case {
    const char *text, *separator;
    ucstringlist expected;
  };
  const Case cases[] = {
      {"a--b----c", "--", ul({"a", "b", "", "c"})},
      {"a---b", "--", ul({"a", "-b"})},
      {"a--", "--", ul({"a", ""})},
      {"abc", "--", ul({"abc"})},
      {"", "--", ul({""})},
      {"a--b", "", ul({"a--b"})},
  };
  for (const Case &testCase : cases) {
    ucstringlist list;
    stringlistSplitStringByString(&list, u(testCase.text), u(testCase.separator), trimLineNone);
    EXPECT_EQ(list, testCase.expected) << testCase.text;
  }
}

// lineEndingNone stands for any line ending here. CR LF then ends one line, but LF CR ends two. A
// specific ending leaves the other characters in the text, so splitting at CR keeps the LF at the
// start of "\nb". Backslashes and quotes have no special meaning, unlike in the separator splits.
TEST(StringListSplit, SplitsIntoLinesByEachLineEnding) {
  struct Case {
    const char *text;
    StringLineEndingType ending;
    ucstringlist expected;
  };
  const Case cases[] = {
      {"a\r\nb", lineEndingNone, ul({"a", "b"})},
      {"a\n\rb", lineEndingNone, ul({"a", "", "b"})},
      {"a\rb\nc\r\n", lineEndingNone, ul({"a", "b", "c", ""})},
      {"", lineEndingNone, ul({""})},
      {"a\r\nb\rc", lineEndingCR, ul({"a", "\nb", "c"})},
      {"a\r\nb\n", lineEndingLF, ul({"a\r", "b", ""})},
      {"a\r\nb\nc\r\n", lineEndingCRLF, ul({"a", "b\nc", ""})},
      {"C:\\x\n\nd\\", lineEndingLF, ul({"C:\\x", "", "d\\"})},
      {"'q\n", lineEndingLF, ul({"'q", ""})},
  };
  for (const Case &testCase : cases) {
    ucstringlist list;
    stringlistSplitStringByLines(&list, u(testCase.text), testCase.ending, trimLineNone);
    EXPECT_EQ(list, testCase.expected) << testCase.text << " / " << int(testCase.ending);
  }
  ucstringlist list;
  // An unknown line ending adds nothing, which is also why the same list can be used again for the
  // next call.
  stringlistSplitStringByLines(&list, u("a\nb"), static_cast<StringLineEndingType>(4),
                               trimLineNone);
  EXPECT_TRUE(list.empty());
  // Trimming applies to each line after the split, not just to the ends of the whole text.
  stringlistSplitStringByLines(&list, u(" a \n b "), lineEndingNone, trimLineBoth);
  EXPECT_EQ(list, ul({"a", "b"}));
}

// Python's str.splitlines(keepends=False) over LF, CR and CR LF, with our trailing empty line.
TEST(StringListSplit, AnyLineEndingAgreesWithPythonSplitlines) {
  // The texts use no line breaks but CR and LF, since Python's splitlines also breaks at others,
  // such as a form feed.
  const char *texts[] = {"a\r\nb\rc\nd", "\n\n", "\r\r\n\n\r", "x\ry\r\n", "solo"};
  for (const char *text : texts) {
    // Reading the raw buffer keeps Python from translating the line endings on input. Hexadecimal
    // output keeps one printed line for each result, and an empty result becomes an empty line.
    const tbx_test::PeerResult peer = tbx_test::runPython(
        "import sys\nfor line in sys.stdin.buffer.read().decode().splitlines(): "
        "print(line.encode().hex())\n",
        text);
    // Without a clean exit the output means nothing, so the comparison is not attempted.
    ASSERT_EQ(peer.exitCode, 0) << peer.errors;
    ucstringlist expected;
    std::istringstream lines(peer.output);
    std::string hex;
    while (std::getline(lines, hex)) {
      std::string bytes;
      // Two digits make one byte, so "6162" becomes "ab". The bound index + 1 skips an unpaired
      // last character, such as a CR that the platform puts before the LF.
      for (size_t index = 0; index + 1 < hex.size(); index += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(index, 2), nullptr, 16)));
      expected.push_back(ucstringFromUTF8String(bytes));
    }
    const std::string textString = text;
    // Python reports no line after a final line ending, while the splitter does: "\n\n" gives two
    // lines there and three here. The check for an empty string must come first because back()
    // needs a character.
    if (!textString.empty() && (textString.back() == '\n' || textString.back() == '\r'))
      expected.push_back(ucstring());
    ucstringlist list;
    stringlistSplitStringByLines(&list, u(text), lineEndingNone, trimLineNone);
    EXPECT_EQ(list, expected) << peer.output;
  }
}

TEST(StringListJoin, JoinsWithSeparatorsAndLineEndings) {
  const ucstringlist list = ul({"a", "", "b"});
  EXPECT_EQ(stringlistJoinWithChar(list, ','), u("a,,b"));
  EXPECT_EQ(stringlistJoinWithString(list, u(", ")), u("a, , b"));
  // In a join, lineEndingNone means no separator at all, whereas in a split it means any line
  // ending.
  EXPECT_EQ(stringlistJoinWithLineEnding(list, lineEndingNone), u("ab"));
  EXPECT_EQ(stringlistJoinWithLineEnding(list, lineEndingCR), u("a\r\rb"));
  EXPECT_EQ(stringlistJoinWithLineEnding(list, lineEndingLF), u("a\n\nb"));
  EXPECT_EQ(stringlistJoinWithLineEnding(list, lineEndingCRLF), u("a\r\n\r\nb"));
  // An unknown ending gives an empty result, not the items run together.
  EXPECT_EQ(stringlistJoinWithLineEnding(list, static_cast<StringLineEndingType>(7)), ucstring());
  EXPECT_EQ(stringlistJoinWithChar(ucstringlist(), ','), ucstring());
  // Separators go only between items, so a single item comes back unchanged.
  EXPECT_EQ(stringlistJoinWithString(ul({"only"}), u("--")), u("only"));

  // Lists of byte strings go through functions of the same names and follow the same rules.
  const stringlist bytes = {"HELO x", "MAIL FROM:<a@b>"};
  EXPECT_EQ(stringlistJoinWithLineEnding(bytes, lineEndingCRLF), "HELO x\r\nMAIL FROM:<a@b>");
  EXPECT_EQ(stringlistJoinWithChar(bytes, '|'), "HELO x|MAIL FROM:<a@b>");
  EXPECT_EQ(stringlistJoinWithString(stringlist(), "--"), "");
}

// A caller may reserve space by the computed size, so it has to match the real join. The items
// have 5 units and two gaps, which makes 5 without an ending, 7 with CR or LF, and 9 with CR LF.
TEST(StringListJoin, SizesMatchTheJoinedLength) {
  const ucstringlist list = ul({"abc", "", "de"});
  for (int ending = 0; ending <= 3; ++ending) {
    const auto type = static_cast<StringLineEndingType>(ending);
    EXPECT_EQ(stringlistCalcJoinWithLineEndingSize(list, type),
              stringlistJoinWithLineEnding(list, type).size());
  }
  // The size for an unknown ending is 0, in line with the empty string that the join returns for
  // it.
  EXPECT_EQ(stringlistCalcJoinWithLineEndingSize(list, static_cast<StringLineEndingType>(5)), 0u);
  EXPECT_EQ(stringlistCalcJoinWithLineEndingSize(ucstringlist(), lineEndingCRLF), 0u);
  // The second argument is the separator's length: 2 + 1 units and one gap of 3 make 6.
  EXPECT_EQ(stringlistCalcJoinSizeT(stringlist{"ab", "c"}, 3), 6u);
  EXPECT_EQ(stringlistCalcJoinWithLineEndingSize(stringlist{"ab", "c"}, lineEndingCRLF), 5u);
}

TEST(StringListLookup, FindsItemsNamesAndValues) {
  // The items differ in case and in spaces around the separator, and the last holds a second
  // separator in its value.
  ucstringlist list = ul({"To=a@x", "From = b@y", "from=c@z", "Subject=Hi=there"});
  // The last argument is true for a case-sensitive comparison.
  EXPECT_EQ(stringlistIndexOfString(list, u("to=a@x"), true), -1);
  EXPECT_EQ(stringlistIndexOfString(list, u("to=A@X"), false), 0);
  EXPECT_EQ(stringlistIterOfString(list, u("from=c@z"), true) - list.begin(), 2);
  // The const reference selects the overload that returns a const iterator; a failed search gives
  // the end of the list.
  const ucstringlist &constList = list;
  EXPECT_EQ(stringlistIterOfString(constList, u("none"), false), constList.end());

  // The name is trimmed before it is compared, so "From" matches "From = b@y".
  EXPECT_EQ(stringlistIndexOfName(list, u("From"), '=', true), 1);
  EXPECT_EQ(stringlistIndexOfName(list, u("from"), '=', true), 2);
  // Ignoring case, items 1 and 2 both match, and the first one wins.
  EXPECT_EQ(stringlistIndexOfName(list, u("FROM"), '=', false), 1);
  EXPECT_EQ(stringlistIndexOfName(list, u("Cc"), '=', false), -1);
  EXPECT_EQ(stringlistIterOfName(list, u("subject"), '=', false) - list.begin(), 3);
  // Values are not trimmed, unlike names, so the space after the separator is kept.
  EXPECT_EQ(stringlistValueForName(list, u("FROM"), '=', false), u(" b@y"));
  // Only the first separator divides name from value.
  EXPECT_EQ(stringlistValueForName(list, u("Subject"), '=', true), u("Hi=there"));
  // A missing name gives an empty string, so a caller that must notice absence should look up the
  // index and test for -1.
  EXPECT_EQ(stringlistValueForName(list, u("Cc"), '=', true), ucstring());
  EXPECT_EQ(stringlistNameAtIndex(list, 1, '='), u("From"));
  // The list has four items, so index 4 is just past the end and yields an empty string.
  EXPECT_EQ(stringlistNameAtIndex(list, 4, '='), ucstring());
  EXPECT_EQ(stringlistIterOfValue(list, u("C@Z"), '=', false) - list.cbegin(), 2);
  EXPECT_EQ(stringlistIterOfValue(list, u("C@Z"), '=', true), list.cend());

  const stringlist bytes = {"From=x", "Reply-To=y"};
  EXPECT_EQ(stringlistIndexOfName(bytes, "reply-to", '=', false), 1);
  EXPECT_EQ(stringlistIndexOfName(bytes, "reply-to", '=', true), -1);
  EXPECT_EQ(stringlistValueForName(bytes, "FROM", '=', false), "x");
  EXPECT_EQ(stringlistIndexOfString(bytes, "FROM=X", false), 0);
  EXPECT_EQ(stringlistNameAtIndex(bytes, 0, '='), "From");
  EXPECT_EQ(stringlistIterOfName(bytes, "From", '=', true), bytes.begin());
}

// A predicate object stores the wanted text and, where needed, the separator; calling it tests one
// item, which suits the standard search algorithms.
TEST(StringListPredicates, CompareOneItemEach) {
  EXPECT_TRUE(string_CaseInsensitiveCompare_Equal(u("abc"))(u("ABC")));
  EXPECT_FALSE(string_CaseInsensitiveCompare_Equal(u("abc"))(u("ABCD")));
  EXPECT_TRUE(string_CaseInsensitiveCompare_Equal(std::string("x"))(std::string("X")));
  // The spaces around the item's name are ignored here too.
  EXPECT_TRUE(string_NameCompare_Equal(std::string("a"), ':')(std::string(" a : 1")));
  EXPECT_TRUE(string_CaseInsensitiveNameCompare_Equal(u("A"), ':')(u("a:1")));
  EXPECT_TRUE(string_ValueCompare_Equal(u("1"), ':')(u("a:1")));
  EXPECT_TRUE(string_CaseInsensitiveValueCompare_Equal(u("X"), ':')(u("a:x")));
  string_CaseInsensitiveSort_Less less;
  EXPECT_TRUE(less(u("apple"), u("Banana")));
  // The order is strict: texts that differ only by case are not less than each other, which a
  // standard sort relies on. A text that is the start of another comes before it.
  EXPECT_FALSE(less(u("Banana"), u("apple")));
  EXPECT_TRUE(less(u("ab"), u("AB1")));
  EXPECT_FALSE(less(u("AB"), u("ab")));
  // With a signed char, 0xE9 would be negative and sort before the underscore.
  EXPECT_TRUE(less(std::string("_"), std::string("\xE9"))) << "bytes compare unsigned";
}

TEST(StringListChanges, SortsAppendsAndTests) {
  ucstringlist list = ul({"Banana", "apple", "cherry"});
  stringlistSort(&list, false);
  EXPECT_EQ(list, ul({"apple", "Banana", "cherry"}));
  // With case respected, 'B' (0x42) comes before 'a' (0x61), so "Banana" moves ahead of "apple".
  stringlistSort(&list, true);
  EXPECT_EQ(list, ul({"Banana", "apple", "cherry"}));
  // As a signed 16-bit number 0xFFFF would be -1 and sort ahead of "A"; it must come last.
  ucstringlist unsignedOrder = {ucstring(1, 0xFFFF), u("A")};
  stringlistSort(&unsignedOrder, true);
  EXPECT_EQ(unsignedOrder.back(), ucstring(1, 0xFFFF));
  // A bare nullptr has no list type to select the function by, hence the cast. A null list is
  // accepted.
  stringlistSort(static_cast<ucstringlist *>(nullptr), true);
  stringlist bytes = {"b", "A", "a"};
  stringlistSort(&bytes, true);
  EXPECT_EQ(bytes, (stringlist{"A", "a", "b"}));

  ucstringlist lines = ul({"first"});
  // With true the first new line continues the last item, and the others become items of their
  // own. The final LF adds an empty last item.
  stringlistAppendLines(&lines, u(" more\r\nnext\rlast\n"), true);
  EXPECT_EQ(lines, ul({"first more", "next", "last", ""}));
  stringlistAppendLines(&lines, u("x"), false);
  EXPECT_EQ(lines.back(), u("x"));
  ucstringlist empty;
  // With no last item to continue, the first line is simply added.
  stringlistAppendLines(&empty, u("a\nb"), true);
  EXPECT_EQ(empty, ul({"a", "b"}));
  ucstringlist joined = ul({"a", "b"});
  stringlistAppendLines(&joined, ul({"c", "d"}), true);
  // The list form follows the same rule: "c" is attached to "b", and "d" is added.
  EXPECT_EQ(joined, ul({"a", "bc", "d"}));
  // Source and target are the same list here. The call must append just the three items present at
  // the start, although the list grows while it is being filled.
  stringlistAppendLines(&joined, joined, false);
  EXPECT_EQ(joined, ul({"a", "bc", "d", "a", "bc", "d"}));

  // Blank means no items or a single empty one. Two empty items already amount to a line break,
  // and a space counts as content.
  EXPECT_TRUE(stringlistIsBlank(ucstringlist()));
  EXPECT_TRUE(stringlistIsBlank(ul({""})));
  EXPECT_FALSE(stringlistIsBlank(ul({"", ""})));
  EXPECT_FALSE(stringlistIsBlank(ul({" "})));
  EXPECT_TRUE(stringlistIsBlank(stringlist{""}));
  EXPECT_FALSE(stringlistIsBlank(stringlist{"", ""}));

  EXPECT_FALSE(stringlistCheckForHighASCII(ul({"plain", "text"})));
  // An equals sign is reported as well, although it is plain ASCII.
  EXPECT_TRUE(stringlistCheckForHighASCII(ul({"plain", "a=b"})));
  EXPECT_TRUE(stringlistCheckForHighASCII(ul({"caf\xC3\xA9"})));
  // Only the low byte of a unit counts: U+0141 (low byte 0x41) passes as plain.
  EXPECT_FALSE(stringlistCheckForHighASCII({ucstring(1, 0x0141)}));
}

} // namespace
