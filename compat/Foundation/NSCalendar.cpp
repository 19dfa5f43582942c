// NSCalendar: Gregorian components of dates in the system time zone, and date arithmetic.
#include <Foundation/NSCalendar.h>

#include <cmath>

namespace {

// Splits a date into Gregorian components and moves a date by components, both in the time zone
// the calendar was built with. A component left at NSDateComponentUndefined takes no part in the
// arithmetic. Years and months change the calendar fields first; days and smaller units are then
// added to the absolute time as fixed numbers of seconds.
bool defined(NSInteger value) {
  return value != NSDateComponentUndefined;
}

// month must be 1 to 12, since it indexes the table. February has 28 days in 1900 and 29 in 2000.
int monthLength(long long year, int month) {
  static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return lengths[month - 1] + (month == 2 && leap ? 1 : 0);
}

} // namespace

NSRef<NSCalendar *> NSCalendar::currentCalendar() {
  return NSObject::make<NSCalendar>(NSRef<CFTimeZoneRef>::adopt(CFTimeZoneCopyDefault()));
}

NSRef<NSDateComponents *> NSCalendar::components(NSCalendarUnit units, CFDateRef date) const {
  auto components = NSObject::make<NSDateComponents>();
  if (!date)
    return components;
  CFAbsoluteTime at = CFDateGetAbsoluteTime(date);
  CFGregorianDate gregorian = CFAbsoluteTimeGetGregorianDate(at, timeZone_.get());
  double wholeSecond = std::floor(gregorian.second);
  if (units & NSCalendarUnitEra)
    components->setEra(gregorian.year > 0 ? 1 : 0);
  if (units & NSCalendarUnitYear)
    components->setYear(gregorian.year);
  if (units & NSCalendarUnitMonth)
    components->setMonth(gregorian.month);
  if (units & NSCalendarUnitDay)
    components->setDay(gregorian.day);
  if (units & NSCalendarUnitHour)
    components->setHour(gregorian.hour);
  if (units & NSCalendarUnitMinute)
    components->setMinute(gregorian.minute);
  if (units & NSCalendarUnitSecond)
    components->setSecond(static_cast<NSInteger>(wholeSecond));
  if (units & NSCalendarUnitNanosecond) {
    // A fraction just below one can round up to 1000000000. It is capped, because the whole second
    // was taken by floor and nothing is carried into it.
    long long nanoseconds = std::llround((gregorian.second - wholeSecond) * 1e9);
    components->setNanosecond(nanoseconds > 999999999 ? 999999999 : nanoseconds);
  }
  // The day of the week comes as 1 for Monday to 7 for Sunday; the remainder turns Sunday into 1
  // and Monday into 2.
  if (units & NSCalendarUnitWeekday)
    components->setWeekday(CFAbsoluteTimeGetDayOfWeek(at, timeZone_.get()) % 7 + 1);
  return components;
}

NSRef<CFDateRef> NSCalendar::dateByAddingComponents(const NSDateComponents *components,
                                                    CFDateRef date, NSCalendarOptions) const {
  if (!date || !components)
    return nullptr;
  CFGregorianDate gregorian =
      CFAbsoluteTimeGetGregorianDate(CFDateGetAbsoluteTime(date), timeZone_.get());
  // Years and months move the calendar date, keeping the day within the new month.
  long long months = static_cast<long long>(gregorian.year) * 12 + (gregorian.month - 1);
  if (defined(components->year()))
    months += components->year() * 12;
  if (defined(components->month()))
    months += components->month();
  // Integer division rounds toward zero, so a negative count is shifted to round down: -1 gives
  // year -1 and month 12.
  long long year = months >= 0 ? months / 12 : (months - 11) / 12;
  int month = static_cast<int>(months - year * 12) + 1;
  gregorian.year = static_cast<SInt32>(year);
  gregorian.month = static_cast<SInt8>(month);
  // 31 January plus one month becomes 28 or 29 February instead of running into March.
  if (gregorian.day > monthLength(year, month))
    gregorian.day = static_cast<SInt8>(monthLength(year, month));
  CFAbsoluteTime at = CFGregorianDateGetAbsoluteTime(gregorian, timeZone_.get());
  if (defined(components->day()))
    at += components->day() * 86400.0;
  if (defined(components->hour()))
    at += components->hour() * 3600.0;
  if (defined(components->minute()))
    at += components->minute() * 60.0;
  if (defined(components->second()))
    at += static_cast<double>(components->second());
  if (defined(components->nanosecond()))
    at += static_cast<double>(components->nanosecond()) / 1e9;
  return NSRef<CFDateRef>::adopt(CFDateCreate(nullptr, at));
}
