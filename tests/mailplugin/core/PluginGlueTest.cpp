// The entry's answers: init versions and products, string requests, and the version text parser.
#include "mailplugin/core/PluginGlue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "host/app/testing/PluginTestHarness.h"
#include "host/sdk/TbWrapper.h"
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/HostVersion.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginThread.h"
#include "mailplugin/core/SQLQueue.h"
#include "mailplugin/core/TbsScriptQueue.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

class PluginGlueTest : public ::testing::Test {
protected:
  void TearDown() override {
    // Shut-down comes before the services are reset, because tearing down calls the hooks a test
    // installed, such as destroyPreferences.
    glueShutdown();
    pluginServices() = PluginServices();
  }
  static std::u16string versionText(const char16_t *text) { return text; }
  tbx_test::ScratchEnvironment scratch{"UTC"};
};

// The table brackets the accepted extension versions: 49 and 256 are refused with -1, while 50 and
// 255 load. A negative version is also -1, and product 3 at a good version gives -2.
TEST_F(PluginGlueTest, InitAnswers) {
  const std::u16string version = u"Tabrix Pro 16.0.1";
  const auto *text = reinterpret_cast<const uint16_t *>(version.c_str());
  struct Case {
    int16_t extensionVersion;
    uint8_t product;
    int64_t answer;
  } cases[] = {
      {49, 1, -1}, {50, 1, 60}, {255, 2, 60}, {256, 1, -1}, {-3, 1, -1}, {57, 3, -2}, {57, 2, 60},
  };
  for (const Case &test : cases) {
    EXPECT_EQ(glueInit(test.extensionVersion, test.product, text), test.answer)
        << test.extensionVersion << "/" << int(test.product);
    // The API version is recorded only by a successful init, so refused cases don't check it.
    if (test.answer == kInitAnswerLoaded) {
      EXPECT_EQ(constTbAPIVersion(), test.extensionVersion);
    }
    // Each case has to begin unloaded, or the answer could come from the state the previous case
    // left.
    glueShutdown();
  }
}

// The service hooks are plain functions that carry no state, so their call counts live at file
// level. Each test clears them before use.
int registerCalls = 0;
int stepCalls = 0;
int16_t failingRegistration() {
  ++registerCalls;
  // Any non-zero result would do as a failure here; zero means success, as in the counted hooks
  // below.
  return 1210;
}
int16_t countedSteps() {
  ++stepCalls;
  return 0;
}
int16_t countedRegistration() {
  ++registerCalls;
  return 0;
}

// A failed function registration must turn the whole init into a failure and keep the script steps
// from being registered at all. When registration succeeds, the steps are registered only from
// extension version 57 on: 56 gives one registration call and no step call, 57 gives one of each.
TEST_F(PluginGlueTest, RegistrationDecidesTheAnswer) {
  const std::u16string version = u"Tabrix 16.0.1";
  const auto *text = reinterpret_cast<const uint16_t *>(version.c_str());
  pluginServices().registerFunctions = failingRegistration;
  pluginServices().registerScriptSteps = countedSteps;
  registerCalls = stepCalls = 0;
  EXPECT_EQ(glueInit(57, 1, text), kInitAnswerFailed);
  EXPECT_EQ(stepCalls, 0);
  glueShutdown();

  pluginServices().registerFunctions = countedRegistration;
  for (int16_t extensionVersion : {56, 57}) {
    registerCalls = stepCalls = 0;
    EXPECT_EQ(glueInit(extensionVersion, 1, text), kInitAnswerLoaded);
    EXPECT_EQ(registerCalls, 1);
    EXPECT_EQ(stepCalls, extensionVersion > 56 ? 1 : 0) << extensionVersion;
    glueShutdown();
  }
}

// The answers depend on the id, and for id 131 on the extension version too: the tenth character
// is n at version 55 and Y at 56. Ids without a text, here 130 and 200, answer with an empty
// string. Id 132 spells the product name with an underscore in place of the space.
TEST_F(PluginGlueTest, StringAnswers) {
  struct Case {
    int16_t extensionVersion;
    uint8_t id;
    std::string answer;
  } cases[] = {
      {57, 128, "Mailvane Plus"},
      {57, 129,
       "Mailvane Plus 6.0.0 (HLX Core Version 6.0.0) - A Simple Mail Transfer Protocol (SMTP) "
       "Plug-in for Tabrix Studio."},
      {55, 131, "HLX11YnYYnn"},
      {56, 131, "HLX11YnYYYn"},
      {57, 132, "https://help.mailvane.invalid/reference/?product=Mailvane_Plus&id="},
      {57, 130, ""},
      {57, 200, ""},
  };
  for (const Case &test : cases)
    EXPECT_EQ(utf8(pluginStringAnswer(test.extensionVersion, test.id)), test.answer)
        << int(test.id);
}

