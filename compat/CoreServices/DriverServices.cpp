// Host times turned into durations through the host clock's time base.
#include <CoreServices/DriverServices.h>

#include <mach/mach_time.h>

#include <cstdint>
#include <limits>

Duration AbsoluteToDuration(AbsoluteTime time) {
  const uint64_t units = static_cast<uint64_t>(time.hi) << 32 | time.lo;
  mach_timebase_info_data_t base{1, 1};
  mach_timebase_info(&base);
  // The product of a 64-bit and a 32-bit number needs up to 96 bits, hence the 128-bit type.
  const unsigned __int128 nanoseconds =
      static_cast<unsigned __int128>(units) * base.numer / (base.denom == 0 ? 1 : base.denom);
  constexpr auto longest = static_cast<unsigned __int128>(std::numeric_limits<Duration>::max());
  const unsigned __int128 microseconds = nanoseconds / 1000;
  // 5,000,000 ns become -5000; 3,000 s, being 3,000,000,000 microseconds, exceed 2,147,483,647 and
  // become 3,000,000 milliseconds. Less than a microsecond gives 0.
  if (microseconds <= longest)
    return -static_cast<Duration>(microseconds);
  const unsigned __int128 milliseconds = nanoseconds / 1000000;
  return milliseconds < longest ? static_cast<Duration>(milliseconds) : kDurationForever;
}
