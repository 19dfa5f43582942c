// Script events chosen by type, priority and time, and started through the start-script callback.
#include "mailplugin/core/TbsScriptQueue.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/app/testing/PluginTestHarness.h"
#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HLXVariable.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginGlue.h"
#include "mailplugin/text/ucstringTBXText.h"
#include "tests/mailplugin/support/TestText.h"

namespace {

// One record for each call of the callback, with the texts turned into UTF-8 so that they compare
// with plain literals. hasParameter is kept apart from parameter because a null parameter and an
// empty text would both be stored as "".
struct Start {
  std::string file, script, parameter;
  uint8_t control;
  bool hasParameter;
};
std::vector<Start> starts;
// Answer the next starts give to the queue. 0 counts as started; the tests use 100 and 104 as
// failures. SetUp puts it back to 0, so a failing test value does not reach the next test.
int16_t startAnswer = 0;

// Stands in for the host's start-script callback. The callback slot takes a plain function, which
// can't carry a fixture pointer, so the calls are recorded in variables at namespace level.
int16_t recordStart(const tbx::Text *file, const tbx::Text *script, uint8_t control,
                    const tbx::Data *parameter) {
  starts.push_back({utf8(ucstringFromTBXText(*file)), utf8(ucstringFromTBXText(*script)),
                    parameter ? utf8(ucstringFromTBXText(parameter->GetAsText())) : "", control,
                    parameter != nullptr});
  return startAnswer;
}

// Builds an event that is complete enough to be started: both names are filled, and the script
// name holds the id, so "now" becomes "Send now". Event time, interval, repeat, user name and user
// data keep their defaults until a test sets them.
TbsScript event(const std::string &id, int32_t type, int32_t priority = 0) {
  TbsScript script;
  script.mutableEventID() = id;
  script.mutableEventType() = type;
  script.mutablePriority() = priority;
  script.mutableFileName() = u("Contacts");
  script.mutableScriptName() = u("Send " + id);
  return script;
}

std::vector<std::string> ids(const TbsScriptQueue &queue) {
  std::vector<std::string> result;
  for (const TbsScript &script : queue)
    result.push_back(script.eventID());
  return result;
}

class TbsScriptQueueTest : public ::testing::Test {
protected:
  // Brings up a whole plug-in configuration, because processTbsScripts takes no list: it works on
  // the one held by the configuration. The callback block is installed before the configuration
  // starts, and the list is looked up last.
  void SetUp() override {
    starts.clear();
    startAnswer = 0;
    block.startScript = recordStart;
    gTBX_ExternCallPtr = &block;
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(57, 0, u("Tabrix 16.0.1"));
    EXPECT_TRUE(lockPluginConfigLock(1000).empty());
    HLXVariableList::const_iterator scripts;
    EXPECT_TRUE(getPluginConfigVar(u("TbsScripts"), &scripts).empty());
    // The configuration variable carries the address of the list as an integer. The iterator is
    // used only while the lock is held; the pointer is kept for the test and must not be used
    // after pluginConfigShutdown.
    list = reinterpret_cast<TbsScriptList *>(static_cast<intptr_t>(scripts->integerValue()));
    unlockPluginConfigLock();
    ASSERT_NE(list, nullptr);
  }
  // Undoes SetUp from the inside out. The global pointer is cleared because it points to a member
  // of this fixture, which is destroyed after the test.
  void TearDown() override {
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
    gTBX_ExternCallPtr = nullptr;
  }
  // Reads a configuration variable as UTF-8. The text is copied before the lock is released, since
  // the iterator points into the shared variable list. The calling test must not hold the lock
  // itself.
  std::string lastUser(const char *name) {
    HLXVariableList::const_iterator variable;
    EXPECT_TRUE(lockPluginConfigLock(1000).empty());
    EXPECT_TRUE(getPluginConfigVar(u(name), &variable).empty());
    std::string value = utf8(variable->stringValue());
    unlockPluginConfigLock();
    return value;
  }

