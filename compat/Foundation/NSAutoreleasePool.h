// Stands in for Foundation's NSAutoreleasePool: a scope that marks where a pool would be drained.
#pragma once

// Nothing is autoreleased under the ownership rule of NSObject.h (every object a method hands out
// is owned by an NSRef), so the pool only keeps the shape of code that drains one.
class NSAutoreleasePool {
public:
  NSAutoreleasePool() = default;
  NSAutoreleasePool(const NSAutoreleasePool &) = delete;
  NSAutoreleasePool &operator=(const NSAutoreleasePool &) = delete;
  void drain() {}
};
