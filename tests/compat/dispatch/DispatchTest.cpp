// Tests of the dispatch stand-in: serial order, independence of queues, turns of dispatch_sync,
// one-time initialisation, queue-specific values, semaphores and times.
#include <dispatch/dispatch.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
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
    // The atomic detects overlap: fetch_add returns the earlier count, which is nonzero only if
    // another block is between its add and its subtract. The vector and the flag are plain because
    // the serial queue alone protects them.
    dispatch_async(queue, [&, index] {
      if (running.fetch_add(1) != 0)
        overlapped = true;
      order.push_back(index);
      running.fetch_sub(1);
    });
  }
  // An empty turn queued last returns only after the 200 blocks before it, which hold references
  // to these locals.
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
  // Keeps this queue occupied until the test signals, so the other queue's progress is seen while
  // this one is stuck.
  dispatch_async(blocked, [release] { dispatch_semaphore_wait(release, DISPATCH_TIME_FOREVER); });
  // The queue is released while its block still waits; the block must still run to its end.
  dispatch_async(blocked, [ran] { dispatch_semaphore_signal(ran); });
  dispatch_release(blocked);
  bool otherRan = false;
  // Would hang if a blocked queue held up the others, because the signal that frees it comes only
  // afterwards.
  dispatch_sync(free, [&] { otherRan = true; });
  EXPECT_TRUE(otherRan);
  dispatch_semaphore_signal(release);
  // The signal comes from the second block on the queue, so by now the first has finished waiting
  // and both semaphores can be released.
  EXPECT_EQ(dispatch_semaphore_wait(ran, DISPATCH_TIME_FOREVER), 0);
  dispatch_release(free);
  dispatch_release(release);
  dispatch_release(ran);
}

TEST(DispatchSemaphore, CountsSignalsAndTimesOut) {
  // A negative starting count is refused with null.
  EXPECT_EQ(dispatch_semaphore_create(-1), nullptr);
  dispatch_semaphore_t semaphore = dispatch_semaphore_create(1);
  // Takes the single initial count; the next two waits find zero and time out, at once and after
  // 20 ms.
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
  // A time made from now is an absolute clock reading, not the DISPATCH_TIME_NOW marker itself.
  EXPECT_NE(now, DISPATCH_TIME_NOW);
  EXPECT_EQ(dispatch_time(now, 5), now + 5);
  EXPECT_EQ(dispatch_time(now, -5), now - 5);
  EXPECT_EQ(dispatch_time(DISPATCH_TIME_FOREVER, 1), DISPATCH_TIME_FOREVER);
  // Even the largest delta must leave a finite time, since a result equal to forever would turn a
  // long time-out into an endless wait.
  EXPECT_LT(dispatch_time(now, INT64_MAX), DISPATCH_TIME_FOREVER);
}

TEST(DispatchSync, RunsOnTheCallingThreadAfterTheBlocksQueuedBeforeIt) {
  dispatch_queue_t queue = dispatch_queue_create("turns", DISPATCH_QUEUE_SERIAL);
  dispatch_semaphore_t gate = dispatch_semaphore_create(0);
  std::vector<int> order;
  // Holds the queue until the gate opens, so that blocks can pile up ahead of the sync.
  dispatch_async(queue, [gate] { dispatch_semaphore_wait(gate, DISPATCH_TIME_FOREVER); });
  dispatch_async(queue, [&order] { order.push_back(1); });
  std::thread::id ranOn;
  // The gate is opened from another thread because this one is about to block in dispatch_sync.
  std::thread opener([gate] { dispatch_semaphore_signal(gate); });
  // The turn waits for the gate and for block 1, then runs here on the caller's thread, as the
  // recorded id confirms.
  dispatch_sync(queue, [&] {
    order.push_back(2);
    ranOn = std::this_thread::get_id();
  });
  opener.join();
  // Blocks queued while the turn ran run after it, on a thread of the queue.
  dispatch_async(queue, [&order] { order.push_back(3); });
  dispatch_sync(queue, [] {});
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  dispatch_release(queue);
  dispatch_release(gate);
}

