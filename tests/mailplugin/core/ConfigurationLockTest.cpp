// Timed recursive configuration locks with two threads, and the configuration variables.
#include "mailplugin/core/HLXConfig.h"
#include "mailplugin/core/PluginConfig.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "tests/mailplugin/support/TestText.h"

namespace {

using Clock = std::chrono::steady_clock;

// Builds both configuration sets as the worker does, on the test's thread.
class ConfigurationLockTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The flag goes on for each test, because with it off the lock functions answer success
    // without locking, and the time-outs expected below would not occur.
    setHLXMultiThreaded(true);
    hlxConfigInit();
    pluginConfigInit(57, 1, u("Tabrix Pro 16.0.1"));
  }
  // This also runs after AfterShutDown, which has shut both sets down itself, so both shutdown
  // calls have to accept a second call.
  void TearDown() override {
    pluginConfigShutdown();
    setHLXMultiThreaded(false);
    hlxConfigShutdown();
  }

  // Holds the lock on another thread until released.
  struct Holder {
    std::promise<void> release;
    // Carries the answer of the lock call, empty on success. Getting its future therefore waits
    // until the attempt is over and tells whether the lock is held.
    std::promise<ucstring> locked;
    std::thread thread;
    explicit Holder(ucstring (*lock)(int32_t), void (*unlock)()) {
      // The thread uses the promises through this, so the Holder must neither move nor go away
      // before the join. Both promises are declared ahead of the thread and exist when it starts.
      thread = std::thread([this, lock, unlock] {
        ucstring error = lock(1000);
        locked.set_value(error);
        release.get_future().wait();
        // The unlock has to run here, on the thread that locked, because a recursive mutex belongs
        // to its thread. After a failed attempt there is nothing to unlock.
        if (error.empty())
          unlock();
      });
    }
    ~Holder() {
      // The release must come before the join; the other way round, the thread would wait for the
      // promise and the join for the thread without end.
      release.set_value();
      thread.join();
    }
  };
};

// Two locks need two unlocks. After the first unlock the depth is still one, so the other thread
// times out after 100 ms; after the second the depth is zero and the same attempt succeeds.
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
  // Getting the result waits for the other thread, so the final unlock below cannot come early and
  // let its attempt succeed.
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

// One table drives both locks through the same steps, so a lock with the same signature can be
// covered by adding a row with its time-out text.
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
    // Waiting for the holder's answer makes sure that the lock is taken before the clock is read;
    // otherwise the timed attempt might win it.
    ASSERT_TRUE(holder.locked.get_future().get().empty());
    // The lower bounds hold on any machine; the upper ones only catch a wait taken in the wrong
    // unit or without end, so that a busy machine cannot make them fail.
    const auto start = Clock::now();
    EXPECT_EQ(utf8(test.lock(250)), test.timedOut);
    const auto waited = Clock::now() - start;
    // The time-out is in milliseconds. Of the 250 requested, 240 must have passed, which leaves 10
    // for differences between the clock behind the deadline and this one.
    EXPECT_GE(waited, std::chrono::milliseconds(240));
    EXPECT_LT(waited, std::chrono::seconds(60));

    const auto zeroStart = Clock::now();
    // A time-out of zero is a valid request and gives the ordinary time-out text when another
    // thread has the lock.
    EXPECT_EQ(utf8(test.lock(0)), test.timedOut);
    EXPECT_LT(Clock::now() - zeroStart, std::chrono::seconds(60));
    // The created flag stays set: a later attempt still times out rather than failing.
    EXPECT_EQ(utf8(test.lock(0)), test.timedOut);
  }
}

