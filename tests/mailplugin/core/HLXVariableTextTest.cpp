// The text form of variable arrays: the writer, the reader's options and messages, typing by the
// look of a text, what written arrays read back as, and a seeded run of random input.
#include "mailplugin/core/HLXVariableArray.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/mailplugin/support/TestText.h"

namespace {

// Checks the text form of variable arrays in both directions: arrays are written out as lines,
// lines are parsed into arrays, and single texts are given a type by their look. The reader
// answers with an empty text on success or with a message on failure, and what it stored before a
// failure stays in the array. The round-trip tests chain written and readAsPreferences and then
// look up results with find, which returns null for an absent name or a pointer into the array,
// usable only while that array lives unchanged. Types are not part of the text, so some come back
// changed.
const HLXVariable *find(const HLXVariableArray &array, const std::string &name) {
  HLXVariableList::const_iterator position;
  return array.variableWithName(u(name), &position) ? &*position : nullptr;
}

// The defaults give the form that can be read back: text is quoted and lists are included. Turning
// either around is meant for output that does not return to the reader with the same values.
std::vector<std::string> written(const HLXVariableArray &array, bool quoteText = true,
                                 bool skipLists = false) {
  ucstringlist lines;
  array.copyVariablesToList(&lines, quoteText, skipLists);
  std::vector<std::string> result;
  for (const ucstring &line : lines)
    result.push_back(utf8(line));
  return result;
}

// Reads lines as the preferences file is read.
ucstring readAsPreferences(HLXVariableArray &array, const std::vector<std::string> &lines) {
  ucstringlist text;
  for (const std::string &line : lines)
    text.push_back(u(line));
  // With these options a repeated name is an error, commas stay part of the text, and each line
  // end closes a variable unless an array's braces are still open.
  return array.parseVariables(text, true, false, true);
}

TEST(HLXVariableTextTest, WriterForms) {
  HLXVariableArray array;
  array.addStringVariable(u("s"), u("say \"hi\""));
  array.addListVariable(u("l"), ucstringlist{u("a"), u("b")});
  array.addIntegerVariable(u("i"), int64_t(25));
  array.addFloatVariable(u("f"), 0.1);
  array.addStringVariable(u(""), u("unnamed"));
  HLXVariableArray nested;
  nested.addIntegerVariable(u("a"), int64_t(1));
  nested.addStringVariable(u("b"), u("x"));
  array.addArrayVariable(u("arr"), nested);
  array.addArrayVariable(u("none"), HLXVariableArray());
  array.addPointerVariable(u("p"), nullptr);
  // The order of adding is kept. Inner quotes get a backslash, list items are joined by the
  // literal marker <CR> so that a variable stays on one line, and an unnamed value stands without
  // an equals sign.
  EXPECT_EQ(written(array),
            (std::vector<std::string>{"s=\"say \\\"hi\\\"\"", "l=\"a<CR>b\"", "i=25", "f=0.1",
                                      "\"unnamed\"", "arr={a=1; b=\"x\"}", "none={}", "p=NULL"}));
  // Without quoting, inner quotes are not escaped either, in nested arrays as well. Skipping lists
  // removes only "l"; the arrays stay.
  EXPECT_EQ(written(array, false, true),
            (std::vector<std::string>{"s=say \"hi\"", "i=25", "f=0.1", "unnamed", "arr={a=1; b=x}",
                                      "none={}", "p=NULL"}));

  // An array without variables leaves the caller's list as it was. This differs from
  // copyVariableToList on a single none value, which empties the list.
  ucstringlist untouched{u("kept")};
  HLXVariableArray().copyVariablesToList(&untouched, true, false);
  EXPECT_EQ(untouched, ucstringlist{u("kept")});
  array.copyVariablesToList(nullptr, true, false);
}

TEST(HLXVariableTextTest, WriterEscapesWhatStopsTheReader) {
  HLXVariableArray array;
  // Question mark and backslash both mean something to the reader, one as a delimiter and one as
  // the escape sign, so each is written with a backslash in front.
  array.addStringVariable(u("q"), u("why? back\\slash"));
  // CR LF and a lone LF each become one marker, so this text with two breaks gets exactly two
  // <CR>.
  array.addStringVariable(u("b"), u("line1\r\nline2\nline3"));
  EXPECT_EQ(written(array), (std::vector<std::string>{"q=\"why\\? back\\\\slash\"",
                                                      "b=\"line1<CR>line2<CR>line3\""}));
}

TEST(HLXVariableTextTest, ReaderDelimitersAndOptions) {
  struct Case {
    const char *label;
    std::vector<std::string> lines;
    // With addNew a name already present is refused, regardless of case, so "A=2" fails after
    // "a=1"; without it the later value replaces the earlier one. When line ends do not delimit,
    // each line is followed by a blank instead: bare "hello" is stored as "hello ", and a quote
    // over two lines gives the items "x " and "y". An open quote may not cross a delimiting line
    // end, but open braces may.
    bool addNew, commaDelimits, lineEndDelimits;
    // Empty means the whole input was accepted. Otherwise this is the exact message, which names
    // the variable or, if it has no name, quotes the text read so far.
    std::string answer;
    std::vector<std::string> values; // name=type:value for each stored variable
  } cases[] = {
      {"line of one integer", {"a=25"}, true, false, true, "", {"a=2:25"}},
      {"semicolon is no delimiter", {"a=25; b=3"}, true, false, true, "", {"a=1:25; b=3"}},
      {"question mark delimits", {"a=1?b=2"}, false, false, false, "", {"a=2:1", "b=2:2"}},
      {"comma only with its option", {"a=x,b=y"}, false, false, false, "", {"a=1:x,b=y "}},
      {"comma delimits", {"a=x,b=y"}, false, true, false, "", {"a=1:x", "b=1:y "}},
      {"bare string keeps its blank", {"n=hello"}, false, false, false, "", {"n=1:hello "}},
      {"bare integer", {"n=7"}, false, false, false, "", {"n=2:7"}},
      {"escaped question mark", {"a=\"x\\?y\""}, true, false, true, "", {"a=1:x?y"}},
      {"escaped double quote", {"a=\"x\\\"y\""}, true, false, true, "", {"a=1:x\"y"}},
      {"other escapes stay", {"a=\"x\\ny\""}, true, false, true, "", {"a=1:x\\ny"}},
      {"empty line", {""}, true, false, true, "", {"=1:"}},
      {"item without equals", {"just text"}, true, false, true, "", {"=1:just text"}},
      {"<CR> makes a list", {"a=\"one<CR>two\""}, true, false, true, "", {"a=6:[one][two]"}},
      {"<CR> alone", {"a=\"<CR>\""}, true, false, true, "", {"a=6:[][]"}},
      {"float", {"f=1.5"}, true, false, true, "", {"f=3:1.5"}},
      {"nested array", {"arr={a=1}"}, true, false, true, "", {"arr=5:{a=1}"}},
      {"array over lines", {"arr={a=1", "}"}, true, false, true, "", {"arr=5:{a=1}"}},
      {"blanks after quote", {"a=\"x\"  "}, true, false, true, "", {"a=1:x"}},
      {"word after quote, named",
       {"a=\"x\" y"},
       true,
       false,
       true,
       "Expected a Semicolon after the Value for the Variable named a.",
       {}},
      {"word after quote, unnamed",
       {"\"x\" y"},
       true,
       false,
       true,
       "Expected a Delimiter after the Value \"x\".",
       {}},
      {"duplicate with addNew",
       {"a=1", "A=2"},
       true,
       false,
       true,
       "Duplicate Variable Name: A",
       {"a=2:1"}},
      {"replace without addNew", {"a=1?a=2"}, false, false, false, "", {"a=2:2"}},
      {"open quote at line end",
       {"a=\"x", "b=1"},
       true,
       false,
       true,
       "Ending Quote not Found for Variable named a.",
       {}},
      {"open quote, unnamed",
       {"\"x"},
       true,
       false,
       true,
       "Ending Quote not Found for Unnamed Variable \"x.",
       {}},
      {"quote spans lines", {"a=\"x", "y\""}, true, false, false, "", {"a=6:[x ][y]"}},
      {"unbalanced braces",
       {"a={x"},
       true,
       false,
       true,
       "The number of closing Curly Brackets does not Match the number of opening Curly "
       "Brackets for Variable named a.",
       {}},
      {"unbalanced braces, unnamed",
       {"{x"},
       true,
       false,
       true,
       "The number of closing Curly Brackets does not Match the number of opening Curly "
       "Brackets for Unnamed Variable {x .",
       {}},
      {"brace inside a quote",
       {"a={b=\"}\"}"},
       true,
       false,
       true,
       "Expected a Semicolon after the Value for the Variable named a.",
       {}},
      {"equals after value",
       {"a=\"x\"=y"},
       true,
       false,
       true,
       "Unexpected Equals after the Value for the Variable named a.",
       {}},
      {"forbidden name",
       {"a$=1"},
       true,
       false,
       true,
       "Invalid Variable Name: a$; Variable Names cannot contain the following: \",',$,{,},;",
       {}},
      {"stored before an error stay",
       {"a=1", "b=\"x"},
       true,
       false,
       true,
       "Ending Quote not Found for Variable named b.",
       {"a=2:1"}},
  };
  for (const Case &test : cases) {
    // A new array for each row, so a duplicate can only come from the row's own lines.
    HLXVariableArray array;
    ucstringlist lines;
    for (const std::string &line : test.lines)
      lines.push_back(u(line));
    EXPECT_EQ(
        utf8(array.parseVariables(lines, test.addNew, test.commaDelimits, test.lineEndDelimits)),
        test.answer)
        << test.label;
    std::vector<std::string> values;
    for (const HLXVariable &variable : array.variableArray()) {
      std::string value;
      // Items are bracketed so that "<CR>" alone shows as two empty items, [][], and the blank in
      // "x " can be seen.
      if (variable.type() == varTypeList) {
        for (const ucstring &item : variable.listValue())
          value += "[" + utf8(item) + "]";
      } else {
        value = utf8(variable.variableAsString(lineEndingCR));
      }
      values.push_back(utf8(variable.name()) + "=" + std::to_string(variable.type()) + ":" + value);
    }
    // The contents are checked for failing rows too: variables read before the error remain, and
    // the one that failed is not stored.
    EXPECT_EQ(values, test.values) << test.label;
  }
}

TEST(HLXVariableTextTest, ReaderInputForms) {
  HLXVariableArray array;
  // No lines at all store nothing, while the single empty text below counts as one unnamed, empty
  // string.
  EXPECT_TRUE(array.parseVariables(ucstringlist(), true, false, true).empty());
  EXPECT_TRUE(array.variableArray().empty());
  EXPECT_TRUE(array.parseVariables(u(""), true, false, false).empty());
  // Stops the test if the size is wrong, since front() on an empty list is undefined.
  ASSERT_EQ(array.variableArray().size(), 1u);
  EXPECT_EQ(array.variableArray().front().type(), varTypeString);
  EXPECT_TRUE(array.variableArray().front().stringValue().empty());

  HLXVariableArray replacing;
  replacing.setIntegerVariable(u("a"), int64_t(5));
  // Without addNew, an empty value for a known name resets it within its type: the integer 5
  // becomes the integer 0, not an empty string.
  EXPECT_TRUE(replacing.parseVariables(u("a="), false, false, false).empty());
  EXPECT_EQ(replacing.variableArray().size(), 1u);
  EXPECT_EQ(find(replacing, "a")->type(), varTypeInteger);
  EXPECT_EQ(find(replacing, "a")->integerValue(), 0);
  // An empty value for an unknown name is accepted without a message but adds no variable, so the
  // size stays 1.
  EXPECT_TRUE(replacing.parseVariables(u("b="), false, false, false).empty());
  EXPECT_EQ(replacing.variableArray().size(), 1u);
}

// Digits with an optional minus make an integer, and one decimal point makes a float. A plus sign,
// an exponent, a blank or a second point leaves the text a string, as does a sign or point without
// digits. Surrounding quotes of either kind are removed, braces make an array and a line break
// makes a list.
TEST(HLXVariableTextTest, TypingByTheLookOfTheText) {
  struct Case {
    std::string text;
    HLXVariableType type;
    std::string value;
  } cases[] = {
      {"42", varTypeInteger, "42"},
      {"-42", varTypeInteger, "-42"},
      {"4.25", varTypeFloat, "4.25"},
      {"-.5", varTypeFloat, "-0.5"},
      {"-", varTypeString, "-"},
      {".", varTypeString, "."},
      {"+5", varTypeString, "+5"},
      {"1e5", varTypeString, "1e5"},
      {"1.2.3", varTypeString, "1.2.3"},
      {"1 2", varTypeString, "1 2"},
      {"'quoted'", varTypeString, "quoted"},
      {"{a=1}", varTypeArray, "{a=1}"},
      {" padded ", varTypeString, " padded "},
      {"a\rb", varTypeList, "a\rb"},
  };
  for (const Case &test : cases) {
    HLXVariableArray added;
    EXPECT_TRUE(added.addVariable(u("v"), u(test.text)).empty()) << test.text;
    HLXVariableArray set;
    EXPECT_TRUE(set.setVariable(u("v"), u(test.text)).empty()) << test.text;
    // Adding and setting start from empty arrays and must judge the same text alike, so both
    // results go through the same checks.
    for (HLXVariableArray *array : {&added, &set}) {
      ASSERT_EQ(array->variableArray().size(), 1u) << test.text;
      EXPECT_EQ(array->variableArray().front().type(), test.type) << test.text;
      EXPECT_EQ(utf8(array->variableArray().front().variableAsString(lineEndingCR)), test.value)
          << test.text;
    }
  }
  // The quotes must match in kind, so a single quote closed by a double one fails like an open
  // one. All three calls share this array, and its being empty at the end shows that a failed
  // value stores nothing.
  HLXVariableArray array;
  EXPECT_EQ(utf8(array.addVariable(u("s"), u("\"open"))),
            "Ending Quote Not Found or Not Matched for String Variable named s.");
  EXPECT_EQ(utf8(array.setVariable(u("s"), u("'mixed\""))),
            "Ending Quote Not Found or Not Matched for String Variable named s.");
  EXPECT_EQ(utf8(array.addVariable(u("a"), u("{x"))),
            "Closing Curly Bracket Not Found for Array Variable named a.");
  EXPECT_TRUE(array.variableArray().empty());
}

TEST(HLXVariableTextTest, ValuesReadBackFromThePreferencesForm) {
  HLXVariableArray original;
  // These values hold the characters the reader treats specially. The path ends in a backslash,
  // which must be written doubled; a single one would escape the closing quote, and the string
  // would run on.
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"plain", " blanks kept "},
      {"question", "why?"},
      {"backslash", "C:\\temp\\"},
      {"both", "\\?\\\"?"},
      {"quote", "say \"hi\""},
      {"apostrophe", "it's"},
      {"empty", ""},
  };
  for (const auto &[name, value] : strings)
    original.addStringVariable(u(name), u(value), true);
  // The items carry a question mark and a final backslash, so escaping has to work next to the
  // <CR> marker as well.
  original.addListVariable(u("list"), ucstringlist{u("a?"), u("b\\")});
  original.addIntegerVariable(u("integer"), int64_t(-12));
  original.addFloatVariable(u("float"), 2.5);
  // Comes last to show that the reader is still in step after all the escaped values before it.
  original.addStringVariable(u("after"), u("still read"));

  HLXVariableArray read;
  ASSERT_TRUE(readAsPreferences(read, written(original)).empty());
  for (const auto &[name, value] : strings) {
    // Ends the test on a missing name, because the next lines follow the pointer.
    ASSERT_NE(find(read, name), nullptr) << name;
    EXPECT_EQ(find(read, name)->type(), varTypeString) << name;
    EXPECT_EQ(utf8(find(read, name)->stringValue()), value) << name;
  }
  EXPECT_EQ(find(read, "list")->listValue(), (ucstringlist{u("a?"), u("b\\")}));
  EXPECT_EQ(find(read, "integer")->integerValue(), -12);
  // Exact comparison works because 2.5 has an exact binary form and its short text loses no
  // digits.
  EXPECT_EQ(find(read, "float")->floatValue(), 2.5);
  EXPECT_EQ(utf8(find(read, "after")->stringValue()), "still read");
}

