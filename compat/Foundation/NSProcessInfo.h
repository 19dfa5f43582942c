// Stands in for Foundation's NSProcessInfo: what the process knows of the system it runs on.
#pragma once

#include <Foundation/NSObject.h>
#include <Foundation/NSValue.h>

class NSProcessInfo : public NSObject {
public:
  // The one shared object of the process.
  static NSRef<NSProcessInfo *> processInfo();

  // Seconds since the system started, from the host clock (mach_absolute_time), so that a test
  // clock drives it too.
  NSTimeInterval systemUptime() const;
};
