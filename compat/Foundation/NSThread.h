// Stands in for Foundation's NSThread: the object of the main thread and of the calling thread,
// each with the run loop that serves work handed to it (performSelectorOnThread).
#pragma once

#include <Foundation/NSObject.h>

#include <CoreFoundation/CFRunLoop.h>

class NSThread : public NSObject {
public:
  // The thread the process started on; it lives as long as the process.
  static NSRef<NSThread *> mainThread();
  // The calling thread's object, the same on every call from that thread; a thread other than
  // the main thread keeps it until the thread ends.
  static NSRef<NSThread *> currentThread();

  // Whether this object stands for the calling thread.
  bool isCurrentThread() const;

private:
  explicit NSThread(CFRunLoopRef runLoop);
  ~NSThread() override;
  friend class NSObject;

  // Retained: work handed to a thread after it ended stays in its loop, never run.
  CFRunLoopRef runLoop_;
};
