// Block operations, and the main operation queue: a run-loop source of the main loop, attached
// while blocks wait, so that a loop with nothing else to do still finishes.
#include <Foundation/NSOperation.h>

#include <CoreFoundation/CFRunLoop.h>

#include <deque>
#include <mutex>

namespace {

struct MainQueueState {
  std::mutex mutex;
  std::deque<std::function<void()>> blocks;
  CFRunLoopSourceRef source = nullptr;
  bool attached = false;
};

MainQueueState &mainQueueState() {
  static MainQueueState *state = new MainQueueState; // lives for the process
  return *state;
}

// Runs what was queued before this pass; blocks queued meanwhile wait for the next pass.
void performQueuedBlocks(void *) {
  MainQueueState &state = mainQueueState();
  std::deque<std::function<void()>> ready;
  {
    std::lock_guard lock(state.mutex);
    ready.swap(state.blocks);
  }
  for (auto &block : ready)
    block();
  std::lock_guard lock(state.mutex);
  if (!state.blocks.empty()) {
    CFRunLoopSourceSignal(state.source);
  } else if (state.attached) {
    CFRunLoopRemoveSource(CFRunLoopGetMain(), state.source, kCFRunLoopCommonModes);
    state.attached = false;
  }
}

} // namespace

NSRef<NSOperationQueue *> NSOperationQueue::mainQueue() {
  static NSOperationQueue *queue = [] {
    NSOperationQueue *made = new NSOperationQueue;
    made->makeImmortal();
    return made;
  }();
  return NSRef<NSOperationQueue *>::retain(queue);
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
  if (!block)
    return;
  MainQueueState &state = mainQueueState();
  std::lock_guard lock(state.mutex);
  if (state.source == nullptr) {
    CFRunLoopSourceContext context{};
    context.perform = performQueuedBlocks;
    state.source = CFRunLoopSourceCreate(nullptr, 0, &context);
  }
  state.blocks.push_back(std::move(block));
  if (!state.attached) {
    CFRunLoopAddSource(CFRunLoopGetMain(), state.source, kCFRunLoopCommonModes);
    state.attached = true;
  }
  CFRunLoopSourceSignal(state.source);
  CFRunLoopWakeUp(CFRunLoopGetMain());
}

NSUInteger NSOperationQueue::operationCount() const {
  MainQueueState &state = mainQueueState();
  std::lock_guard lock(state.mutex);
  return state.blocks.size();
}

NSRef<NSBlockOperation *> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
  return NSObject::make<NSBlockOperation>(std::move(block));
}

void NSBlockOperation::main() {
  if (block_)
    block_();
}
