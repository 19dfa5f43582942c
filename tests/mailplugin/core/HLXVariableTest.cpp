// Typed values: naming, clearing, read-outs, list form and every cell of the in-place conversion.
#include "mailplugin/core/HLXVariable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Checks the typed value class by building values with small factory functions and running them
// through tables of expectations. Each factory sets the type and fills the matching storage; the
// tables then pass the values to the read-outs (empty, integer, boolean, text, list) and to the
// in-place conversion. Conversion results go through outcomeOf, which flattens a value to a type
// and one text so that rows of different types compare alike. The framework creates a new fixture
// object for each test, so no value or environment carries over between them.
class HLXVariableTest : public ::testing::Test {
protected:
  // The expected dates are written for UTC: 86400 seconds is midnight of 01/02/1970 there, while
  // in a zone west of it the same moment still falls on 01/01/1970.
  tbx_test::ScratchEnvironment scratch{"UTC"};
};

HLXVariable stringVariable(const std::string &text) {
  HLXVariable variable;
  variable.setType(varTypeString);
  variable.mutableStringValue() = u(text);
  return variable;
}
// Retags a finished string variable. This works because setType leaves the stored text alone,
// which the rows expecting "1.50" back rely on. The text is not checked for being a number, so
// "abc" can be stored as a float-string too.
HLXVariable floatStringVariable(const std::string &text) {
  HLXVariable variable = stringVariable(text);
  variable.setType(varTypeFloatString);
  return variable;
}
HLXVariable integerVariable(int64_t value) {
  HLXVariable variable;
  variable.setType(varTypeInteger);
  variable._setIntegerValue(value);
  return variable;
}
// Pointers are kept in the integer storage, so the address is written as an integer first and only
// the type changes afterwards. The row that reads 4096 back through variableAsInteger depends on
// the two types sharing that value.
HLXVariable pointerVariable(int64_t address) {
  HLXVariable variable = integerVariable(address);
  variable.setType(varTypePointer);
  return variable;
}
HLXVariable floatVariable(double value) {
  HLXVariable variable;
  variable.setType(varTypeFloat);
  variable._setFloatValue(value);
  return variable;
}
// The type is set before the loop, so empty braces still give a list, one without items. That
// differs from {""}, which holds a single empty item and does not count as empty.
HLXVariable listVariable(std::initializer_list<const char *> items) {
  HLXVariable variable;
  variable.setType(varTypeList);
  for (const char *item : items)
    variable.mutableListValue().push_back(u(item));
  return variable;
}
// Date, time and timestamp share one seconds value, so one factory serves all three. The seconds
// are stored as given: a date made with 90123 keeps its 3723 seconds past midnight, which some
// conversion rows need.
HLXVariable dateKindVariable(HLXVariableType type, uint32_t seconds) {
  HLXVariable variable;
  variable.setType(type);
  variable.mutableTimestampValue().setSeconds(seconds);
  return variable;
}
// Holds one named and one unnamed element, so that both forms show up in its text {a=1; x}, where
// the unnamed one has no equals sign. Numeric conversions of this array give its element count, 2.
HLXVariable arrayVariable() {
  HLXVariable variable;
  variable.setType(varTypeArray);
  variable.mutableArrayValue().addIntegerVariable(u("a"), int64_t(1));
  variable.mutableArrayValue().addStringVariable(u(""), u("x"));
  return variable;
}

TEST_F(HLXVariableTest, NewVariableIsEmptyNone) {
  HLXVariable variable;
  EXPECT_EQ(variable.type(), varTypeNone);
  EXPECT_TRUE(variable.empty());
  EXPECT_EQ(variable.variableAsInteger(), 0);
  EXPECT_FALSE(variable.variableAsBoolean());
  EXPECT_TRUE(variable.name().empty());
}

// Trimming goes beyond ASCII blanks: the second row has a no-break space (C2 A0) in front and an
// ideographic space (E3 80 80) behind, and both go. Blanks inside a name stay. The key raises
// ASCII letters only, so the two bytes of the o-umlaut pass through unchanged in the third row.
TEST_F(HLXVariableTest, NamesAreTrimmedAndKeyedInUpperCase) {
  struct Case {
    std::string given, name, key;
  } cases[] = {
      {"  Foo bar ", "Foo bar", "FOO BAR"},
      {"\xC2\xA0host\xE3\x80\x80", "host", "HOST"},
      {"H\xC3\xB6st", "H\xC3\xB6st", "H\xC3\xB6ST"},
  };
  for (const Case &test : cases) {
    HLXVariable variable;
    variable.setName(u(test.given));
    EXPECT_EQ(utf8(variable.name()), test.name);
    EXPECT_EQ(utf8(variable.nameUppercase()), test.key);
  }
}

