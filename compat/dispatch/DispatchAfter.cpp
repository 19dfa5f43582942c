// Delayed blocks: one thread of the process keeps them by deadline and submits each to its
// queue when the host clock reaches it; the test clock wakes it when it is advanced.
#include "DispatchQueueInternal.h"

#include <mach/HostClockWait.h>

#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace {

struct DelayedBlock {
  dispatch_queue_t queue; // retained until submitted
  dispatch_block_t block;
};

void submitWhenDue(struct DelayedBlocks *delayed);

// Made with the first delayed block, and lives for the process, as its thread does. The thread
// joins the clock before any block is handed to it, so that an advance of the test clock waits
// until the thread has submitted what became due.
struct DelayedBlocks {
  DelayedBlocks() : clock(mutex, changed) { std::thread(submitWhenDue, this).detach(); }

  std::mutex mutex;
  std::condition_variable changed;
  TBXHostClockWaiter clock;
  std::multimap<dispatch_time_t, DelayedBlock> byDeadline;
};

DelayedBlocks &delayedBlocks() {
  static DelayedBlocks *blocks = new DelayedBlocks;
  return *blocks;
}

void submitWhenDue(DelayedBlocks *blocks) {
  DelayedBlocks &delayed = *blocks;
  TBXHostClockWaiter &clock = delayed.clock;
  std::unique_lock lock(delayed.mutex);
  for (;;) {
    const dispatch_time_t now = clock.now();
    std::vector<DelayedBlock> due;
    while (!delayed.byDeadline.empty() && delayed.byDeadline.begin()->first <= now) {
      due.push_back(std::move(delayed.byDeadline.begin()->second));
      delayed.byDeadline.erase(delayed.byDeadline.begin());
    }
    if (!due.empty()) {
      lock.unlock();
      for (DelayedBlock &item : due) {
        dispatch_async(item.queue, std::move(item.block));
        dispatch_release(item.queue);
      }
      lock.lock();
      continue;
    }
    clock.wait(lock, delayed.byDeadline.empty() ? UINT64_MAX : delayed.byDeadline.begin()->first);
  }
}

} // namespace

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, dispatch_block_t block) {
  if (!queue || !block || when == DISPATCH_TIME_FOREVER)
    return;
  if (when == DISPATCH_TIME_NOW) {
    dispatch_async(queue, std::move(block));
    return;
  }
  DelayedBlocks &delayed = delayedBlocks();
  dispatch_retain(queue);
  std::lock_guard lock(delayed.mutex);
  const bool earliest = delayed.byDeadline.empty() || when < delayed.byDeadline.begin()->first;
  delayed.byDeadline.emplace(when, DelayedBlock{queue, std::move(block)});
  if (earliest)
    delayed.changed.notify_one();
}
