// The serial perform queue: passes scheduled on the target thread's run loop (one for a burst of
// adds, several under a stride), commits, delayed adds on the test clock, adds and commits made
// from inside a pass, a target thread that has ended, and what a destroyed queue leaves behind.
#include "QueueTestSupport.h"
#include "tests/support/runloop/RunLoopThread.h"

#include <mach/mach_time.h>

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

using queue_test::CountingSerialQueue;
using queue_test::turnMainRunLoop;

// Checks when a serial queue performs its blocks, using a subclass that counts the passes it
// schedules. With the two options combined here, an add is enough and a turn of the main run loop
// performs it; with kDrivenByRunLoop alone, blocks must be committed before a turn performs them;
// with kPerformAtCommit, the commit itself performs them. Pass counts are read both before and
// after a turn, since a pass that leaves blocks behind schedules the next one. Blocks write to
// plain locals, which the tests read once the pass or the writing thread is done.
constexpr NSUInteger kRunLoopQueue =
    PTSerialPerformQueue::kPerformAllQueued | PTSerialPerformQueue::kDrivenByRunLoop;

// The default stride is the largest NSUInteger, so a pass is not split up unless a test asks for
// it.
NSRef<CountingSerialQueue *> makeMainThreadQueue(NSUInteger options,
                                                 NSUInteger stride = NSUIntegerMax) {
  return NSObject::make<CountingSerialQueue>(CFSTR("test"), NSThread::mainThread().get(), options,
                                             stride);
}

TEST(SerialPerformQueuePasses, AddsToAnEmptyRunLoopQueueScheduleOnePassThatRunsThemAll) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(kRunLoopQueue);
  std::vector<int> order;
  queue->addBlock([&order] { order.push_back(1); });
  queue->addBlock([&order] { order.push_back(2); });
  // The first add finds the queue empty and schedules the pass; the second finds a block already
  // waiting and relies on that same pass.
  EXPECT_EQ(queue->passesScheduled.load(), 1);
  EXPECT_TRUE(order.empty());
  turnMainRunLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  // The queue is empty again: the next add schedules the next pass.
  queue->addBlock([&order] { order.push_back(3); });
  EXPECT_EQ(queue->passesScheduled.load(), 2);
}

TEST(SerialPerformQueuePasses, TenThousandAddsFromFourThreadsScheduleOnePassAndRunOnceInOrder) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(kRunLoopQueue);
  constexpr int kProducers = 4;
  constexpr int kEach = 2500;
  std::vector<std::pair<int, int>> performed; // (producer, index), written on the main thread
  std::vector<std::thread> producers;
  for (int producer = 0; producer < kProducers; ++producer)
    producers.emplace_back([&, producer] {
      for (int index = 0; index < kEach; ++index)
        queue->addBlock([&performed, producer, index] { performed.emplace_back(producer, index); });
    });
  for (std::thread &producer : producers)
    producer.join();
  // Read after the joins and before the loop turns: the first of the 10000 adds scheduled the
  // pass, and the other 9999 found the queue occupied.
  EXPECT_EQ(queue->passesScheduled.load(), 1);
  turnMainRunLoop();
  ASSERT_EQ(performed.size(), static_cast<size_t>(kProducers * kEach));
  // Holds the index expected next from each producer. Blocks of different producers may interleave
  // freely, but those of one producer must come as 0, 1, 2 and so on, so a skipped or repeated
  // block fails at the first mismatch.
  std::vector<int> next(kProducers, 0);
  for (const auto &[producer, index] : performed)
    ASSERT_EQ(index, next[static_cast<size_t>(producer)]++) << "producer " << producer;
  EXPECT_EQ(next, std::vector<int>(kProducers, kEach));
}

// A pass performs at most two blocks and schedules another while some remain: 5 blocks leave 3,
// then 1, then 0. Three passes are scheduled in all, one by the first add and two by passes that
// left blocks behind. The fourth turn shows that an emptied queue asks for no more.
TEST(SerialPerformQueuePasses, AStrideOfTwoWorksThroughFiveBlocksInPassesOfTwoTwoAndOne) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(kRunLoopQueue, 2);
  int performed = 0;
  for (int block = 0; block < 5; ++block)
    queue->addBlock([&performed] { ++performed; });
  std::vector<int> afterEachTurn;
  for (int turn = 0; turn < 4; ++turn) {
    turnMainRunLoop();
    afterEachTurn.push_back(performed);
  }
  EXPECT_EQ(afterEachTurn, (std::vector<int>{2, 4, 5, 5}));
  EXPECT_EQ(queue->passesScheduled.load(), 3);
}