// Clearing resets the type but leaves the seconds in place, even when the name is dropped as well.
// Code that reads timestampValue must therefore look at the type first, because a cleared variable
// still answers with its old 86400.
TEST_F(HLXVariableTest, ClearKeepsTimestampAndOptionallyTheName) {
  HLXVariable variable = dateKindVariable(varTypeDate, 86400);
  variable.setName(u("when"));
  variable.clear(false);
  EXPECT_EQ(utf8(variable.name()), "when");
  EXPECT_EQ(variable.type(), varTypeNone);
  EXPECT_EQ(variable.timestampValue().seconds(), 86400u);
  variable.clear(true);
  EXPECT_TRUE(variable.name().empty());
  EXPECT_EQ(variable.timestampValue().seconds(), 86400u);
}

// Emptiness depends on the type. Numbers are empty at zero, including -0.0, but NaN is not, as it
// equals nothing. A float-string is judged by its number, so "0.000" and "abc" are empty while the
// plain string "0" is not. Lists and arrays go by their count. Zero seconds means midnight for a
// time and is empty, but for a date or timestamp it is a real day, 01/01/1970, and is not.
TEST_F(HLXVariableTest, EmptyByType) {
  struct Case {
    const char *label;
    HLXVariable variable;
    bool empty;
  } cases[] = {
      {"empty string", stringVariable(""), true},
      {"string 0", stringVariable("0"), false},
      {"integer 0", integerVariable(0), true},
      {"integer 3", integerVariable(3), false},
      {"null pointer", pointerVariable(0), true},
      {"float 0", floatVariable(0.0), true},
      {"float -0", floatVariable(-0.0), true},
      {"float NaN", floatVariable(std::nan("")), false},
      {"float-string 0.000", floatStringVariable("0.000"), true},
      {"float-string letters", floatStringVariable("abc"), true},
      {"float-string 1.5", floatStringVariable("1.5"), false},
      {"empty list", listVariable({}), true},
      {"list", listVariable({""}), false},
      {"array", arrayVariable(), false},
      {"date 1970", dateKindVariable(varTypeDate, 0), false},
      {"time midnight", dateKindVariable(varTypeTime, 0), true},
      {"time 00:00:01", dateKindVariable(varTypeTime, 1), false},
      {"timestamp 1970", dateKindVariable(varTypeTimestamp, 0), false},
  };
  for (const Case &test : cases)
    EXPECT_EQ(test.variable.empty(), test.empty) << test.label;
  // None of the factories makes an array without elements, so this case is built by hand: setting
  // the type alone must give an empty variable.
  HLXVariable emptyArray;
  emptyArray.setType(varTypeArray);
  EXPECT_TRUE(emptyArray.empty());
}

// The boolean is not simply "integer other than zero". Negative numbers are false, so -1 reads as
// false; the text "yes" is true although its integer is 0; the float 0.5 is true while the text
// "0.5" is false; and the three date kinds are false whatever their seconds. The integer cuts
// toward zero, turning -2.9 into -2, and a float beyond the range, such as 1e30, gives INT64_MAX
// instead of an undefined cast.
TEST_F(HLXVariableTest, IntegerAndBooleanReadOuts) {
  struct Case {
    const char *label;
    HLXVariable variable;
    int64_t integer;
    bool boolean;
  } cases[] = {
      {"text 42abc", stringVariable("  42abc"), 42, true},
      {"text -1", stringVariable("-1"), -1, false},
      {"text yes", stringVariable("yes"), 0, true},
      {"text 2", stringVariable("2"), 2, true},
      {"text 0.5", stringVariable("0.5"), 0, false},
      {"integer -1", integerVariable(-1), -1, false},
      {"integer 5", integerVariable(5), 5, true},
      {"pointer", pointerVariable(4096), 4096, true},
      {"float -2.9", floatVariable(-2.9), -2, false},
      {"float 0.5", floatVariable(0.5), 0, true},
      {"float huge", floatVariable(1e30), INT64_MAX, true},
      {"float-string 12.7", floatStringVariable("12.7"), 12, true},
      {"list of three", listVariable({"a", "b", "c"}), 3, true},
      {"array of two", arrayVariable(), 2, true},
      {"date", dateKindVariable(varTypeDate, 86400), 86400, false},
      {"time", dateKindVariable(varTypeTime, 5), 5, false},
      {"timestamp", dateKindVariable(varTypeTimestamp, 1700000000), 1700000000, false},
  };
  for (const Case &test : cases) {
    EXPECT_EQ(test.variable.variableAsInteger(), test.integer) << test.label;
    EXPECT_EQ(test.variable.variableAsBoolean(), test.boolean) << test.label;
  }
}

