// Tests of the dispatch stand-in: serial order, independence of queues, semaphores and times.
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(DispatchQueue, RunsBlocksOneAtATimeInOrder) {
  dispatch_queue_t queue = dispatch_queue_create("order", DISPATCH_QUEUE_SERIAL);
  std::vector<int> order;
  std::atomic<int> running{0};
  bool overlapped = false;
  for (int index = 0; index < 200; ++index) {
    dispatch_async(queue, [&, index] {
      if (running.fetch_add(1) != 0)
        overlapped = true;
      order.push_back(index);
      running.fetch_sub(1);
    });
  }
  dispatch_sync(queue, [] {});
  dispatch_release(queue);
  ASSERT_EQ(order.size(), 200u);
  for (int index = 0; index < 200; ++index)
    EXPECT_EQ(order[static_cast<size_t>(index)], index);
  EXPECT_FALSE(overlapped);
}

TEST(DispatchQueue, QueuesAreIndependentAndOutliveTheirLastRelease) {
  dispatch_queue_t blocked = dispatch_queue_create("blocked", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_t free = dispatch_queue_create("free", DISPATCH_QUEUE_SERIAL);
  EXPECT_STREQ(dispatch_queue_get_label(blocked), "blocked");
  dispatch_semaphore_t release = dispatch_semaphore_create(0);
  dispatch_semaphore_t ran = dispatch_semaphore_create(0);
  dispatch_async(blocked, [release] { dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER); });
  // The queue is released while its block still waits; the block must still run to its end.
  dispatch_async(blocked, [ran] { dispatch_semaphore_signal(ran); });
  dispatch_release(blocked);
  bool otherRan = false;
  dispatch_sync(free, [&] { otherRan = true; });
  EXPECT_TRUE(otherRan);
  dispatch_semaphore_signal(release);
  EXPECT_EQ(dispatch_semaphore_wait(ran, DISPATCH_TIME_FOREVER), 0);
  dispatch_release(free);
  dispatch_release(release);
  dispatch_release(ran);
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut) {
  EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
  dispatch_semaphore_t semaphore = dispatch_semaphore_create(1);
  EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
  EXPECT_NE(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_NOW), 0);
  EXPECT_NE(
      dispatch_semaphore_wait(semaphore, dispatch_time(DISPATCH_TIME_NOW, 20 * NSEC_PER_MSEC)), 0);
  std::thread signaller([semaphore] { dispatch_semaphore_signal(semaphore); });
  EXPECT_EQ(dispatch_semaphore_wait(semaphore, DISPATCH_TIME_FOREVER), 0);
  signaller.join();
  dispatch_release(semaphore);
}

TEST(DispatchTime, AddsDeltasAndKeepsForever) {
  dispatch_time_t now = dispatch_time(DISPATCH_TIME_NOW, 0);
  EXPECT_NE(now, DISPATCH_TIME_NOW);
  EXPECT_EQ(dispatch_time(now, 5), now + 5);
  EXPECT_EQ(dispatch_time(now, -5), now - 5);
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, 1), DISPATCH_TIME_FOREVER);
  EXPECT_LT(dispatch_time(now, INT64_MAX), DISPATCH_TIME_FOREVER);
}

} // namespace
