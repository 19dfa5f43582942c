// The dispatch perform queue: blocks run on its own dispatch queue, which knows its owner; a
// waiting add on a queue that the caller runs in, or that waits on the caller, runs inline.
#include "views/queues/PTGCDPerformQueue.h"

#include <dispatch/dispatch.h>
#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Drives dispatch-backed serial queues from the test thread and records what the blocks saw in
// locals captured by reference. Since those locals have no lock, a test reads them only after a
// waiting add or a semaphore has shown that the writing block is done. Ownership is looked up from
// inside blocks through currentQueue(): on the queue itself, on a plain dispatch queue and after
// the owner has gone. The delay test swaps in a test clock, so its time moves only when the test
// advances it.
NSRef<PTGCDPerformQueue *> makeQueue(CFStringRef label) {
  return NSObject::make<PTGCDPerformQueue>(label, DISPATCH_QUEUE_SERIAL);
}

TEST(GCDPerformQueue, BlocksRunOnItsDispatchQueueWhereItIsCurrentAndNowhereElse) {
  NSRef<PTGCDPerformQueue *> queue = makeQueue(CFSTR("gcd"));
  EXPECT_STREQ(dispatch_queue_get_label(queue->gcdQueue()), "gcd");
  EXPECT_FALSE(queue->isCurrent());
  EXPECT_FALSE(PTGCDPerformQueue::currentQueue());
  std::vector<int> order;
  PTGCDPerformQueue *currentInside = nullptr;
  bool isCurrentInside = false;
  queue->addBlock([&order] { order.push_back(1); });
  queue->addBlock([&order] { order.push_back(2); });
  // The waiting add doubles as a barrier: the queue is serial, so 1 and 2 have finished before 3
  // starts, and order can be read once the call returns.
  queue->addThenWaitUntilDone(YES, [&] {
    order.push_back(3);
    currentInside = PTGCDPerformQueue::currentQueue().get();
    isCurrentInside = queue->isCurrent();
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(currentInside, queue.get());
  EXPECT_TRUE(isCurrentInside);
  // A plain dispatch queue is no perform queue.
  dispatch_queue_t plain = dispatch_queue_create("plain", DISPATCH_QUEUE_SERIAL);
  // Starts as true so that the check fails if the block never writes its answer.
  bool foundOnPlain = true;
  dispatch_sync(plain,
                [&] { foundOnPlain = static_cast<bool>(PTGCDPerformQueue::currentQueue()); });
  EXPECT_FALSE(foundOnPlain);
  dispatch_release(plain);
}

TEST(GCDPerformQueue, AQueueWaitingOnItselfRunsTheBlockInline) {
  NSRef<PTGCDPerformQueue *> queue = makeQueue(CFSTR("self"));
  std::vector<int> order;
  queue->addThenWaitUntilDone(YES, [&] {
    order.push_back(1);
    // This block occupies the serial queue, so handing the new block to dispatch and waiting for
    // it would deadlock. Running it inline puts 2 and 3 between 1 and 4.
    queue->addThenWaitUntilDone(YES, [&order] { order.push_back(2); });
    queue->invokeIfCurrentOrAddThenWaitUntilDone(YES, [&order] { order.push_back(3); });
    order.push_back(4);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(GCDPerformQueue, TwoQueuesWaitingOnEachOtherThroughTheChainRunInlineWithoutDeadlock) {
  NSRef<PTGCDPerformQueue *> first = makeQueue(CFSTR("first"));
  NSRef<PTGCDPerformQueue *> second = makeQueue(CFSTR("second"));
  std::vector<int> order;
  PTGCDPerformQueue *currentInInnermost = nullptr;
  first->addThenWaitUntilDone(YES, [&] {
    second->addThenWaitUntilDone(YES, [&] {
      // The first queue is blocked until this block on the second returns, so a block dispatched
      // to it here could never start. Run inline, the innermost block finishes before either outer
      // one resumes, which gives 1, 2, 3.
      first->addThenWaitUntilDone(YES, [&] {
        order.push_back(1);
        currentInInnermost = PTGCDPerformQueue::currentQueue().get();
      });
      order.push_back(2);
    });
    order.push_back(3);
  });
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  // Run inline, the block runs where the caller is: on the second queue.
  EXPECT_EQ(currentInInnermost, second.get());
  // Once they returned, neither waits on the other: a plain waiting add goes through dispatch.
  bool ran = false;
  second->addThenWaitUntilDone(YES, [&ran] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(GCDPerformQueue, BlocksStillQueuedWhenTheQueueGoesFindNoOwner) {
  dispatch_semaphore_t gate = dispatch_semaphore_create(0);
  dispatch_semaphore_t done = dispatch_semaphore_create(0);
  bool foundOwner = true;
  {
    NSRef<PTGCDPerformQueue *> queue = makeQueue(CFSTR("going"));
    // Holds the serial queue at its first block, so that the second is still pending when the
    // scope ends and the test's reference to the owner is dropped.
    queue->addBlock([gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
    queue->addBlock([&foundOwner, done] {
      foundOwner = static_cast<bool>(PTGCDPerformQueue::currentQueue());
      dispatch_semaphore_signal(done);
    });
  }
  dispatch_semaphore_signal(gate);
  // The flag is written on the dispatch queue and may be read only after this wait.
  dispatch_semaphore_wait(done, DISPATCH_TIME_FOREVER);
  EXPECT_FALSE(foundOwner);
  dispatch_release(gate);
  dispatch_release(done);
}

TEST(GCDPerformQueue, ADelayedBlockRunsWhenTheTestClockPassesItsDelay) {
  TBXUseTestHostClock(1000 * 1000000000ull);
  NSRef<PTGCDPerformQueue *> queue = makeQueue(CFSTR("delayed"));
  bool ran = false;
  queue->addAfterDelay(0.5, [&ran] { ran = true; });
  // The delay of 0.5 s is 500000000 ns, so this stops one nanosecond short of it.
  TBXAdvanceTestHostClock(499999999);
  bool ranEarly = true;
  // Reading the flag from a block on the same serial queue keeps the read from racing with the
  // delayed block, which would write it there.
  queue->addThenWaitUntilDone(YES, [&] { ranEarly = ran; });
  TBXAdvanceTestHostClock(1);
  bool ranOnTime = false;
  queue->addThenWaitUntilDone(YES, [&] { ranOnTime = ran; });
  TBXDriveHostClock(nullptr, nullptr);
  EXPECT_FALSE(ranEarly);
  EXPECT_TRUE(ranOnTime);
}

} // namespace