// Plain text is split at its line breaks, with CR LF counting as one break, so "a\rb\r\nc" gives
// three items and empty text gives none. A float-string is copied whole, breaks included, unlike
// in coerceToType, which splits it. The time rows use 3723 seconds, which is 3600 + 2 * 60 + 3 and
// so prints as 01:02:03.
TEST_F(HLXVariableTest, CopyVariableToList) {
  struct Case {
    const char *label;
    HLXVariable variable;
    std::vector<std::string> items;
  } cases[] = {
      {"text with breaks", stringVariable("a\rb\r\nc"), {"a", "b", "c"}},
      {"empty text", stringVariable(""), {}},
      {"integer", integerVariable(-5), {"-5"}},
      {"float", floatVariable(1234567.0), {"1.23457e+06"}},
      {"float-string keeps breaks", floatStringVariable("1\r2"), {"1\r2"}},
      {"array", arrayVariable(), {"{a=1; x}"}},
      {"list", listVariable({"p", "q"}), {"p", "q"}},
      {"date", dateKindVariable(varTypeDate, 86400), {"01/02/1970"}},
      {"time", dateKindVariable(varTypeTime, 3723), {"01:02:03"}},
      {"timestamp", dateKindVariable(varTypeTimestamp, 86400 + 3723), {"01/02/1970 01:02:03"}},
      {"pointer", pointerVariable(16), {"Pointer"}},
      {"null pointer", pointerVariable(0), {"NULL"}},
      {"none", HLXVariable(), {}},
  };
  for (const Case &test : cases) {
    // The list starts with an item in it so that the rows expecting no items prove the old content
    // is removed, not merely that nothing was added.
    ucstringlist list{u("left over")};
    test.variable.copyVariableToList(&list);
    std::vector<std::string> items;
    for (const ucstring &item : list)
      items.push_back(utf8(item));
    EXPECT_EQ(items, test.items) << test.label;
  }
  // A null target has to be accepted. There is nothing to compare, so the check is that the call
  // returns.
  stringVariable("x").copyVariableToList(nullptr);
}

// What a conversion gives: type and the text of the value (timestamps as seconds).
struct Outcome {
  HLXVariableType type;
  // An empty text has a second meaning in the conversion table: together with a date target it
  // asks for the seconds to be unchanged instead of comparing texts.
  std::string value;
};

// Values of the kinds handled by the default branch have a single plain text, so variableAsString
// is enough there. The other kinds need a form that shows what their normal text would hide.
Outcome outcomeOf(const HLXVariable &variable) {
  switch (variable.type()) {
  case varTypeDate:
  case varTypeTime:
  case varTypeTimestamp:
    // Raw seconds show a time of day left inside a date. The date text would print 86400 and 90123
    // alike as 01/02/1970.
    return {variable.type(), std::to_string(variable.timestampValue().seconds())};
  case varTypeList: {
    std::string joined;
    // Brackets make item borders and empty items visible: the text "a\r" becomes [a][], which
    // could not be told from a single item if the items were merely joined.
    for (const ucstring &item : variable.listValue())
      joined += "[" + utf8(item) + "]";
    return {variable.type(), joined};
  }
  case varTypeArray: {
    std::string joined;
    // Each element is written as (type:name=text) with the type as a number, so "(2:=7)" is an
    // unnamed integer 7. The expected rows contain these numbers, and renumbering the enum would
    // break them.
    for (const HLXVariable &element : variable.arrayValue().variableArray())
      joined += "(" + std::to_string(element.type()) + ":" + utf8(element.name()) + "=" +
                utf8(element.variableAsString(lineEndingCR)) + ")";
    return {variable.type(), joined};
  }
  case varTypeFloat:
    return {variable.type(), ucstringToUTF8String(variable.variableAsString(lineEndingCR))};
  default:
    return {variable.type(), utf8(variable.variableAsString(lineEndingCR))};
  }
}

