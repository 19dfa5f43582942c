// The host's day numbers and the proleptic Gregorian calendar.
#include "host/sdk/Calendar.h"

namespace tbx_sdk {
namespace {

// Days from 1 January 1970 to 1 January of year 1, plus one for the host's counting from 1.
constexpr int64_t dayNumberOfUnixEpoch = 719163;

int64_t floorDivide(int64_t value, int64_t divisor) {
  int64_t quotient = value / divisor;
  return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

} // namespace

// Month and day out of range carry over: month 13 is January of the next year, day 0 the last
// day of the month before.
int64_t dayNumberFromCivil(int64_t year, int64_t month, int64_t day) {
  year += floorDivide(month - 1, 12);
  month = month - 1 - 12 * floorDivide(month - 1, 12) + 1;
  // Days since 1970-01-01 of the first of the month, counting years from March.
  int64_t shiftedYear = month <= 2 ? year - 1 : year;
  int64_t era = floorDivide(shiftedYear, 400);
  int64_t yearOfEra = shiftedYear - era * 400;
  int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  int64_t dayOfYear = (153 * monthFromMarch + 2) / 5;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  int64_t daysSinceUnixEpoch = era * 146097 + dayOfEra - 719468;
  return daysSinceUnixEpoch + dayNumberOfUnixEpoch + (day - 1);
}

CivilDate civilFromDayNumber(int64_t dayNumber) {
  int64_t days = dayNumber - dayNumberOfUnixEpoch + 719468;
  int64_t era = floorDivide(days, 146097);
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  int32_t day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  int32_t month =
      static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

int32_t dayOfWeek(int64_t dayNumber) {
  // Day 1 (1 January of year 1) was a Monday.
  return static_cast<int32_t>((dayNumber % 7 + 7) % 7) + 1;
}

} // namespace tbx_sdk