  TbExternCallBlock block{};
  TbsScriptList *list = nullptr;
};

TEST_F(TbsScriptQueueTest, IdleStartsTheDueScriptWithItsParameter) {
  TbsScript script = event("now", tbsScriptImmediate);
  script.mutableUserName() = u("ada");
  script.mutableUserData() = u("order 17 – ünïcode");
  script.mutableControl() = 3;
  list->mutableImmediateQueue().push_back(script);
  TbsScript plain = event("plain", tbsScriptImmediate);
  list->mutableImmediateQueue().push_back(plain);

  // Two events are due, yet one pass starts just one, the front of the queue. The started event
  // leaves the queue, and its user name and data are stored as the last ones.
  processTbsScripts(true, 0, 0);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].file, "Contacts");
  EXPECT_EQ(starts[0].script, "Send now");
  EXPECT_EQ(starts[0].control, 3);
  EXPECT_TRUE(starts[0].hasParameter);
  EXPECT_EQ(starts[0].parameter, "order 17 – ünïcode");
  EXPECT_EQ(lastUser("TbsScriptLastUserName"), "ada");
  EXPECT_EQ(lastUser("TbsScriptLastUserData"), "order 17 – ünïcode");
  EXPECT_EQ(ids(list->immediateQueue()), std::vector<std::string>{"plain"});

  // The plain event has no user data, so the callback gets a null parameter instead of an empty
  // text. The third pass then finds the queue empty and starts nothing.
  processTbsScripts(true, 0, 0);
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_FALSE(starts[1].hasParameter);
  EXPECT_TRUE(list->immediateQueue().empty());
  processTbsScripts(true, 0, 0);
  EXPECT_EQ(starts.size(), 2u);
}

TEST_F(TbsScriptQueueTest, ChoosingByTypePriorityAndTime) {
  // All event times are set relative to this one reading, with margins of at least ten seconds, so
  // the time the test itself takes does not change which events are due.
  const uint32_t now = HLXDateTime().seconds();
  TbsScript past = event("past", tbsScriptAtDateTime);
  past.mutableEventTime().setSeconds(now - 10);
  TbsScript future = event("future", tbsScriptAtDateTime);
  future.mutableEventTime().setSeconds(now + 3600);
  TbsScript interval = event("interval", tbsScriptAtInterval);
  // One step of 60 seconds would only reach now - 40, which is still past. The later check for a
  // time of at least now therefore needs the event to be moved on by more than a single interval.
  interval.mutableEventTime().setSeconds(now - 100);
  interval.mutableInterval() = 60;
  TbsScript low = event("low", tbsScriptImmediate, -1);
  // Type 9 is not one of the types the queue handles. The event stands last in the list, so it
  // would be the answer below if it ever qualified.
  TbsScript odd = event("odd", 9);
  for (const TbsScript *script : {&past, &future, &interval, &low, &odd})
    list->mutableTimedQueue().push_back(*script);

  TbsScriptPosition position;
  // Without a place for the answer the call fails and handles nothing: the interval event is still
  // due for the next call.
  EXPECT_FALSE(list->getNextEvent(nullptr, 0, 0));
  ASSERT_TRUE(list->getNextEvent(&position, 0, 0));
  // Every qualifying event is handled; the last one is the answer.
  EXPECT_EQ(position.event->eventID(), "interval");
  EXPECT_GE(position.event->eventTime().seconds(), now);
  // The interval event now lies in the future, so "past" is the last one that qualifies. Being
  // chosen did not remove it; getNextEvent leaves the events in their queue.
  ASSERT_TRUE(list->getNextEvent(&position, 0, 0));
  EXPECT_EQ(position.event->eventID(), "past");
  // The second argument is the lowest priority allowed. With 0 the event of priority -1 was passed
  // over; with -1 it qualifies and, standing behind "past", becomes the answer.
  ASSERT_TRUE(list->getNextEvent(&position, -1, 0));
  EXPECT_EQ(position.event->eventID(), "low");

  // getEventByID fills the position that removeEvent needs. The remaining ids keep their order.
  ASSERT_TRUE(list->getEventByID("future", &position));
  list->removeEvent(position);
  EXPECT_FALSE(list->getEventByID("future", &position));
  EXPECT_EQ(ids(list->timedQueue()), (std::vector<std::string>{"past", "interval", "low", "odd"}));
}

TEST_F(TbsScriptQueueTest, IdleEventsFireOncePerIdlePeriod) {
  const uint32_t now = HLXDateTime().seconds();
  TbsScript idle = event("idle", tbsScriptAfterIdle);
  idle.mutableInterval() = 30;
  idle.mutableRepeat() = true;
  list->mutableTimedQueue().push_back(idle);
  TbsScriptPosition position;
  // The third argument is the time at which idling began, and 0 means no idle period, so nothing
  // fires. With now - 60 the user has been idle for 60 seconds, more than the 30 of the interval,
  // and the event fires once for that period.
  EXPECT_FALSE(list->getNextEvent(&position, 0, 0));
  EXPECT_TRUE(list->getNextEvent(&position, 0, now - 60));
  EXPECT_FALSE(list->getNextEvent(&position, 0, now - 60));
  EXPECT_FALSE(list->getNextEvent(&position, 0, now)); // a new idle period starts
  // The call with now saw less than 30 seconds of idling and made the event ready again. 31
  // seconds are then just enough to fire it.
  EXPECT_TRUE(list->getNextEvent(&position, 0, now - 31));

  // A repeating idle event stays after it ran.
  list->mutableTimedQueue().front().mutableFired() = false;
  // The direct calls above left the event marked as fired, so the mark is cleared by hand to let
  // this pass choose it. Without the repeat flag the event would leave the queue once started.
  processTbsScripts(true, 0, now - 60);
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(list->timedQueue().size(), 1u);
}

