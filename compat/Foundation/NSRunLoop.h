// Stands in for Foundation's NSRunLoop, as far as reaching a thread's Core Foundation run loop.
#pragma once

#include <Foundation/NSObject.h>

#include <CoreFoundation/CFRunLoop.h>

class NSRunLoop : public NSObject {
public:
  // The calling thread's run loop object, the same on every call from that thread.
  static NSRef<NSRunLoop *> currentRunLoop();
  static NSRef<NSRunLoop *> mainRunLoop();

  CFRunLoopRef getCFRunLoop() const { return loop_; }

private:
  explicit NSRunLoop(CFRunLoopRef loop);
  ~NSRunLoop() override;
  friend class NSObject;

  CFRunLoopRef loop_; // retained
};
