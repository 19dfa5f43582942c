// The worker thread: start-up builds the configuration, actions obtain its session record, and
// shut-down tears everything down on the worker.
#include "mailplugin/core/PluginThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/PluginConfig.h"
#include "mailplugin/core/PluginServices.h"
#include "mailplugin/core/PluginVariables.h"
#include "tests/mailplugin/support/TestText.h"
#include "tests/support/ScratchEnvironment.h"

namespace {

// Raised and lowered by the hooks on the worker and read by the test, hence atomic. It must be
// back at zero once the worker has been shut down.
std::atomic<int> preferencesAlive{0};
std::atomic<bool> exportFails{false};

// The core never looks into the store, so a counted object stands in for it.
PluginPrefs *createPreferences() {
  ++preferencesAlive;
  return reinterpret_cast<PluginPrefs *>(new int(1));
}
bool preferencesFolder(PluginPrefs *, std::string *folder) {
  *folder = "/preferences";
  return true;
}
void destroyPreferences(PluginPrefs *preferences) {
  --preferencesAlive;
  delete reinterpret_cast<int *>(preferences);
}
// An empty result means success. On failure the text says why and the path is left unwritten.
ucstring exportFile(const std::string &folder, std::string *path) {
  if (exportFails)
    return u("Path does not exist: ") + u(folder);
  *path = folder + "/curl-ca-bundle.crt";
  return ucstring();
}

class PluginThreadTest : public ::testing::Test {
protected:
  // The hooks must be in place before a test starts the worker, because start-up calls them to
  // build the configuration.
  void SetUp() override {
    PluginServices &services = pluginServices();
    services.createPreferences = createPreferences;
    services.preferencesFolder = preferencesFolder;
    services.destroyPreferences = destroyPreferences;
    services.exportCertificateAuthorityFile = exportFile;
    exportFails = false;
  }
  void TearDown() override {
    // Also holds for tests that have already shut the worker down or never started it. It must
    // come before the services are reset, since the worker still needs the hook that destroys the
    // preferences.
    EXPECT_TRUE(shutdownPluginThread());
    pluginServices() = PluginServices();
    EXPECT_EQ(preferencesAlive.load(), 0);
  }

  // Reads a configuration variable as text the way callers do, under the lock.
  static std::string configurationText(const char *name) {
    // Without the lock there is nothing to release, so this path returns at once. The marker text
    // differs from both a value and an error.
    if (!lockPluginConfigLock(10000).empty())
      return "<no lock>";
    HLXVariableList::const_iterator position;
    ucstring error = getPluginConfigVar(u(name), &position);
    // The text is copied while the lock is held, as the position points into the shared list. The
    // "error: " prefix lets a test compare a failed look-up like any other value.
    std::string text =
        error.empty() ? utf8(position->variableAsString(lineEndingCR)) : "error: " + utf8(error);
    unlockPluginConfigLock();
    return text;
  }