// Adds alone schedule nothing here. The count is 0 after two adds, 1 after the first commit, 2
// once the pass leaves the uncommitted third block behind, and 3 after the commit that covers that
// block.
TEST(SerialPerformQueuePasses, ARunLoopQueuePerformingCommittedBlocksSchedulesAPassPerNewCommit) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(PTSerialPerformQueue::kDrivenByRunLoop);
  std::vector<int> order;
  queue->addBlock([&order] { order.push_back(1); });
  queue->addBlock([&order] { order.push_back(2); });
  EXPECT_EQ(queue->passesScheduled.load(), 0);
  queue->commit();
  EXPECT_EQ(queue->passesScheduled.load(), 1);
  queue->addBlock([&order] { order.push_back(3); });
  turnMainRunLoop();
  // Only what was committed; a block left over asks for another pass, which performs nothing
  // until the third block is committed too.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_EQ(queue->passesScheduled.load(), 2);
  turnMainRunLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  queue->commit();
  queue->commit(); // nothing new: no further pass
  EXPECT_EQ(queue->passesScheduled.load(), 3);
  turnMainRunLoop();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// With no target thread there is no run loop to schedule on, so both blocks stay queued through
// the commit and the turn until some thread performs the pass itself.
TEST(SerialPerformQueuePasses,
     WithoutATargetThreadTheRunLoopOptionIsClearedAndCommitsScheduleNothing) {
  NSRef<CountingSerialQueue *> queue = NSObject::make<CountingSerialQueue>(
      CFSTR("unbound"), nullptr, PTSerialPerformQueue::kDrivenByRunLoop, NSUIntegerMax);
  int performed = 0;
  queue->addBlock([&performed] { ++performed; });
  queue->addBlock([&performed] { ++performed; });
  queue->commit();
  turnMainRunLoop();
  EXPECT_EQ(queue->passesScheduled.load(), 0);
  EXPECT_EQ(performed, 0);
  // A pass asked for by hand runs on the caller, whichever thread it is.
  std::thread([&queue] { queue->performCommittedOperations(); }).join();
  EXPECT_EQ(performed, 2);
}

TEST(SerialPerformQueueCommit, PerformsEverythingQueuedOnTheTargetThreadAndWaits) {
  NSRef<NSThread *> worker;
  // The thread object can be had only from inside the new thread. The queue is built from it in
  // the next statement, so the constructor must not return before this callback has run.
  tbx_test::RunLoopThread serving([&worker] { worker = NSThread::currentThread(); });
  NSRef<CountingSerialQueue *> queue = NSObject::make<CountingSerialQueue>(
      CFSTR("worker"), worker.get(), PTSerialPerformQueue::kPerformAtCommit, NSUIntegerMax);
  std::vector<NSThread *> ranOn;
  for (int block = 0; block < 3; ++block)
    queue->addBlock([&ranOn] { ranOn.push_back(NSThread::currentThread().get()); });
  EXPECT_TRUE(ranOn.empty());
  queue->commit();
  // The commit waited for the worker, so the vector it filled can be read here without a lock.
  EXPECT_EQ(ranOn, std::vector<NSThread *>(3, worker.get()));
  // Performing at commit does not go through schedulePerformOps(), so the count stays at zero.
  EXPECT_EQ(queue->passesScheduled.load(), 0);
}

TEST(SerialPerformQueueCommit, ATargetThreadThatHasEndedLeavesThePassToTheCaller) {
  NSRef<CountingSerialQueue *> queue;
  // The queue is made on the very thread it targets, and the join makes sure that this thread has
  // ended before a block is added.
  std::thread([&queue] {
    queue =
        NSObject::make<CountingSerialQueue>(CFSTR("ended"), NSThread::currentThread().get(),
                                            PTSerialPerformQueue::kPerformAtCommit, NSUIntegerMax);
  }).join();
  bool ranOnCaller = false;
  queue->addBlock([&ranOnCaller] { ranOnCaller = NSObject::isMainThread(); });
  queue->commit();
  EXPECT_TRUE(ranOnCaller);
  bool waitedRanOnCaller = false;
  // A waiting add needs the same fallback as the commit: waiting for a thread that has ended would
  // never return.
  queue->addThenWaitUntilDone(YES, [&] { waitedRanOnCaller = NSObject::isMainThread(); });
  EXPECT_TRUE(waitedRanOnCaller);
}

