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
// any thread (null goes back to the monotonic clock).
typedef uint64_t (*TBXHostClock)(void *context);
void TBXDriveHostClock(TBXHostClock clock, void *context);
