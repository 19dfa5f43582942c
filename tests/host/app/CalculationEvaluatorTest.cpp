// The host's calculation grammar, its errors and its built-in functions over a SQLite database.
#include "host/app/CalculationEvaluator.h"
#include "tests/support/ScratchEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tbx_host {
namespace {

// Runs calculations given as text through the evaluator and compares the answer, or the error
// code, with what is expected. Each test gets a fresh fixture: `SetUp` fills the database through
// SQL, `text` and `error` evaluate against it, and tests may change variables, the layout table,
// the environment or the registry between calls. The evaluator is built once from the settings,
// database and registry, yet functions added to the registry later are expected to be callable.
// Member order matters: the scratch environment is in place before the rest is constructed, and
// the evaluator comes after everything it is given.
class CalculationEvaluatorTest : public ::testing::Test {
protected:
  void SetUp() override {
    // One column per kind of value, so that the mapping from column type to value type can be
    // checked. The doubled quote is SQL's escape: the last column's name is `Odd"Name`.
    run("CREATE TABLE Contacts (Name TEXT, Age INTEGER, Height REAL, Born DATE, Wakes TIME, "
        "Seen TIMESTAMP, Photo BLOB, \"Odd\"\"Name\" TEXT)");
    // Ann goes in first because the field tests expect her record to be the current one, number 1
    // of 2.
    run("INSERT INTO Contacts VALUES ('Ann', 41, 1.5, '1984-02-29', '07:30:05', "
        "'2020-01-02 03:04:05', x'010203', 'quoted')");
    run("INSERT INTO Contacts VALUES ('Bob', 7, 2, '2000-01-01', '00:00:00', "
        "'2000-01-01 00:00:00', NULL, NULL)");
    // Stays without rows: a field of it must read as empty text and its record number as 0.
    run("CREATE TABLE Empty (Value TEXT)");
  }

  // A failed assertion leaves only this helper, so the caller's next statements still run.
  void run(const std::string &sql) { ASSERT_TRUE(database.execute(sql).succeeded) << sql; }

  // An unexpected error marks the test as failed but does not stop it, so the remaining cases of a
  // table are still tried.
  std::string text(const std::string &calculation) {
    CalculationOutcome outcome = evaluator.evaluate(calculation);
    EXPECT_EQ(outcome.error, 0) << calculation << ": " << outcome.detail;
    return outcome.value.asText();
  }

  // Drops the value and the detail; a calculation that succeeds gives 0, which then fails the
  // comparison with the expected code.
  HostErrorCode error(const std::string &calculation) {
    return evaluator.evaluate(calculation).error;
  }

  tbx_test::ScratchEnvironment scratch{"UTC"};
  HostSettings settings;
  HostDatabase database;
  FunctionRegistry registry;
  CalculationEvaluator evaluator{settings, database, registry};
};

// Only a quote and a backslash lose the backslash before them: `\n` keeps both characters. A bare
// pilcrow becomes a carriage return, inside a literal or as an operand, while an escaped one stays
// a pilcrow. Numbers come back in normal form, so 007.50 reads 7.5 and -0 reads 0, and an empty
// calculation is empty text, not an error.
TEST_F(CalculationEvaluatorTest, LiteralsEscapesAndConcatenation) {
  struct Case {
    const char *calculation;
    const char *expected;
  } cases[] = {
      {R"("plain")", "plain"},
      {R"("say \"hi\"")", "say \"hi\""},
      {R"("back\\slash")", "back\\slash"},
      {"\"one\xC2\xB6two\"", "one\rtwo"},
      {"\"sign \\\xC2\xB6 kept\"", "sign \xC2\xB6 kept"},
      {R"("\n stays")", "\\n stays"},
      {"\"a\" & \xC2\xB6 & \"b\"", "a\rb"},
      {R"("x" & 1 & "y")", "x1y"},
      {"007.50", "7.5"},
      {".5", "0.5"},
      {"-3", "-3"},
      {"-0", "0"},
      {R"(("a" & ("b")) & "c")", "abc"},
      {"/* note */ \"a\" // trailing", "a"},
      {"", ""},
      {"\"caf\xC3\xA9\"", "caf\xC3\xA9"},
  };
  for (const auto &entry : cases)
    EXPECT_EQ(text(entry.calculation), entry.expected) << entry.calculation;
}

