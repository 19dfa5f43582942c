// What the perform-queue tests share: a serial queue that counts the passes it schedules, and one
// turn of the main run loop.
#pragma once

#include "views/queues/PTSerialPerformQueue.h"

#include <CoreFoundation/CFRunLoop.h>

#include <atomic>

namespace queue_test {

class CountingSerialQueue : public PTSerialPerformQueue {
public:
  CountingSerialQueue(CFStringRef label, NSThread *thread, NSUInteger options, NSUInteger stride)
      : PTSerialPerformQueue(label, thread, options, stride) {}
  std::atomic<int> passesScheduled{0};

protected:
  void schedulePerformOps() override {
    ++passesScheduled;
    PTSerialPerformQueue::schedulePerformOps();
  }
};

// Performs, on the main thread, what the main run loop has been handed so far: one pass of the
// loop, so that passes scheduled during it wait for the next turn.
inline void turnMainRunLoop() {
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0, false);
}

} // namespace queue_test
