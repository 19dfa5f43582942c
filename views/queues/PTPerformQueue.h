// The queues that carry changes to AppKit views, as blocks, to the thread that must make them,
// and the library's shared queues bound to the main thread.
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSValue.h>

#include <cstdint>
#include <functional>

class PTPerformQueue : public NSObject {
public:
  // Every AppKit change of the view tree ("PTNativeUIQueue"): bound to the main thread, it
  // performs its blocks only when the host commits it or a caller adds a block and waits. Made
  // on first use from any thread; lives as long as the process.
  static NSRef<PTPerformQueue *> nativeUIQueue();
  // The creation of host views ("PTNativeUICreationQueue"): its blocks run from the main run
  // loop in the common modes, or at once for a caller that waits.
  static NSRef<PTPerformQueue *> nativeUICreationQueue();
  // The queue of timers and animation cleanup: always the native UI queue.
  static NSRef<PTPerformQueue *> renderQueue();
  // Kept weakly; renderQueue does not answer it.
  static void setRenderQueue(PTPerformQueue *queue);

  void addBlock(std::function<void()> block);
  void invokeIfCurrentOrAddBlock(std::function<void()> block);
  // Runs the block at once when the queue is current on the calling thread, else adds it.
  void invokeIfCurrentOrAddThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block);
  // Queues the block; with waitUntilDone, returns once it has been performed.
  virtual void addThenWaitUntilDone(BOOL waitUntilDone, std::function<void()> block) = 0;
  // Queues the block once the delay has passed.
  virtual void addAfterDelay(NSTimeInterval delay, std::function<void()> block) = 0;
  // Whether blocks of this queue run on the calling thread now.
  virtual BOOL isCurrent() const;
  // Lets queued blocks be performed; what that means is the queue's own.
  virtual void commit();

protected:
  PTPerformQueue() = default;

  // A delay in whole nanoseconds (truncated), as a dispatch time adds it: none for a negative
  // or undefined delay, the most a dispatch time holds for one beyond it.
  static int64_t delayInNanoseconds(NSTimeInterval delay);
};
