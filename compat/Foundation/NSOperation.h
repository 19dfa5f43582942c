// Stands in for Foundation's operation queues, as far as the main queue: blocks added to it run
// one after another on the main thread, in order, when the main run loop runs.
#pragma once

#include <Foundation/NSObject.h>

#include <functional>

class NSOperationQueue : public NSObject {
public:
  // The queue of the main thread, served by the main run loop in its common modes.
  static NSRef<NSOperationQueue *> mainQueue();
  // Queues the block from any thread; the main run loop is woken.
  void addOperationWithBlock(std::function<void()> block);
  // The number of blocks queued and not yet started.
  NSUInteger operationCount() const;

private:
  NSOperationQueue() = default;
  friend class NSObject;
};
