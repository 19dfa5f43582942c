// Timed recursive configuration locks with two threads, and the configuration variables.
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/PluginConfig.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/mailplugin/support/TestText.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds both configuration sets as the worker does, on the test's thread.
class ConfigurationLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(57, 1, u("Tabrix Pro 16.0.1"));
  }
  void TearDown() override {
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
  }

  // Holds the lock on another thread until released.
  struct Holder {
    std::promise<void> release;
    std::promise<ucstring> locked;
    std::thread thread;
    explicit Holder(ucstring (*lock)(int32_t), void (*unlock)()) {
      thread = std::thread([this, lock, unlock] {
        ucstring error = lock(1000);
        locked.set_value(error);
        release.get_future().wait();
        if (error.empty())
          unlock();
      });
    }
    ~Holder() {
      release.set_value();
      thread.join();
    }
  };
};

TEST_F(ConfigurationLockTest, RecursionOnOneThreadBlocksTheOther) {
  EXPECT_TRUE(lockPluginConfigLock(0).empty());
  EXPECT_TRUE(lockPluginConfigLock(0).empty());
  unlockPluginConfigLock();
  auto other = std::async(std::launch::async, [] {
    ucstring error = lockPluginConfigLock(100);
    if (error.empty())
      unlockPluginConfigLock();
    return error;
  });
  EXPECT_EQ(utf8(other.get()), "Timed out trying to get Plugin Config Lock.");
  unlockPluginConfigLock();
  auto after = std::async(std::launch::async, [] {
    ucstring error = lockPluginConfigLock(100);
    if (error.empty())
      unlockPluginConfigLock();
    return error;
  });
  EXPECT_TRUE(after.get().empty());
}

TEST_F(ConfigurationLockTest, TimeOutsWaitAboutTheirLength) {
  struct Case {
    ucstring (*lock)(int32_t);
    void (*unlock)();
    const char *timedOut;
  } cases[] = {
      {lockPluginConfigLock, unlockPluginConfigLock, "Timed out trying to get Plugin Config Lock."},
      {lockHLXConfigLock, unlockHLXConfigLock, "Timed out trying to get HLX Config Lock."},
  };
  for (const Case &test : cases) {
    Holder holder(test.lock, test.unlock);
    ASSERT_TRUE(holder.locked.get_future().get().empty());
    const auto start = Clock::now();
    EXPECT_EQ(utf8(test.lock(250)), test.timedOut);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(240));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));

    const auto zeroStart = Clock::now();
    EXPECT_EQ(utf8(test.lock(0)), test.timedOut);
    EXPECT_LT(Clock::now() - zeroStart, std::chrono::milliseconds(500));
    // The created flag stays set: a later attempt still times out rather than failing.
    EXPECT_EQ(utf8(test.lock(0)), test.timedOut);
  }
}

TEST_F(ConfigurationLockTest, FlagOffMakesLockingANoOp) {
  setHLXMultiThreaded(false);
  {
    Holder holder(lockPluginConfigLock, unlockPluginConfigLock);
    EXPECT_TRUE(holder.locked.get_future().get().empty());
    EXPECT_TRUE(lockPluginConfigLock(0).empty());
    EXPECT_TRUE(lockHLXConfigLock(0).empty());
    unlockPluginConfigLock();
    unlockHLXConfigLock();
  }
  setHLXMultiThreaded(true);
}

TEST_F(ConfigurationLockTest, DeadlineCarriesNanosecondsIntoSeconds) {
  // The deadline is now plus the time-out, normalised: compare against the clock around it.
  struct timeval before;
  gettimeofday(&before, nullptr);
  const struct timespec deadline = hlxLockDeadline(1500);
  EXPECT_GE(deadline.tv_nsec, 0);
  EXPECT_LT(deadline.tv_nsec, 1000000000L);
  const double beforeSeconds = before.tv_sec + before.tv_usec / 1e6;
  const double deadlineSeconds = deadline.tv_sec + deadline.tv_nsec / 1e9;
  EXPECT_GE(deadlineSeconds - beforeSeconds, 1.5);
  EXPECT_LT(deadlineSeconds - beforeSeconds, 1.6);
}

TEST_F(ConfigurationLockTest, InvalidMutexAnswersItsNumber) {
  pthread_mutex_t mutex;
  ASSERT_TRUE(initialiseRecursiveMutex(&mutex));
  const struct timespec deadline = hlxLockDeadline(10);
  EXPECT_EQ(hlxPthreadMutexTimedLock(&mutex, &deadline), timedLockAcquired);
  pthread_mutex_unlock(&mutex);
  pthread_mutex_destroy(&mutex);
  EXPECT_EQ(timedLockInvalid, 22);
  EXPECT_EQ(timedLockTimedOut, 60);
}

TEST_F(ConfigurationLockTest, VariablesAndTheirMessages) {
  ASSERT_TRUE(lockPluginConfigLock(10000).empty());
  HLXVariableList::const_iterator position;
  EXPECT_TRUE(getPluginConfigVar(u("pluginprefs "), &position).empty());
  EXPECT_EQ(position->type(), varTypePointer);
  EXPECT_EQ(utf8(getPluginConfigVar(u("CURLCAPath"), &position)),
            "Plugin Config Variable not found.");
  EXPECT_EQ(utf8(getPluginConfigVar(u("x"), nullptr)), "Out Variable is NULL.");
  HLXVariableList::iterator mutablePosition;
  for (const char *name : {"PluginVarsCache", "TbsScripts", "TbsScriptLastUserName",
                           "TbsScriptLastUserData", "SQLQueue"})
    EXPECT_TRUE(getMutablePluginConfigVar(u(name), &mutablePosition).empty()) << name;
  unlockPluginConfigLock();

  ASSERT_TRUE(lockHLXConfigLock(10000).empty());
  EXPECT_TRUE(getMutableHLXConfigVar(u("VolNames"), &mutablePosition).empty());
  EXPECT_EQ(mutablePosition->type(), varTypeList);
  EXPECT_TRUE(getMutableHLXConfigVar(u("volnamestimeout"), &mutablePosition).empty());
  EXPECT_EQ(mutablePosition->type(), varTypeInteger);
  EXPECT_EQ(utf8(getMutableHLXConfigVar(u("nothing"), &mutablePosition)),
            "HLX Config Variable not found.");
  unlockHLXConfigLock();

  EXPECT_EQ(constTbAPIVersion(), 57);
  EXPECT_EQ(constTbProduct(), 1);
  EXPECT_EQ(utf8(constTbVersionStr()), "Tabrix Pro 16.0.1");
}

TEST_F(ConfigurationLockTest, AfterShutDown) {
  pluginConfigShutdown();
  HLXVariableList::const_iterator position;
  EXPECT_EQ(utf8(getPluginConfigVar(u("PluginPrefs"), &position)),
            "Plugin Config Variables are NULL.");
  EXPECT_EQ(utf8(lockPluginConfigLock(10)), "Plugin Config Lock not created.");
  hlxConfigShutdown();
  HLXVariableList::iterator mutablePosition;
  EXPECT_EQ(utf8(getMutableHLXConfigVar(u("VolNames"), &mutablePosition)),
            "HLX Config Variables are NULL.");
  EXPECT_EQ(utf8(lockHLXConfigLock(10)), "HLX Config Lock not created.");
}

} // namespace
