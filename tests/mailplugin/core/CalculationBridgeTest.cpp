// Calculations and Get() functions evaluated through the host, and the texts of its error codes.
#include "mailplugin/core/CalculationBridge.h"

#include <gtest/gtest.h>

#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

using tbx_host::CalculationOutcome;
using tbx_host::CalculationValue;

// The calculation environment the host gives the plug-in for the current context.
tbx::ExprEnvUniquePtr currentEnvironment() {
  // Goes through the global call block, so a LinkedMailPlugin has to exist first. The tests
  // declare it before the environment, which also means the environment is destroyed before the
  // plug-in is unlinked.
  tbx::ExprEnvUniquePtr environment;
  EXPECT_EQ(gTBX_ExternCallPtr->currentEnvironment(environment.get()), 0);
  return environment;
}

TEST(CalculationBridgeTest, ErrorTexts) {
  // Covers known codes at several places in the table, quoted characters inside a text, and codes
  // without an entry: one negative, one small and one between known ranges.
  const struct {
    int32_t code;
    const char *text;
  } cases[] = {
      {0, "No error (0)"},
      {1200, "Generic calculation error (1200)"},
      {1204, "Number, text constant, field name or \"(\" expected (1204)"},
      {1205, "Comment is not terminated with \"*/\" (1205)"},
      {1631, "Connection failed (1631)"},
      {305, "Unknown Error (305)"},
      {-1, "Unknown Error (-1)"},
      {99, "Unknown Error (99)"},
  };
  for (const auto &test : cases)
    EXPECT_EQ(utf8(ucstringFromTbError(test.code)), test.text);
  // Counts the codes from -10 to 1999 that have a text of their own, so an entry lost from or
  // added to the table shows up even when no case above names it.
  int known = 0;
  for (int32_t code = -10; code < 2000; ++code)
    known += utf8(ucstringFromTbError(code)).rfind("Unknown Error", 0) != 0;
  EXPECT_EQ(known, 236);
}

TEST(CalculationBridgeTest, GetFunctionNames) {
  EXPECT_EQ(utf8(envGetFunctionNameToString(1001)), "Get(ApplicationVersion)");
  EXPECT_EQ(utf8(envGetFunctionNameToString(1040)), "Get(FilePath)");
  EXPECT_EQ(utf8(envGetFunctionNameToString(1061)), "Get(LayoutTableName)");
  EXPECT_EQ(utf8(envGetFunctionNameToString(1124)), "Get(AccountType)");
  // The same kind of count for the function names: 122 of the ids from 0 to 2999 have one. The two
  // ids checked below are gaps inside the range and must give an empty text.
  int named = 0;
  for (int16_t id = 0; id < 3000; ++id)
    named += !envGetFunctionNameToString(id).empty();
  EXPECT_EQ(named, 122);
  EXPECT_TRUE(envGetFunctionNameToString(1087).empty());
  EXPECT_TRUE(envGetFunctionNameToString(1114).empty());
}

