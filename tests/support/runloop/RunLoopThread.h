// A second thread that serves its own run loop until it is stopped, for work handed to a thread
// other than the main one.
#pragma once

#include <CoreFoundation/CFRunLoop.h>

#include <functional>
#include <thread>

namespace tbx_test {

class RunLoopThread {
public:
  // Starts the thread and returns once it has run started (on the thread, before it serves its
  // loop).
  explicit RunLoopThread(const std::function<void()> &started = {});
  ~RunLoopThread();
  RunLoopThread(const RunLoopThread &) = delete;
  RunLoopThread &operator=(const RunLoopThread &) = delete;

  // Ends the thread once its loop has performed what was handed to it before.
  void stop();
  CFRunLoopRef runLoop() const { return loop_; }

private:
  std::thread thread_;
  CFRunLoopRef loop_ = nullptr;
  bool stopped_ = false; // touched on the thread only
};

} // namespace tbx_test
