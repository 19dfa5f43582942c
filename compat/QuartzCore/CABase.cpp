// Media time on the host clock.
#include <QuartzCore/CABase.h>

#include <mach/mach_time.h>

#include <cmath>

namespace quartzcore {

CFTimeInterval mediaTimeOfHostTime(uint64_t hostTime) {
  return static_cast<CFTimeInterval>(hostTime) / 1e9;
}

uint64_t hostTimeOfMediaTime(CFTimeInterval mediaTime) {
  // Written as a negation so that NaN, like zero and negative times, gives 0 instead of reaching
  // the unsigned conversion.
  if (!(mediaTime > 0))
    return 0;
  // Rounds, as the product may fall just short of a whole nanosecond.
  return static_cast<uint64_t>(std::llround(mediaTime * 1e9));
}

} // namespace quartzcore

CFTimeInterval CACurrentMediaTime() {
  return quartzcore::mediaTimeOfHostTime(mach_absolute_time());
}
