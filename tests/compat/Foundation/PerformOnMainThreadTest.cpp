// performSelectorOnMainThread:withObject:waitUntilDone: at once on the main thread, and queued to
// the main run loop from a second thread, whose caller waits for it.
#include <CoreFoundation/CFRunLoop.h>
#include <Foundation/NSObject.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class Recorder : public NSObject {
public:
  void record(int value) {
    values.push_back(value);
    onMainThread.push_back(isMainThread());
  }
  std::vector<int> values;
  std::vector<bool> onMainThread;
};

// Serves the main run loop until the flag is set (an empty loop returns at once); the bound
// holds on a busy machine.
void serveMainLoopUntil(const std::atomic<bool> &flag) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!flag && std::chrono::steady_clock::now() < giveUp)
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.05, true) == kCFRunLoopRunFinished)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(PerformOnMainThread, OnTheMainThreadItRunsAtOnceWhenWaitedForElseAtTheNextTurnOfTheLoop) {
  ASSERT_TRUE(NSObject::isMainThread());
  NSRef<Recorder *> recorder = NSObject::make<Recorder>();
  recorder->performSelectorOnMainThread(&Recorder::record, 1, YES);
  EXPECT_EQ(recorder->values, std::vector<int>{1});
  recorder->performSelectorOnMainThread(&Recorder::record, 2, NO);
  EXPECT_EQ(recorder->values, std::vector<int>{1});
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(recorder->values, (std::vector<int>{1, 2}));
}

TEST(PerformOnMainThread, FromASecondThreadTheCallerWaitsUntilTheMainThreadHasRunIt) {
  NSRef<Recorder *> recorder = NSObject::make<Recorder>();
  std::atomic<bool> returned = false;
  std::vector<int> seenOnReturn;
  std::thread caller([&] {
    recorder->performSelectorOnMainThread(&Recorder::record, 7, YES);
    seenOnReturn = recorder->values;
    returned = true;
    CFRunLoopWakeUp(CFRunLoopGetMain());
  });
  serveMainLoopUntil(returned);
  caller.join();
  EXPECT_EQ(seenOnReturn, std::vector<int>{7});
  EXPECT_EQ(recorder->onMainThread, std::vector<bool>{true});
}

TEST(PerformOnMainThread, WithoutWaitingTheReceiverIsKeptUntilItHasRun) {
  Recorder *unowned = nullptr;
  {
    NSRef<Recorder *> recorder = NSObject::make<Recorder>();
    unowned = recorder.get();
    std::thread caller([&] { recorder->performSelectorOnMainThread(&Recorder::record, 3, NO); });
    caller.join();
    CFRetain(unowned); // looked at below, after the queued call has run
  }
  EXPECT_EQ(CFGetRetainCount(unowned), 2);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(unowned->values, std::vector<int>{3});
  EXPECT_EQ(unowned->onMainThread, std::vector<bool>{true});
  EXPECT_EQ(CFGetRetainCount(unowned), 1);
  CFRelease(unowned);
}

} // namespace
