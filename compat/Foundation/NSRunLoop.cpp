// NSRunLoop: one object a thread over the thread's CFRunLoop.
#include <Foundation/NSRunLoop.h>

// Wraps each thread's CFRunLoop in one object that keeps it retained; the main thread gets the
// same object from both accessors.
NSRunLoop::NSRunLoop(CFRunLoopRef loop) : loop_(loop) {
  CFRetain(loop_);
}

NSRunLoop::~NSRunLoop() {
  CFRelease(loop_);
}

NSRef<NSRunLoop *> NSRunLoop::mainRunLoop() {
  static NSRunLoop *main = [] {
    auto *loop = new NSRunLoop(CFRunLoopGetMain());
    loop->makeImmortal();
    return loop;
  }();
  return NSRef<NSRunLoop *>::retain(main);
}

NSRef<NSRunLoop *> NSRunLoop::currentRunLoop() {
  if (isMainThread())
    return mainRunLoop();
  // The thread drops its reference on exit; references callers still hold keep the object alive.
  thread_local NSRef<NSRunLoop *> current =
      NSRef<NSRunLoop *>::adopt(new NSRunLoop(CFRunLoopGetCurrent()));
  return current;
}
