// File dates in 1904-based local seconds, converted to and from the host's date values.
#include "fileplugin/core/Dates.h"

#include "fileplugin/core/ErrorCodes.h"
#include "fileplugin/core/ParametersAndResults.h"

namespace varnel {

// Converts between 1904-based local seconds, absolute time and the host's dates. The date half is
// plain division, so second 86,399 is still the first day and 86,400 the next, while the time half
// passes through the system time zone. Each half sets only its own part of the host value.
// Absolute times outside the 32-bit range take a separate path through the wall clock.
int32_t secondsToHostDate(const uint32_t *seconds, tbx::DateTime &dateTime) {
  dateTime.SetDaysSinceEpoch(static_cast<int64_t>(*seconds / 86400) + kHostDayOf1904);
  return 0;
}

// The round trip through absolute time moves a wall time that does not exist: if clocks jump from
// 02:00 to 03:00, 02:30 is read with the earlier offset and comes out as 03:30.
int32_t secondsToHostTime(const uint32_t *seconds, tbx::DateTime &dateTime) {
  AbsoluteTime absolute = 0;
  localSecondsToAbsoluteTime(*seconds, &absolute);
  const WallClock clock = absoluteTimeToWallClock(absolute);
  // The cast drops the fraction of a second. 13:05:09.8 gives (13 * 60 + 5) * 60 + 9 = 47,109.
  const auto secondOfDay = static_cast<int32_t>((clock.hour * 60 + clock.minute) * 60 +
                                                static_cast<unsigned>(clock.second));
  tbx::FixPtUniquePtr timeOfDay(secondOfDay, 16);
  dateTime.SetSecsSinceMidnight(*timeOfDay);
  return 0;
}

int32_t secondsToHostDateTime(const uint32_t *seconds, tbx::DateTime &dateTime) {
  secondsToHostDate(seconds, dateTime);
  return secondsToHostTime(seconds, dateTime);
}

void absoluteTimeToHostDateTime(AbsoluteTime absolute, bool date, bool time,
                                tbx::DateTime &dateTime) {
  uint32_t seconds = 0;
  if (absoluteTimeToLocalSeconds(absolute, &seconds) == 0) {
    if (date)
      secondsToHostDate(&seconds, dateTime);
    if (time)
      secondsToHostTime(&seconds, dateTime);
    return;
  }
  // Outside 1904 to 2040 the seconds do not fit 32 bits, so day and time are taken from the
  // calendar fields instead.
  const WallClock clock = absoluteTimeToWallClock(absolute);
  if (date)
    dateTime.SetDaysSinceEpoch(dayNumberFromCivil(clock.year, clock.month, clock.day));
  if (time) {
    const auto secondOfDay = static_cast<int32_t>((clock.hour * 60 + clock.minute) * 60 +
                                                  static_cast<unsigned>(clock.second));
    tbx::FixPtUniquePtr timeOfDay(secondOfDay, 16);
    dateTime.SetSecsSinceMidnight(*timeOfDay);
  }
}

void secondsToHostTimestamp(uint32_t seconds, tbx::DateTime &dateTime) {
  // The host's assignment takes 32-bit integers: 60,052,752,000 is built as 60,052,752 x 1,000
  // and seconds above the signed range are added in steps that each fit.
  tbx::FixPtUniquePtr base(60052752, 16);
  tbx::FixPtUniquePtr thousand(1000, 16);
  tbx::FixPtUniquePtr total(0, 16);
  // Writes the product into total, so it must come before the increments. The product is 695,055
  // days of 86,400 seconds, the span from 1 January of year 1 to 1 January 1904.
  base->Multiply(*thousand, *total);
  constexpr uint32_t kLargestSigned = 2147483647;
  uint32_t remaining = seconds;
  // The largest input, 4,294,967,295, takes two full steps and leaves 1 for the last increment.
  while (remaining > kLargestSigned) {
    total->Increment(static_cast<int32_t>(kLargestSigned));
    remaining -= kLargestSigned;
  }
  total->Increment(static_cast<int32_t>(remaining));
  dateTime.SetSecondsSinceEpoch(*total);
}

int32_t hostTimestampToSeconds(const tbx::DateTime &dateTime, uint32_t *seconds) {
  const int32_t day = dateTime.GetDaysSinceEpoch();
  tbx::FixPtUniquePtr timeOfDay(0, 16);
  dateTime.GetSecsSinceMidnight(*timeOfDay);
  const uint32_t secondOfDay = fixPtToUInt32(*timeOfDay);
  // Checked before the subtraction below, whose negative result would turn into a huge unsigned
  // number. On either error *seconds is left unchanged.
  if (day < kHostDayOf1904)
    return kDateTooEarlyError;
  if (day > kLastConvertibleHostDay)
    return kDateTooLateError;
  // A time of day is below 86,400 for every host value; the sum still fits on the last day.
  const uint64_t total = static_cast<uint64_t>(day - kHostDayOf1904) * 86400 + secondOfDay;
  // The last second that fits is 23,295 (06:28:15) of the day 49,710 days after 1 January 1904;
  // the sum is made in 64 bits so that a later one is seen here and does not wrap.
  if (total > UINT32_MAX)
    return kDateTooLateError;
  *seconds = static_cast<uint32_t>(total);
  return 0;
}

int32_t secondsToUTCDateTime(const LocalDateTime *local, UTCDateTime *utc) {
  AbsoluteTime absolute = 0;
  // Only the low 32 bits of the seconds are read; the high part and the fraction of the local
  // record are ignored. When this fails, *utc is not written.
  const int32_t status = localSecondsToAbsoluteTime(local->lowSeconds, &absolute);
  if (status == 0)
    absoluteTimeToUTCDateTime(absolute, utc);
  return status;
}

int32_t currentMacSeconds(uint32_t *seconds) {
  return absoluteTimeToLocalSeconds(currentAbsoluteTime(), seconds);
}

} // namespace varnel
