// NSThread: one object a thread, made when the thread first asks, holding the thread's run loop.
#include <Foundation/NSThread.h>

NSThread::NSThread(CFRunLoopRef runLoop) : runLoop_(runLoop) {
  CFRetain(runLoop_);
}

NSThread::~NSThread() {
  CFRelease(runLoop_);
}

NSRef<NSThread *> NSThread::mainThread() {
  static NSThread *main = [] {
    auto *thread = new NSThread(CFRunLoopGetMain());
    thread->makeImmortal();
    return thread;
  }();
  return NSRef<NSThread *>::retain(main);
}

NSRef<NSThread *> NSThread::currentThread() {
  if (isMainThread())
    return mainThread();
  // Released when the thread ends, so that weak references to it load as null.
  thread_local NSRef<NSThread *> current =
      NSRef<NSThread *>::adopt(new NSThread(CFRunLoopGetCurrent()));
  return current;
}

bool NSThread::isCurrentThread() const {
  return runLoop_ == CFRunLoopGetCurrent();
}
