// The main queue: its blocks are handed to the main run loop in the common modes, so they run on
// the main thread, in order, while that loop runs.
#include "DispatchQueueInternal.h"

#include <CoreFoundation/CFRunLoop.h>

#include <condition_variable>
#include <memory>
#include <mutex>

dispatch_queue_t dispatch_get_main_queue() {
  static dispatch_queue_t main = [] {
    auto *queue = new dispatch_queue_s("com.apple.main-thread", true);
    queue->makeImmortal();
    return queue;
  }();
  return main;
}

namespace dispatch_internal {

void submitToMainQueue(dispatch_block_t block) {
  CFRunLoopPerformBlock(CFRunLoopGetMain(), kCFRunLoopCommonModes, [block = std::move(block)] {
    RunningQueueScope scope(dispatch_get_main_queue());
    block();
  });
}

void runOnMainQueueAndWait(dispatch_block_t block) {
  struct Completion {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
  };
  auto completion = std::make_shared<Completion>();
  submitToMainQueue([&block, completion] {
    block();
    std::lock_guard lock(completion->mutex);
    completion->done = true;
    completion->finished.notify_all();
  });
  std::unique_lock lock(completion->mutex);
  completion->finished.wait(lock, [&completion] { return completion->done; });
}

} // namespace dispatch_internal
