// The in-process harness with a plug-in linked into the test program, and the evaluator
// against arbitrary input.
#include "host/app/testing/PluginTestHarness.h"
#include "host/app/HostValueBridge.h"
#include "tests/support/ScratchEnvironment.h"

#include "host/sdk/TbWrapper.h"

#include <gtest/gtest.h>

#include <random>

namespace tbx_host {
namespace {

// The function id and the environment are left unnamed because the greeting depends on parameter 0
// alone. That parameter is read without a check, so the minimum of 1 in the registration row is
// what keeps an empty call out.
tbx::errcode greet(int16_t, const tbx::ExprEnv &, const tbx::DataVect &parameters,
                   tbx::Data &result) {
  tbx::TextUniquePtr text;
  assignUtf8(*text, "hello " + tbx_host::textToUtf8(parameters.AtAsText(0)));
  tbx::LocaleUniquePtr locale;
  result.SetAsText(*text, *locale);
  return 0;
}

// Declared ahead of its body because the two need each other: registerAll puts its address in the
// table, and its body calls registerAll.
tbx::errcode reregister(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &);

// Registers in table order and stops at the first refusal, leaving the rows before it registered.
// linkedEntry and reregister turn the answer into an init code and a text.
bool registerAll() {
  tbx::QuadCharUniquePtr id('L', 'n', 'k', '1');
  // The ids here must match the ones unregisterAll removes. The minimum is 1 for Linked_Greet, so
  // a call without parameters is refused, and 0 for Linked_Reregister, so its bare name is a call.
  const struct {
    int16_t id;
    const char *name;
    int16_t minimum;
    tbx::ExternalFunctionCallback callback;
  } rows[] = {{1, "Linked_Greet", 1, greet}, {2, "Linked_Reregister", 0, reregister}};
  for (const auto &row : rows) {
    tbx::TextUniquePtr name;
    assignUtf8(*name, row.name);
    // The name is passed twice, as name and as prototype, which is why the test finds
    // "Linked_Greet" as the prototype too. Both rows share a maximum of one parameter, which lets
    // Linked_Reregister take a nested call.
    if (tbx::ExprEnv::RegisterExternalFunction(*id, row.id, *name, *name, row.minimum, 1, 0xFF01,
                                               row.callback) != 0)
      return false;
  }
  return true;
}

void unregisterAll() {
  tbx::QuadCharUniquePtr id('L', 'n', 'k', '1');
  tbx::ExprEnv::UnRegisterExternalFunction(*id, 1);
  tbx::ExprEnv::UnRegisterExternalFunction(*id, 2);
}

// Unregisters and registers everything again from inside its own call, as a plug-in does when
// a preference changes the texts it registers.
tbx::errcode reregister(int16_t, const tbx::ExprEnv &, const tbx::DataVect &, tbx::Data &result) {
  // From here until registerAll succeeds, the function that is running has no registration of its
  // own. The host must therefore not depend on that entry once the callback returns.
  unregisterAll();
  bool registered = registerAll();
  tbx::TextUniquePtr text;
  assignUtf8(*text, registered ? "registered again" : "failed");
  tbx::LocaleUniquePtr locale;
  result.SetAsText(*text, *locale);
  return 0;
}

// The answer 60 is what the test later reads as initAnswer, and -2 reports a failed registration.
// Messages other than init and shutdown leave the block's result as it was.
void linkedEntry(TbExternCallBlock *block) {
  if (block->message == externMsgInit)
    block->result = registerAll() ? 60 : -2;
  else if (block->message == externMsgShutdown)
    unregisterAll();
}

TEST(PluginTestHarnessTest, LinkedPluginIsCalledByName) {
  tbx_test::ScratchEnvironment scratch;
  PluginTestHarness harness;
  LoadedPlugin &plugin = harness.linkPlugin("Linked", linkedEntry);
  EXPECT_TRUE(plugin.active);
  EXPECT_EQ(plugin.initAnswer, 60);
  // An assertion rather than an expectation, because the next check dereferences the pointer.
  ASSERT_NE(harness.function("Linked_Greet"), nullptr);
  EXPECT_EQ(harness.function("Linked_Greet")->prototype, "Linked_Greet");
  EXPECT_EQ(harness.callFunction("Linked_Greet", {CalculationValue::text("you")}).value.asText(),
            "hello you");
  EXPECT_EQ(harness.callFunction("Linked_Greet", {}).error, kHostErrorTooFewParameters);
  EXPECT_EQ(harness.callFunction("Missing", {}).error, kHostErrorFunctionMissing);
  EXPECT_EQ(harness.evaluate("Linked_Greet(\"calc\")").value.asText(), "hello calc");
  // Repeated so that a registration made from inside a call is itself called and replaced in the
  // next round.
  for (int round = 0; round < 3; ++round) {
    // The inner call replaces both registrations while the outer call of the same function is
    // still being evaluated, so the evaluator must not hold on to the entry it looked up before
    // its parameter.
    EXPECT_EQ(harness.evaluate("Linked_Reregister(Linked_Reregister)").value.asText(),
              "registered again");
    EXPECT_EQ(harness.callFunction("Linked_Reregister", {}).value.asText(), "registered again");
  }
  EXPECT_EQ(harness.evaluate("Linked_Greet(\"again\")").value.asText(), "hello again");
  // Shutdown reaches linkedEntry, whose unregisterAll takes the name away, so the lookup below
  // gives null.
  harness.host().shutdownAll();
  EXPECT_EQ(harness.function("Linked_Greet"), nullptr);
}

// Any text given as a calculation gives a value or a host error code; nothing escapes.
TEST(PluginTestHarnessTest, ArbitraryCalculationsNeverEscape) {
  tbx_test::ScratchEnvironment scratch;
  PluginTestHarness harness;
  harness.linkPlugin("Linked", linkedEntry);
  // Mixes quotes, brackets and comment marks that may stay unclosed with function names, a
  // two-byte UTF-8 character and the byte FF, which is not valid UTF-8.
  const std::string pieces[] = {
      "\"",       "\\",   "(",    ")",           ";",  "&",  "$",   "$$",  "::",
      "[",        "]",    "=",    "-",           "1",  ".5", "Let", "Get", "GetField",
      "Evaluate", "Char", "a",    "\xC2\xB6",    "/*", "*/", "//",  " ",   "Linked_Greet",
      "Date",     "\xFF", "T::F", "Base64Decode"};
  // The fixed seed makes a failing calculation come back on the next run with the same library.
  std::mt19937 random(20261213);
  // Both bounds are inclusive, hence the size less one.
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(1, 12);
  for (int round = 0; round < 5000; ++round) {
    std::string calculation;
    for (int count = length(random); count > 0; --count)
      calculation += pieces[pick(random)];
    CalculationOutcome outcome;
    // The calculation is added to the message because it is the one thing needed to repeat a
    // failure by hand.
    ASSERT_NO_THROW(outcome = harness.evaluate(calculation)) << calculation;
    // Either outcome is accepted, but an error code must be one that hostErrorText can put into
    // words.
    if (outcome.error != 0) {
      EXPECT_NE(hostErrorText(outcome.error), "") << calculation;
    }
  }
}

} // namespace
} // namespace tbx_host