// A string with a line break comes back as a list, because the writer turns the break into <CR>
// and the reader splits there. The kind of break is lost: all three variables read back as the
// same two items, and their text is joined with CR.
TEST(HLXVariableTextTest, LineBreaksKeepTheirLinesAndTheFileReadable) {
  HLXVariableArray original;
  original.addStringVariable(u("cr"), u("one\rtwo"));
  original.addStringVariable(u("lf"), u("one\ntwo"));
  original.addStringVariable(u("crlf"), u("one\r\ntwo"));
  original.addStringVariable(u("after"), u("x"));
  HLXVariableArray read;
  ASSERT_TRUE(readAsPreferences(read, written(original)).empty());
  for (const char *name : {"cr", "lf", "crlf"}) {
    EXPECT_EQ(find(read, name)->type(), varTypeList) << name;
    EXPECT_EQ(find(read, name)->listValue(), (ucstringlist{u("one"), u("two")})) << name;
    EXPECT_EQ(utf8(find(read, name)->variableAsString(lineEndingCR)), "one\rtwo") << name;
  }
  EXPECT_EQ(utf8(find(read, "after")->stringValue()), "x");
}

TEST(HLXVariableTextTest, OtherTypesReadBack) {
  HLXVariableArray original;
  // The type is worked out anew from the written text. 3.0 is written as 3 and returns as an
  // integer, 1e20 is written with an exponent and returns as a string, and the float-string
  // returns as a float.
  original.addFloatVariable(u("whole"), 3.0);
  original.addFloatVariable(u("exponent"), 1e20);
  original.addFloatStringVariable(u("fs"), u("1.50"));
  HLXDateTime moment;
  moment.setSeconds(86400);
  original.addDateVariable(u("date"), moment);
  // Any address other than null will do: the text is just "Pointer", so the address cannot be read
  // back.
  original.addPointerVariable(u("pointer"), &original);
  // A list of one item is written without a <CR>, so nothing marks it as a list and it returns as
  // a string.
  original.addListVariable(u("single"), ucstringlist{u("only")});
  // The variable without a type is placed straight into the element list and named there. It reads
  // back as a string.
  original.mutableVariableArray().emplace_back();
  original.mutableVariableArray().back().setName(u("none"));
  HLXVariableArray nested;
  nested.addIntegerVariable(u("n"), int64_t(3));
  original.addArrayVariable(u("arr"), nested);
  HLXVariableArray read;
  ASSERT_TRUE(readAsPreferences(read, written(original)).empty());
  EXPECT_EQ(find(read, "whole")->type(), varTypeInteger);
  EXPECT_EQ(find(read, "exponent")->type(), varTypeString);
  EXPECT_EQ(find(read, "fs")->type(), varTypeFloat);
  EXPECT_EQ(utf8(find(read, "date")->stringValue()), "01/02/1970");
  EXPECT_EQ(utf8(find(read, "pointer")->stringValue()), "Pointer");
  EXPECT_EQ(utf8(find(read, "single")->stringValue()), "only");
  EXPECT_EQ(find(read, "none")->type(), varTypeString);
  EXPECT_EQ(find(read, "arr")->arrayValue().variableArray().front().integerValue(), 3);
}

