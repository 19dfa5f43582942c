// The perform queue's common operations and the library's shared queues.
#include "views/queues/PTPerformQueue.h"

#include "views/queues/PTSerialPerformQueue.h"

#include <Foundation/NSThread.h>
#include <dispatch/once.h>

#include <mutex>

namespace {

// Written and never read back: the library's render queue is the native UI queue.
std::mutex renderQueueMutex;
NSWeakRef<PTPerformQueue *> sRenderQueue;

// The creating reference is given up and the queue made immortal, because the callers keep a bare
// pointer in a static that nothing releases.
PTSerialPerformQueue *makeMainThreadQueue(CFStringRef label, NSUInteger options) {
  PTSerialPerformQueue *queue = NSObject::make<PTSerialPerformQueue>(
                                    label, NSThread::mainThread().get(), options, NSUIntegerMax)
                                    .release();
  queue->makeImmortal();
  return queue;
}

} // namespace

NSRef<PTPerformQueue *> PTPerformQueue::nativeUIQueue() {
  static dispatch_once_t once = 0;
  static PTSerialPerformQueue *queue = nullptr;
  dispatch_once(&once, [] {
    queue = makeMainThreadQueue(CFSTR("PTNativeUIQueue"), PTSerialPerformQueue::kPerformAtCommit);
  });
  return NSRef<PTPerformQueue *>::retain(queue);
}

// First use from another thread blocks inside the once until the main thread has attached its run
// loop to the new queue, so the main thread must be free to serve that request.
NSRef<PTPerformQueue *> PTPerformQueue::nativeUICreationQueue() {
  static dispatch_once_t once = 0;
  static PTSerialPerformQueue *queue = nullptr;
  dispatch_once(&once, [] {
    queue = makeMainThreadQueue(CFSTR("PTNativeUICreationQueue"),
                                PTSerialPerformQueue::kPerformAllQueued |
                                    PTSerialPerformQueue::kDrivenByRunLoop);
  });
  return NSRef<PTPerformQueue *>::retain(queue);
}

NSRef<PTPerformQueue *> PTPerformQueue::renderQueue() {
  return nativeUIQueue();
}

void PTPerformQueue::setRenderQueue(PTPerformQueue *queue) {
  std::lock_guard lock(renderQueueMutex);
  sRenderQueue = NSWeakRef<PTPerformQueue *>(queue);
}

void PTPerformQueue::addBlock(std::function<void()> block) {
  addThenWaitUntilDone(NO, std::move(block));
}

void PTPerformQueue::invokeIfCurrentOrAddBlock(std::function<void()> block) {
  invokeIfCurrentOrAddThenWaitUntilDone(NO, std::move(block));
}

// A block run at once goes ahead of blocks already queued. When the queue is current waitUntilDone
// makes no difference, since the block has finished by the return either way.
void PTPerformQueue::invokeIfCurrentOrAddThenWaitUntilDone(BOOL waitUntilDone,
                                                           std::function<void()> block) {
  if (isCurrent()) {
    if (block)
      block();
    return;
  }
  addThenWaitUntilDone(waitUntilDone, std::move(block));
}

BOOL PTPerformQueue::isCurrent() const {
  return NO;
}

// Nothing to do by default: a queue whose blocks run without being committed can leave this alone.
void PTPerformQueue::commit() {}

// A delay of 1.5 gives 1,500,000,000. The negated test also catches NaN, which fails every
// comparison, and the 9.2e18 bound lies just under INT64_MAX, so the cast cannot overflow; an
// infinite delay gives INT64_MAX.
int64_t PTPerformQueue::delayInNanoseconds(NSTimeInterval delay) {
  const double nanoseconds = delay * 1e9;
  if (!(nanoseconds > 0))
    return 0;
  return nanoseconds >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(nanoseconds);
}
