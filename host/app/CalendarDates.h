// Day numbers of the proleptic Gregorian calendar, for the host's date arithmetic.
#pragma once

#include <cstdint>

namespace tbx_host {

// Days since 1 January of year 1 (day 1) for any year, month and day, out-of-range months and
// days carried over as the host's Date function does (month 13 is January of the next year).
int64_t dayNumberFromDate(int64_t year, int64_t month, int64_t day);
void dateFromDayNumber(int64_t dayNumber, int &year, int &month, int &day);

} // namespace tbx_host
