// The host clock over CLOCK_MONOTONIC, with the clock a test may put in its place.
#include <mach/mach_time.h>

#include <ctime>
#include <mutex>

namespace {

std::mutex drivenClockMutex;
TBXHostClock drivenClock = nullptr;
void *drivenClockContext = nullptr;

} // namespace

uint64_t mach_absolute_time() {
  {
    std::lock_guard lock(drivenClockMutex);
    if (drivenClock != nullptr)
      return drivenClock(drivenClockContext);
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

kern_return_t mach_timebase_info(mach_timebase_info_t info) {
  if (info == nullptr)
    return KERN_INVALID_ARGUMENT;
  info->numer = 1;
  info->denom = 1;
  return KERN_SUCCESS;
}

void TBXDriveHostClock(TBXHostClock clock, void *context) {
  std::lock_guard lock(drivenClockMutex);
  drivenClock = clock;
  drivenClockContext = context;
}
