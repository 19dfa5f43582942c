// The command-and-state worker: start, runs and shut-down, with the owner reading the state
// while the worker changes it, and waits that end at their limit.
#include "mailplugin/core/HLXThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A worker that counts its runs, as the plug-in's worker loop does its actions.
class CountingThread : public HLXThread {
public:
  void threadMain() override {
    setThreadStateAndWake(threadStateIdle);
    while (waitForThreadCommandChange() == threadCommandRun) {
      ++runs;
      clearThreadCommand();
      setThreadStateAndWake(threadStateIdle);
    }
  }
  std::atomic<int> runs{0};
};

// A worker that never reports ready.
class SilentThread : public HLXThread {
public:
  void threadMain() override {
    while (waitForThreadCommandChange() != threadCommandShutdown)
      clearThreadCommand();
  }
};

TEST(HLXThreadTest, TheOwnerReadsTheStateWhileTheWorkerChangesIt) {
  CountingThread worker;
  ASSERT_EQ(worker.startThread(), threadStateIdle);
  std::atomic<bool> done{false};
  std::atomic<long> observed{0};
  std::thread observer([&] {
    while (!done)
      observed += static_cast<int>(worker.state()) + static_cast<int>(worker.command());
  });
  for (int run = 0; run < 200; ++run) {
    worker.runThread();
    HLXThreadState result;
    while ((result = worker.waitForThreadStateChange(1000)) == threadStateTimedOut) {
    }
    ASSERT_EQ(result, threadStateIdle);
  }
  done = true;
  observer.join();
  EXPECT_EQ(worker.runs.load(), 200);
  EXPECT_TRUE(worker.shutdownThread(60000));
  EXPECT_TRUE(worker.hasEnded());
}

// A worker that stays busy makes the wait answer "timed out" after its limit, not before.
TEST(HLXThreadTest, WaitsEndAtTheirLimitWhenTheWorkerStaysBusy) {
  SilentThread worker;
  worker.runThread();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(worker.waitForThreadStateChange(200), threadStateTimedOut);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
  EXPECT_TRUE(worker.shutdownThread(0)) << "a thread never started has nothing to wait for";
}

} // namespace