// Neighbouring cases differ in where reading stops. `("a"` has a value but no closing parenthesis,
// while the lone `(` inside `Evaluate` ends before any value, and that inner code comes out
// unchanged. Without brackets `Let` takes one definition, so the second `a` is read as the result
// and the `=` after it is the error; with brackets it is a repeated definition.
TEST_F(CalculationEvaluatorTest, SyntaxErrorsGiveTheHostsCodes) {
  struct Case {
    const char *calculation;
    HostErrorCode expected;
  } cases[] = {
      {R"("open)", kHostErrorTextNotTerminated},
      {"(\"a\"", kHostErrorUnbalancedParenthesis},
      {"\"a\")", kHostErrorUnbalancedParenthesis},
      {"\"a\" &", kHostErrorUnexpectedEnd},
      {"\"a\" \"b\"", kHostErrorOperatorMissing},
      {"& \"a\"", kHostErrorValueExpected},
      {"/* open", kHostErrorCommentNotTerminated},
      {"\"a\" # \"b\"", kHostErrorOperatorMissing},
      {"NoSuchFunction(1)", kHostErrorFunctionMissing},
      {"Char()", kHostErrorTooFewParameters},
      {"Char(1; 2)", kHostErrorTooManyParameters},
      {"Get(NoSuchThing)", kHostErrorInvalidGetParameter},
      {"Get(\"CurrentDate\")", kHostErrorInvalidGetParameter},
      {"Let(a = 1; a = 2; a)", kHostErrorOperatorMissing},
      {"Let([a = 1; a = 2]; a)", kHostErrorLetVariableDefined},
      {"$", kHostErrorNameMissing},
      {"Contacts::", kHostErrorNameMissing},
      {"Nobody::Name", kHostErrorTableMissing},
      {"Contacts::Nothing", kHostErrorFieldMissing},
      {"unknownName", kHostErrorFieldMissing},
      {"Evaluate(\"(\")", kHostErrorUnexpectedEnd},
  };
  for (const auto &entry : cases)
    EXPECT_EQ(error(entry.calculation), entry.expected) << entry.calculation;
}

TEST_F(CalculationEvaluatorTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(100000, '(');
  EXPECT_EQ(error(deep + "1" + std::string(100000, ')')), kHostErrorCalculation);
  // The variable's text evaluates the variable again, so the nesting has no end. A limit on
  // parentheses within one calculation would not catch it; depth has to count across `Evaluate`
  // calls.
  evaluator.setVariable("$self", CalculationValue::text("Evaluate($self)"));
  EXPECT_EQ(error("Evaluate($self)"), kHostErrorCalculation);
}

TEST_F(CalculationEvaluatorTest, VariablesAndLet) {
  EXPECT_EQ(text("Let(x = \"in\"; x & x)"), "inin");
  EXPECT_EQ(text("Let([a = 1; b = a & 2]; b)"), "12");
  // Variables with `$` or `$$` outlive the `Let` that sets them, and the next lines depend on
  // that. `$$G` then finds `$$g`, as case does not matter.
  EXPECT_EQ(text("Let([$s = \"script\"; $$g = \"global\"]; \"\")"), "");
  EXPECT_EQ(text("$s & $$G"), "scriptglobal");
  EXPECT_EQ(text("$missing"), "");
  // The inner `x` hides the outer one only until its `Let` ends, giving 2 and then 1.
  EXPECT_EQ(text("Let(x = 1; Let(x = 2; x) & x)"), "21");
  // Ends the `$` variables but keeps the `$$` ones.
  evaluator.clearScriptVariables();
  EXPECT_EQ(text("$s & $$g"), "global");
  // Once the `Let` is over, `x` is looked up as a field, hence the missing-field code.
  EXPECT_EQ(error("Let(x = 1; x) & x"), kHostErrorFieldMissing);
}

