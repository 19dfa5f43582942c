// Absolute time, CFDate and Gregorian dates in a time zone.
#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFTimeZone.h>

#include "CFInternal.h"
#include "CFTimeZoneInternal.h"

#include <cmath>
#include <ctime>

// Counts time as seconds from the start of 2001 GMT in a double, and converts between that count,
// the system clock, date objects and calendar fields. Going to calendar fields adds the zone's
// offset, splits the local time into whole days and seconds of the day, and passes the days to
// civilFromDays; the way back uses daysFromCivil and subtracts the offset. Both day helpers count
// from 1970-01-01, so 11323 days (978307200 / 86400) bridge the two starting points.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1970 = 978307200.0;
// 35430 days of 86400 seconds: 97 years of 365 days and 25 leap days.
const CFTimeInterval kCFAbsoluteTimeIntervalSince1904 = 3061152000.0;

struct __CFDate final : CFRuntimeBase {
  explicit __CFDate(CFAbsoluteTime at) : at(at) {}
  CFTypeID typeID() const override { return kCFRuntimeTypeIDDate; }
  // Exact comparison of doubles: moments a fraction of a second apart are different dates.
  bool isEqual(const CFRuntimeBase &other) const override {
    return at == static_cast<const __CFDate &>(other).at;
  }
  CFHashCode hash() const override { return std::hash<double>()(at); }
  // Given in GMT, with the fraction of the second cut off.
  std::string description() const override {
    CFGregorianDate date = CFAbsoluteTimeGetGregorianDate(at, nullptr);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d +0000", date.year, date.month,
                  date.day, date.hour, date.minute, static_cast<int>(date.second));
    return text;
  }
  CFAbsoluteTime at;
};

namespace cfinternal {

// Counts years from March, so that the leap day comes last, in eras of 400 years or 146097 days.
// For 2001-01-01 the year becomes 2000, era 5, year of era 0 and day of year 306, and 5 * 146097 +
// 306 - 719468 = 11323.
long long daysFromCivil(long long year, unsigned month, unsigned day) {
  year -= month <= 2;
  // The shift by 399 makes the division round down for negative years, which keeps yearOfEra
  // within 0 to 399.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

// The inverse of daysFromCivil. Day 11323 becomes 730791, which is era 5 and day 306 of it;
// monthPosition 10 then gives month 1, day 1, and the year 2000 + 1.
void civilFromDays(long long days, long long &year, unsigned &month, unsigned &day) {
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes the leap days passed so far off the count, so that dividing by 365 does not reach the
  // next year too early.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const unsigned monthPosition = (5 * dayOfYear + 2) / 153;
  day = dayOfYear - (153 * monthPosition + 2) / 5 + 1;
  // Position 0 is March, so positions 10 and 11 are January and February, which belong to the next
  // calendar year.
  month = monthPosition < 10 ? monthPosition + 3 : monthPosition - 9;
  year = static_cast<long long>(yearOfEra) + era * 400 + (month <= 2);
}

} // namespace cfinternal

CFAbsoluteTime CFAbsoluteTimeGetCurrent() {
  timespec now{};
  // This is the wall clock, so results can jump, even backwards, when the system time is set.
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) - kCFAbsoluteTimeIntervalSince1970 +
         static_cast<double>(now.tv_nsec) / 1e9;
}

CFTypeID CFDateGetTypeID() {
  return kCFRuntimeTypeIDDate;
}

CFDateRef CFDateCreate(CFAllocatorRef, CFAbsoluteTime at) {
  return new __CFDate(at);
}

// A null date reads as 0, the start of 2001, and the interval and comparison functions treat it as
// that moment.
CFAbsoluteTime CFDateGetAbsoluteTime(CFDateRef date) {
  return date ? date->at : 0;
}

CFTimeInterval CFDateGetTimeIntervalSinceDate(CFDateRef date, CFDateRef otherDate) {
  return CFDateGetAbsoluteTime(date) - CFDateGetAbsoluteTime(otherDate);
}

CFComparisonResult CFDateCompare(CFDateRef first, CFDateRef second, void *) {
  double a = CFDateGetAbsoluteTime(first), b = CFDateGetAbsoluteTime(second);
  if (a == b)
    return kCFCompareEqualTo;
  return a < b ? kCFCompareLessThan : kCFCompareGreaterThan;
}

