// A perform queue that keeps its blocks in order and performs them in batches on one thread, the
// target thread, when it is committed, when a caller waits, or in passes of that thread's run
// loop.
#pragma once

#include "views/queues/PTPerformQueue.h"

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFString.h>
#include <Foundation/NSOperation.h>
#include <Foundation/NSThread.h>
#include <dispatch/queue.h>

#include <atomic>
#include <deque>
#include <string>

class PTSerialPerformQueue : public PTPerformQueue {
public:
  // Option bits.
  enum : NSUInteger {
    // A scheduled pass performs every queued operation, not only the committed ones.
    kPerformAllQueued = 1,
    // A commit performs every queued operation at once on the target thread and waits for them.
    kPerformAtCommit = 2,
    // Passes are scheduled on the target thread's run loop; cleared when there is no target.
    kDrivenByRunLoop = 4,
  };

  void addThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block) override;
  void addAfterDelay(NSTimeInterval delay, std::function<void()> block) override;
  // Queues the operation; with waitUntilDone, every operation queued so far, this one last, is
  // performed on the target thread before the call returns. From inside a pass of this queue
  // (on its own thread) a waiting add performs its operation at once, and the operations queued
  // before it wait for the next pass.
  void addOp(NSOperation *operation, BOOL waitUntilDone);
  // Queues the operation once the delay has passed, as an add that does not wait.
  void addOpAfterDelay(NSOperation *operation, NSTimeInterval delay);
  void commit() override;
  // A scheduled pass: performs the committed operations (every queued one with
  // kPerformAllQueued), at most the stride.
  void performCommittedOperations();
  BOOL isCurrent() const override;

protected:
  // The label "", no target thread, no options, no stride.
  PTSerialPerformQueue();
  explicit PTSerialPerformQueue(CFStringRef label);
  PTSerialPerformQueue(CFStringRef label, NSThread *thread);
  // The target thread may be null (the thread that performs is whichever asks); a stride caps
  // what one scheduled pass performs (NSUIntegerMax: no cap). A queue driven by another thread's
  // run loop waits until that thread has attached it.
  PTSerialPerformQueue(CFStringRef label, NSThread *thread, NSUInteger options, NSUInteger stride);
  // Queued operations go unperformed.
  ~PTSerialPerformQueue() override;
  friend class NSObject;

  // The steps of the queue, each also handed to other threads as a message.
  virtual void attachToRunLoop();
  virtual void schedulePerformOps();
  virtual std::deque<NSRef<NSOperation *>> dequeueOps(NSUInteger count);
  virtual void performOps(NSUInteger count);

private:
  // On opsMutex_: appends the operation, first scheduling a pass when an add that does not wait
  // fills an empty run-loop queue that performs everything; answers the count queued.
  NSUInteger appendOp(NSRef<NSOperation *> operation, bool waitUntilDone);

  const std::string label_;
  NSWeakRef<NSThread *> thread_;
  CFRunLoopRef runLoop_ = nullptr; // not retained: the loop of a live target thread
  NSUInteger options_;
  const NSUInteger stride_;
  // Queued operations, oldest first, and how many of them are committed; read and changed on
  // opsMutex_ only (the count is also read outside it).
  std::deque<NSRef<NSOperation *>> ops_;
  dispatch_queue_t opsMutex_;
  std::atomic<NSUInteger> committedCount_{0};
  std::atomic<bool> isPerforming_{false};
};