// Each row converts one value in place, grouped by target type. Text is read as a number from its
// start, so "  42abc" gives 42 and "abc" gives 0, while lists and arrays give their count. Floats
// are written with six significant digits, so turning 3.14159265 into a float-string shortens it
// for good to 3.14159.
TEST_F(HLXVariableTest, CoerceToTypeTable) {
  struct Case {
    const char *label;
    // Builds the value when the row runs, so the conversion, which changes its variable, works on
    // an object of its own.
    std::function<HLXVariable()> make;
    // The target is not always the resulting type. A float-string asked to become a string stays a
    // float-string, and a pointer asked to become an integer stays a pointer, so each row states
    // its outcome's type separately.
    HLXVariableType target;
    // Seconds are unsigned 32-bit values, so -1 wraps to 4294967295, and fractions are dropped.
    // Only a timestamp loses its time of day on the way to a date: 90123 becomes 86400, whereas a
    // time of 90123 turned into a date keeps that number. An array made from a none value or from
    // empty text has no elements.
    Outcome expected;
  } cases[] = {
      // To string.
      {"none to string", [] { return HLXVariable(); }, varTypeString, {varTypeString, ""}},
      {"integer -5 to string",
       [] { return integerVariable(-5); },
       varTypeString,
       {varTypeString, "-5"}},
      {"float 0.1 to string",
       [] { return floatVariable(0.1); },
       varTypeString,
       {varTypeString, "0.1"}},
      {"float 1e20 to string",
       [] { return floatVariable(1e20); },
       varTypeString,
       {varTypeString, "1e+20"}},
      {"float-string stays",
       [] { return floatStringVariable("1.50"); },
       varTypeString,
       {varTypeFloatString, "1.50"}},
      {"list to string",
       [] {
         // The items are joined with a CR, giving "a\rb", which is the separator that splits text
         // into items on the way back.
         return listVariable({"a", "b"});
       },
       varTypeString,
       {varTypeString, "a\rb"}},
      {"array to string",
       [] { return arrayVariable(); },
       varTypeString,
       {varTypeString, "{a=1; x}"}},
      {"date to string",
       [] { return dateKindVariable(varTypeDate, 86400); },
       varTypeString,
       {varTypeString, "01/02/1970"}},
      {"time to string",
       [] { return dateKindVariable(varTypeTime, 3723); },
       varTypeString,
       {varTypeString, "01:02:03"}},
      {"timestamp to string",
       [] { return dateKindVariable(varTypeTimestamp, 3723); },
       varTypeString,
       {varTypeString, "01/01/1970 01:02:03"}},
      {"pointer to string",
       [] { return pointerVariable(8); },
       varTypeString,
       {varTypeString, "Pointer"}},
      {"null pointer to string",
       [] { return pointerVariable(0); },
       varTypeString,
       {varTypeString, "NULL"}},
      // To integer.
      {"none to integer", [] { return HLXVariable(); }, varTypeInteger, {varTypeInteger, "0"}},
      {"text 42abc to integer",
       [] { return stringVariable("  42abc"); },
       varTypeInteger,
       {varTypeInteger, "42"}},
      {"text 12.7 to integer",
       [] { return stringVariable("12.7"); },
       varTypeInteger,
       {varTypeInteger, "12"}},
      {"letters to integer",
       [] { return stringVariable("abc"); },
       varTypeInteger,
       {varTypeInteger, "0"}},
      {"float -2.9 to integer",
       [] { return floatVariable(-2.9); },
       varTypeInteger,
       {varTypeInteger, "-2"}},
      {"float-string to integer",
       [] { return floatStringVariable("7.9"); },
       varTypeInteger,
       {varTypeInteger, "7"}},
      {"array to integer", [] { return arrayVariable(); }, varTypeInteger, {varTypeInteger, "2"}},
      {"list to integer",
       [] {
         // A list turns into the number of its items; their text plays no part.
         return listVariable({"a", "b", "c"});
       },
       varTypeInteger,
       {varTypeInteger, "3"}},
      {"date to integer",
       [] { return dateKindVariable(varTypeDate, 86400); },
       varTypeInteger,
       {varTypeInteger, "86400"}},
      {"pointer stays pointer",
       [] { return pointerVariable(8); },
       varTypeInteger,
       {varTypePointer, "Pointer"}},
      // To float.
      {"none to float", [] { return HLXVariable(); }, varTypeFloat, {varTypeFloat, "0"}},
      {"text to float", [] { return stringVariable("2.5x"); }, varTypeFloat, {varTypeFloat, "2.5"}},
      {"integer to float", [] { return integerVariable(7); }, varTypeFloat, {varTypeFloat, "7"}},
      {"pointer to float", [] { return pointerVariable(16); }, varTypeFloat, {varTypeFloat, "16"}},
      {"list to float",
       [] {
         // The count becomes the number here too, as with the integer target.
         return listVariable({"a", "b", "c"});
       },
       varTypeFloat,
       {varTypeFloat, "3"}},
      {"array to float", [] { return arrayVariable(); }, varTypeFloat, {varTypeFloat, "2"}},
      {"time to float",
       [] { return dateKindVariable(varTypeTime, 60); },
       varTypeFloat,
       {varTypeFloat, "60"}},
      // To float-string.
      {"none to float-string",
       [] { return HLXVariable(); },
       varTypeFloatString,
       {varTypeFloatString, "0.0"}},
      {"12.50 to float-string",
       [] { return stringVariable("12.50"); },
       varTypeFloatString,
       {varTypeFloatString, "12.5"}},
      {"pi to float-string",
       [] { return stringVariable("3.14159265"); },
       varTypeFloatString,
       {varTypeFloatString, "3.14159"}},
      {"letters to float-string",
       [] { return stringVariable("abc"); },
       varTypeFloatString,
       {varTypeFloatString, "0"}},
      {"1234567 to float-string",
       [] { return integerVariable(1234567); },
       varTypeFloatString,
       {varTypeFloatString, "1.23457e+06"}},
      {"list to float-string",
       [] {
         // The count is written without a decimal part, as "3". Only a none value gets the fixed
         // text "0.0".
         return listVariable({"a", "b", "c"});
       },
       varTypeFloatString,
       {varTypeFloatString, "3"}},
      {"timestamp to float-string",
       [] { return dateKindVariable(varTypeTimestamp, 1700000000); },
       varTypeFloatString,
       {varTypeFloatString, "1.7e+09"}},
      // To array.
      {"none to array", [] { return HLXVariable(); }, varTypeArray, {varTypeArray, ""}},
      {"text x to array",
       [] { return stringVariable("x"); },
       varTypeArray,
       {varTypeArray, "(1:=x)"}},
      {"empty text to array", [] { return stringVariable(""); }, varTypeArray, {varTypeArray, ""}},
      {"integer 7 to array",
       [] { return integerVariable(7); },
       varTypeArray,
       {varTypeArray, "(2:=7)"}},
      {"float to array",
       [] { return floatVariable(1.5); },
       varTypeArray,
       {varTypeArray, "(3:=1.5)"}},
      {"float-string to array",
       [] { return floatStringVariable("2.50"); },
       varTypeArray,
       {varTypeArray, "(4:=2.50)"}},
      {"list to array",
       [] {
         // The list is wrapped whole as one element of type 6. It is not spread out into an
         // element for each item.
         return listVariable({"a", "b"});
       },
       varTypeArray,
       {varTypeArray, "(6:=a\rb)"}},
      {"date to array",
       [] { return dateKindVariable(varTypeDate, 86400); },
       varTypeArray,
       {varTypeArray, "(7:=01/02/1970)"}},
      {"pointer to array",
       [] { return pointerVariable(0); },
       varTypeArray,
       {varTypeArray, "(10:=NULL)"}},
      // To list.
      {"none to list", [] { return HLXVariable(); }, varTypeList, {varTypeList, ""}},
      {"text lines to list",
       [] { return stringVariable("a\rb\r\nc"); },
       varTypeList,
       {varTypeList, "[a][b][c]"}},
      {"text ending in CR",
       [] { return stringVariable("a\r"); },
       varTypeList,
       {varTypeList, "[a][]"}},
      {"empty text to list", [] { return stringVariable(""); }, varTypeList, {varTypeList, ""}},
      {"float-string splits",
       [] { return floatStringVariable("1\n2"); },
       varTypeList,
       {varTypeList, "[1][2]"}},
      {"integer to list", [] { return integerVariable(9); }, varTypeList, {varTypeList, "[9]"}},
      {"time to list",
       [] { return dateKindVariable(varTypeTime, 3723); },
       varTypeList,
       {varTypeList, "[01:02:03]"}},
      {"pointer to list",
       [] { return pointerVariable(4); },
       varTypeList,
       {varTypeList, "[Pointer]"}},
      {"array to list", [] { return arrayVariable(); }, varTypeList, {varTypeList, "[{a=1; x}]"}},
      // To the date kinds.
      {"86400 to date", [] { return integerVariable(86400); }, varTypeDate, {varTypeDate, "86400"}},
      {"-1 to date", [] { return integerVariable(-1); }, varTypeDate, {varTypeDate, "4294967295"}},
      {"float to date", [] { return floatVariable(86400.9); }, varTypeDate, {varTypeDate, "86400"}},
      {"float -1 to time",
       [] { return floatVariable(-1.0); },
       varTypeTime,
       {varTypeTime, "4294967295"}},
      {"float-string to timestamp",
       [] { return floatStringVariable("120"); },
       varTypeTimestamp,
       {varTypeTimestamp, "120"}},
      {"text to date",
       [] { return stringVariable("01/02/1970"); },
       varTypeDate,
       {varTypeDate, "86400"}},
      {"list to date",
       [] {
         // The date comes from the first item: 01/03/1970 is two days after the epoch, or 172800
         // seconds. The second item, which is no date, does not disturb it.
         return listVariable({"01/03/1970", "x"});
       },
       varTypeDate,
       {varTypeDate, "172800"}},
      {"text to timestamp",
       [] { return stringVariable("01/02/1970 01:02:03.250"); },
       varTypeTimestamp,
       {varTypeTimestamp, "90123"}},
      {"timestamp to date",
       [] { return dateKindVariable(varTypeTimestamp, 86400 + 3723); },
       varTypeDate,
       {varTypeDate, "86400"}},
      {"date to timestamp",
       [] { return dateKindVariable(varTypeDate, 86400); },
       varTypeTimestamp,
       {varTypeTimestamp, "86400"}},
      {"time to date keeps stored value",
       [] { return dateKindVariable(varTypeTime, 90123); },
       varTypeDate,
       {varTypeDate, "90123"}},
      {"date to time keeps stored value",
       [] { return dateKindVariable(varTypeDate, 90123); },
       varTypeTime,
       {varTypeTime, "90123"}},
      {"pointer to date is type only",
       [] { return pointerVariable(1); },
       varTypeDate,
       {varTypeDate, ""}},
  };
  for (const Case &test : cases) {
    HLXVariable variable = test.make();
    // The name is set before converting so that the last check can show that a conversion replaces
    // type and value but leaves the name alone.
    variable.setName(u("kept"));
    // Needed by the pointer-to-date row, which changes the type only. The seconds the variable
    // happened to hold before the call are what it must still hold afterwards.
    const uint32_t before = variable.timestampValue().seconds();
    variable.coerceToType(test.target);
    Outcome outcome = outcomeOf(variable);
    EXPECT_EQ(outcome.type, test.expected.type) << test.label;
    // Only the pointer-to-date row gets in here. outcomeOf writes a date as a number, which could
    // never equal the empty text, so the seconds are compared directly.
    if (test.expected.value.empty() && (test.target == varTypeDate))
      EXPECT_EQ(variable.timestampValue().seconds(), before) << test.label;
    else
      EXPECT_EQ(outcome.value, test.expected.value) << test.label;
    EXPECT_EQ(utf8(variable.name()), "kept") << test.label;
  }
}

