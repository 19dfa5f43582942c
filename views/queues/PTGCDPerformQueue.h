// A perform queue whose blocks run on a private dispatch queue as dispatch delivers them.
#pragma once

#include "views/queues/PTPerformQueue.h"

#include <CoreFoundation/CFString.h>
#include <dispatch/queue.h>

#include <mutex>

class PTGCDPerformQueue : public PTPerformQueue {
public:
  // The queue whose dispatch queue is running the caller, or null.
  static NSRef<PTGCDPerformQueue *> currentQueue();

  dispatch_queue_t gcdQueue() const { return gcdQueue_; }
  BOOL isCurrent() const override;
  // A waiting add runs the block at once when this queue is running the caller, or is waited on
  // by it through a chain of waiting queues: waiting for it could never end.
  void addThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block) override;
  void addAfterDelay(NSTimeInterval delay, std::function<void()> block) override;

protected:
  PTGCDPerformQueue(CFStringRef label, dispatch_queue_attr_t attributes);
  ~PTGCDPerformQueue() override;
  friend class NSObject;

private:
  NSRef<PTGCDPerformQueue *> waitingQueue() const;
  NSRef<PTGCDPerformQueue *> exchangeWaitingQueue(NSRef<PTGCDPerformQueue *> queue);

  // While a caller running on another of these queues waits on this one: that queue.
  mutable std::mutex waitingQueueMutex_;
  NSRef<PTGCDPerformQueue *> waitingQueue_;
  dispatch_queue_t gcdQueue_;
};