  tbx_test::ScratchEnvironment scratch{"UTC"};
};

TEST_F(PluginThreadTest, StartBuildsTheConfigurationOnTheWorker) {
  EXPECT_FALSE(hlxMultiThreaded());
  ASSERT_TRUE(startupPluginThread(57, 2, u("Tabrix Pro 16.0.1")));
  EXPECT_TRUE(hlxMultiThreaded());
  EXPECT_EQ(constTbAPIVersion(), 57);
  EXPECT_EQ(configurationText("CURLCAPath"), "/preferences/curl-ca-bundle.crt");
  // A variable that holds a pointer reads as this fixed word, not as its address.
  EXPECT_EQ(configurationText("PluginPrefs"), "Pointer");
  EXPECT_EQ(preferencesAlive.load(), 1);
  EXPECT_TRUE(startupPluginThread(57, 2, u("again"))) << "a second start starts nothing";
  EXPECT_EQ(preferencesAlive.load(), 1);

  EXPECT_TRUE(shutdownPluginThread());
  EXPECT_FALSE(hlxMultiThreaded());
  EXPECT_EQ(preferencesAlive.load(), 0);
  // The lock can still be taken after shut-down, but the variables behind it are gone, so the
  // look-up reports an error instead of reaching freed data.
  EXPECT_EQ(configurationText("PluginPrefs"), "error: Plugin Config Variables are NULL.");
}

// A failed export doesn't fail the start. The path variable is simply absent, not present with an
// empty value, and the preferences are still there.
TEST_F(PluginThreadTest, FailedExportLeavesNoPath) {
  exportFails = true;
  ASSERT_TRUE(startupPluginThread(57, 2, u("Tabrix Pro 16.0.1")));
  EXPECT_EQ(configurationText("CURLCAPath"), "error: Plugin Config Variable not found.");
  EXPECT_EQ(configurationText("PluginPrefs"), "Pointer");
}

TEST_F(PluginThreadTest, ActionsRunOnTheWorker) {
  ASSERT_TRUE(startupPluginThread(57, 2, u("Tabrix Pro 16.0.1")));
  // The first request runs Init first, which gives the worker its own session record.
  EXPECT_TRUE(runPluginThread(threadActionShutdown).empty());
  EXPECT_TRUE(runPluginThread(threadActionInit).empty());
  ASSERT_TRUE(lockPluginConfigLock(10000).empty());
  HLXVariableList::const_iterator position;
  ASSERT_TRUE(getPluginConfigVar(u("PluginVarsCache"), &position).empty());
  // The variable holds the address of the live list, so it may be read only while the lock is
  // held.
  const auto *sessions = reinterpret_cast<const PluginVariablesList *>(
      static_cast<intptr_t>(position->integerValue()));
  // Two actions have run, yet there is one record: the second found the one made by the first.
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ(sessions->front()->sessionID, kWorkerSessionID);
  EXPECT_TRUE(sessions->front()->isPluginThread);
  unlockPluginConfigLock();

  pluginVariablesReset();
  ASSERT_TRUE(lockPluginConfigLock(10000).empty());
  ASSERT_TRUE(getPluginConfigVar(u("PluginVarsCache"), &position).empty());
  // Uses the address fetched before the reset, so the reset has to empty the list in place and not
  // replace it.
  EXPECT_TRUE(sessions->empty());
  unlockPluginConfigLock();
}

// With no worker an action is answered with an error text and doesn't wait, while a shut-down
// counts as done.
TEST_F(PluginThreadTest, WithoutWorkerActionsAnswerNull) {
  EXPECT_EQ(utf8(runPluginThread(threadActionShutdown)), "Plugin Thread is NULL.");
  EXPECT_EQ(utf8(runPluginThread(threadActionInit)), "Plugin Thread is NULL.");
  EXPECT_TRUE(shutdownPluginThread());
}

TEST_F(PluginThreadTest, SessionRecordsPerSessionAndReuse) {
  ASSERT_TRUE(startupPluginThread(57, 2, u("Tabrix Pro 16.0.1")));
  PluginVariablesHandle worker;
  PluginVariablesHandle again;
  // A null session stands for the worker's own, so both calls must hand out the record kept under
  // kWorkerSessionID.
  ASSERT_TRUE(pluginVariablesForSession(nullptr, &worker, true, 10000).empty());
  ASSERT_TRUE(pluginVariablesForSession(nullptr, &again, true, 10000).empty());
  EXPECT_EQ(worker, again);
  worker->tempFiles.push_back(u(scratch.temporary().string() + "/left-over"));
  tbx_test::writeFile(scratch.temporary() / "left-over", "x");
  pluginVariablesCleanup(kWorkerSessionID);
  // Clean-up deletes the listed temporary files and sets the session ID to 0. The handle keeps the
  // record alive, so it can still be read here.
  EXPECT_EQ(worker->sessionID, 0u);
  EXPECT_FALSE(std::filesystem::exists(scratch.temporary() / "left-over"));
  // A session without a record is passed over quietly.
  pluginVariablesCleanup(12345);
  EXPECT_EQ(utf8(pluginVariablesForSession(nullptr, nullptr, true, 10)), "Output is NULL.");
  pluginVariablesReset();
}

// A call still holding its record when the plug-in resets the session list (shut-down on another
// thread) keeps a whole record; it is freed, with its temporary files, when the call lets go.
TEST_F(PluginThreadTest, ARecordInUseOutlivesAReset) {
  ASSERT_TRUE(startupPluginThread(57, 2, u("Tabrix Pro 16.0.1")));
  const std::filesystem::path leftOver = scratch.temporary() / "in-use";
  tbx_test::writeFile(leftOver, "x");
  PluginVariablesHandle inUse;
  ASSERT_TRUE(pluginVariablesForSession(nullptr, &inUse, true, 10000).empty());
  inUse->tempFiles.push_back(u(leftOver.string()));
  inUse->host = u("smtp.example.invalid");

  // Joining at once means the reset is complete before the checks, so they look at a record that
  // is no longer in the list.
  std::thread([] { pluginVariablesReset(); }).join();
  EXPECT_EQ(utf8(inUse->host), "smtp.example.invalid");
  EXPECT_TRUE(std::filesystem::exists(leftOver)) << "the record was freed while in use";
  // This is the last handle, so the file must be gone as soon as the call returns.
  inUse.reset();
  EXPECT_FALSE(std::filesystem::exists(leftOver));
}

} // namespace
