// Dispatch times on the host clock: with the test clock, dispatch_after and semaphore time-outs
// fire when a test advances the clock past them, and not before.
#include <dispatch/dispatch.h>
#include <mach/mach_time.h>

#include <CoreFoundation/CFRunLoop.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A fixed start lets expected times be stated exactly: 5 ms later reads 1,000,005,000,000 ns.
constexpr uint64_t kStart = 1000 * NSEC_PER_SEC;

class DispatchHostClock : public ::testing::Test {
protected:
  void SetUp() override { TBXUseTestHostClock(kStart); }
  // Null arguments put the process back on the monotonic clock; otherwise later tests would
  // inherit a clock that stands still.
  void TearDown() override { TBXDriveHostClock(nullptr, nullptr); }
};

TEST_F(DispatchHostClock, TimesCountFromTheTestClock) {
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 0), kStart);
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_NOW, 5 * NSEC_PER_MSEC), kStart + 5 * NSEC_PER_MSEC);
  TBXAdvanceTestHostClock(NSEC_PER_SEC);
  EXPECT_EQ(mach_absolute_time(), kStart + NSEC_PER_SEC);
}

TEST_F(DispatchHostClock, DelayedBlocksReachTheirQueueInDeadlineOrderWhenTheClockPassesThem) {
  dispatch_queue_t queue = dispatch_queue_create("delayed", DISPATCH_QUEUE_SERIAL);
  std::vector<int> ran; // touched on the queue only
  // Reading through the queue waits for blocks already handed to it, so an advance followed by
  // this call sees everything that came due.
  auto ranSoFar = [&] {
    std::vector<int> copy;
    dispatch_sync(queue, [&] { copy = ran; });
    return copy;
  };
  // Submitted as 500, 200, 900, so running in submission order would be told apart from running in
  // deadline order.
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 500 * NSEC_PER_MSEC), queue,
                 [&ran] { ran.push_back(500); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 200 * NSEC_PER_MSEC), queue,
                 [&ran] { ran.push_back(200); });
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 900 * NSEC_PER_MSEC), queue,
                 [&ran] { ran.push_back(900); });

  TBXAdvanceTestHostClock(199 * NSEC_PER_MSEC);
  EXPECT_TRUE(ranSoFar().empty());
  TBXAdvanceTestHostClock(NSEC_PER_MSEC);
  EXPECT_EQ(ranSoFar(), std::vector<int>{200});
  // The clock now stands at 500 ms less one nanosecond, just short of the second deadline.
  TBXAdvanceTestHostClock(300 * NSEC_PER_MSEC - 1);
  EXPECT_EQ(ranSoFar(), std::vector<int>{200});
  // This jump passes 500 and 900 together; they must still run in deadline order.
  TBXAdvanceTestHostClock(NSEC_PER_SEC);
  EXPECT_EQ(ranSoFar(), (std::vector<int>{200, 500, 900}));
  dispatch_release(queue);
}

TEST_F(DispatchHostClock, ADelayedBlockForTheMainQueueWaitsThereForTheMainRunLoop) {
  bool ran = false;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC), dispatch_get_main_queue(),
                 [&ran] { ran = true; });
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_FALSE(ran);
  // Reaching the deadline only moves the block to the main queue; the run loop pass below runs it.
  TBXAdvanceTestHostClock(NSEC_PER_SEC);
  EXPECT_FALSE(ran);
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
  EXPECT_TRUE(ran);
}

TEST_F(DispatchHostClock, SemaphoreTimeOutsFollowTheClockAndSignalsStillEndTheWait) {
  dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
  EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);

  // Fixed before the thread starts, so the deadline does not depend on when the waiter gets going.
  const dispatch_time_t deadline = dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC);
  // Atomic because it is read while the waiter runs; result is plain and is read only after a
  // join.
  std::atomic<bool> returned = false;
  long result = 0;
  std::thread waiter([&] {
    result = dispatch_semaphore_wait(semaphore, deadline);
    returned = true;
  });
  // Each advance returns once the waiter has looked at the new time and gone back to waiting.
  TBXAdvanceTestHostClock(NSEC_PER_SEC / 2);
  EXPECT_FALSE(returned);
  // One nanosecond short of the deadline, which the advance by 1 then reaches.
  TBXAdvanceTestHostClock(NSEC_PER_SEC / 2 - 1);
  EXPECT_FALSE(returned);
  TBXAdvanceTestHostClock(1);
  waiter.join();
  EXPECT_NE(result, 0);

  // The signal may come before or after the wait begins, since the semaphore keeps the count. The
  // clock is not moved, so only the signal can end this wait.
  std::thread signalled([&] {
    result = dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, NSEC_PER_SEC));
  });
  dispatch_semaphore_signal(semaphore);
  signalled.join();
  EXPECT_EQ(result, 0);
  dispatch_release(semaphore);
}

TEST_F(DispatchHostClock, GoingBackToTheMonotonicClockWakesWaitsOnTheTestClock) {
  dispatch_semaphore_t semaphore = dispatch_semaphore_create(0);
  // Now on the monotonic clock: far ahead of a test clock started at 1.
  TBXDriveHostClock(nullptr, nullptr);
  const dispatch_time_t deadline = dispatch_time(DISPATCH_TIME_NOW, 0);
  TBXUseTestHostClock(1);
  long result = 0;
  // On the test clock the deadline is far away and nobody signals, so the wait cannot end by
  // itself.
  std::thread waiter([&] { result = dispatch_semaphore_wait(semaphore, deadline); });
  // On the monotonic clock the deadline has already passed. The waiter has to notice the change,
  // or the join would never return.
  TBXDriveHostClock(nullptr, nullptr);
  waiter.join();
  EXPECT_NE(result, 0);
  dispatch_release(semaphore);
}

} // namespace