// The outer commit covers "first" and "second". While "first" runs, the inner add and commit only
// leave "queued inside" in the queue, but the waiting add performs its own block at once, ahead of
// that older one. The pass then goes on to "second", and the last commit reaches "queued inside".
TEST(SerialPerformQueueInsideAPass, AWaitingAddRunsItsBlockAndEarlierOnesWaitForTheNextCommit) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(PTSerialPerformQueue::kPerformAtCommit);
  std::vector<std::string> order;
  queue->addBlock([&] {
    order.push_back("first");
    queue->addBlock([&order] { order.push_back("queued inside"); });
    queue->commit(); // a pass is running further up: nothing is performed
    queue->addThenWaitUntilDone(YES, [&order] { order.push_back("waited inside"); });
    order.push_back("first, after the waiting add");
  });
  queue->addBlock([&order] { order.push_back("second"); });
  queue->commit();
  EXPECT_EQ(order, (std::vector<std::string>{"first", "waited inside",
                                             "first, after the waiting add", "second"}));
  queue->commit();
  EXPECT_EQ(order.back(), "queued inside");
  // Four entries from the first pass and one from the second: the size shows that no block ran
  // twice.
  EXPECT_EQ(order.size(), 5u);
}

class SerialPerformQueueDelay : public ::testing::Test {
protected:
  // Starts the clock at 1000 s, counted in nanoseconds, so that a delay runs out only when a test
  // advances the clock.
  void SetUp() override { TBXUseTestHostClock(1000 * 1000000000ull); }
  void TearDown() override { TBXDriveHostClock(nullptr, nullptr); }
};

TEST_F(SerialPerformQueueDelay, ADelayedAddLandsWhenTheClockPassesItThenWaitsForACommit) {
  NSRef<PTPerformQueue *> queue = PTPerformQueue::nativeUIQueue();
  bool ran = false;
  queue->addAfterDelay(0.5, [&ran] { ran = true; });
  TBXAdvanceTestHostClock(499999999);
  // At 499999999 of 500000000 ns the block has not landed yet, so this commit has nothing to
  // perform.
  queue->commit();
  EXPECT_FALSE(ran);
  TBXAdvanceTestHostClock(1);
  // Landing only queues the block. A turn of the loop does not perform it, because this queue
  // waits for a commit.
  turnMainRunLoop();
  EXPECT_FALSE(ran);
  queue->commit();
  EXPECT_TRUE(ran);
}

TEST_F(SerialPerformQueueDelay, ALandingInAnEmptyRunLoopQueueSchedulesItsPass) {
  NSRef<CountingSerialQueue *> queue = makeMainThreadQueue(kRunLoopQueue);
  bool ran = false;
  queue->addAfterDelay(0.25, [&ran] { ran = true; });
  // 0.25 s is 250000000 ns: reaching the delay exactly is enough for the block to land.
  TBXAdvanceTestHostClock(250000000);
  queue->commit(); // serialised behind the landing
  // The landing counts as an add to an empty queue and so schedules a pass, just as a direct add
  // would.
  EXPECT_EQ(queue->passesScheduled.load(), 1);
  EXPECT_FALSE(ran);
  turnMainRunLoop();
  EXPECT_TRUE(ran);
}

// Counts the tokens alive. A block that captures one keeps it alive, so the count tells whether
// the queue still holds its blocks.
int liveTokens = 0;
struct Token : NSObject {
  Token() { ++liveTokens; }
  ~Token() override { --liveTokens; }
};

// The scope ends without a commit. The count falls from 3 to 0 because the queue lets go of its
// closures, and the flag stays false because none of them was called.
TEST(SerialPerformQueueLifetime, ADestroyedQueueReleasesItsBlocksWithoutRunningThem) {
  bool ran = false;
  {
    NSRef<CountingSerialQueue *> queue =
        makeMainThreadQueue(PTSerialPerformQueue::kPerformAtCommit);
    for (int block = 0; block < 3; ++block)
      queue->addBlock([token = NSObject::make<Token>(), &ran] { ran = true; });
    EXPECT_EQ(liveTokens, 3);
  }
  EXPECT_EQ(liveTokens, 0);
  EXPECT_FALSE(ran);
}

} // namespace
