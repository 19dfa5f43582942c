// Stands in for Quartz Core's media time: the host clock (mach_absolute_time) in seconds, so that
// layer animations follow the clock a test drives.
#pragma once

#include <CoreFoundation/CFDate.h>

#include <cstdint>

CFTimeInterval CACurrentMediaTime();

namespace quartzcore {

// Host time units (nanoseconds) to media time and back.
CFTimeInterval mediaTimeOfHostTime(uint64_t hostTime);
uint64_t hostTimeOfMediaTime(CFTimeInterval mediaTime);

} // namespace quartzcore
