// The classic 1904-based local seconds and the system's absolute time (seconds since 2001 UTC).
#pragma once

#include <CoreServices/DateTimeUtils.h>
#include <CoreServices/MacErrors.h>

#include <cstdint>

namespace varnel {

// Absolute time: seconds since 1 January 2001 00:00:00 UTC, as Core Foundation counts it.
using AbsoluteTime = double;

// Seconds from 1 January 1904 00:00:00 UTC to 1 January 2001 00:00:00 UTC.
inline constexpr double kAbsoluteTimeIntervalSince1904 = 3061152000.0;

// Status codes of the conversions, with their Mac OS values.
inline constexpr int32_t kUTCUnderflowError = kUTCUnderflowErr;
inline constexpr int32_t kUTCOverflowError = kUTCOverflowErr;

// The system's date records: 48 bits of seconds since 1904 and a 16-bit fraction of a second.
using ::LocalDateTime;
using ::UTCDateTime;

// Day number of a proleptic Gregorian date where 1 January of year 1 is day 1, and back.
int64_t dayNumberFromCivil(int64_t year, unsigned month, unsigned day);
void civilFromDayNumber(int64_t dayNumber, int64_t *year, unsigned *month, unsigned *day);

// 1904-based seconds of local wall time (the time zone in TZ) to absolute time. A wall time that a
// daylight-saving change skips is read with the offset in force before the change.
int32_t localSecondsToAbsoluteTime(uint32_t seconds, AbsoluteTime *absolute);
// Absolute time to 1904-based local seconds; underflow or overflow when outside 1904 to 2040.
int32_t absoluteTimeToLocalSeconds(AbsoluteTime absolute, uint32_t *seconds);
// Absolute time to the UTC date record (seconds since 1904 UTC with a 1/65536 fraction).
int32_t absoluteTimeToUTCDateTime(AbsoluteTime absolute, UTCDateTime *utc);
// The local wall clock of an absolute time, broken down in the system time zone.
struct WallClock {
  int64_t year;
  unsigned month, day, hour, minute;
  double second;
};
WallClock absoluteTimeToWallClock(AbsoluteTime absolute);
// The current absolute time.
AbsoluteTime currentAbsoluteTime();

} // namespace varnel
