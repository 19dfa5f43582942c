// File dates between the plug-in's 1904-based local seconds and the host's dates, times and
// timestamps.
#pragma once

#include "fileplugin/core/ClassicTime.h"
#include "host/sdk/TbWrapper.h"

#include <cstdint>

namespace varnel {

// Host day number of 1 January 1904, the last day a timestamp may fall on (4 February 2040),
// and host seconds at 1 January 1904 00:00:00.
inline constexpr int32_t kHostDayOf1904 = 695056;
inline constexpr int32_t kLastConvertibleHostDay = 744764;
inline constexpr int64_t kHostSecondsAt1904 = 60052752000;

// Sets the date part to the day of the seconds; returns 0.
int32_t secondsToHostDate(const uint32_t *seconds, tbx::DateTime &dateTime);
// Sets the time part to the local time of day of the seconds; returns 0.
int32_t secondsToHostTime(const uint32_t *seconds, tbx::DateTime &dateTime);
int32_t secondsToHostDateTime(const uint32_t *seconds, tbx::DateTime &dateTime);
// Sets the date part, the time part or both to the local date and time of day of an absolute
// time of any year: within 1904 to 2040 as the seconds' conversions above give them, else from
// the wall clock of the time zone in force then.
void absoluteTimeToHostDateTime(AbsoluteTime absolute, bool date, bool time,
                                tbx::DateTime &dateTime);
// Sets the whole timestamp to 1904-01-01 00:00:00 plus the seconds.
void secondsToHostTimestamp(uint32_t seconds, tbx::DateTime &dateTime);
// 0 and the seconds; -4245 before 1904, -4241 from 5 February 2040 on (seconds untouched).
int32_t hostTimestampToSeconds(const tbx::DateTime &dateTime, uint32_t *seconds);
// The low seconds of a local date record as a UTC date record; the first conversion's status.
int32_t secondsToUTCDateTime(const LocalDateTime *local, UTCDateTime *utc);
// The current time in plug-in seconds; the conversion's status.
int32_t currentMacSeconds(uint32_t *seconds);

} // namespace varnel
