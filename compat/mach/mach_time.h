// Stands in for the kernel's host clock: mach_absolute_time counts nanoseconds of the monotonic
// clock, so the time base is 1/1.
#pragma once

#include <cstdint>

typedef int kern_return_t;
constexpr kern_return_t KERN_SUCCESS = 0;
constexpr kern_return_t KERN_INVALID_ARGUMENT = 4;

struct mach_timebase_info {
  uint32_t numer;
  uint32_t denom;
};
typedef struct mach_timebase_info *mach_timebase_info_t;
typedef struct mach_timebase_info mach_timebase_info_data_t;

// Host time units since an arbitrary start; never goes backwards.
uint64_t mach_absolute_time();
// Host time units times numer / denom are nanoseconds.
kern_return_t mach_timebase_info(mach_timebase_info_t info);

// Tests drive the host clock: with a clock set, mach_absolute_time answers what it returns, from
// any thread (null goes back to the monotonic clock). Every wait on a host time
// (mach/HostClockWait.h) looks at the clock again when it changes hands.
typedef uint64_t (*TBXHostClock)(void *context);
void TBXDriveHostClock(TBXHostClock clock, void *context);

// The test clock: it stands at start until TBXAdvanceTestHostClock moves it on. Advancing wakes
// every wait on a host time and returns once each has looked at the new time, so that what has
// become due (dispatch_after blocks, semaphore time-outs) has fired. TBXDriveHostClock(nullptr,
// nullptr) goes back to the monotonic clock.
void TBXUseTestHostClock(uint64_t start);
void TBXAdvanceTestHostClock(uint64_t nanoseconds);
