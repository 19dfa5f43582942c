// Variable arrays: lookups, name rules, the quote rule, the add and set families and their texts.
#include "mailplugin/core/HLXVariableArray.h"

#include <gtest/gtest.h>

#include "tests/mailplugin/support/TestText.h"

namespace {

// Answers the element inside the array, or null when there is none. Nothing is copied, so use the
// pointer before the array is changed or destroyed.
const HLXVariable *find(const HLXVariableArray &array, const std::string &name) {
  HLXVariableList::const_iterator position;
  return array.variableWithName(u(name), &position) ? &*position : nullptr;
}

TEST(HLXVariableArrayTest, LookupsByNameAndPosition) {
  HLXVariableArray array;
  array.addStringVariable(u("HOST"), u("one"));
  array.addStringVariable(u(""), u("unnamed"));
  array.addStringVariable(u("H\xC3\x96ST"), u("two"));

  ASSERT_NE(find(array, "  host "), nullptr);
  EXPECT_EQ(utf8(find(array, "  host ")->stringValue()), "one");
  // A name that is empty or only blanks finds the variable without a name, since names are trimmed
  // before they are compared.
  EXPECT_EQ(utf8(find(array, "")->stringValue()), "unnamed");
  EXPECT_EQ(utf8(find(array, " \t ")->stringValue()), "unnamed");
  // The stored name has a capital O with diaeresis and the search its small form. Only ASCII
  // letters are folded, so the two differ.
  EXPECT_EQ(find(array, "h\xC3\xB6st"), nullptr) << "letters beyond ASCII compare as they are";

  HLXVariableList::const_iterator untouched = array.variableArray().end();
  EXPECT_FALSE(array.variableWithName(u("missing"), &untouched));
  // A failed lookup leaves the caller's iterator as it was, so check the answer before using the
  // position.
  EXPECT_TRUE(untouched == array.variableArray().end());

  HLXVariableList::const_iterator position;
  ASSERT_TRUE(array.variableAtIndex(2, &position));
  EXPECT_EQ(utf8(position->stringValue()), "two");
  // Positions count from 0 in the order of adding, so with three variables 3 is the first one out
  // of range.
  EXPECT_FALSE(array.variableAtIndex(3, &position));

  HLXVariableArray named;
  named.addStringVariable(u("a"), u("1"));
  EXPECT_FALSE(named.variableWithName(u(""), &position));
}

// The characters are checked whether or not duplicates are. An empty name passes even though the
// array already has an unnamed variable, and the duplicate check ignores case and outer blanks
// while its message repeats the name as given.
TEST(HLXVariableArrayTest, NameRules) {
  HLXVariableArray array;
  array.addStringVariable(u(""), u("unnamed"));
  array.addStringVariable(u("Taken"), u("x"));
  struct Case {
    std::string name;
    bool checkDuplicates;
    std::string answer;
  } cases[] = {
      {"a$b", false,
       "Invalid Variable Name: a$b; Variable Names cannot contain the following: \",',$,{,},;"},
      {"semi;colon", false,
       "Invalid Variable Name: semi;colon; Variable Names cannot contain the following: "
       "\",',$,{,},;"},
      {"q?=", false, ""},
      {"", true, ""},
      {" taken ", true, "Duplicate Variable Name:  taken "},
      {"taken", false, ""},
  };
  for (const Case &test : cases)
    EXPECT_EQ(utf8(array.variableNameIsValid(u(test.name), test.checkDuplicates)), test.answer)
        << test.name;
}

TEST(HLXVariableArrayTest, DuplicatesAddSetAndRemove) {
  HLXVariableArray array;
  EXPECT_TRUE(array.addStringVariable(u("A"), u("first")).empty());
  // Adding does not look for an existing name; both variables stay, and a lookup finds the first.
  EXPECT_TRUE(array.addStringVariable(u("A"), u("second")).empty());
  ASSERT_EQ(array.variableArray().size(), 2u);
  EXPECT_EQ(utf8(find(array, "a")->stringValue()), "first");

  EXPECT_TRUE(array.setStringVariable(u("a"), u("changed")).empty());
  // Setting replaces the first match in place and also takes over the new spelling of the name,
  // here "a" for "A". The second variable is untouched.
  EXPECT_EQ(utf8(array.variableArray().front().name()), "a");
  EXPECT_EQ(utf8(array.variableArray().front().stringValue()), "changed");
  EXPECT_EQ(array.variableArray().size(), 2u);

  // Only the first match goes, which brings the second variable of that name into view.
  array.removeVariable(u("A"));
  ASSERT_EQ(array.variableArray().size(), 1u);
  EXPECT_EQ(utf8(array.variableArray().front().stringValue()), "second");
  // Removing a blank or unknown name changes nothing.
  array.removeVariable(u(""));
  array.removeVariable(u("missing"));
  EXPECT_EQ(array.variableArray().size(), 1u);
}

// If the trimmed text begins and ends with the same kind of quote, the outer blanks and the quotes
// go; otherwise the text is stored exactly as given, blanks included. A lone quote counts as both
// ends and leaves an empty text. Adding and setting follow the same rule.
TEST(HLXVariableArrayTest, QuoteRuleAndTextStores) {
  struct Case {
    std::string given, stored;
  } cases[] = {
      {"  \"a b\"  ", "a b"},
      {"  a b  ", "  a b  "},
      {"\"open", "\"open"},
      {"'single'", "single"},
      {"\"", ""},
      {"'mixed\"", "'mixed\""},
  };
  for (const Case &test : cases) {
    HLXVariableArray array;
    EXPECT_TRUE(array.addStringVariable(u("s"), u(test.given)).empty());
    EXPECT_EQ(utf8(array.variableArray().front().stringValue()), test.stored) << test.given;
    EXPECT_TRUE(array.setStringVariable(u("s"), u(test.given)).empty());
    EXPECT_EQ(utf8(array.variableArray().front().stringValue()), test.stored) << test.given;
  }
}

TEST(HLXVariableArrayTest, AddFamilyTypesAndValues) {
  HLXVariableArray array;
  // A carriage return with line feed counts as one separator, as does a carriage return alone, so
  // this gives three entries and no empty one between them.
  EXPECT_TRUE(array.addListVariable(u("l"), u("a\r\nb\rc")).empty());
  EXPECT_TRUE(array.addListVariable(u("e"), u("")).empty());
  EXPECT_TRUE(array.addIntegerVariable(u("i1"), u(" 42 ")).empty());
  EXPECT_TRUE(array.addIntegerVariable(u("i2"), u("4x2")).empty());
  EXPECT_TRUE(array.addIntegerVariable(u("i3"), u("")).empty());
  EXPECT_TRUE(array.addFloatVariable(u("f"), u(" 2.5 ")).empty());
  EXPECT_TRUE(array.addFloatStringVariable(u("fs"), u(" 1.50 ")).empty());
  int pointed = 7;
  EXPECT_TRUE(array.addPointerVariable(u("p"), &pointed).empty());
  // The $ is not allowed in a name, so a message comes back; its wording is covered by NameRules.
  EXPECT_TRUE(array.addIntegerVariable(u("bad$"), int64_t(1)).size() > 0);
  EXPECT_TRUE(array.addIntegerVariable(u("bad$"), int64_t(1), true).empty())
      << "a name the caller checked is not checked again";

  EXPECT_EQ(find(array, "l")->listValue(), (ucstringlist{u("a"), u("b"), u("c")}));
  // Empty text makes a list with one empty entry, not a list without entries.
  EXPECT_EQ(find(array, "e")->listValue(), (ucstringlist{u("")}));
  EXPECT_EQ(find(array, "i1")->integerValue(), 42);
  // Reading stops at the first character that is not a digit, so "4x2" gives 4 with no error, and
  // empty text gives 0.
  EXPECT_EQ(find(array, "i2")->integerValue(), 4);
  EXPECT_EQ(find(array, "i3")->integerValue(), 0);
  EXPECT_EQ(find(array, "f")->floatValue(), 2.5);
  // A float string keeps its text as written, with the blanks and the trailing zero, whereas a
  // float keeps only the number.
  EXPECT_EQ(utf8(find(array, "fs")->stringValue()), " 1.50 ");
  EXPECT_EQ(find(array, "fs")->type(), varTypeFloatString);
  EXPECT_EQ(find(array, "p")->type(), varTypePointer);
  // The address itself is readable as an integer.
  EXPECT_EQ(find(array, "p")->integerValue(), reinterpret_cast<intptr_t>(&pointed));

  HLXDateTime moment;
  moment.setSeconds(86400);
  array.addDateVariable(u("d"), moment);
  array.addTimeVariable(u("t"), moment);
  array.addTimestampVariable(u("ts"), moment);
  EXPECT_EQ(find(array, "d")->type(), varTypeDate);
  EXPECT_EQ(find(array, "t")->type(), varTypeTime);
  EXPECT_EQ(find(array, "ts")->timestampValue().seconds(), 86400u);
}

// The array stores only the address and never deletes the target, so the caller remains the owner
// and must keep it alive while it is in use.
TEST(HLXVariableArrayTest, PointerTargetsOutliveTheArray) {
  auto *owned = new int(5);
  {
    HLXVariableArray array;
    array.addPointerVariable(u("p"), owned);
  }
  EXPECT_EQ(*owned, 5);
  delete owned;
}

TEST(HLXVariableArrayTest, ArrayVariablesFromText) {
  HLXVariableArray array;
  // Blank text and a pair of braces with nothing between them both make an empty array.
  EXPECT_TRUE(array.addArrayVariable(u("empty"), u("  ")).empty());
  EXPECT_TRUE(array.addArrayVariable(u("braces"), u(" {} ")).empty());
  EXPECT_TRUE(array.addArrayVariable(u("one"), u("{a=7}")).empty());
  EXPECT_EQ(find(array, "empty")->type(), varTypeArray);
  EXPECT_TRUE(find(array, "braces")->arrayValue().variableArray().empty());
  EXPECT_EQ(find(array, "one")->arrayValue().variableArray().front().integerValue(), 7);

  EXPECT_EQ(utf8(array.addArrayVariable(u("x"), u("a=1"))),
            "Start and End Curly Brackets not found for Array Variable named x.");
  // Without a name the message leaves out the "named" part.
  EXPECT_EQ(utf8(array.addArrayVariable(u(""), u("a=1"))),
            "Start and End Curly Brackets not found for Array Variable.");
  // The outer braces are there, so the message is about the inner variable a, whose value opens a
  // quote that is not closed.
  EXPECT_EQ(utf8(array.addArrayVariable(u("y"), u("{a=\"open}"))),
            "Ending Quote not Found for Variable named a.");

  array.setIntegerVariable(u("keep"), int64_t(3));
  EXPECT_EQ(utf8(array.setArrayVariable(u("keep"), u("no braces"))),
            "Start and End Curly Brackets not found for Array Variable named keep.");
  // The text is parsed before anything is replaced, so after a failure the old integer is still
  // there.
  EXPECT_EQ(find(array, "keep")->integerValue(), 3);
  // Blank text is valid, so this time the integer gives way to an empty array.
  EXPECT_TRUE(array.setArrayVariable(u("keep"), u("")).empty());
  EXPECT_EQ(find(array, "keep")->type(), varTypeArray);
}

TEST(HLXVariableArrayTest, SetFamilyRefusesBlankNames) {
  HLXVariableArray array;
  // Unlike adding, setting needs a name. All the calls run while the list is being built, before
  // the first comparison, and none of them may leave a variable behind.
  for (const ucstring &answer :
       {array.setStringVariable(u(" "), u("x")), array.setListVariable(u(""), u("x")),
        array.setArrayVariable(u(""), u("{}")), array.setIntegerVariable(u(""), u("1")),
        array.setIntegerVariable(u(""), int64_t(1)), array.setFloatVariable(u(""), u("1")),
        array.setVariable(u(""), u("1"))})
    EXPECT_EQ(utf8(answer), "Variable Name was blank.");
  EXPECT_TRUE(array.variableArray().empty());
  EXPECT_TRUE(array.setIntegerVariable(u("n"), u(" 12 ")).empty());
  EXPECT_TRUE(array.setFloatVariable(u("f"), u("0.25")).empty());
  // The outer quotes are removed before the text is split, so they do not end up in the first and
  // last entry. A line feed alone separates too.
  EXPECT_TRUE(array.setListVariable(u("l"), u("\"x\ny\"")).empty());
  EXPECT_EQ(find(array, "n")->integerValue(), 12);
  EXPECT_EQ(find(array, "f")->floatValue(), 0.25);
  EXPECT_EQ(find(array, "l")->listValue(), (ucstringlist{u("x"), u("y")}));
}

TEST(HLXVariableArrayTest, RenamingByIndex) {
  HLXVariableArray array;
  array.addStringVariable(u(""), u("first"));
  array.addStringVariable(u(""), u("second"));
  EXPECT_EQ(utf8(array.setNameOfVariableAtIndex(u("x"), 5, false)),
            "A variable with index 5 was not found.");
  EXPECT_TRUE(array.setNameOfVariableAtIndex(u(" Host "), 0, false).empty());
  // The name is stored without its outer blanks.
  EXPECT_EQ(utf8(array.variableArray().front().name()), "Host");
  // The duplicate check does not leave out the variable being renamed: index 0 is itself called
  // "Host", and a change of case alone is refused.
  EXPECT_EQ(utf8(array.setNameOfVariableAtIndex(u("host"), 0, true)),
            "There is already a variable named host.");
  // With the check off, two variables may end up with the same name.
  EXPECT_TRUE(array.setNameOfVariableAtIndex(u("host"), 1, false).empty());
  EXPECT_EQ(array.variableArray().size(), 2u);
}

TEST(HLXVariableArrayTest, DeepCopiesAreIndependent) {
  HLXVariableArray source;
  HLXVariableArray nested;
  nested.addIntegerVariable(u("n"), int64_t(1));
  // The nested array is copied into the variable, as the last check of this test shows.
  source.addArrayVariable(u("inner"), nested);

  HLXVariableArray copy(source);
  HLXVariableArray assigned;
  assigned.addStringVariable(u("old"), u("gone"));
  // The copy replaces what was there, so "old" disappears and one variable remains.
  assigned.copyFromVariableArray(source);
  for (HLXVariableArray *changed : {&copy, &assigned}) {
    HLXVariableList::iterator position;
    ASSERT_TRUE(changed->mutableVariableWithName(u("inner"), &position));
    // Changes the innermost value through each copy. If the copies shared their nested array with
    // the source, the source would then read 9 and not 1.
    position->mutableArrayValue().mutableVariableArray().front()._setIntegerValue(9);
  }
  EXPECT_EQ(find(source, "inner")->arrayValue().variableArray().front().integerValue(), 1);
  EXPECT_EQ(assigned.variableArray().size(), 1u);
  nested.mutableVariableArray().front()._setIntegerValue(5);
  EXPECT_EQ(find(source, "inner")->arrayValue().variableArray().front().integerValue(), 1);
}

} // namespace
