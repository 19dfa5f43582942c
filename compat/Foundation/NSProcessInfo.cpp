// The process's view of the system: its uptime over the host clock.
#include <Foundation/NSProcessInfo.h>

#include <mach/mach_time.h>

NSRef<NSProcessInfo *> NSProcessInfo::processInfo() {
  static NSProcessInfo *const shared = NSObject::make<NSProcessInfo>().release();
  return NSRef<NSProcessInfo *>::retain(shared);
}

NSTimeInterval NSProcessInfo::systemUptime() const {
  static const mach_timebase_info_data_t timebase = [] {
    mach_timebase_info_data_t info{};
    mach_timebase_info(&info);
    return info;
  }();
  return static_cast<double>(mach_absolute_time() * timebase.numer / timebase.denom) / 1e9;
}
