// Retain and release of dispatch objects, and dispatch times.
#include <dispatch/object.h>
#include <dispatch/time.h>

#include <CoreFoundation/CFRuntime.h>
#include <mach/mach_time.h>

#include <algorithm>

void dispatch_retain(dispatch_object_t object) {
  if (object)
    static_cast<CFRuntimeBase *>(object)->retain();
}

void dispatch_release(dispatch_object_t object) {
  if (object)
    static_cast<CFRuntimeBase *>(object)->release();
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta) {
  if (when == DISPATCH_TIME_FOREVER)
    return DISPATCH_TIME_FOREVER;
  // A host time of 0 (a test clock started there) would read as NOW.
  if (when == DISPATCH_TIME_NOW)
    when = std::max<dispatch_time_t>(mach_absolute_time(), 1);
  if (delta < 0)
    return when > static_cast<dispatch_time_t>(-delta) ? when + delta : 1;
  dispatch_time_t result = when + static_cast<dispatch_time_t>(delta);
  return result < when || result == DISPATCH_TIME_FOREVER ? DISPATCH_TIME_FOREVER - 1 : result;
}