CFGregorianDate CFAbsoluteTimeGetGregorianDate(CFAbsoluteTime at, CFTimeZoneRef timeZone) {
  double local = at + cfinternal::secondsFromGMT(timeZone, at);
  // Rounds down rather than towards zero, for moments before 2001: -1 gives day -1 and second
  // 86399, which is 2000-12-31 23:59:59.
  double days = std::floor(local / 86400.0);
  double secondsOfDay = local - days * 86400.0;
  long long year;
  unsigned month, day;
  // 2001-01-01 is day 11323 after 1970-01-01.
  cfinternal::civilFromDays(static_cast<long long>(days) + 11323, year, month, day);
  CFGregorianDate date{};
  date.year = static_cast<SInt32>(year);
  date.month = static_cast<SInt8>(month);
  date.day = static_cast<SInt8>(day);
  int wholeSeconds = static_cast<int>(std::floor(secondsOfDay));
  date.hour = static_cast<SInt8>(wholeSeconds / 3600);
  date.minute = static_cast<SInt8>(wholeSeconds / 60 % 60);
  // Keeps the fraction: 3661.5 seconds into the day are 1 hour, 1 minute and 1.5 seconds.
  date.second = secondsOfDay - date.hour * 3600.0 - date.minute * 60.0;
  return date;
}

CFAbsoluteTime CFGregorianDateGetAbsoluteTime(CFGregorianDate date, CFTimeZoneRef timeZone) {
  // Months and days out of range carry over, as the platform's arithmetic does.
  long long months = static_cast<long long>(date.year) * 12 + (date.month - 1);
  // Rounds down for negative counts as well. Month 13 of 2001 is count 24024, so January 2002;
  // month 0 is count 24011, so December 2000.
  long long year = months >= 0 ? months / 12 : (months - 11) / 12;
  unsigned month = static_cast<unsigned>(months - year * 12) + 1;
  long long days = cfinternal::daysFromCivil(year, month, 1) + (date.day - 1) - 11323;
  double local =
      static_cast<double>(days) * 86400.0 + date.hour * 3600.0 + date.minute * 60.0 + date.second;
  // The offset is that of the moment itself; two rounds settle it except inside a gap or an
  // overlap of a daylight-saving change, where the earlier offset wins.
  double at = local - cfinternal::secondsFromGMT(timeZone, local);
  at = local - cfinternal::secondsFromGMT(timeZone, at);
  return at;
}

// Checks only the fields whose flags are set; the year is never refused.
Boolean CFGregorianDateIsValid(CFGregorianDate date, CFOptionFlags unitFlags) {
  static const int monthLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if ((unitFlags & kCFGregorianUnitsMonths) && (date.month < 1 || date.month > 12))
    return false;
  if (unitFlags & kCFGregorianUnitsDays) {
    // The month is checked here even without its own flag, because it indexes monthLengths below.
    if (date.month < 1 || date.month > 12 || date.day < 1)
      return false;
    bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
    int length = monthLengths[date.month - 1] + (date.month == 2 && leap ? 1 : 0);
    if (date.day > length)
      return false;
  }
  if ((unitFlags & kCFGregorianUnitsHours) && (date.hour < 0 || date.hour > 23))
    return false;
  if ((unitFlags & kCFGregorianUnitsMinutes) && (date.minute < 0 || date.minute > 59))
    return false;
  if ((unitFlags & kCFGregorianUnitsSeconds) && (date.second < 0 || date.second >= 60))
    return false;
  return true;
}

SInt32 CFAbsoluteTimeGetDayOfWeek(CFAbsoluteTime at, CFTimeZoneRef timeZone) {
  double local = at + cfinternal::secondsFromGMT(timeZone, at);
  long long days = static_cast<long long>(std::floor(local / 86400.0));
  // 2001-01-01 was a Monday.
  long long weekday = ((days % 7) + 7) % 7;
  // Day 0 gives 1, Monday; the day before it, -1, wraps to 6 and gives 7, Sunday.
  return static_cast<SInt32>(weekday + 1);
}
