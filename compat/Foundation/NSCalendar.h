// Stands in for Foundation's NSCalendar (Gregorian, in the system time zone) and
// NSDateComponents.
#pragma once

#include <CoreFoundation/CFDate.h>
#include <CoreFoundation/CFTimeZone.h>
#include <Foundation/NSObject.h>

typedef NSUInteger NSCalendarUnit;
enum : NSCalendarUnit {
  NSCalendarUnitEra = 1UL << 1,
  NSCalendarUnitYear = 1UL << 2,
  NSCalendarUnitMonth = 1UL << 3,
  NSCalendarUnitDay = 1UL << 4,
  NSCalendarUnitHour = 1UL << 5,
  NSCalendarUnitMinute = 1UL << 6,
  NSCalendarUnitSecond = 1UL << 7,
  NSCalendarUnitWeekday = 1UL << 9,
  NSCalendarUnitNanosecond = 1UL << 15,
};

typedef NSUInteger NSCalendarOptions;

// A value no component was given.
constexpr NSInteger NSDateComponentUndefined = 0x7fffffffffffffffL;

class NSDateComponents : public NSObject {
public:
  NSDateComponents() = default;
  NSInteger era() const { return era_; }
  NSInteger year() const { return year_; }
  NSInteger month() const { return month_; }
  NSInteger day() const { return day_; }
  NSInteger hour() const { return hour_; }
  NSInteger minute() const { return minute_; }
  NSInteger second() const { return second_; }
  NSInteger nanosecond() const { return nanosecond_; }
  NSInteger weekday() const { return weekday_; }
  void setEra(NSInteger value) { era_ = value; }
  void setYear(NSInteger value) { year_ = value; }
  void setMonth(NSInteger value) { month_ = value; }
  void setDay(NSInteger value) { day_ = value; }
  void setHour(NSInteger value) { hour_ = value; }
  void setMinute(NSInteger value) { minute_ = value; }
  void setSecond(NSInteger value) { second_ = value; }
  void setNanosecond(NSInteger value) { nanosecond_ = value; }
  void setWeekday(NSInteger value) { weekday_ = value; }

private:
  NSInteger era_ = NSDateComponentUndefined;
  NSInteger year_ = NSDateComponentUndefined;
  NSInteger month_ = NSDateComponentUndefined;
  NSInteger day_ = NSDateComponentUndefined;
  NSInteger hour_ = NSDateComponentUndefined;
  NSInteger minute_ = NSDateComponentUndefined;
  NSInteger second_ = NSDateComponentUndefined;
  NSInteger nanosecond_ = NSDateComponentUndefined;
  NSInteger weekday_ = NSDateComponentUndefined;
};

class NSCalendar : public NSObject {
public:
  // The Gregorian calendar in the system time zone as it is now (TZ read again).
  static NSRef<NSCalendar *> currentCalendar();
  // The components of a date that the units ask for; the rest stay undefined. Weekday 1 is
  // Sunday.
  NSRef<NSDateComponents *> components(NSCalendarUnit units, CFDateRef date) const;
  // The date moved by each defined component, larger units first; null for a null date.
  NSRef<CFDateRef> dateByAddingComponents(const NSDateComponents *components, CFDateRef date,
                                          NSCalendarOptions options) const;
  CFTimeZoneRef timeZone() const { return timeZone_.get(); }

  explicit NSCalendar(NSRef<CFTimeZoneRef> timeZone) : timeZone_(std::move(timeZone)) {}

private:
  NSRef<CFTimeZoneRef> timeZone_;
};
