// Stands in for Core Foundation's absolute time, CFDate and Gregorian dates.
#pragma once

#include <CoreFoundation/CFBase.h>

// Seconds since 1 January 2001 00:00:00 GMT.
typedef double CFAbsoluteTime;
typedef double CFTimeInterval;

extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1970;
extern const CFTimeInterval kCFAbsoluteTimeIntervalSince1904;

CFAbsoluteTime CFAbsoluteTimeGetCurrent();

CFTypeID CFDateGetTypeID();
CFDateRef CFDateCreate(CFAllocatorRef allocator, CFAbsoluteTime at);
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date);
CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef otherDate);
CFComparisonResult CFDateCompare(CFDateRef first, CFDateRef second, void *context);

struct CFGregorianDate {
  SInt32 year;
  SInt8 month;
  SInt8 day;
  SInt8 hour;
  SInt8 minute;
  double second;
};

// The calendar date and wall-clock time of a moment in a time zone (GMT when the zone is null).
CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime at, CFTimeZoneRef timeZone);
CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate date, CFTimeZoneRef timeZone);
Boolean CFGregorianDateIsValid(CFGregorianDate date, CFOptionFlags unitFlags);
// 1 for Monday to 7 for Sunday.
SInt32 CFAbsoluteTimeGetDayOfWeek(CFAbsoluteTime at, CFTimeZoneRef timeZone);

enum : CFOptionFlags {
  kCFGregorianUnitsYears = 1 << 0,
  kCFGregorianUnitsMonths = 1 << 1,
  kCFGregorianUnitsDays = 1 << 2,
  kCFGregorianUnitsHours = 1 << 3,
  kCFGregorianUnitsMinutes = 1 << 4,
  kCFGregorianUnitsSeconds = 1 << 5,
  kCFGregorianAllUnits = 0x00FFFFFF
};