TEST(DispatchSync, CallersFromManyThreadsEachGetOneTurnInOrderWithTheQueuedBlocks) {
  dispatch_queue_t queue = dispatch_queue_create("many", DISPATCH_QUEUE_SERIAL);
  int counter = 0; // guarded by the queue alone
  std::vector<std::thread> callers;
  for (int thread = 0; thread < 8; ++thread)
    callers.emplace_back([queue, &counter] {
      for (int round = 0; round < 100; ++round) {
        dispatch_async(queue, [&counter] { ++counter; });
        // Waits for this thread's async block as well, which was queued just before it. The bare
        // counter would lose increments if two turns ever overlapped.
        dispatch_sync(queue, [&counter] { ++counter; });
      }
    });
  for (std::thread &caller : callers)
    caller.join();
  dispatch_sync(queue, [] {});
  // Eight threads, 100 rounds and two increments a round make 1600.
  EXPECT_EQ(counter, 8 * 100 * 2);
  dispatch_release(queue);
}

TEST(DispatchOnce, RunsOnceUnderEightRacingThreadsAndEveryCallerSeesItsWork) {
  // The predicate must start at zero and have static storage, as dispatch_once requires.
  static dispatch_once_t predicate = 0;
  std::atomic<int> runs{0};
  // Plain on purpose: the callers rely on dispatch_once alone to make the write visible to them.
  int value = 0;
  // Lines up all eight threads so that they reach dispatch_once close together.
  std::latch start(8);
  // The -1 tells a slot never written from a 0, which would mean a caller returned before the
  // block had set 42. Each thread writes only its own slot, so no lock is needed.
  std::vector<int> seen(8, -1);
  std::vector<std::thread> threads;
  for (int index = 0; index < 8; ++index)
    threads.emplace_back([&, index] {
      start.arrive_and_wait();
      dispatch_once(&predicate, [&] {
        runs.fetch_add(1);
        // Long enough that the other threads arrive while it runs.
        for (int step = 0; step < 1000; ++step)
          std::this_thread::yield();
        value = 42;
      });
      seen[static_cast<size_t>(index)] = value;
    });
  for (std::thread &thread : threads)
    thread.join();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(seen, std::vector<int>(8, 42));
  dispatch_once(&predicate, [&] { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 1);
}

int destroyedContexts = 0;
// Only counts and never frees, since the contexts in the test are ints on its stack.
void countDestroyed(void *) {
  ++destroyedContexts;
}

TEST(DispatchSpecific, ValuesAreFoundInsideTheirQueueOnlyAndTheInnermostQueueAnswers) {
  static const char key = 0;
  int outerValue = 1;
  int innerValue = 2;
  dispatch_queue_t outer = dispatch_queue_create("outer", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_t inner = dispatch_queue_create("inner", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_set_specific(outer, &key, &outerValue, nullptr);
  dispatch_queue_set_specific(inner, &key, &innerValue, nullptr);
  EXPECT_EQ(dispatch_queue_get_specific(outer, &key), &outerValue);

  void *inOuter = nullptr;
  void *inInner = nullptr;
  void *backInOuter = nullptr;
  void *onAsyncBlock = nullptr;
  // The inner sync runs on the same thread, nested in the outer turn. The inner value hides the
  // outer one for that time, and the outer one must be found again afterwards.
  dispatch_sync(outer, [&] {
    inOuter = dispatch_get_specific(&key);
    dispatch_sync(inner, [&] { inInner = dispatch_get_specific(&key); });
    backInOuter = dispatch_get_specific(&key);
  });
  // An async block runs without the caller's turn, so this checks the lookup on the queue's own
  // thread as well.
  dispatch_async(outer, [&] { onAsyncBlock = dispatch_get_specific(&key); });
  dispatch_sync(outer, [] {});
  EXPECT_EQ(inOuter, &outerValue);
  EXPECT_EQ(inInner, &innerValue);
  EXPECT_EQ(backInOuter, &outerValue);
  EXPECT_EQ(onAsyncBlock, &outerValue);

  // Starts non-null so that the null found later proves the lookup ran and found nothing.
  void *onPlainThread = &outerValue;
  std::thread([&] { onPlainThread = dispatch_get_specific(&key); }).join();
  EXPECT_EQ(onPlainThread, nullptr);

  // Replacing or leaving a value behind hands its context to the destructor.
  destroyedContexts = 0;
  // The value replaced here was set without a destructor, so the count stays 0. The next call
  // replaces this one and makes it 1, and setting null removes that one and makes it 2.
  dispatch_queue_set_specific(outer, &key, &outerValue, countDestroyed);
  dispatch_queue_set_specific(outer, &key, &innerValue, countDestroyed);
  EXPECT_EQ(destroyedContexts, 1);
  dispatch_queue_set_specific(outer, &key, nullptr, nullptr);
  EXPECT_EQ(destroyedContexts, 2);
  EXPECT_EQ(dispatch_queue_get_specific(outer, &key), nullptr);
  dispatch_release(outer);
  // The inner queue never had a thread of its own to keep it: its last release is this one.
  dispatch_queue_set_specific(inner, &key, &innerValue, countDestroyed);
  dispatch_release(inner);
  EXPECT_EQ(destroyedContexts, 3);
}

// An object of a thread that dispatches onto a queue when the thread ends it, and notes what the
// queue's block found there.
struct DispatchesAsItsThreadEnds {
  dispatch_queue_t queue = nullptr;
  const void *key = nullptr;
  void **found = nullptr;
  ~DispatchesAsItsThreadEnds() {
    // The queue stays null in an object that was never set up, and then nothing is dispatched.
    // Capturing this works because the sync returns before the destructor ends.
    if (queue)
      dispatch_sync(queue, [this] { *found = dispatch_get_specific(key); });
  }
};
thread_local DispatchesAsItsThreadEnds dispatchesAsItsThreadEnds;

// The thread's object comes to use before the thread runs any queue, so that it is destroyed after
// whatever the thread's queues keep of it: the dispatch still runs, and finds its queue.
TEST(DispatchSync, RunsFromAnObjectDestroyedAsItsThreadEnds) {
  static const char key = 0;
  int value = 1;
  dispatch_queue_t queue = dispatch_queue_create("at thread end", DISPATCH_QUEUE_SERIAL);
  dispatch_queue_set_specific(queue, &key, &value, nullptr);
  void *found = nullptr;
  // The join returns only after the thread's thread_local objects are destroyed, so found is
  // written by then, and the queue and the locals are still alive.
  std::thread([&] {
    dispatchesAsItsThreadEnds.key = &key;
    dispatchesAsItsThreadEnds.found = &found;
    dispatchesAsItsThreadEnds.queue = queue;
    dispatch_sync(queue, [] {});
  }).join();
  EXPECT_EQ(found, &value);
  dispatch_release(queue);
}

// A sync onto a queue that runs the caller, directly or further up through other queues.
TEST(DispatchSyncDeathTest, OntoTheQueueRunningTheCallerStopsWithItsName) {
  // The threadsafe style starts the test program afresh for each death test instead of continuing
  // in a bare fork, which matters in a process that may already have other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dispatch_queue_t queue = dispatch_queue_create("render.lane", DISPATCH_QUEUE_SERIAL);
        dispatch_sync(queue, [queue] { dispatch_sync(queue, [] {}); });
      },
      "dispatch_sync onto queue \"render.lane\", which is running the calling thread");
  // Here the clash is indirect: first runs a block that syncs onto second, whose block syncs back
  // onto first. It starts with an async, so the check must hold on a queue's thread, while the
  // main thread waits forever to keep the process alive.
  EXPECT_DEATH(
      {
        dispatch_queue_t first = dispatch_queue_create("first", DISPATCH_QUEUE_SERIAL);
        dispatch_queue_t second = dispatch_queue_create("second", DISPATCH_QUEUE_SERIAL);
        dispatch_async(first, [first, second] {
          dispatch_sync(second, [first] { dispatch_sync(first, [] {}); });
        });
        dispatch_semaphore_wait(dispatch_semaphore_create(0), DISPATCH_TIME_FOREVER);
      },
      "onto queue \"first\"");
  // The main thread counts as running the main queue even outside any block, so this sync could
  // never get its turn.
  EXPECT_DEATH(dispatch_sync(dispatch_get_main_queue(), [] {}),
               "onto queue \"com.apple.main-thread\"");
}

} // namespace
