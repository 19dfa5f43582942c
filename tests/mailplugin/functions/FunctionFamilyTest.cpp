// The callback frame of the e-mail function family: every member's prefixes, host errors and
// exception answers, and the frame's own behaviour through test doubles.
#include "mailplugin/functions/FunctionFamily.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "tests/mailplugin/functions/EmailFunctionsHarness.h"
#include "tests/mailplugin/functions/FamilyTestDoubles.h"

namespace {

using tbx_host::CalculationValue;
using tbx_test::LinkedEmailFunctions;

// One row per member callback pair: a call of the function, the step (null for a function
// without one) with its parameters, and what the step answers after a failure. Later members add
// their rows here.
struct MemberRow {
  const char *function;
  const char *call;
  const char *functionPrefix;
  // A null step makes both loops over the rows skip the step half.
  const char *step;
  std::vector<CalculationValue> stepParameters;
  const char *stepPrefix;
  // The host error expected from the step. It differs by member: some steps report a failure in
  // their text alone and leave the error at 0.
  int16_t stepFailureCode;
};

// Both calls would succeed under normal conditions, so the failures seen in the tests come from
// the missing preferences or the injected fault. Set Authentication is the row whose step fails
// with error 0, Set Host the one with 1552.
std::vector<MemberRow> familyRows() {
  return {
      {"Mailvane_SetAuthentication",
       "Mailvane_SetAuthentication(\"Login\"; \"u\"; \"p\")",
       "ERROR: SetAuthentication: ",
       "Mailvane Set Authentication",
       {CalculationValue::number(4.0)},
       "Mailvane Plus Set Authentication: ",
       0},
      {"Mailvane_SetHost",
       "Mailvane_SetHost(\"smtp.test\")",
       "ERROR: SetHost: ",
       "Mailvane Set Host",
       {CalculationValue::text("smtp.test")},
       "Mailvane Plus Set Host: ",
       1552},
  };
}

// Takes the preferences object away from the frame for the life of the object.
class PreferencesGone {
public:
  // The configuration lock is held only while the variable is changed. It has to be free again
  // before a member is called, because the frame takes it for itself.
  PreferencesGone() {
    EXPECT_TRUE(lockPluginConfigLock(1000).empty());
    // The iterator is kept beyond the unlock and used again by the destructor, so the entry must
    // not be removed from the list in between.
    EXPECT_TRUE(getMutablePluginConfigVar(u("PluginPrefs"), &position_).empty());
    // The old value has to be saved before the zero overwrites it. Zero is what the frame reports
    // as "PluginPrefs Config Var is NULL."
    saved_ = position_->integerValue();
    position_->_setIntegerValue(0);
    unlockPluginConfigLock();
  }
  // Puts the saved value back, so that the next row and the teardown find the preferences again.
  ~PreferencesGone() {
    EXPECT_TRUE(lockPluginConfigLock(1000).empty());
    position_->_setIntegerValue(saved_);
    unlockPluginConfigLock();
  }

private:
  HLXVariableList::iterator position_;
  int64_t saved_ = 0;
};

TEST(FunctionFamilyTest, EveryMemberCarriesItsPrefixesAndHostErrors) {
  LinkedEmailFunctions linked;
  for (const MemberRow &row : familyRows()) {
    SCOPED_TRACE(row.function);
    ASSERT_NE(linked.harness().function(row.function), nullptr);
    // Lives for one pass of the loop: it covers the function and the step of this row and is
    // undone before the next row starts.
    PreferencesGone gone;
    tbx_host::CalculationOutcome outcome = linked.harness().evaluate(row.call);
    // A failing function still reports host error 0; the failure is visible only in the "ERROR: "
    // text.
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.value.asText(),
              std::string(row.functionPrefix) + "PluginPrefs Config Var is NULL.");
    if (row.step == nullptr)
      continue;
    ASSERT_NE(linked.harness().step(row.step), nullptr);
    outcome = linked.step(row.step, row.stepParameters);
    EXPECT_EQ(outcome.error, row.stepFailureCode);
    EXPECT_EQ(outcome.value.asText(),
              std::string(row.stepPrefix) + "PluginPrefs Config Var is NULL.");
  }
}

