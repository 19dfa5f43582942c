// The in-process harness with a plug-in linked into the test program, and the evaluator
// against arbitrary input.
#include "host/app/PluginTestHarness.h"
#include "host/app/HostValueBridge.h"
#include "tests/support/ScratchEnvironment.h"

#include "host/sdk/TbWrapper.h"

#include <gtest/gtest.h>

#include <random>

namespace tbx_host {
namespace {

tbx::errcode greet(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                   tbx::Data &result) {
  tbx::TextUniquePtr text;
  assignUtf8(*text, "hello " + tbx_host::textToUtf8(parameters.AtAsText(0)));
  tbx::LocaleUniquePtr locale;
  result.SetAsText(*text, *locale);
  return 0;
}

void linkedEntry(TbExternCallBlock *block) {
  if (block->message == externMsgInit) {
    tbx::QuadCharUniquePtr id('L', 'n', 'k', '1');
    tbx::TextUniquePtr name, prototype;
    assignUtf8(*name, "Linked_Greet");
    assignUtf8(*prototype, "Linked_Greet ( name )");
    block->result =
        tbx::ExprEnv::RegisterExternalFunction(*id, 1, *name, *prototype, 1, 1, 0xFF01, greet) == 0
            ? 60
            : -2;
  } else if (block->message == externMsgShutdown) {
    tbx::QuadCharUniquePtr id('L', 'n', 'k', '1');
    tbx::ExprEnv::UnRegisterExternalFunction(*id, 1);
  }
}

TEST(PluginTestHarnessTest, LinkedPluginIsCalledByName) {
  tbx_test::ScratchEnvironment scratch;
  PluginTestHarness harness;
  LoadedPlugin &plugin = harness.linkPlugin("Linked", linkedEntry);
  EXPECT_TRUE(plugin.active);
  EXPECT_EQ(plugin.initAnswer, 60);
  ASSERT_NE(harness.function("Linked_Greet"), nullptr);
  EXPECT_EQ(harness.function("Linked_Greet")->prototype, "Linked_Greet ( name )");
  EXPECT_EQ(harness.callFunction("Linked_Greet", {CalculationValue::text("you")}).value.asText(),
            "hello you");
  EXPECT_EQ(harness.callFunction("Linked_Greet", {}).error, kHostErrorTooFewParameters);
  EXPECT_EQ(harness.callFunction("Missing", {}).error, kHostErrorFunctionMissing);
  EXPECT_EQ(harness.evaluate("Linked_Greet(\"calc\")").value.asText(), "hello calc");
  harness.host().shutdownAll();
  EXPECT_EQ(harness.function("Linked_Greet"), nullptr);
}

// Any text given as a calculation gives a value or a host error code; nothing escapes.
TEST(PluginTestHarnessTest, ArbitraryCalculationsNeverEscape) {
  tbx_test::ScratchEnvironment scratch;
  PluginTestHarness harness;
  harness.linkPlugin("Linked", linkedEntry);
  const std::string pieces[] = {
      "\"",       "\\",   "(",    ")",           ";",  "&",  "$",   "$$",  "::",
      "[",        "]",    "=",    "-",           "1",  ".5", "Let", "Get", "GetField",
      "Evaluate", "Char", "a",    "\xC2\xB6",    "/*", "*/", "//",  " ",   "Linked_Greet",
      "Date",     "\xFF", "T::F", "Base64Decode"};
  std::mt19937 random(20261213);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  for (int round = 0; round < 5000; ++round) {
    std::string calculation;
    for (int count = length(random); count > 0; --count)
      calculation += pieces[pick(random)];
    CalculationOutcome outcome;
    ASSERT_NO_THROW(outcome = harness.evaluate(calculation)) << calculation;
    if (outcome.error != 0) {
      EXPECT_NE(hostErrorText(outcome.error), "") << calculation;
    }
  }
}

} // namespace
} // namespace tbx_host
