// Stands in for Core Media's rational times.
#pragma once

#include <CoreFoundation/CFBase.h>

#include <cstdint>

typedef int64_t CMTimeValue;
typedef int32_t CMTimeScale;
typedef int64_t CMTimeEpoch;
typedef uint32_t CMTimeFlags;

enum : CMTimeFlags {
  kCMTimeFlags_Valid = 1u << 0,
  kCMTimeFlags_HasBeenRounded = 1u << 1,
  kCMTimeFlags_PositiveInfinity = 1u << 2,
  kCMTimeFlags_NegativeInfinity = 1u << 3,
  kCMTimeFlags_Indefinite = 1u << 4,
};

struct CMTime {
  CMTimeValue value;
  CMTimeScale timescale;
  CMTimeFlags flags;
  CMTimeEpoch epoch;
};

extern const CMTime kCMTimeZero;
extern const CMTime kCMTimeInvalid;
extern const CMTime kCMTimePositiveInfinity;

// A valid time of value / timescale seconds; invalid when the time scale is not positive.
CMTime CMTimeMake(int64_t value, int32_t timescale);
// The time nearest seconds in the given time scale; invalid for a scale that is not positive or
// seconds that are not finite or do not fit.
CMTime CMTimeMakeWithSeconds(Float64 seconds, int32_t preferredTimescale);
// The time in seconds; NaN for an invalid or indefinite time.
Float64 CMTimeGetSeconds(CMTime time);
// Negative, zero or positive as first is before, at or after second; an invalid time is before
// every valid one.
int32_t CMTimeCompare(CMTime first, CMTime second);
// The time in another time scale, rounded towards zero; invalid when the time or the scale is.
CMTime CMTimeConvertScale(CMTime time, int32_t newTimescale);

inline bool CMTIME_IS_VALID(CMTime time) {
  return (time.flags & kCMTimeFlags_Valid) != 0;
}
