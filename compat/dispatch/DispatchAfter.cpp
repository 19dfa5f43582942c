// Work due at a host time: one thread of the process keeps it by deadline and runs each piece
// when the host clock reaches it (delayed blocks are submitted to their queue, timer sources
// fire); the test clock wakes the thread when it is advanced.
#include "DispatchQueueInternal.h"

#include <mach/HostClockWait.h>

#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

void runWhenDue(struct DelayedBlocks *delayed);

// Made with the first delayed block, and lives for the process, as its thread does. The thread
// joins the clock before any block is handed to it, so that an advance of the test clock waits
// until the thread has submitted what became due.
struct DelayedBlocks {
  DelayedBlocks() : clock(mutex, changed) { std::thread(runWhenDue, this).detach(); }

  std::mutex mutex;
  std::condition_variable changed;
  TBXHostClockWaiter clock;
  // Each action runs on the thread, without the mutex, and must not wait.
  std::multimap<dispatch_time_t, std::function<void()>> byDeadline;
};

DelayedBlocks &delayedBlocks() {
  static DelayedBlocks *blocks = new DelayedBlocks;
  return *blocks;
}

void runWhenDue(DelayedBlocks *blocks) {
  DelayedBlocks &delayed = *blocks;
  TBXHostClockWaiter &clock = delayed.clock;
  std::unique_lock lock(delayed.mutex);
  for (;;) {
    const dispatch_time_t now = clock.now();
    std::vector<std::function<void()>> due;
    while (!delayed.byDeadline.empty() && delayed.byDeadline.begin()->first <= now) {
      due.push_back(std::move(delayed.byDeadline.begin()->second));
      delayed.byDeadline.erase(delayed.byDeadline.begin());
    }
    if (!due.empty()) {
      lock.unlock();
      for (std::function<void()> &action : due)
        action();
      lock.lock();
      continue;
    }
    clock.wait(lock, delayed.byDeadline.empty() ? UINT64_MAX : delayed.byDeadline.begin()->first);
  }
}

} // namespace

void dispatch_internal::runAt(dispatch_time_t when, std::function<void()> action) {
  DelayedBlocks &delayed = delayedBlocks();
  std::lock_guard lock(delayed.mutex);
  const bool earliest = delayed.byDeadline.empty() || when < delayed.byDeadline.begin()->first;
  delayed.byDeadline.emplace(when, std::move(action));
  if (earliest)
    delayed.changed.notify_one();
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block || when == DISPATCH_TIME_FOREVER)
    return;
  if (when == DISPATCH_TIME_NOW) {
    dispatch_async(queue, std::move(block));
    return;
  }
  // The queue is kept until the block is submitted.
  dispatch_retain(queue);
  dispatch_internal::runAt(when, [queue, block = std::move(block)]() mutable {
    dispatch_async(queue, std::move(block));
    dispatch_release(queue);
  });
}
