// The main queue of the dispatch stand-in: blocks run on the main thread only while the main run
// loop runs, in the order they were submitted, and a sync from another thread waits for them.
#include "tests/support/runloop/MainRunLoopHarness.h"

#include <dispatch/dispatch.h>

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFRuntime.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(DispatchMainQueue, BlocksRunInOrderOnTheMainThreadOnlyWhileTheMainRunLoopRuns) {
  ASSERT_TRUE(CFRuntimeIsMainThread());
  std::vector<int> order;
  std::vector<bool> onMainThread;
  auto record = [&](int value) {
    return [&, value] {
      order.push_back(value);
      onMainThread.push_back(CFRuntimeIsMainThread());
    };
  };
  dispatch_async(dispatch_get_main_queue(), record(1));
  std::thread([&] {
    dispatch_async(dispatch_get_main_queue(), record(2));
    dispatch_async(dispatch_get_main_queue(), record(3));
  }).join();
  EXPECT_TRUE(order.empty());
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(onMainThread, std::vector<bool>(3, true));
}

TEST(DispatchMainQueue, ASyncFromTheHostThreadRunsOnTheMainThreadAfterEarlierBlocks) {
  static const char key = 0;
  int mainValue = 7;
  dispatch_queue_set_specific(dispatch_get_main_queue(), &key, &mainValue, nullptr);
  std::vector<int> order;
  void *specificInBlock = nullptr;
  bool syncRanOnMainThread = false;
  std::vector<int> seenWhenSyncReturned;
  tbx_test::RunMainLoopWhileHostRuns([&] {
    EXPECT_EQ(dispatch_get_specific(&key), nullptr);
    dispatch_async(dispatch_get_main_queue(), [&order] { order.push_back(1); });
    dispatch_sync(dispatch_get_main_queue(), [&] {
      order.push_back(2);
      syncRanOnMainThread = CFRuntimeIsMainThread();
      specificInBlock = dispatch_get_specific(&key);
    });
    seenWhenSyncReturned = order;
  });
  EXPECT_EQ(seenWhenSyncReturned, (std::vector<int>{1, 2}));
  EXPECT_TRUE(syncRanOnMainThread);
  EXPECT_EQ(specificInBlock, &mainValue);
  // The main thread counts as running the main queue.
  EXPECT_EQ(dispatch_get_specific(&key), &mainValue);
  dispatch_queue_set_specific(dispatch_get_main_queue(), &key, nullptr, nullptr);
}

} // namespace
