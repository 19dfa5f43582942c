// The Tb_ entry points of dates, times and timestamps.
#include "host/sdk/Calendar.h"
#include "host/sdk/EntryPoint.h"
#include "host/sdk/SdkObjects.h"

#include <cmath>

using namespace tbx_sdk;

namespace {

// Sets, reads and compares date-time objects behind opaque handles, each holding a day number and
// a separate microsecond count. The calls run their bodies through the entry point runners with
// the caller's error record, and the two valueOf overloads turn a handle into its object. Setters
// change one half or both, while getters derive calendar parts from the day number and clock parts
// from the microseconds. The halves are not normalized against each other, so a clock of 25 hours
// leaves the date as it was.
const DateTimeObject &valueOf(const tbx::DateTime *dateTime) {
  return the(required(dateTime, "date-time"));
}
// Chosen for non-const handles, so only the target of a setter is writable; a const source
// resolves to the overload above.
DateTimeObject &valueOf(tbx::DateTime *dateTime) {
  return the(required(dateTime, "date-time"));
}

// Rounds to the nearest microsecond, halves away from zero, where a bare cast would truncate:
// 0.1234567 seconds becomes 123457.
int64_t microsecondsOf(long double seconds) {
  return static_cast<int64_t>(std::llround(seconds * microsecondsPerSecond));
}

// Divides the clock into whole units, then wraps them unless modulo is 0. A negative clock reads
// as 0 in each part. For 90 minutes, the minute unit gives 90 and modulo 60 leaves 30.
int64_t clockPart(const tbx::DateTime *dateTime, int64_t unit, int64_t modulo) {
  int64_t microseconds = valueOf(dateTime).microseconds;
  if (microseconds < 0)
    microseconds = 0;
  int64_t part = microseconds / unit;
  return modulo > 0 ? part % modulo : part;
}

} // namespace

tbx::DateTime *Tb_DateTime_Constructor1(tbx::ErrorRecord *error) {
  // __func__ is taken outside the lambda, where it still names the entry point; inside, it would
  // name the lambda's call operator. The caller owns the new object and releases it with
  // Tb_DateTime_Delete.
  return runEntryPoint(__func__, error, [] { return handle<tbx::DateTime>(new DateTimeObject); });
}

void Tb_DateTime_Delete(tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { delete object<DateTimeObject>(dateTime); });
}

void Tb_DateTime_operatorAS(tbx::DateTime *dateTime, const tbx::DateTime *source,
                            tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { valueOf(dateTime) = valueOf(source); });
}

bool Tb_DateTime_operatorEQ(const tbx::DateTime *dateTime, const tbx::DateTime *other,
                            tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] { return valueOf(dateTime) == valueOf(other); });
}

void Tb_DateTime_SetDate(tbx::DateTime *dateTime, const tbx::DateTime *source,
                         tbx::ErrorRecord *error) {
  // Takes only the day number, so the target keeps its own clock.
  runVoidEntryPoint(__func__, error, [&] { valueOf(dateTime).days = valueOf(source).days; });
}

void Tb_DateTime_SetTime(tbx::DateTime *dateTime, const tbx::DateTime *source,
                         tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error,
                    [&] { valueOf(dateTime).microseconds = valueOf(source).microseconds; });
}

void Tb_DateTime_SetNormalizedDate1(tbx::DateTime *dateTime, int16_t month, int16_t day,
                                    int16_t year, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error,
                    [&] { valueOf(dateTime).days = dayNumberFromCivil(year, month, day); });
}

void Tb_DateTime_SetNormalizedTime1(tbx::DateTime *dateTime, int64_t hour, int16_t minute,
                                    int16_t second, int32_t microsecond, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    // The 64-bit hour makes the sum 64-bit. Parts are not range-checked but simply add up: 1:30:15
    // with 250 microseconds gives 5415000250, and 0:90:00 equals 1:30:00. Excess hours never carry
    // into the day number.
    valueOf(dateTime).microseconds =
        ((hour * 60 + minute) * 60 + second) * microsecondsPerSecond + microsecond;
  });
}

