// The serial perform queue: adds, commits and dequeues are serialised on a private dispatch
// queue; operations are performed only on the target thread, the caller waiting when it is
// another.
#include "views/queues/PTSerialPerformQueue.h"

#include "host/support/Task.h"

#include <Foundation/NSRunLoop.h>
#include <Foundation/NSString.h>

#include <algorithm>

namespace {

// The queue performing operations on this thread now, else null.
thread_local PTPerformQueue *tCurrentQueue = nullptr;

} // namespace

PTSerialPerformQueue::PTSerialPerformQueue() : PTSerialPerformQueue(CFSTR("")) {}

PTSerialPerformQueue::PTSerialPerformQueue(CFStringRef label)
    : PTSerialPerformQueue(label, nullptr) {}

PTSerialPerformQueue::PTSerialPerformQueue(CFStringRef label, NSThread *thread)
    : PTSerialPerformQueue(label, thread, 0, NSUIntegerMax) {}

// The dispatch queue takes its name from label_, so label_ must stay declared before opsMutex_ in
// the class: members are initialised in declaration order.
PTSerialPerformQueue::PTSerialPerformQueue(CFStringRef label, NSThread *thread, NSUInteger options,
                                           NSUInteger stride)
    : label_(label ? NSString::UTF8String(label) : std::string()), thread_(thread),
      options_(options), stride_(stride),
      opsMutex_(dispatch_queue_create(label_.c_str(), DISPATCH_QUEUE_SERIAL)) {
  if (!(options_ & kDrivenByRunLoop))
    return;
  // attachToRunLoop reads the calling thread's loop, so it has to run on the target thread.
  // Waiting for it (YES) means runLoop_ is set before the constructor returns and an add can
  // schedule a pass.
  if (!thread)
    options_ &= ~NSUInteger(kDrivenByRunLoop);
  else if (thread->isCurrentThread())
    attachToRunLoop();
  else
    performSelectorOnThread(&PTSerialPerformQueue::attachToRunLoop, thread, nullptr, YES);
}

PTSerialPerformQueue::~PTSerialPerformQueue() {
  dispatch_release(opsMutex_);
}

void PTSerialPerformQueue::attachToRunLoop() {
  runLoop_ = NSRunLoop::currentRunLoop()->getCFRunLoop();
}

void PTSerialPerformQueue::schedulePerformOps() {
  if (!runLoop_)
    return;
  // The block retains the queue until the pass has run. Queuing a block does not wake a sleeping
  // run loop, hence the explicit wake-up after it.
  CFRunLoopPerformBlock(runLoop_, kCFRunLoopCommonModes,
                        [queue = NSRef<PTSerialPerformQueue *>::retain(this)] {
                          queue->performCommittedOperations();
                        });
  CFRunLoopWakeUp(runLoop_);
}

NSUInteger PTSerialPerformQueue::appendOp(NSRef<NSOperation *> operation, bool waitUntilDone) {
  const NSUInteger performsEverythingInPasses = kPerformAllQueued | kDrivenByRunLoop;
  // The test needs the queue as it was before the append. The pass cannot overtake the append,
  // because dequeueOps must wait for opsMutex_, held here. An add that finds operations waiting
  // schedules nothing: their pass is pending, or dequeueOps schedules another for what it leaves.
  if (!waitUntilDone && (options_ & performsEverythingInPasses) == performsEverythingInPasses &&
      ops_.empty())
    schedulePerformOps();
  ops_.push_back(std::move(operation));
  return ops_.size();
}

void PTSerialPerformQueue::addThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block) {
  addOp(NSBlockOperation::blockOperationWithBlock(std::move(block)).get(), waitUntilDone);
}

void PTSerialPerformQueue::addAfterDelay(NSTimeInterval delay, std::function<void()> block) {
  addOpAfterDelay(NSBlockOperation::blockOperationWithBlock(std::move(block)).get(), delay);
}

void PTSerialPerformQueue::addOp(NSOperation *operation, BOOL waitUntilDone) {
  if (!operation)
    return;
  // A pass of this queue is running further up this thread's stack and would refuse a nested
  // one; the caller relies on its operation having run when the add returns.
  if (waitUntilDone && tCurrentQueue == this) {
    operation->main();
    return;
  }
  NSUInteger queuedCount = 0;
  // The count is taken together with the append, so it covers this operation and those ahead of
  // it. With two already queued it is 3, and performOps(3) leaves anything added later in the
  // queue.
  dispatch_sync(opsMutex_, [&] {
    queuedCount = appendOp(NSRef<NSOperation *>::retain(operation), waitUntilDone);
  });
  if (waitUntilDone)
    performOps(queuedCount);
}

