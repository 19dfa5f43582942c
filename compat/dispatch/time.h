// Stands in for dispatch times: host times (mach_absolute_time, nanoseconds), so that the test
// clock of the mach stand-in drives dispatch_after and semaphore time-outs.
#pragma once

#include <cstdint>

typedef uint64_t dispatch_time_t;

constexpr dispatch_time_t DISPATCH_TIME_NOW = 0;
constexpr dispatch_time_t DISPATCH_TIME_FOREVER = ~0ull;
constexpr uint64_t NSEC_PER_SEC = 1000000000ull;
constexpr uint64_t NSEC_PER_MSEC = 1000000ull;

// The time delta nanoseconds after when (DISPATCH_TIME_NOW: the moment of the call); FOREVER
// stays FOREVER.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
