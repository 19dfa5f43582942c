// Conversions between 1904-based local seconds, absolute time and calendar dates.
#include "fileplugin/core/ClassicTime.h"

#include <cmath>
#include <ctime>

namespace varnel {

namespace {

// Converts between absolute time, 1904-based seconds, day numbers and calendar dates. The calendar
// work runs through days since 1970-01-01: daysFromCivil and civilFromDays are inverses, and the
// public day-number functions shift their values by kDayOfUnixEpoch. absoluteTimeToWallClock adds
// the zone's offset before splitting off the date, so the day is the local one. The other
// conversions hand back the system call's status.
constexpr int64_t kUnixEpochAbsoluteTime = 978307200; // 2001-01-01 UTC in Unix seconds
// Makes 0001-01-01 day 1, since that date lies 719162 days before 1970-01-01.
constexpr int64_t kDayOfUnixEpoch = 719163;

// Days since 1970-01-01 of a civil date (H. Hinnant's algorithm).
int64_t daysFromCivil(int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, so a leap day falls at the year's end; January and February
  // belong to the year before.
  year -= month <= 2;
  // Rounds down for negative years as well: -1 gives era -1, where plain division would give 0.
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Day 0 is 1 March; 1 January gives (153 * 10 + 2) / 5 = 306.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

void civilFromDays(int64_t days, int64_t *year, unsigned *month, unsigned *day) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned dayOfEra = static_cast<unsigned>(days - era * 146097);
  // Takes out the leap days before dividing by 365. The last term keeps the era's final day,
  // 146096, in year 399 instead of 400.
  const unsigned yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Month 0 is March, so 10 and 11 are January and February, for which the year is raised by one
  // again below.
  const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
  *day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
  *month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
  *year = static_cast<int64_t>(yearOfEra) + era * 400 + (*month <= 2);
}

// The UTC offset (east positive) in force at a Unix time, in the zone named by TZ.
long utcOffsetAt(time_t unixTime) {
  tm local{};
  localtime_r(&unixTime, &local);
  return local.tm_gmtoff;
}

} // namespace

int64_t dayNumberFromCivil(int64_t year, unsigned month, unsigned day) {
  return daysFromCivil(year, month, day) + kDayOfUnixEpoch;
}

void civilFromDayNumber(int64_t dayNumber, int64_t *year, unsigned *month, unsigned *day) {
  civilFromDays(dayNumber - kDayOfUnixEpoch, year, month, day);
}

int32_t localSecondsToAbsoluteTime(uint32_t seconds, AbsoluteTime *absolute) {
  return UCConvertSecondsToCFAbsoluteTime(seconds, absolute);
}

int32_t absoluteTimeToLocalSeconds(AbsoluteTime absolute, uint32_t *seconds) {
  return UCConvertCFAbsoluteTimeToSeconds(absolute, seconds);
}

int32_t absoluteTimeToUTCDateTime(AbsoluteTime absolute, UTCDateTime *utc) {
  return UCConvertCFAbsoluteTimeToUTCDateTime(absolute, utc);
}

WallClock absoluteTimeToWallClock(AbsoluteTime absolute) {
  // localtime_r need not reread TZ by itself, so a changed zone is picked up here.
  tzset();
  // Rounding down, not toward zero, keeps the fraction non-negative: -0.25 becomes second -1 plus
  // 0.75. The value must be finite and fit the integer cast below.
  const double wholeSeconds = std::floor(absolute);
  const auto unixTime =
      static_cast<time_t>(static_cast<int64_t>(wholeSeconds) + kUnixEpochAbsoluteTime);
  const int64_t local = static_cast<int64_t>(unixTime) + utcOffsetAt(unixTime);
  // Rounds down before 1970 too: local second -1 gives day -1 and second 86399 of that day.
  const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
  const int64_t secondOfDay = local - days * 86400;
  WallClock clock{};
  civilFromDays(days, &clock.year, &clock.month, &clock.day);
  clock.hour = static_cast<unsigned>(secondOfDay / 3600);
  clock.minute = static_cast<unsigned>(secondOfDay / 60 % 60);
  clock.second = static_cast<double>(secondOfDay % 60) + (absolute - wholeSeconds);
  return clock;
}

AbsoluteTime currentAbsoluteTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // The epoch is subtracted as an integer first, so the smaller double keeps more of the fraction.
  return static_cast<double>(now.tv_sec - kUnixEpochAbsoluteTime) +
         static_cast<double>(now.tv_nsec) / 1e9;
}

} // namespace varnel