void PTSerialPerformQueue::addOpAfterDelay(NSOperation *operation, NSTimeInterval delay) {
  if (!operation)
    return;
  // The block lands on opsMutex_ itself, so it calls appendOp directly; a dispatch_sync to the
  // same queue from there would deadlock.
  dispatch_after(
      dispatch_time(DISPATCH_TIME_NOW, delayInNanoseconds(delay)), opsMutex_,
      [queue = NSRef<PTSerialPerformQueue *>::retain(this),
       landing = NSRef<NSOperation *>::retain(operation)] { queue->appendOp(landing, false); });
}

void PTSerialPerformQueue::commit() {
  if (options_ & kPerformAtCommit) {
    performOps(NSUIntegerMax);
    return;
  }
  dispatch_sync(opsMutex_, [this] {
    // A repeated commit with nothing new schedules no second pass: with three operations queued
    // and three already committed, the sizes match.
    const NSUInteger previous = committedCount_.exchange(ops_.size());
    if ((options_ & kDrivenByRunLoop) && !(options_ & kPerformAllQueued) && ops_.size() != previous)
      schedulePerformOps();
  });
}

void PTSerialPerformQueue::performCommittedOperations() {
  const NSUInteger due = (options_ & kPerformAllQueued) ? NSUIntegerMax : committedCount_.load();
  performOps(std::min(due, stride_));
}

// Off the target thread the whole call is sent there and waited for, so the checks below run on
// the thread that performs.
void PTSerialPerformQueue::performOps(NSUInteger count) {
  if (count == 0)
    return;
  NSRef<NSThread *> target = thread_.load();
  if (target && !target->isCurrentThread()) {
    performSelectorOnThread(&PTSerialPerformQueue::performOps, target.get(), count, YES);
    return;
  }
  // A commit made by an operation during a pass returns here, and what it wanted performed stays
  // queued. The flag is cleared by a destructor, so an operation that throws does not leave the
  // queue blocked.
  if (isPerforming_.exchange(true))
    return;
  struct PassEnd {
    std::atomic<bool> &isPerforming;
    ~PassEnd() { isPerforming = false; }
  } passEnd{isPerforming_};
  Zenth::ScopedSetter<PTPerformQueue *> current(tCurrentQueue, this);
  // The operations are taken out first and run outside opsMutex_, so they can add to this queue
  // without deadlock; what they add without waiting is left for a later pass.
  for (NSRef<NSOperation *> &operation : dequeueOps(count))
    operation->main();
}

std::deque<NSRef<NSOperation *>> PTSerialPerformQueue::dequeueOps(NSUInteger count) {
  std::deque<NSRef<NSOperation *>> taken;
  if (count == 0)
    return taken;
  dispatch_sync(opsMutex_, [&] {
    if (count < ops_.size()) {
      taken.assign(std::make_move_iterator(ops_.begin()),
                   std::make_move_iterator(ops_.begin() + static_cast<std::ptrdiff_t>(count)));
      ops_.erase(ops_.begin(), ops_.begin() + static_cast<std::ptrdiff_t>(count));
      // A waiting add can take more than was committed, and the max keeps the unsigned subtraction
      // from wrapping: 5 committed less 3 taken leaves 2, while 1 committed less 3 taken leaves 0.
      committedCount_ = std::max(committedCount_.load(), count) - count;
    } else if (!ops_.empty()) {
      taken.swap(ops_);
      committedCount_ = 0;
    }
    // A stride or a waiting add may leave operations behind, so another pass is scheduled for
    // them. If none of them is committed and the queue does not perform everything, that pass
    // finds a count of 0 and returns.
    if (!ops_.empty() && (options_ & kDrivenByRunLoop))
      schedulePerformOps();
  });
  return taken;
}

// During a pass the performing queue alone is current, even if another queue shares its thread: a
// pass of the creation queue does not make the native UI queue current. Outside a pass, being on
// the target thread is enough.
BOOL PTSerialPerformQueue::isCurrent() const {
  if (tCurrentQueue == this)
    return YES;
  if (tCurrentQueue)
    return NO;
  NSRef<NSThread *> target = thread_.load();
  return target && target->isCurrentThread();
}