TEST_F(CalculationEvaluatorTest, FieldsComeFromTheCurrentRecord) {
  EXPECT_EQ(text("Contacts::Name"), "Ann");
  EXPECT_EQ(text("contacts::NAME"), "Ann");
  EXPECT_EQ(text("Name & \" is \" & Age"), "Ann is 41");
  EXPECT_EQ(text("Contacts::Height"), "1.5");
  EXPECT_EQ(text("GetField(\"Contacts::Born\")"), "2/29/1984");
  EXPECT_EQ(text("GetField(\"Wakes\")"), "7:30:05");
  EXPECT_EQ(text("Contacts::Seen"), "1/2/2020 3:04:05");
  // Two escapes are undone here, C++'s and then the calculation's, which leaves `Odd"Name` as the
  // field name.
  EXPECT_EQ(text("GetField(\"Odd\\\"Name\")"), "quoted");
  EXPECT_EQ(evaluator.evaluate("Contacts::Photo").value.type(), CalculationValue::Type::Container);
  EXPECT_EQ(evaluator.evaluate("Contacts::Age").value.type(), CalculationValue::Type::Number);
  EXPECT_EQ(evaluator.evaluate("Contacts::Born").value.type(), CalculationValue::Type::Date);
  EXPECT_EQ(text("Empty::Value"), "");
  evaluator.setVariable("$$where", CalculationValue::text("there"));
  EXPECT_EQ(text("GetField(\"$$where\")"), "there");
}

TEST_F(CalculationEvaluatorTest, FieldNamesNeverReachTheSqlAsText) {
  run("CREATE TABLE Guarded (Secret TEXT)");
  run("INSERT INTO Guarded VALUES ('kept')");
  // Everything after `::` has to be taken as one field name, which Contacts does not have.
  EXPECT_EQ(error("GetField(\"Contacts::Name FROM Guarded; DROP TABLE Guarded; --\")"),
            kHostErrorFieldMissing);
  // The quote would end a quoted SQL identifier if the table name were pasted into a statement.
  EXPECT_EQ(error("GetField(\"Guarded\\\" ; DROP TABLE Guarded; --::Secret\")"),
            kHostErrorTableMissing);
  // Reading the row back shows that the table survived both attempts.
  EXPECT_EQ(text("Guarded::Secret"), "kept");
}

TEST_F(CalculationEvaluatorTest, GetFunctions) {
  EXPECT_EQ(text("Get(LayoutTableName)"), "Contacts");
  evaluator.setLayoutTableName("Empty");
  EXPECT_EQ(text("Get(LayoutTableName)"), "Empty");
  // The layout table decides which records count, and Empty has none; the next step switches back
  // so that the counts are those of Contacts.
  EXPECT_EQ(text("Get(RecordNumber)"), "0");
  evaluator.setLayoutTableName("Contacts");
  EXPECT_EQ(text("Get(RecordNumber)"), "1");
  EXPECT_EQ(text("Get(TotalRecordCount)"), "2");
  EXPECT_EQ(text("Get(ApplicationVersion)"), "Tabrix Studio 17.0.1");
  EXPECT_EQ(text("Get(StatusAreaState) & Get(WindowContentHeight) & Get(WindowContentWidth)"),
            "000");
  EXPECT_EQ(evaluator.evaluateGetFunction(1067).value.asText(), "0");
  EXPECT_EQ(error("Get(FilePath)"), kHostErrorFileMissing);
  EXPECT_EQ(evaluator.evaluate("Get(CurrentDate)").value.type(), CalculationValue::Type::Date);
  EXPECT_EQ(evaluator.evaluate("Get(CurrentTime)").value.type(), CalculationValue::Type::Time);
  EXPECT_EQ(evaluator.evaluate("Get(CurrentTimeStamp)").value.type(),
            CalculationValue::Type::Timestamp);
  EXPECT_EQ(evaluator.evaluateGetFunction(1061).value.asText(), "Contacts");
  EXPECT_EQ(evaluator.evaluateGetFunction(1087).error, kHostErrorInvalidGetParameter);
  EXPECT_EQ(text("Get(TemporaryPath)"), scratch.temporary().string() + "/");
  EXPECT_EQ(text("Get(DocumentsPath)"), scratch.home().string() + "/Documents/");
}