TEST_F(PluginGlueTest, StringBufferIsCutToCapacity) {
  std::u16string buffer(20, u'#');
  auto *units = reinterpret_cast<uint16_t *>(buffer.data());
  // The name has 13 units and the capacity is 8, so exactly "Mailvane" is written. The 12
  // remaining marks show that no terminating zero is put behind a cut text.
  glueGetString(57, 128, 8, units);
  EXPECT_EQ(buffer, u"Mailvane############");
  std::u16string untouched(5, u'#');
  // Neither a capacity of 0 nor an empty answer may touch the buffer, not even with a terminating
  // zero.
  glueGetString(57, 128, 0, reinterpret_cast<uint16_t *>(untouched.data()));
  glueGetString(57, 130, 5, reinterpret_cast<uint16_t *>(untouched.data()));
  EXPECT_EQ(untouched, u"#####");
}

// Points at a promise on the stack of the running test, so it is valid only during that test.
std::promise<void> *startRelease = nullptr;
// Atomic because the worker changes the count while the test's own thread reads it.
std::atomic<int> slowPreferences{0};
// The core never looks into the store, so a counted object stands in for it.
PluginPrefs *slowCreatePreferences() {
  // The wait ends after 60 seconds even without a release, so a failing test cannot block the
  // worker for good. That is well beyond the ten seconds init allows.
  startRelease->get_future().wait_for(std::chrono::seconds(60));
  ++slowPreferences;
  return reinterpret_cast<PluginPrefs *>(new int(1));
}
void destroySlowPreferences(PluginPrefs *preferences) {
  --slowPreferences;
  delete reinterpret_cast<int *>(preferences);
}

// A worker that is not ready within ten seconds makes init fail; it is kept and still stopped,
// and what it built is torn down, at shut-down.
TEST_F(PluginGlueTest, SlowWorkerFailsInitAndIsStoppedAtShutdown) {
  std::promise<void> release;
  startRelease = &release;
  pluginServices().createPreferences = slowCreatePreferences;
  pluginServices().destroyPreferences = destroySlowPreferences;
  const std::u16string version = u"Tabrix 16.0.1";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(glueInit(57, 1, reinterpret_cast<const uint16_t *>(version.c_str())),
            kInitAnswerFailed);
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::seconds(10));
  // Three seconds of slack for a busy machine, still far below the 60 seconds the hook would wait,
  // so init must have given up by itself.
  EXPECT_LT(waited, std::chrono::seconds(13));
  // The release has to precede the shut-down, which waits for the worker; otherwise the worker
  // would sit in the hook until its 60 seconds are over.
  release.set_value();
  glueShutdown();
  // The worker raises the count after the release, so zero here means that the late object was
  // also destroyed.
  EXPECT_EQ(slowPreferences.load(), 0);
  EXPECT_FALSE(hlxMultiThreaded());
  startRelease = nullptr;
}

int scriptStarts = 0;
int16_t countStart(const tbx::Text *, const tbx::Text *, uint8_t, const tbx::Data *) {
  ++scriptStarts;
  return 0;
}
int16_t environmentAnswer = 0;
int16_t currentEnvironment(tbx::ExprEnv *) {
  return environmentAnswer;
}

// A due script event and a pending statement wait in the two queues.
void queueScriptAndStatement() {
  // The lists in the configuration are touched only under its lock. A failed ASSERT leaves just
  // this helper, not the test that called it.
  ASSERT_TRUE(lockPluginConfigLock(1000).empty());
  HLXVariableList::const_iterator scripts;
  EXPECT_TRUE(getPluginConfigVar(u("TbsScripts"), &scripts).empty());
  // The configuration keeps the address of the list as an integer, so it is cast back through a
  // pointer-sized type. The list itself stays owned by the configuration.
  auto *list = reinterpret_cast<TbsScriptList *>(static_cast<intptr_t>(scripts->integerValue()));
  TbsScript script;
  script.mutableEventID() = "due";
  script.mutableEventType() = tbsScriptImmediate;
  script.mutableFileName() = u("Contacts");
  script.mutableScriptName() = u("Send");
  list->mutableImmediateQueue().push_back(script);
  unlockPluginConfigLock();
  ucstring id = u("pending");
  sqlAddToQueue(u("SELECT 1"), u(""), HLXVariableArray(), &id, false);
}

