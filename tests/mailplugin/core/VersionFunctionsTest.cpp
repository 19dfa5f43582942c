// The version functions, the version step and the constants, called through an in-process host.
#include "mailplugin/core/VersionFunctions.h"

#include <gtest/gtest.h>

#include "mailplugin/core/PluginConfig.h"
#include "tests/mailplugin/support/PluginFunctionsHarness.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

using tbx_host::CalculationValue;

// Calls the version function with a range of options. Unknown and empty options fall back to the
// full version text, and " number " and "auto update" show that outer spaces, inner spaces and
// letter case do not stop an option from being recognised.
TEST(VersionFunctionsTest, VersionOptionsAndNumber) {
  tbx_test::LinkedMailPlugin linked;
  ASSERT_EQ(linked.plugin().initAnswer, 60);
  const char *version = "Mailvane Plus v.6.0.0 (HLX Core v.6.0.0)";
  const struct {
    const char *calculation;
    const char *answer;
  } cases[] = {
      {"Mailvane_Version", version},
      {"Mailvane_Version(\"whatever\")", version},
      {"Mailvane_Version(\"\")", version},
      {"Mailvane_Version(\" number \")", "06000000"},
      {"Mailvane_Version(\"AutoUpdate\")", "06000000"},
      {"Mailvane_Version(\"auto update\")", "06000000"},
      {"Mailvane_VersionNumber", "06000000"},
      {"Mailvane_Version(\"about\")", "ERROR: Version: The configuration is not available."},
      {"Mailvane_Version(\"Get\"; \"AddHelp\")",
       "ERROR: Version: The configuration is not available."},
  };
  for (const auto &test : cases) {
    const tbx_host::CalculationOutcome outcome = linked.harness().evaluate(test.calculation);
    // Failures of a function travel as text in the value, while the evaluation itself still
    // reports 0. A caller must look at the text to notice them.
    EXPECT_EQ(outcome.error, 0) << test.calculation;
    EXPECT_EQ(outcome.value.asText(), test.answer) << test.calculation;
    // The type is text for the number answers too; as a number, "06000000" would lose its leading
    // zero.
    EXPECT_EQ(outcome.value.type(), CalculationValue::Type::Text) << test.calculation;
  }
  // Every call refreshed the preferences.
  EXPECT_GE(tbx_test::testPreferences().refreshCount, 9);
}

TEST(VersionFunctionsTest, ConstantsAreNumbers) {
  tbx_test::LinkedMailPlugin linked;
  // The first element spells out std::pair so that the list's type can be deduced; the second, in
  // bare braces, then converts to it.
  for (const auto &[name, number] : {std::pair{"Mailvane_Append", 1.0}, {"Mailvane_Assign", 0.0}}) {
    const tbx_host::CalculationOutcome outcome = linked.harness().evaluate(name);
    EXPECT_EQ(outcome.error, 0);
    // The type is checked apart from the value, since Mailvane_Assign is 0 and an empty or textual
    // answer could otherwise pass for it.
    EXPECT_EQ(outcome.value.type(), CalculationValue::Type::Number) << name;
    EXPECT_EQ(outcome.value.asNumber(), number) << name;
  }
}

TEST(VersionFunctionsTest, VersionStep) {
  tbx_test::LinkedMailPlugin linked;
  // The single parameter is the step's "Number Only" box: 1 gives the number, 0 the full text, and
  // leaving it out counts as 0.
  tbx_host::CalculationOutcome outcome =
      linked.harness().performStep("Mailvane Version", {CalculationValue::number(1.0)});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "06000000");
  outcome = linked.harness().performStep("Mailvane Version", {CalculationValue::number(0.0)});
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus v.6.0.0 (HLX Core v.6.0.0)");
  outcome = linked.harness().performStep("Mailvane Version", {});
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus v.6.0.0 (HLX Core v.6.0.0)");
}

TEST(VersionFunctionsTest, FrameErrorsCarryTheirPrefixes) {
  tbx_test::LinkedMailPlugin linked;
  // The preferences object goes away after start-up: every call reports it.
  HLXVariableList::iterator position;
  ASSERT_TRUE(lockPluginConfigLock(1000).empty());
  ASSERT_TRUE(getMutablePluginConfigVar(u("PluginPrefs"), &position).empty());
  // The configuration keeps the preferences object as an integer. The old value is saved so that
  // it can be put back before the plug-in goes away.
  const int64_t preferences = position->integerValue();
  position->_setIntegerValue(0);
  // The lock covers only the change itself and is given back before the plug-in is called.
  unlockPluginConfigLock();

  tbx_host::CalculationOutcome outcome = linked.harness().evaluate("Mailvane_Version");
  EXPECT_EQ(outcome.value.asText(), "ERROR: Version: PluginPrefs Config Var is NULL.");
  outcome = linked.harness().evaluate("Mailvane_VersionNumber");
  EXPECT_EQ(outcome.value.asText(), "ERROR: VersionNumber: PluginPrefs Config Var is NULL.");
  outcome = linked.harness().performStep("Mailvane Version", {});
  // A step reports the same failure differently: error 1552 is set and the text begins with the
  // plug-in's name, where a function keeps error 0 and begins with "ERROR: ".
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Version: PluginPrefs Config Var is NULL.");

  ASSERT_TRUE(lockPluginConfigLock(1000).empty());
  // This reuses the iterator from before the calls, so it relies on the variable having stayed in
  // the list meanwhile.
  position->_setIntegerValue(preferences);
  unlockPluginConfigLock();
}

TEST(VersionFunctionsTest, UnhandledExceptions) {
  tbx_test::LinkedMailPlugin linked;
  // The fault strikes a host call that is made while the arguments are read. The exception must
  // end inside the plug-in's frame and come out as a text, never pass through to the host.
  linked.harness().injectFault("Tb_Data_GetNativeType", 1, 2);
  tbx_host::CalculationOutcome outcome = linked.harness().evaluate("Mailvane_Version(\"x\")");
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "ERROR: Plug-in Function caught an unhandled exception.");
  // Clearing here keeps leftovers of the first fault out of the step's run.
  linked.harness().clearFaults();

  linked.harness().injectFault("Tb_Data_GetNativeType", 1, 1);
  outcome = linked.harness().performStep("Mailvane Version", {CalculationValue::number(1.0)});
  // The step again differs from the function: error 1552 and the plug-in's name in place of
  // "ERROR: ".
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(),
            "Mailvane Plus: Plug-in Function caught an unhandled exception.");
}

} // namespace