// None and pointer cannot be converted to, and neither can numbers outside the enum, such as -1
// and 11, the one after the pointer's 10. The string target is in the loop because converting to
// the type already held must leave the value alone as well.
TEST_F(HLXVariableTest, RefusedTargetsChangeNothing) {
  for (HLXVariableType target : {varTypeNone, varTypePointer, static_cast<HLXVariableType>(11),
                                 static_cast<HLXVariableType>(-1), varTypeString}) {
    HLXVariable variable = stringVariable("same");
    variable.coerceToType(target);
    EXPECT_EQ(variable.type(), varTypeString);
    EXPECT_EQ(utf8(variable.stringValue()), "same");
  }
  // An unknown source type is refused too: string is a valid target, yet the variable keeps type
  // 42.
  HLXVariable odd;
  odd.setType(static_cast<HLXVariableType>(42));
  odd.coerceToType(varTypeString);
  EXPECT_EQ(odd.type(), static_cast<HLXVariableType>(42));
}

// A time has no day, so the conversion places it on January 1 of the current year: 3723 becomes
// 01:02:03 on that day. The year comes from the clock, so this case cannot stand in the table with
// fixed seconds.
TEST_F(HLXVariableTest, TimeToTimestampTakesTheCurrentYear) {
  HLXVariable variable = dateKindVariable(varTypeTime, 3723);
  variable.coerceToType(varTypeTimestamp);
  const HLXDateTimeComponents now = HLXDateTime().decodeDate();
  const HLXDateTimeComponents value = variable.timestampValue().decodeDateTime();
  EXPECT_EQ(value.year, now.year);
  EXPECT_EQ(value.month, 1);
  EXPECT_EQ(value.day, 1);
  EXPECT_EQ(value.hour, 1);
  EXPECT_EQ(value.minute, 2);
  EXPECT_EQ(value.second, 3);
}

