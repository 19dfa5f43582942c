// The host's day numbers: day 1 is 1 January of year 1 in the proleptic Gregorian calendar.
#pragma once

#include <cstdint>

namespace tbx_sdk {

constexpr int64_t microsecondsPerSecond = 1000000;
constexpr int64_t microsecondsPerDay = 86400 * microsecondsPerSecond;

struct CivilDate {
  int64_t year;
  int32_t month; // 1 to 12
  int32_t day;   // 1 to 31
};

int64_t dayNumberFromCivil(int64_t year, int64_t month, int64_t day);
CivilDate civilFromDayNumber(int64_t dayNumber);
// 1 Sunday to 7 Saturday.
int32_t dayOfWeek(int64_t dayNumber);

} // namespace tbx_sdk
