// Rational times, compared and converted in 128 bits so that no product overflows.
#include <CoreMedia/CMTime.h>

#include <cmath>
#include <limits>

// Builds, compares and converts times held as value / timescale seconds plus flags. The flags
// decide whether the number means anything: functions look at them before dividing or multiplying,
// and report failure as kCMTimeInvalid or NaN. A result that could not be exact carries
// kCMTimeFlags_HasBeenRounded.
const CMTime kCMTimeZero = {0, 1, kCMTimeFlags_Valid, 0};
const CMTime kCMTimeInvalid = {0, 0, 0, 0};
const CMTime kCMTimePositiveInfinity = {0, 0, kCMTimeFlags_Valid | kCMTimeFlags_PositiveInfinity,
                                        0};

CMTime CMTimeMake(int64_t value, int32_t timescale) {
  if (timescale <= 0)
    return kCMTimeInvalid;
  return CMTime{value, timescale, kCMTimeFlags_Valid, 0};
}

CMTime CMTimeMakeWithSeconds(Float64 seconds, int32_t preferredTimescale) {
  const Float64 value = std::round(seconds * preferredTimescale);
  // The bound lies just under 2^63, about 9.22e18, so the cast to int64_t below is defined. For
  // 0.5 seconds at a scale of 25, 12.5 rounds to 13 and the time is flagged as rounded.
  if (preferredTimescale <= 0 || !std::isfinite(value) || std::fabs(value) >= 9.2e18)
    return kCMTimeInvalid;
  CMTime time = CMTimeMake(static_cast<int64_t>(value), preferredTimescale);
  if (value != seconds * preferredTimescale)
    time.flags |= kCMTimeFlags_HasBeenRounded;
  return time;
}

Float64 CMTimeGetSeconds(CMTime time) {
  if (!CMTIME_IS_VALID(time) || (time.flags & kCMTimeFlags_Indefinite))
    return std::numeric_limits<Float64>::quiet_NaN();
  // Infinite times may have a timescale of 0, as kCMTimePositiveInfinity does, so they are
  // answered before the timescale test.
  if (time.flags & kCMTimeFlags_PositiveInfinity)
    return std::numeric_limits<Float64>::infinity();
  if (time.flags & kCMTimeFlags_NegativeInfinity)
    return -std::numeric_limits<Float64>::infinity();
  if (time.timescale <= 0)
    return std::numeric_limits<Float64>::quiet_NaN();
  return static_cast<Float64>(time.value) / time.timescale;
}

int32_t CMTimeCompare(CMTime first, CMTime second) {
  const bool firstValid = CMTIME_IS_VALID(first) && first.timescale > 0;
  const bool secondValid = CMTIME_IS_VALID(second) && second.timescale > 0;
  if (!firstValid || !secondValid)
    return firstValid == secondValid ? 0 : (firstValid ? 1 : -1);
  // Cross-multiplying avoids division and its rounding: 1001/30000 against 1/30 compares 30030
  // with 30000, giving 1.
  const __int128 left = static_cast<__int128>(first.value) * second.timescale;
  const __int128 right = static_cast<__int128>(second.value) * first.timescale;
  return left < right ? -1 : (left > right ? 1 : 0);
}

CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale) {
  if (!CMTIME_IS_VALID(time) || time.timescale <= 0 || newTimescale <= 0)
    return kCMTimeInvalid;
  // Integer division drops the fraction: 10/24 at a scale of 30 is 300/24, giving 12. Multiplying
  // back gives 288, not 300, so the result is flagged as rounded.
  const __int128 scaled = static_cast<__int128>(time.value) * newTimescale / time.timescale;
  if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
    return kCMTimeInvalid;
  CMTime converted = CMTimeMake(static_cast<int64_t>(scaled), newTimescale);
  if (static_cast<__int128>(converted.value) * time.timescale !=
      static_cast<__int128>(time.value) * newTimescale)
    converted.flags |= kCMTimeFlags_HasBeenRounded;
  return converted;
}