TEST_F(HLXVariableTest, CopyFromVariable) {
  HLXVariable target = dateKindVariable(varTypeDate, 86400);
  // Copying a none value takes over its type and name but not its seconds. The target keeps 86400
  // from its earlier life as a date, in line with what clear does.
  HLXVariable none;
  none.setName(u("n"));
  target.copyFromVariable(none);
  EXPECT_EQ(target.type(), varTypeNone);
  EXPECT_EQ(utf8(target.name()), "n");
  EXPECT_EQ(target.timestampValue().seconds(), 86400u);

  // With a date as the source the seconds are copied, so the old 86400 gives way to 172800.
  HLXVariable date = dateKindVariable(varTypeDate, 172800);
  target.copyFromVariable(date);
  EXPECT_EQ(target.type(), varTypeDate);
  EXPECT_EQ(target.timestampValue().seconds(), 172800u);

  HLXVariable source = arrayVariable();
  source.setName(u("arr"));
  HLXVariable copy;
  copy.copyFromVariable(source);
  // Changing the first element of the copy must not reach the source, which shows that the
  // elements are copied and not shared. The source still reads 1 after the copy is set to 99.
  copy.mutableArrayValue().mutableVariableArray().front()._setIntegerValue(99);
  EXPECT_EQ(source.arrayValue().variableArray().front().integerValue(), 1);
  EXPECT_EQ(utf8(copy.nameUppercase()), "ARR");
}