// 1 when the statement was run (complete, whatever its outcome), else 0.
int statementsRun() {
  EXPECT_TRUE(lockPluginConfigLock(1000).empty());
  HLXVariableList::const_iterator queue, complete;
  EXPECT_TRUE(getPluginConfigVar(u("SQLQueue"), &queue).empty());
  // The newest statement is the last row. This is a reference into the queue, so it must be read
  // before the lock is released.
  const HLXVariableArray &item = queue->arrayValue().variableArray().back().arrayValue();
  // A row without the field gives -1, which matches neither expected value and so fails the test.
  const int run =
      item.variableWithName(u("complete"), &complete) ? complete->variableAsInteger() : -1;
  unlockPluginConfigLock();
  return run;
}

// Levels 0 to 3 serve the queues, levels 4 and 5 leave both alone. Two conditions hold back only
// one queue: product 3 starts no script but still runs the statement, and a non-zero environment
// answer, here 5, stops the statement but not the script.
TEST_F(PluginGlueTest, IdleRunsTheQueuesBelowLevelFour) {
  tbx_host::PluginTestHarness harness; // the host the statement is run by
  // Zeroed first, so that callbacks the test doesn't set are null.
  TbExternCallBlock block{};
  block.currentEnvironment = currentEnvironment;
  block.startScript = countStart;
  gTBX_ExternCallPtr = &block;
  struct Case {
    uint8_t product, level;
    int16_t environment;
    int scripts, sql;
  } cases[] = {
      {2, 0, 0, 1, 1}, {2, 3, 0, 1, 1}, {0, 1, 0, 1, 1}, {3, 1, 0, 0, 1},
      {2, 1, 5, 1, 0}, {2, 4, 0, 0, 0}, {2, 5, 0, 0, 0},
  };
  for (const Case &test : cases) {
    // The configuration is built directly, without glueInit. Building and dropping it for each
    // case gives both queues a fresh start, so an entry left waiting by one case can't be counted
    // in the next.
    pluginConfigInit(57, test.product, u("Tabrix 16.0.1"));
    queueScriptAndStatement();
    scriptStarts = 0;
    environmentAnswer = test.environment;
    pluginTbIdle(test.level, 1);
    EXPECT_EQ(scriptStarts, test.scripts) << int(test.product) << "/" << int(test.level);
    EXPECT_EQ(statementsRun(), test.sql) << int(test.product) << "/" << int(test.level);
    pluginConfigShutdown();
  }
  // The block is local to this test, so the global pointer must not outlive it.
  gTBX_ExternCallPtr = nullptr;
}

// Words before the number are skipped and a "v" separates like a dot, so "12.0v3" gives 12, 0 and
// 3. A text without digits gives three zeros.
TEST(HostVersionTest, VersionTexts) {
  struct Case {
    std::string text, joined;
    uint16_t major, minor, revision;
  } cases[] = {
      {"Tabrix 12.0v3", "12.0.3", 12, 0, 3},
      {"Tabrix Pro 16.0.1", "16.0.1", 16, 0, 1},
      {"13.0v9", "13.0.9", 13, 0, 9},
      {"Tabrix", "0.0.0", 0, 0, 0},
  };
  for (const Case &test : cases) {
    // Starting at 99 shows that the parser writes all three outputs, even when the value is 0.
    uint16_t major = 99, minor = 99, revision = 99;
    EXPECT_EQ(utf8(tbVersionFromText(u(test.text), &major, &minor, &revision)), test.joined);
    EXPECT_EQ(major, test.major) << test.text;
    EXPECT_EQ(minor, test.minor) << test.text;
    EXPECT_EQ(revision, test.revision) << test.text;
    // The number outputs are optional; the joined text must not depend on them.
    EXPECT_EQ(utf8(tbVersionFromText(u(test.text), nullptr, nullptr, nullptr)), test.joined);
  }
}

} // namespace