TEST_F(CalculationEvaluatorTest, GetFunctionIdsAnswerAsTheirNames) {
  const std::pair<int16_t, const char *> ids[] = {
      {1001, "ApplicationVersion"}, {1016, "SystemPlatform"},  {1019, "TotalRecordCount"},
      {1020, "RecordNumber"},       {1031, "UserName"},        {1032, "AccountName"},
      {1046, "StatusAreaState"},    {1061, "LayoutTableName"}, {1066, "WindowContentHeight"},
      {1067, "WindowContentWidth"}, {1072, "DesktopPath"},     {1073, "DocumentsPath"},
      {1077, "PreferencesPath"},    {1089, "TemporaryPath"},   {1090, "HostApplicationVersion"},
  };
  for (const auto &[id, name] : ids) {
    CalculationOutcome byId = evaluator.evaluateGetFunction(id);
    // Stops at the first id that fails, since there would be no value to compare with the named
    // form.
    ASSERT_EQ(byId.error, kHostNoError) << id;
    EXPECT_EQ(byId.value.asText(), text(std::string("Get(") + name + ")")) << id;
  }
  // Get(LastError) has no id of its own: id 0 names nothing.
  EXPECT_EQ(text("get(lasterror)"), "0");
  EXPECT_EQ(evaluator.evaluateGetFunction(0).error, kHostErrorInvalidGetParameter);
}

// Relative folders in the environment would depend on the current folder; they count as unset.
TEST_F(CalculationEvaluatorTest, RelativeEnvironmentFoldersCountAsUnset) {
  // Set after the evaluator was built, so folders must be looked up on each call, not remembered
  // from construction.
  scratch.set("TMPDIR", "relative-temporary");
  scratch.set("XDG_CONFIG_HOME", "relative-config");
  EXPECT_EQ(text("Get(TemporaryPath)"), "/tmp/");
  // Needs HOME to be still absolute, so it has to come before HOME is changed below.
  EXPECT_EQ(text("Get(PreferencesPath)"), scratch.home().string() + "/.config/");
  scratch.set("HOME", "relative-home");
  // Checks only that some absolute path is given, not which folder stands in for HOME.
  EXPECT_EQ(text("Get(DesktopPath)").front(), '/');
}

// `Char` splits its number into groups of five digits from the right: 6500066 is 65 and 00066, so
// "AB", and 128512 is 1 and 28512, not the single code point 128512. Date parts carry over: month
// 13 of 2023 is January 2024, and day 0 of March is the last of February. `Time` keeps 30 hours as
// they are, but in a timestamp 25 hours become one day and one hour.
TEST_F(CalculationEvaluatorTest, TextAndValueFunctions) {
  struct Case {
    const char *calculation;
    const char *expected;
  } cases[] = {
      {"Char(65)", "A"},
      {"Char(6500066)", "AB"},
      {"Char(8364)", "\xE2\x82\xAC"},
      {"Char(128512)", "\x01\xE6\xBD\xA0"},
      {"Char(0)", ""},
      {"Evaluate(\"\\\"a\\\" & 1\")", "a1"},
      {"Evaluate(\"Contacts::Name\")", "Ann"},
      {"GetAsCSS(\"a < b & \\\"c\\\"\")", "a &lt; b &amp; &quot;c&quot;"},
      {"Date(2; 29; 2024)", "2/29/2024"},
      {"Date(13; 1; 2023)", "1/1/2024"},
      {"Date(3; 0; 2023)", "2/28/2023"},
      {"Time(1; 2; 3.25)", "1:02:03.25"},
      {"Time(30; 0; 0)", "30:00:00"},
      {"Timestamp(Date(12; 31; 1999); Time(25; 0; 0))", "1/1/2000 1:00:00"},
      {"Base64Decode(\"aGVsbG8=\")", "hello"},
      {"Base64Decode(\"aGVsbG8=\"; \"hello.txt\")", "hello.txt"},
      {"GetAsNumber(\"a1b2.5c\")", "12.5"},
  };
  for (const auto &entry : cases)
    EXPECT_EQ(text(entry.calculation), entry.expected) << entry.calculation;
}

