// Part of the Core Services stand-in: conversions of host times (mach_absolute_time) into
// durations. Not in the umbrella header: the file plug-in has an AbsoluteTime of its own.
#pragma once

#include <CoreServices/MacTypes.h>

// A 64-bit unsigned value in two halves, low half first as on little-endian Macs.
struct UnsignedWide {
  UInt32 lo;
  UInt32 hi;
};
// Host time units of mach_absolute_time.
typedef UnsignedWide AbsoluteTime;

// Positive values are milliseconds, negative values microseconds.
typedef SInt32 Duration;
enum : Duration {
  kDurationImmediate = 0,
  kDurationForever = 0x7FFFFFFF,
  kDurationMillisecond = 1,
  kDurationMicrosecond = -1,
};

// The time as a duration: negative microseconds while they fit in a Duration, else positive
// milliseconds, kDurationForever for anything longer.
Duration AbsoluteToDuration(AbsoluteTime time);
