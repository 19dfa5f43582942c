// The run-loop thread: a source that never fires keeps its loop from finishing while it has
// nothing to do, and a block handed to the loop stops it.
#include "tests/support/runloop/RunLoopThread.h"

#include <future>

namespace tbx_test {

RunLoopThread::RunLoopThread(const std::function<void()> &started) {
  std::promise<void> ready;
  thread_ = std::thread([this, &started, &ready] {
    CFRunLoopSourceContext context{};
    context.perform = [](void *) {};
    CFRunLoopSourceRef keepAlive = CFRunLoopSourceCreate(nullptr, 0, &context);
    loop_ = CFRunLoopGetCurrent();
    CFRunLoopAddSource(loop_, keepAlive, kCFRunLoopCommonModes);
    if (started)
      started();
    ready.set_value();
    while (!stopped_)
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e9, false);
    CFRunLoopSourceInvalidate(keepAlive);
    CFRelease(keepAlive);
  });
  ready.get_future().wait();
}

RunLoopThread::~RunLoopThread() {
  stop();
}

void RunLoopThread::stop() {
  if (!thread_.joinable())
    return;
  CFRunLoopPerformBlock(loop_, kCFRunLoopCommonModes, [this] {
    stopped_ = true;
    CFRunLoopStop(loop_);
  });
  thread_.join();
}

} // namespace tbx_test
