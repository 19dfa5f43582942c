// The dispatch perform queue: each dispatch queue carries a weak reference to its owner as a
// queue-specific value, so that a caller can tell which perform queue runs it, and a waiting add
// follows the chain of queues that wait on one another before it waits itself.
#include "views/queues/PTGCDPerformQueue.h"

#include <Foundation/NSString.h>
#include <dispatch/time.h>

#include <utility>

namespace {

// The key of each dispatch queue's owner. The value, a weak reference, belongs to the dispatch
// queue, which outlives every block it runs: a block that runs after its perform queue has gone
// finds no owner instead of a freed one.
const char PTGCDPerformQueue_ObjectKey = 0;

using OwnerReference = NSWeakRef<PTGCDPerformQueue *>;

void deleteOwnerReference(void *reference) {
  delete static_cast<OwnerReference *>(reference);
}

} // namespace

PTGCDPerformQueue::PTGCDPerformQueue(CFStringRef label, dispatch_queue_attr_t attributes)
    : gcdQueue_(
          dispatch_queue_create(label ? NSString::UTF8String(label).c_str() : "", attributes)) {
  dispatch_queue_set_specific(gcdQueue_, &PTGCDPerformQueue_ObjectKey, new OwnerReference(this),
                              deleteOwnerReference);
}

PTGCDPerformQueue::~PTGCDPerformQueue() {
  dispatch_release(gcdQueue_);
}

NSRef<PTGCDPerformQueue *> PTGCDPerformQueue::currentQueue() {
  auto *owner = static_cast<OwnerReference *>(dispatch_get_specific(&PTGCDPerformQueue_ObjectKey));
  return owner ? owner->load() : nullptr;
}

BOOL PTGCDPerformQueue::isCurrent() const {
  return currentQueue().get() == this;
}

NSRef<PTGCDPerformQueue *> PTGCDPerformQueue::waitingQueue() const {
  std::lock_guard lock(waitingQueueMutex_);
  return waitingQueue_;
}

NSRef<PTGCDPerformQueue *>
PTGCDPerformQueue::exchangeWaitingQueue(NSRef<PTGCDPerformQueue *> queue) {
  std::lock_guard lock(waitingQueueMutex_);
  std::swap(waitingQueue_, queue);
  return queue;
}

void PTGCDPerformQueue::addThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block) {
  if (!block)
    return;
  if (!waitUntilDone) {
    dispatch_async(gcdQueue_, std::move(block));
    return;
  }
  NSRef<PTGCDPerformQueue *> current = currentQueue();
  for (NSRef<PTGCDPerformQueue *> waiter = current; waiter; waiter = waiter->waitingQueue()) {
    if (waiter.get() == this) {
      block();
      return;
    }
  }
  struct WaitingScope {
    PTGCDPerformQueue *queue;
    NSRef<PTGCDPerformQueue *> previous;
    ~WaitingScope() { queue->exchangeWaitingQueue(std::move(previous)); }
  } waiting{this, exchangeWaitingQueue(current)};
  dispatch_sync(gcdQueue_, std::move(block));
}

void PTGCDPerformQueue::addAfterDelay(NSTimeInterval delay, std::function<void()> block) {
  if (!block)
    return;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, delayInNanoseconds(delay)), gcdQueue_,
                 std::move(block));
}
