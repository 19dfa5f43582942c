// Part of the Core Foundation stand-in (private): offsets of time zones, shared by CFTimeZone
// and the Gregorian date conversions.
#pragma once

#include <CoreFoundation/CFTimeZone.h>

namespace cfinternal {

// Seconds east of GMT at a moment; 0 for a null zone (GMT).
double secondsFromGMT(CFTimeZoneRef timeZone, CFAbsoluteTime at);

// Days since 1970-01-01 of a civil date, and back.
long long daysFromCivil(long long year, unsigned month, unsigned day);
void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day);

} // namespace cfinternal
