// Stands in for Foundation's operations and operation queues, as far as block operations and the
// main queue: blocks added to it run one after another on the main thread, in order, when the
// main run loop runs.
#pragma once

#include <Foundation/NSObject.h>

#include <functional>

// A unit of work; its owner sends it main to perform it.
class NSOperation : public NSObject {
public:
  virtual void main() {}

protected:
  NSOperation() = default;
};

// An operation that performs a block.
class NSBlockOperation : public NSOperation {
public:
  static NSRef<NSBlockOperation *> blockOperationWithBlock(std::function<void()> block);
  void main() override;

private:
  explicit NSBlockOperation(std::function<void()> block) : block_(std::move(block)) {}
  friend class NSObject;

  std::function<void()> block_;
};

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