TEST_F(TbsScriptQueueTest, FailedStartsAreRetriedTwentyTimes) {
  startAnswer = 100;
  list->mutableImmediateQueue().push_back(event("stubborn", tbsScriptImmediate));
  // A failed start keeps the event in the queue and raises its try count, from 1 after the first
  // pass to 20 after the twentieth.
  for (int attempt = 1; attempt <= 20; ++attempt) {
    processTbsScripts(true, 0, 0);
    ASSERT_EQ(list->immediateQueue().size(), 1u) << attempt;
    EXPECT_EQ(list->immediateQueue().front().tryCount(), attempt);
    EXPECT_EQ(lastUser("TbsScriptLastUserName"), "");
  }
  // The twenty-first pass still calls the callback, which makes 21 recorded starts, and only then
  // gives the event up: twenty retries follow the first attempt.
  processTbsScripts(true, 0, 0);
  EXPECT_TRUE(list->immediateQueue().empty());
  EXPECT_EQ(starts.size(), 21u);
}

TEST_F(TbsScriptQueueTest, EventsWithoutNamesOrRunAreDroppedUnstarted) {
  TbsScript nameless = event("nameless", tbsScriptImmediate);
  nameless.mutableScriptName().clear();
  list->mutableImmediateQueue().push_back(nameless);
  list->mutableImmediateQueue().push_back(event("quiet", tbsScriptImmediate));
  // This pass may start scripts, so "nameless" is dropped for its empty script name alone. The
  // next pass gets false as its first argument and drops "quiet", although that event is complete.
  processTbsScripts(true, 0, 0);
  processTbsScripts(false, 0, 0);
  EXPECT_TRUE(starts.empty());
  EXPECT_TRUE(list->immediateQueue().empty());

  // Both names are required; an empty file or script name answers false. After that the result
  // follows the callback: 104 gives false and 0 gives true.
  EXPECT_FALSE(callTbsScript(u(""), u("x"), u(""), 0));
  EXPECT_FALSE(callTbsScript(u("f"), u(""), u(""), 0));
  startAnswer = 104;
  EXPECT_FALSE(callTbsScript(u("f"), u("x"), u(""), 0));
  startAnswer = 0;
  EXPECT_TRUE(callTbsScript(u("f"), u("x"), u(""), 0));
}

// The host program's own start-script callback receives what the queue sends.
TEST(TbsScriptHostTest, HostStartsTheScript) {
  tbx_host::PluginTestHarness harness;
  // The linked plug-in answers only message 0 and ignores the others. The test needs it just for
  // the call block that the harness fills with the host's real callbacks.
  tbx_host::LoadedPlugin &plugin = harness.linkPlugin("Recorder", [](TbExternCallBlock *callBlock) {
    if (callBlock->message == 0)
      callBlock->result = 60;
  });
  // The block is packed: copy the field before comparing it.
  const TbStartScriptCallback startScript = plugin.callBlock.startScript;
  ASSERT_NE(startScript, nullptr);
  // The global pointer is saved and put back because the plug-in's block belongs to the harness,
  // which ends with this test. The call in between uses EXPECT, not ASSERT, so that a failure
  // can't skip the restoring line.
  TbExternCallBlock *previous = gTBX_ExternCallPtr;
  gTBX_ExternCallPtr = &plugin.callBlock;
  EXPECT_TRUE(callTbsScript(u("Contacts"), u("Nightly"), u("p"), 2));
  gTBX_ExternCallPtr = previous;
  ASSERT_EQ(harness.host().startedScripts().size(), 1u);
  const tbx_host::StartedScript &started = harness.host().startedScripts().front();
  EXPECT_EQ(started.fileName, "Contacts");
  EXPECT_EQ(started.scriptName, "Nightly");
  EXPECT_EQ(started.control, 2);
  EXPECT_TRUE(started.hasParameter);
  EXPECT_EQ(started.parameter, "p");
}

} // namespace
