// Ticks from the monotonic clock, so that a change of the wall clock never disturbs a time-out.
#include "fileplugin/core/Ticks.h"

#include <cerrno>
#include <ctime>

namespace varnel {

uint32_t tickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t ticks = static_cast<uint64_t>(now.tv_sec) * kTicksPerSecond +
                         static_cast<uint64_t>(now.tv_nsec) * kTicksPerSecond / 1000000000u;
  return static_cast<uint32_t>(ticks);
}

void delayTicks(uint32_t ticks) {
  timespec remaining{static_cast<time_t>(ticks / kTicksPerSecond),
                     static_cast<long>(ticks % kTicksPerSecond) * (1000000000L / kTicksPerSecond)};
  // A signal cuts the sleep short; the rest is slept after it.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

} // namespace varnel