TEST(CalculationBridgeTest, EvaluateIntoEachOutput) {
  tbx_test::LinkedMailPlugin linked;
  tbx::ExprEnvUniquePtr environment = currentEnvironment();

  HLXVariable value;
  // -5 is a value the calls are not expected to produce, so the check for 0 proves that the code
  // was written.
  int16_t code = -5;
  linked.harness().injectAnswer("Three", CalculationOutcome{0, CalculationValue::number(3.0), ""});
  EXPECT_TRUE(envEvaluate(*environment, u("Three"), &value, false, &code, false).empty());
  EXPECT_EQ(code, 0);
  // A whole number from the host still arrives as a float, not as an integer.
  EXPECT_EQ(value.type(), varTypeFloat);
  EXPECT_EQ(value.floatValue(), 3.0);

  ucstring text;
  // No answer is injected for this one, so the expression itself has to be evaluated. The null
  // last argument shows that the error code is optional.
  EXPECT_TRUE(envEvaluate(*environment, u("\"a\" & \"b\""), &text, false, nullptr).empty());
  EXPECT_EQ(utf8(text), "ab");

  // A result holding a NUL is read whole.
  linked.harness().injectAnswer(
      "Held", CalculationOutcome{0, CalculationValue::text(std::string("sub\0ject", 8)), ""});
  EXPECT_TRUE(envEvaluate(*environment, u("Held"), &text, false, nullptr).empty());
  EXPECT_EQ(utf8(text), std::string("sub\0ject", 8));

  // An empty calculation leaves the output and the code untouched.
  value.setName(u("Kept"));
  code = -5;
  EXPECT_EQ(utf8(envEvaluate(*environment, ucstring(), &value, false, &code, false)),
            "You must specify a Calculation.");
  EXPECT_EQ(code, -5);
  EXPECT_EQ(utf8(value.name()), "Kept");
  // Both arguments are bad here, and the message shows that the calculation is checked before the
  // output.
  EXPECT_EQ(utf8(envEvaluate(*environment, ucstring(), static_cast<HLXVariable *>(nullptr), false,
                             nullptr, false)),
            "You must specify a Calculation.");
  // A bare nullptr would not say which overload is meant, so the cast picks the one whose message
  // is tested.
  EXPECT_EQ(utf8(envEvaluate(*environment, u("1"), static_cast<HLXVariable *>(nullptr), false,
                             nullptr, false)),
            "Output Variable is NULL.");
  EXPECT_EQ(
      utf8(envEvaluate(*environment, u("1"), static_cast<ucstring *>(nullptr), false, nullptr)),
      "Output String is NULL.");
  EXPECT_EQ(
      utf8(envEvaluate(*environment, u("1"), static_cast<ucstringlist *>(nullptr), false, nullptr)),
      "Output List is NULL.");

  // A refused calculation clears the output, name included, and hands back the host's code.
  linked.harness().injectAnswer("Broken(", CalculationOutcome{1200, CalculationValue(), ""});
  EXPECT_EQ(utf8(envEvaluate(*environment, u("Broken("), &value, false, &code, false)),
            "Error Evaluating; Tabrix Error: Generic calculation error (1200)");
  EXPECT_EQ(code, 1200);
  EXPECT_EQ(value.type(), varTypeNone);
  EXPECT_TRUE(value.name().empty());
  text = u("left over");
  EXPECT_FALSE(envEvaluate(*environment, u("Broken("), &text, false, nullptr).empty());
  EXPECT_TRUE(text.empty());
}

TEST(CalculationBridgeTest, ListsSplitAndTrimTextResults) {
  tbx_test::LinkedMailPlugin linked;
  tbx::ExprEnvUniquePtr environment = currentEnvironment();
  linked.harness().injectAnswer("Lines",
                                CalculationOutcome{0, CalculationValue::text(" a \r b\r"), ""});
  ucstringlist lines;
  // The text splits at each CR into " a ", " b" and an empty piece, which are then trimmed. The
  // final CR therefore adds a third, empty item.
  EXPECT_TRUE(envEvaluate(*environment, u("Lines"), &lines, false, nullptr).empty());
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(utf8(lines[0]), "a");
  EXPECT_EQ(utf8(lines[1]), "b");
  EXPECT_EQ(utf8(lines[2]), "");
  linked.harness().injectAnswer("Nothing", CalculationOutcome{0, CalculationValue::text(""), ""});
  // An empty text gives one empty item, not an empty list. The size of 1 also shows that the three
  // earlier lines were replaced.
  EXPECT_TRUE(envEvaluate(*environment, u("Nothing"), &lines, false, nullptr).empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(utf8(lines[0]), "");
}

TEST(CalculationBridgeTest, GetFunctionsBelowAndFromVersion60) {
  for (const int16_t extensionVersion : {59, 60}) {
    tbx_test::LinkedMailPlugin linked(extensionVersion);
    tbx::ExprEnvUniquePtr environment = currentEnvironment();
    // Below 60 the function is evaluated as the calculation text "Get(FilePath)"; from 60 on the
    // host is asked by its id. The answer is injected only for the route expected, so taking the
    // other one would not find it.
    if (extensionVersion < 60)
      linked.harness().injectAnswer(
          "Get(FilePath)", CalculationOutcome{0, CalculationValue::text("file:/tmp/a.tbx"), ""});
    else
      linked.harness().injectGetFunctionAnswer(
          1040, CalculationOutcome{0, CalculationValue::text("file:/tmp/a.tbx"), ""});
    ucstring path;
    int16_t code = -5;
    EXPECT_TRUE(envGet(*environment, 1040, &path, &code).empty()) << extensionVersion;
    EXPECT_EQ(utf8(path), "file:/tmp/a.tbx") << extensionVersion;
    EXPECT_EQ(code, 0);

    HLXVariable value;
    const std::string unnamed = utf8(envGet(*environment, 1087, &value, nullptr));
    // Id 1087 has no name, so the older route ends up with an empty calculation and its message.
    // The newer route passes the id on without needing a name, so that message must not appear.
    if (extensionVersion < 60)
      EXPECT_EQ(unnamed, "You must specify a Calculation.");
    else
      EXPECT_NE(unnamed, "You must specify a Calculation.");
  }
}

} // namespace