TEST(HLXVariableTextTest, DeepNestingIsRefusedNotOverflowed) {
  // Nests 150 arrays, with as many closing braces after the 1. This stays under the limit of 200
  // given in the message below and must be accepted.
  std::string shallow = "a=";
  for (int level = 0; level < 150; ++level)
    shallow += "{b=";
  shallow += "1" + std::string(150, '}');
  HLXVariableArray fine;
  EXPECT_TRUE(fine.parseVariables(u(shallow), true, false, false).empty());

  // Nesting 30000 deep must end in a message. Without a limit, a reader that calls itself for each
  // level could exhaust the stack on such input.
  std::string deep = "a=";
  for (int level = 0; level < 30000; ++level)
    deep += "{b=";
  deep += "1" + std::string(30000, '}');
  HLXVariableArray array;
  EXPECT_EQ(utf8(array.parseVariables(u(deep), true, false, false)),
            "Array Variables are nested more than 200 deep.");
}

// Random input never crashes the reader and every answer is either empty or a known message.
TEST(HLXVariableTextTest, SeededRandomInput) {
  // Mostly characters with a meaning to the reader, so that short texts often hit delimiters,
  // escapes and braces. The marker's four characters are drawn one by one, so a full <CR> appears
  // only by chance.
  const std::string alphabet = "ab=?,;\"'\\{}<CR> \t\r\n$9.-";
  // The fixed seed repeats the same input on every run with the same standard library. The
  // distributions may map the numbers differently in another one.
  std::mt19937 generator(20261213);
  std::uniform_int_distribution<size_t> length(0, 40);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> coin(0, 1);
  for (int round = 0; round < 20000; ++round) {
    ucstringlist lines;
    const size_t lineCount = 1 + round % 3;
    for (size_t line = 0; line < lineCount; ++line) {
      std::string text;
      // The length is drawn once, when the loop starts, and can be 0, so empty lines occur too.
      for (size_t index = length(generator); index > 0; --index)
        text += alphabet[pick(generator)];
      lines.push_back(u(text));
    }
    HLXVariableArray array;
    // The three options are drawn inside the argument list. C++ leaves the order of those draws
    // open, so which option gets which draw can differ between compilers.
    const ucstring answer =
        array.parseVariables(lines, coin(generator), coin(generator), coin(generator));
    // A message is recognised only by containing a blank; its wording is not compared here.
    if (!answer.empty()) {
      EXPECT_NE(utf8(answer).find_first_of(' '), std::string::npos);
    }
    // Whatever was stored, even by a parse that failed midway, must be writable. The lines are not
    // compared; the writer just has to get through.
    ucstringlist rewritten;
    array.copyVariablesToList(&rewritten, true, false);
  }
}

} // namespace