TEST(FunctionFamilyTest, EveryMemberCatchesWhatTheHostThrows) {
  LinkedEmailFunctions linked;
  // Debugging has to be on before the first call, since the log read after the loop must hold the
  // entries of the rows.
  linked.debugOn();
  for (const MemberRow &row : familyRows()) {
    SCOPED_TRACE(row.function);
    // The host refuses the result's locale, which only the frame asks for; the SDK throws.
    linked.harness().injectFault("Tb_Data_GetLocale", 1, tbx::ErrorRecord::general);
    tbx_host::CalculationOutcome outcome = linked.harness().evaluate(row.call);
    EXPECT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.value.asText(), "ERROR: Plug-in Function caught an unhandled exception.");
    // The fault is removed and set again for the step, so each half meets a fresh first call of
    // Tb_Data_GetLocale.
    linked.harness().clearFaults();
    if (row.step == nullptr)
      continue;
    linked.harness().injectFault("Tb_Data_GetLocale", 1, tbx::ErrorRecord::general);
    outcome = linked.step(row.step, row.stepParameters);
    // The exception keeps the member's own step code, 0 or 1552. The text, however, starts with
    // the general "Mailvane Plus: " and not with the row's stepPrefix.
    EXPECT_EQ(outcome.error, row.stepFailureCode);
    EXPECT_EQ(outcome.value.asText(),
              "Mailvane Plus: Plug-in Function caught an unhandled exception.");
    linked.harness().clearFaults();
  }
  const std::string log = linked.debugLog();
  // The tabs on both sides make this a match on a whole log field, not on part of a longer path.
  EXPECT_NE(log.find("\tFunction_SetHost.cpp\t"), std::string::npos);
  EXPECT_NE(log.find("\tFunction_SetAuthentication.cpp\t"), std::string::npos);
  EXPECT_NE(log.find("\tcallstack\t0\t"), std::string::npos);
}

TEST(FunctionFamilyTest, ParametersAreNamedByPositionAndFixedValuesFollow) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // Covers fewer, as many and more arguments than the two declared names. Extra arguments do not
  // show up, and Type=3 stays last.
  const struct {
    const char *call;
    const char *answer;
  } cases[] = {
      {"Test_Names", "Type=3"},
      {"Test_Names(\"a\")", "First=a\rType=3"},
      {"Test_Names(\"a\"; 2)", "First=a\rSecond=2\rType=3"},
      {"Test_Names(\"a\"; 2; \"extra\"; \"more\")", "First=a\rSecond=2\rType=3"},
  };
  for (const auto &test : cases) {
    const tbx_host::CalculationOutcome outcome = linked.harness().evaluate(test.call);
    EXPECT_EQ(outcome.error, 0) << test.call;
    EXPECT_EQ(outcome.value.asText(), test.answer) << test.call;
  }
}

TEST(FunctionFamilyTest, StepListsBecomeTheirTextsAndDefault) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  // The number 7 matches no item and 0 is no item either, so both give the default, just as a
  // missing parameter does. Text is listed only when it was passed.
  const struct {
    std::vector<CalculationValue> parameters;
    const char *answer;
  } cases[] = {
      {{CalculationValue::number(2.0), CalculationValue::text("t")}, "Text=t\rChoice=Two"},
      {{CalculationValue::number(1.0)}, "Choice=One"},
      {{CalculationValue::number(0.0)}, "Choice=Nothing"},
      {{CalculationValue::number(7.0)}, "Choice=Nothing"},
      {{}, "Choice=Nothing"},
  };
  for (const auto &test : cases) {
    const tbx_host::CalculationOutcome outcome = linked.step("Test Choice", test.parameters);
    EXPECT_EQ(outcome.error, 0) << test.answer;
    EXPECT_EQ(outcome.value.asText(), test.answer);
  }
}

