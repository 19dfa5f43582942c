// Conversions between calendar dates and day numbers.
#include "host/app/CalendarDates.h"

namespace tbx_host {
namespace {

// Days from 1970-01-01 for a valid civil date (Howard Hinnant's algorithm).
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day falls at the very end.
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t yearOfEra = year - era * 400;
  int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// This is -719163, so 1970-01-01 becomes day 719163 and 1 January of year 1 becomes day 1.
const int64_t kDayOneOffset = daysFromCivil(1, 1, 1) - 1;

} // namespace

int64_t dayNumberFromDate(int64_t year, int64_t month, int64_t day) {
  int64_t monthIndex = month - 1;
  // Subtracting 11 before dividing rounds negative months down: month 0 has index -1, gives year -
  // 1 and then index 11, December.
  year += monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12;
  monthIndex -= (monthIndex >= 0 ? monthIndex / 12 : (monthIndex - 11) / 12) * 12;
  // The day is added to the first of the month, so day 0 or 31 April carries over.
  return daysFromCivil(year, monthIndex + 1, 1) + (day - 1) - kDayOneOffset;
}

void dateFromDayNumber(int64_t dayNumber, int &year, int &month, int &day) {
  int64_t days = dayNumber + kDayOneOffset + 719468;
  int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  int64_t dayOfEra = days - era * 146097;
  int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  int64_t monthPart = (5 * dayOfYear + 2) / 153;
  day = static_cast<int>(dayOfYear - (153 * monthPart + 2) / 5 + 1);
  month = static_cast<int>(monthPart < 10 ? monthPart + 3 : monthPart - 9);
  year = static_cast<int>(yearOfEra + era * 400 + (month <= 2));
}

} // namespace tbx_host