// With the flag off, the holder and this thread both get an empty answer for the plugin lock at
// the same time, so the calls exclude nobody. An empty answer means exclusive access only while
// the flag is on.
TEST_F(ConfigurationLockTest, FlagOffMakesLockingANoOp) {
  setHLXMultiThreaded(false);
  {
    // The inner scope ends the holder while the flag is still off. Its unlock then matches its
    // lock, neither of which touched a mutex; with the flag back on, it would unlock something it
    // never locked.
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
  // The deadline is now plus the time-out, normalised: it lies between the clock read just
  // before and just after, each plus the time-out, however long the call took.
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  // For example, at 10.7 seconds a time-out of 1500 ms gives 12.2 seconds: tv_sec 12 and tv_nsec
  // 200000000, not tv_sec 11 and tv_nsec 1200000000.
  const struct timespec deadline = hlxLockDeadline(1500);
  gettimeofday(&after, nullptr);
  EXPECT_GE(deadline.tv_nsec, 0);
  // The POSIX timed lock rejects a tv_nsec outside 0 to 999999999 as invalid, so a missing carry
  // would turn some waits into errors, depending on the moment of the call.
  EXPECT_LT(deadline.tv_nsec, 1000000000L);
  const auto microseconds = [](time_t seconds, long micro) {
    return static_cast<int64_t>(seconds) * 1000000 + micro;
  };
  // Both sides are compared in whole microseconds, the resolution of gettimeofday; 1500 ms are the
  // 1500000 added to each bound.
  const int64_t deadlineMicroseconds = microseconds(deadline.tv_sec, deadline.tv_nsec / 1000);
  EXPECT_GE(deadlineMicroseconds, microseconds(before.tv_sec, before.tv_usec) + 1500000);
  EXPECT_LE(deadlineMicroseconds, microseconds(after.tv_sec, after.tv_usec) + 1500000);
}

// The scoped guards release the lock however their scope is left, and never release a lock they
// did not take (which would free another thread's hold).
TEST_F(ConfigurationLockTest, GuardsReleaseOnEveryExitAndOnlyWhatTheyTook) {
  // The attempt has to come from another thread. The mutex is recursive, so this thread could lock
  // it again even if a guard had left it held.
  auto freeForOthers = [](ucstring (*lock)(int32_t), void (*unlock)()) {
    return std::async(std::launch::async,
                      [lock, unlock] {
                        ucstring error = lock(1000);
                        if (error.empty())
                          unlock();
                        return error.empty();
                      })
        .get();
  };
  try {
    PluginConfigLockGuard plugin(1000);
    HLXConfigLockGuard framework(1000);
    ASSERT_TRUE(plugin.held() && framework.held());
    // Unwinding destroys both guards before the handler runs, so the checks after the try block
    // see what the destructors did.
    throw std::runtime_error("leaving by an exception");
  } catch (const std::runtime_error &) {
  }
  EXPECT_TRUE(freeForOthers(lockPluginConfigLock, unlockPluginConfigLock));
  EXPECT_TRUE(freeForOthers(lockHLXConfigLock, unlockHLXConfigLock));

  {
    PluginConfigLockGuard early(1000);
    ASSERT_TRUE(early.held());
    early.release();
    EXPECT_FALSE(early.held());
    // The guard is still in scope here, so it is release() and not the destructor that has freed
    // the lock.
    EXPECT_TRUE(freeForOthers(lockPluginConfigLock, unlockPluginConfigLock));
  }

  Holder holder(lockPluginConfigLock, unlockPluginConfigLock);
  ASSERT_TRUE(holder.locked.get_future().get().empty());
  // The refused guard lives and dies on a third thread while the holder keeps the lock. Getting
  // the result ends that guard before the check below.
  std::async(std::launch::async, [] {
    PluginConfigLockGuard refused(0);
    EXPECT_FALSE(refused.held());
    EXPECT_EQ(utf8(refused.error()), "Timed out trying to get Plugin Config Lock.");
  }).get();
  // Here false is the good answer: the attempt waits its full 1000 ms and times out because the
  // holder still has the lock.
  EXPECT_FALSE(freeForOthers(lockPluginConfigLock, unlockPluginConfigLock))
      << "a guard that did not take the lock released the holder's";
}

TEST_F(ConfigurationLockTest, InvalidMutexAnswersItsNumber) {
  pthread_mutex_t mutex;
  ASSERT_TRUE(initialiseRecursiveMutex(&mutex));
  const struct timespec deadline = hlxLockDeadline(10);
  // The mutex is free, so it is acquired at once and the 10 ms deadline plays no part.
  EXPECT_EQ(hlxPthreadMutexTimedLock(&mutex, &deadline), timedLockAcquired);
  pthread_mutex_unlock(&mutex);
  pthread_mutex_destroy(&mutex);
  EXPECT_EQ(timedLockInvalid, 22);
  // Compare results with these constants and not with the errno names: on Linux ETIMEDOUT is 110,
  // not 60.
  EXPECT_EQ(timedLockTimedOut, 60);
}

TEST_F(ConfigurationLockTest, VariablesAndTheirMessages) {
  // The lookups hand out iterators into lists that threads share, so the lock is held for as long
  // as the iterators are used.
  ASSERT_TRUE(lockPluginConfigLock(10000).empty());
  HLXVariableList::const_iterator position;
  // The lower-case name with a trailing blank still finds the variable: lookups ignore the case
  // and the surrounding blanks.
  EXPECT_TRUE(getPluginConfigVar(u("pluginprefs "), &position).empty());
  EXPECT_EQ(position->type(), varTypePointer);
  EXPECT_EQ(utf8(getPluginConfigVar(u("CURLCAPath"), &position)),
            "Plugin Config Variable not found.");
  // A null out pointer gets a message of its own, distinct from the one for an unknown name.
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

  // These three answer the values that SetUp gave to pluginConfigInit, and they are read here
  // without the lock.
  EXPECT_EQ(constTbAPIVersion(), 57);
  EXPECT_EQ(constTbProduct(), 1);
  EXPECT_EQ(utf8(constTbVersionStr()), "Tabrix Pro 16.0.1");
}

// After shutdown, lookups and locks fail with texts that differ from "not found" and "timed out",
// so a caller can tell a missing configuration from a missing variable or a busy lock.
TEST_F(ConfigurationLockTest, AfterShutDown) {
  pluginConfigShutdown();
  HLXVariableList::const_iterator position;
  EXPECT_EQ(utf8(getPluginConfigVar(u("PluginPrefs"), &position)),
            "Plugin Config Variables are NULL.");
  // The multithreaded flag is still on here. With it off, the call would answer success as a no-op
  // and not reach this message.
  EXPECT_EQ(utf8(lockPluginConfigLock(10)), "Plugin Config Lock not created.");
  hlxConfigShutdown();
  HLXVariableList::iterator mutablePosition;
  EXPECT_EQ(utf8(getMutableHLXConfigVar(u("VolNames"), &mutablePosition)),
            "HLX Config Variables are NULL.");
  EXPECT_EQ(utf8(lockHLXConfigLock(10)), "HLX Config Lock not created.");
}

} // namespace
