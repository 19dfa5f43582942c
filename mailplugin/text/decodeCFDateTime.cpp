// Taking a Core Foundation date apart into HLXDateTime components in the user's calendar.
#include "mailplugin/text/decodeCFDateTime.h"

#include <cmath>

#include <Foundation/NSCalendar.h>

namespace {

// Splits a date into calendar fields and rounds its nanoseconds to milliseconds. When rounding
// reaches a full second, the calendar adds that second and the fields are read again.
const NSCalendarUnit decodedUnits = NSCalendarUnitYear | NSCalendarUnitMonth | NSCalendarUnitDay |
                                    NSCalendarUnitHour | NSCalendarUnitMinute |
                                    NSCalendarUnitSecond | NSCalendarUnitNanosecond;

// The calendar marks a field it did not fill with a special value, which must not be narrowed to
// 16 bits as if it were a number.
uint16_t componentValue(NSInteger value) {
  return value == NSDateComponentUndefined ? 0 : static_cast<uint16_t>(value);
}

} // namespace

HLXDateTimeComponents decodeCFDateTime(CFDateRef date) {
  HLXDateTimeComponents result;
  if (date == nullptr)
    return result;
  const NSRef<NSCalendar *> calendar = NSCalendar::currentCalendar();
  NSRef<NSDateComponents *> components = calendar->components(decodedUnits, date);
  if (!components)
    return result;
  uint16_t millisecond = 0;
  if (components->nanosecond() != NSDateComponentUndefined) {
    // Rounded to nearest, ties to even (the default floating-point rounding mode).
    const double rounded =
        std::nearbyint(static_cast<double>(components->nanosecond()) * 1e-9 * 1000.0);
    // 999,600,000 ns round to 1000 ms, which does not fit the field. Letting the calendar add the
    // second carries it through minute, hour and day: 23:59:59.9996 becomes 00:00:00.000 of the
    // next day, with millisecond left at 0.
    if (rounded >= 1000.0) {
      const NSRef<NSDateComponents *> oneSecond = NSObject::make<NSDateComponents>();
      oneSecond->setSecond(1);
      const NSRef<CFDateRef> nextSecond =
          calendar->dateByAddingComponents(oneSecond.get(), date, 0);
      if (nextSecond)
        components = calendar->components(decodedUnits, nextSecond.get());
      if (!components)
        return result;
    } else {
      millisecond = static_cast<uint16_t>(rounded);
    }
  }
  result.year = componentValue(components->year());
  result.month = componentValue(components->month());
  result.day = componentValue(components->day());
  result.hour = componentValue(components->hour());
  result.minute = componentValue(components->minute());
  result.second = componentValue(components->second());
  result.millisecond = millisecond;
  return result;
}