// The line ending matters for lists, where it is put between the items; with lineEndingNone "a"
// and "b" run together as "ab". Floats print with up to six significant digits, so 2.0 gives "2"
// and 1234567 gives "1.23457e+06".
TEST_F(HLXVariableTest, VariableAsStringForms) {
  struct Case {
    const char *label;
    HLXVariable variable;
    StringLineEndingType ending;
    std::string text;
  } cases[] = {
      {"integer", integerVariable(-5), lineEndingCR, "-5"},
      {"float 0.1", floatVariable(0.1), lineEndingCR, "0.1"},
      {"float 2.0", floatVariable(2.0), lineEndingCR, "2"},
      {"float 1234567", floatVariable(1234567.0), lineEndingCR, "1.23457e+06"},
      {"array", arrayVariable(), lineEndingCR, "{a=1; x}"},
      {"list CRLF", listVariable({"a", "b"}), lineEndingCRLF, "a\r\nb"},
      {"list none", listVariable({"a", "b"}), lineEndingNone, "ab"},
      {"null pointer", pointerVariable(0), lineEndingCR, "NULL"},
      {"none", HLXVariable(), lineEndingCR, ""},
  };
  for (const Case &test : cases)
    EXPECT_EQ(utf8(test.variable.variableAsString(test.ending)), test.text) << test.label;
  // An array without elements reads as empty text, not as a pair of braces. The writer of whole
  // arrays differs and puts out name={} for it.
  HLXVariable emptyArray;
  emptyArray.setType(varTypeArray);
  EXPECT_EQ(utf8(emptyArray.variableAsString(lineEndingCR)), "");
}

} // namespace