void Tb_DateTime_SetDaysSinceEpoch(tbx::DateTime *dateTime, int64_t days, tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] { valueOf(dateTime).days = days; });
}

int32_t Tb_DateTime_GetDaysSinceEpoch(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return static_cast<int32_t>(valueOf(dateTime).days); });
}

void Tb_DateTime_SetSecsSinceMidnight(tbx::DateTime *dateTime, const tbx::FixPt *seconds,
                                      tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    valueOf(dateTime).microseconds = microsecondsOf(the(required(seconds, "seconds")).value);
  });
}

void Tb_DateTime_GetSecsSinceMidnight(const tbx::DateTime *dateTime, tbx::FixPt *result,
                                      tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    the(required(result, "result")).value =
        static_cast<long double>(valueOf(dateTime).microseconds) / microsecondsPerSecond;
  });
}

void Tb_DateTime_SetSecondsSinceEpoch(tbx::DateTime *dateTime, const tbx::FixPt *seconds,
                                      tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    int64_t total = microsecondsOf(the(required(seconds, "seconds")).value);
    int64_t days = total / microsecondsPerDay;
    int64_t rest = total % microsecondsPerDay;
    // Division truncates toward zero, so a moment before the epoch leaves a negative rest.
    // Borrowing a day keeps the clock within one day: -1 second gives day 0 and rest -1000000,
    // which become day -1 and 86399 seconds.
    if (rest < 0) {
      rest += microsecondsPerDay;
      --days;
    }
    // The epoch day is stored as 1, not 0, so the -1 second above ends up as day 0.
    // Tb_DateTime_GetSeconds subtracts the same 1.
    valueOf(dateTime).days = days + 1;
    valueOf(dateTime).microseconds = rest;
  });
}

void Tb_DateTime_GetSeconds(const tbx::DateTime *dateTime, tbx::FixPt *result,
                            tbx::ErrorRecord *error) {
  runVoidEntryPoint(__func__, error, [&] {
    const DateTimeObject &value = valueOf(dateTime);
    // Day 2 with 1500000 microseconds gives 86401.5. The clock is added unclamped, so a negative
    // one lowers the total.
    the(required(result, "result")).value =
        static_cast<long double>(value.days - 1) * 86400 +
        static_cast<long double>(value.microseconds) / microsecondsPerSecond;
  });
}

int16_t Tb_DateTime_GetYear(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int16_t>(civilFromDayNumber(valueOf(dateTime).days).year);
  });
}

int16_t Tb_DateTime_GetMonth(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int16_t>(civilFromDayNumber(valueOf(dateTime).days).month);
  });
}

int16_t Tb_DateTime_GetDay(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int16_t>(civilFromDayNumber(valueOf(dateTime).days).day);
  });
}

int16_t Tb_DateTime_GetDayOfWeek(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error,
                       [&] { return static_cast<int16_t>(dayOfWeek(valueOf(dateTime).days)); });
}

int16_t Tb_DateTime_GetHour(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    // Modulo 0 leaves hours unwrapped, so a 25-hour clock answers 25 rather than 1.
    return static_cast<int16_t>(clockPart(dateTime, 3600 * microsecondsPerSecond, 0));
  });
}

int16_t Tb_DateTime_GetMinute(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int16_t>(clockPart(dateTime, 60 * microsecondsPerSecond, 60));
  });
}

int16_t Tb_DateTime_GetSec(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int16_t>(clockPart(dateTime, microsecondsPerSecond, 60));
  });
}

int32_t Tb_DateTime_GetUSec(const tbx::DateTime *dateTime, tbx::ErrorRecord *error) {
  return runEntryPoint(__func__, error, [&] {
    return static_cast<int32_t>(clockPart(dateTime, 1, microsecondsPerSecond));
  });
}
