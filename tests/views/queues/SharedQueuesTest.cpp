// The library's shared queues with the main thread serving its run loop and a second thread
// playing the host: the native UI queue waits for the host's commit, a waiting add flushes what
// came before it, and each queue is current exactly where its blocks may run at once.
#include "QueueTestSupport.h"
#include "tests/support/runloop/MainRunLoopHarness.h"

#include "views/queues/PTGCDPerformQueue.h"
#include "views/queues/PTPerformQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Exercises the two library-wide queues, native UI and creation, from the main thread, from a host
// thread and from inside each other's passes. The collector here notes the value and thread of
// each block it hands out; it has no lock, so it is read only while nothing can be running or
// after a call that waited. Host steps run inside RunMainLoopWhileHostRuns(), and the checks
// follow once it has returned. As the queues outlive a single test, every block added to them is
// also performed before its test ends.
struct Performed {
  std::vector<int> order;
  std::vector<bool> onMainThread;
  // The block keeps a pointer to this object, which must therefore stay alive and in place until
  // the block has run.
  std::function<void()> block(int value) {
    return [this, value] {
      order.push_back(value);
      onMainThread.push_back(NSObject::isMainThread());
    };
  }
};

TEST(NativeUIQueue, BlocksWaitForTheHostsCommitWhichRunsThemOnTheMainThreadInOrder) {
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  Performed performed;
  // The -1 makes the emptiness check fail unless the host steps really replaced the contents.
  std::vector<int> beforeCommit{-1};
  std::vector<int> whenCommitReturned;
  tbx_test::RunMainLoopWhileHostRuns([&] {
    for (int value = 1; value <= 3; ++value)
      queue->addBlock(performed.block(value));
    // The blocks run on the main thread only, and only once committed: nothing writes yet.
    beforeCommit = performed.order;
    queue->commit();
    // Copied as soon as the commit returns, so the check proves that the commit waited, not merely
    // that the blocks ran at some later time.
    whenCommitReturned = performed.order;
  });
  EXPECT_TRUE(beforeCommit.empty());
  EXPECT_EQ(whenCommitReturned, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(performed.onMainThread, std::vector<bool>(3, true));
}

TEST(NativeUIQueue, AWaitingAddFromTheHostRunsEveryEarlierBlockThenItsOwnBeforeItReturns) {
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  Performed performed;
  std::vector<int> whenAddReturned;
  tbx_test::RunMainLoopWhileHostRuns([&] {
    queue->addBlock(performed.block(1));
    queue->addBlock(performed.block(2));
    // No commit is made here: waiting for 3 also flushes 1 and 2, which were added without
    // waiting.
    queue->addThenWaitUntilDone(YES, performed.block(3));
    whenAddReturned = performed.order;
  });
  EXPECT_EQ(whenAddReturned, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(performed.onMainThread, std::vector<bool>(3, true));
}

TEST(SharedQueues, OnTheMainThreadOutsideAPassBothRunAWaitedBlockInline) {
  for (NSRef<PTPerformQueue *> queue :
       {PTPerformQueue::nativeUIQueue(), PTPerformQueue::nativeUICreationQueue()}) {
    bool ran = false;
    // Neither queue has a pass running and the caller is on the main thread, so both count as
    // current and the block is called directly.
    queue->invokeIfCurrentOrAddThenWaitUntilDone(YES, [&ran] { ran = true; });
    EXPECT_TRUE(ran);
  }
}

// The native pass occupies the main thread and the creation queue is not current inside it, so the
// waited block must run as a nested creation pass before the native block can go on. Being current
// moves with it: inside the nested block the creation queue is current and the native one is not.
TEST(SharedQueues, InsideANativeUIPassTheCreationQueuePerformsAWaitedBlockAtOnce) {
  NSRef<PTPerformQueue *> native = PTPerformQueue::nativeUIQueue();
  NSRef<PTPerformQueue *> creation = PTPerformQueue::nativeUICreationQueue();
  // Each flag starts at the value its check rejects, so a block that never runs fails the test.
  bool creationWasCurrent = true;
  bool ranBeforeReturn = false;
  bool nativeCurrentInCreationBlock = true;
  bool creationCurrentInItsBlock = false;
  native->addBlock([&] {
    creationWasCurrent = creation->isCurrent();
    bool ran = false;
    creation->invokeIfCurrentOrAddThenWaitUntilDone(YES, [&] {
      ran = true;
      nativeCurrentInCreationBlock = native->isCurrent();
      creationCurrentInItsBlock = creation->isCurrent();
    });
    // Copied after the inner call returned, which shows that the call waited and not just that its
    // block ran eventually.
    ranBeforeReturn = ran;
  });
  native->commit();
  EXPECT_FALSE(creationWasCurrent);
  EXPECT_TRUE(ranBeforeReturn);
  EXPECT_FALSE(nativeCurrentInCreationBlock);
  EXPECT_TRUE(creationCurrentInItsBlock);
}

TEST(SharedQueues, IsCurrentWhereTheirBlocksMayRunAtOnce) {
  NSRef<PTPerformQueue *> native = PTPerformQueue::nativeUIQueue();
  NSRef<PTPerformQueue *> creation = PTPerformQueue::nativeUICreationQueue();
  // A queue with no target thread serves as the control: it is expected to be current in none of
  // the four places.
  NSRef<PTSerialPerformQueue *> unbound =
      NSObject::make<queue_test::CountingSerialQueue>(CFSTR("unbound"), nullptr, 0, NSUIntegerMax);
  struct Row {
    const char *where;
    bool native, creation, unbound;
  };
  std::vector<Row> seen;
  // Rows are appended in call order, so the calls below must keep the order of the expected table.
  // The vector needs no lock because each call has finished before the next one starts, the last
  // of them through the join.
  auto look = [&](const char *where) {
    seen.push_back({where, static_cast<bool>(native->isCurrent()),
                    static_cast<bool>(creation->isCurrent()),
                    static_cast<bool>(unbound->isCurrent())});
  };
  look("main thread, outside a pass");
  native->addBlock([&] { look("inside a native UI pass"); });
  native->commit();
  creation->addThenWaitUntilDone(YES, [&] { look("inside a creation pass"); });
  std::thread([&] { look("background thread"); }).join();

  // With no pass running, the main thread is current for both shared queues. During a pass, only
  // the queue performing it is current, even though the thread is the same.
  const std::vector<Row> expected = {
      {"main thread, outside a pass", true, true, false},
      {"inside a native UI pass", true, false, false},
      {"inside a creation pass", false, true, false},
      {"background thread", false, false, false},
  };
  // Stops the test on a length mismatch, because the loop indexes both vectors by the same row.
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t row = 0; row < expected.size(); ++row) {
    SCOPED_TRACE(expected[row].where);
    EXPECT_STREQ(seen[row].where, expected[row].where);
    EXPECT_EQ(seen[row].native, expected[row].native);
    EXPECT_EQ(seen[row].creation, expected[row].creation);
    EXPECT_EQ(seen[row].unbound, expected[row].unbound);
  }
}

TEST(SharedQueues, TheRenderQueueIsTheNativeUIQueueWhateverWasSet) {
  NSRef<PTPerformQueue *> other =
      NSObject::make<queue_test::CountingSerialQueue>(CFSTR("other"), nullptr, 0, NSUIntegerMax);
  // The getter is compared with the native queue right after this call, so the setter has no
  // effect on what it returns.
  PTPerformQueue::setRenderQueue(other.get());
  EXPECT_EQ(PTPerformQueue::renderQueue().get(), PTPerformQueue::nativeUIQueue().get());
  // The timer provider installs its sources on the main queue unless this is a dispatch queue.
  EXPECT_EQ(dynamic_cast<PTGCDPerformQueue *>(PTPerformQueue::renderQueue().get()), nullptr);
  EXPECT_EQ(PTPerformQueue::nativeUIQueue().get(), PTPerformQueue::nativeUIQueue().get());
  EXPECT_NE(PTPerformQueue::nativeUIQueue().get(), PTPerformQueue::nativeUICreationQueue().get());
}

TEST(SharedQueues, TheCreationQueueMadeFirstOnTheHostThreadAttachesToTheMainRunLoop) {
  bool ranOnMainThread = false;
  tbx_test::RunMainLoopWhileHostRuns([&] {
    // Asking for the queue away from the main thread must not tie it to the asking thread: the
    // waited block still has to run on the main one.
    NSRef<PTPerformQueue *> creation = PTPerformQueue::nativeUICreationQueue();
    creation->addThenWaitUntilDone(YES, [&] { ranOnMainThread = NSObject::isMainThread(); });
  });
  EXPECT_TRUE(ranOnMainThread);
  // Its passes come from the main run loop.
  bool ran = false;
  PTPerformQueue::nativeUICreationQueue()->addBlock([&ran] { ran = true; });
  // Although the caller is on the main thread, a plain add only queues the block; the next turn
  // performs it with no commit, unlike on the native UI queue.
  EXPECT_FALSE(ran);
  queue_test::turnMainRunLoop();
  EXPECT_TRUE(ran);
}

} // namespace