TEST(FunctionFamilyTest, ResultsErrorsAndDepartures) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  EXPECT_EQ(linked.text("Test_NoResult"), "ERROR: Plugin Function did not set a result.");
  tbx_host::CalculationOutcome outcome = linked.step("Test No Result", {});
  // A missing result does not count as a failure of the step: the host error stays 0, and the text
  // carries the function's "ERROR: " wording without a step prefix.
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "ERROR: Plugin Function did not set a result.");

  outcome = linked.harness().evaluate("Test_EmptyText");
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "");

  outcome = linked.step("Test Failing", {});
  EXPECT_EQ(outcome.error, 1552);
  EXPECT_EQ(outcome.value.asText(), "Mailvane Plus Failing: it failed");

  // Refused before naming: the implementation, which would list the names, never runs.
  EXPECT_EQ(linked.text("Test_Refusing(\"x\")"), "ERROR: Refusing: refused before naming");
  // Without arguments the hook lets the call through, and the implementation finds no names to
  // list.
  EXPECT_EQ(linked.text("Test_Refusing"), "");
  EXPECT_EQ(linked.text("Test_WithoutList(1; 2; 3)"), "0");
  EXPECT_EQ(linked.text("Test_HostResult"), "written directly");
}

TEST(FunctionFamilyTest, AnExceptionBelowTheCallbackNeverReachesTheHost) {
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  linked.debugOn();
  // The exception starts inside the implementation here, whereas the injected host fault strikes
  // in the frame's own code. Both end in the same answer.
  const tbx_host::CalculationOutcome outcome = linked.harness().evaluate("Test_Throwing");
  EXPECT_EQ(outcome.error, 0);
  EXPECT_EQ(outcome.value.asText(), "ERROR: Plug-in Function caught an unhandled exception.");
  const std::string log = linked.debugLog();
  EXPECT_NE(log.find("\tFunction_Throwing\t"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: Plug-in Function caught an unhandled exception."), std::string::npos);
  EXPECT_NE(log.find("\tcallstack\t0\t"), std::string::npos);
}

// Another thread holds the configuration lock past the frame's ten seconds; it lets go only
// after the call has answered, so the outcome does not depend on how fast the machine is.
TEST(FunctionFamilyTest, ConfigurationLockTimeOutStopsTheCallBeforeItsImplementation) {
  // Stores a known host first. The last check can then tell whether the timed-out call changed
  // anything.
  LinkedEmailFunctions linked;
  tbx_test::registerFamilyDoubles();
  ASSERT_EQ(linked.text("Mailvane_SetHost(\"before.test\")"), "Host set to: 'before.test'.");

  // This mutex guards the two flags only and is separate from the configuration lock under test.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool release = false;
  // The holder takes the configuration lock before it sets held, so once the main thread sees the
  // flag the lock is surely taken. The same thread also gives it back.
  std::thread holder([&] {
    ASSERT_TRUE(lockPluginConfigLock(1000).empty());
    std::unique_lock<std::mutex> lock(mutex);
    held = true;
    changed.notify_all();
    // The wait gives up the mutex while it sleeps, which lets the main thread read held and set
    // release. The predicate covers early wake-ups.
    changed.wait(lock, [&] { return release; });
    unlockPluginConfigLock();
  });
  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return held; });
  }
  // Runs into the time-out because the holder is still waiting for release. The extra 25 would
  // show up as the port if the implementation ran.
  const std::string answer = linked.text("Mailvane_SetHost(\"after.test\"; 25)");
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  // The join has to come before Test_Session, whose call goes through the same frame and needs the
  // configuration lock to be free.
  holder.join();

  EXPECT_EQ(answer, "ERROR: SetHost: Could not get Plugin Config Lock: Timed out trying to get "
                    "Plugin Config Lock.");
  const std::string settings = linked.text("Test_Session");
  // Both values matter: the old host and the port still at -1 show that neither argument of the
  // second call was stored.
  EXPECT_NE(settings.find("host=before.test\rport=-1\r"), std::string::npos) << settings;
}

} // namespace