// Dates stay within 1/1/0001 to 12/31/4000: arguments that would leave the range, or overflow on
// the way, answer the parameter error instead of a wrapped-round result.
TEST_F(CalculationEvaluatorTest, DatesAndTimesOutOfRangeAreParameterErrors) {
  // The nines given to `Date` and `Time` do not fit a 64-bit integer, while the seconds given to
  // `Timestamp` do and only leave the range when added. Others miss it by a single step, such as
  // one second before 1/1/0001.
  const char *outOfRange[] = {
      "Timestamp(Date(1; 1; 2000); 99999999999999999)",
      "Timestamp(Date(1; 1; 2000); -99999999999999999)",
      "Timestamp(Date(12; 31; 4000); Time(24; 0; 0))",
      "Timestamp(Date(1; 1; 1); -1)",
      "Date(1; 1; 4001)",
      "Date(1; 1; 0)",
      "Date(1; 99999999999999999999; 2000)",
      "Date(-99999999999999999999; 1; 2000)",
      "Time(99999999999999999999; 0; 0)",
      "Time(0; 0; -99999999999999999999)",
  };
  for (const char *calculation : outOfRange)
    EXPECT_EQ(error(calculation), kHostErrorParameterInvalid) << calculation;

  // The range applies to the result, not to the arguments: year 4001 is accepted with day 0 of
  // January, because that is 12/31/4000.
  struct Case {
    const char *calculation;
    const char *expected;
  } edges[] = {
      {"Date(12; 31; 4000)", "12/31/4000"},
      {"Date(1; 1; 1)", "1/1/0001"},
      {"Date(1; 0; 4001)", "12/31/4000"},
      {"Timestamp(Date(12; 31; 4000); Time(23; 59; 59))", "12/31/4000 23:59:59"},
      {"Timestamp(Date(1; 2; 1); -86400)", "1/1/0001 0:00:00"},
  };
  for (const auto &entry : edges)
    EXPECT_EQ(text(entry.calculation), entry.expected) << entry.calculation;
}

TEST_F(CalculationEvaluatorTest, RegisteredFunctionsAreCalledWithTheirArguments) {
  std::vector<std::string> seen;
  RegistryEntry join;
  join.name = "Test_Join";
  join.id = 7;
  join.minimumParameters = 1;
  join.maximumParameters = 3;
  // Puts the id and the arguments into the answer, so one comparison shows which function ran,
  // with what and in which order.
  join.invoker = [&](int16_t id, const std::string &,
                     const std::vector<CalculationValue> &arguments,
                     CalculationValue &result) -> HostErrorCode {
    std::string joined = std::to_string(id);
    for (const auto &argument : arguments)
      joined += "|" + argument.asText();
    seen.push_back(joined);
    result = CalculationValue::text(joined);
    return 0;
  };
  ASSERT_EQ(registry.add(join), 0);
  RegistryEntry constant;
  constant.name = "Test_Constant";
  constant.id = 8;
  constant.maximumParameters = 0;
  constant.invoker = [](int16_t, const std::string &, const std::vector<CalculationValue> &,
                        CalculationValue &result) {
    result = CalculationValue::number("1020");
    return HostErrorCode(0);
  };
  ASSERT_EQ(registry.add(constant), 0);
  // Copies the entry above, so this one takes no parameters either and can be called by its bare
  // name.
  RegistryEntry failing = constant;
  failing.name = "Test_Fail";
  failing.id = 9;
  failing.invoker = [](int16_t, const std::string &, const std::vector<CalculationValue> &,
                       CalculationValue &) { return HostErrorCode(1552); };
  ASSERT_EQ(registry.add(failing), 0);

  // The inner call is answered first with `7|1|2`, which then becomes the outer call's second
  // argument.
  EXPECT_EQ(text("test_join(\"a\"; Test_Join(1; 2); Test_Constant)"), "7|a|7|1|2|1020");
  EXPECT_EQ(error("Test_Join()"), kHostErrorTooFewParameters);
  EXPECT_EQ(error("Test_Join(1;2;3;4)"), kHostErrorTooManyParameters);
  EXPECT_EQ(error("Test_Fail"), 1552);
  EXPECT_EQ(registry.add(join), kHostErrorAlreadyRegistered);
}

TEST_F(CalculationEvaluatorTest, InjectedAnswersReplaceEvaluation) {
  CalculationOutcome refused;
  refused.error = 1200;
  // Keyed by the calculation's text, whereas the answer below is keyed by the Get function's id.
  evaluator.injectAnswer("Contacts::Name", refused);
  evaluator.injectGetFunctionAnswer(1061, {0, CalculationValue::text("Other"), {}});
  EXPECT_EQ(error("Contacts::Name"), 1200);
  EXPECT_EQ(evaluator.evaluateGetFunction(1061).value.asText(), "Other");
  evaluator.clearInjectedAnswers();
  EXPECT_EQ(text("Contacts::Name"), "Ann");
}

} // namespace
} // namespace tbx_host
