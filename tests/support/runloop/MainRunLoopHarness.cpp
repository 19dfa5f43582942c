// The main run loop served until the host thread is done: a source that never fires keeps the
// loop from finishing while it has nothing to do, and the host's last act stops it.
#include "tests/support/runloop/MainRunLoopHarness.h"

#include <CoreFoundation/CFRunLoop.h>
#include <CoreFoundation/CFRuntime.h>

#include <exception>
#include <stdexcept>
#include <thread>

namespace tbx_test {

void RunMainLoopWhileHostRuns(const std::function<void()> &host) {
  if (!CFRuntimeIsMainThread())
    throw std::logic_error("the main run loop is served from the main thread only");
  CFRunLoopRef mainLoop = CFRunLoopGetMain();
  CFRunLoopSourceContext context{};
  context.perform = [](void *) {};
  CFRunLoopSourceRef keepAlive = CFRunLoopSourceCreate(nullptr, 0, &context);
  CFRunLoopAddSource(mainLoop, keepAlive, kCFRunLoopCommonModes);

  bool hostFinished = false;
  std::exception_ptr hostFailure;
  std::thread hostThread([&] {
    try {
      host();
    } catch (...) {
      hostFailure = std::current_exception();
    }
    CFRunLoopPerformBlock(mainLoop, kCFRunLoopCommonModes, [&hostFinished, mainLoop] {
      hostFinished = true;
      CFRunLoopStop(mainLoop);
    });
  });
  while (!hostFinished)
    CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e9, false);
  hostThread.join();

  CFRunLoopSourceInvalidate(keepAlive);
  CFRelease(keepAlive);
  if (hostFailure)
    std::rethrow_exception(hostFailure);
}

} // namespace tbx_test
